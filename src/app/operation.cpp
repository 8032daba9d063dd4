/*
 * Runs one user action as a chain of awaited steps against the session, each step telling the
 * caller whether it may go on. A step that throws ends in report() and an answer of the wrong
 * shape in fail(); both pass through show(), which picks the open dialog or the message bar. After
 * a wait, alive() compares the session's generation with the one stored at construction, so an
 * Operation has to be built before the first co_await of its action.
 */
#include "app/operation.h"

#include "app/dialog_form.h"
#include "app/home_screen_state.h"
#include "app/ui.h"
#include "common/answers.h"
#include "common/errors.h"

namespace kd {

// Silent has no case here because fail() and report() test for it before they call. With the
// lead-in "Erro: ", the text "Exception: x" becomes "Erro: x" when Stripped and "Erro: Exception:
// x" when Whole.
QString FailureText::of(const QString& errorText) const {
    return leadIn + (form == Stripped ? stripException(errorText) : errorText);
}

Lifetime::Lifetime(HomeScreenState& session, QObject* owner)
    : m_session(&session), m_owner(owner), m_generation(session.generation()) {}

// The pointers are tested first because the generation is read through m_session, and a QPointer
// turns null once its object is destroyed.
bool Lifetime::alive() const {
    return m_session && m_owner && m_session->generation() == m_generation;
}

Operation::Operation(HomeScreenState& session, QObject* owner, FailureText failure)
    : m_session(&session), m_lifetime(session, owner), m_failure(std::move(failure)) {}

void Operation::showFailuresIn(DialogForm* form) {
    m_place = form;
}

HomeScreenState& Operation::session() const {
    return *m_session;
}

Ui& Operation::ui() const {
    return m_session->ui();
}

QCoro::Task<std::optional<Json>> Operation::request(QString path, QString method, std::optional<Json> body) {
    if (!alive())
        co_return std::nullopt;
    co_return co_await attempt(m_session->api().request(std::move(path), std::move(method), std::move(body)));
}

// False covers two endings: the step threw and was reported, or it finished after the operation
// had stopped being alive, which stays quiet.
QCoro::Task<bool> Operation::attempt(QCoro::Task<void> step) {
    std::exception_ptr failure;
    try {
        co_await std::move(step);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        report(failure);
        co_return false;
    }
    co_return alive();
}

bool Operation::isObject(const Json& value, const QString& what) {
    if (const auto problem = notObject(value, what)) {
        fail(*problem);
        return false;
    }
    return alive();
}

bool Operation::isArray(const Json& value, const QString& what) {
    if (const auto problem = notArray(value, what)) {
        fail(*problem);
        return false;
    }
    return alive();
}

std::optional<qint64> Operation::integerId(const Json& record, const QString& what) {
    if (const auto problem = withoutIntegerId(record, what)) {
        fail(*problem);
        return std::nullopt;
    }
    if (!alive())
        return std::nullopt;
    return intValue(field(record, "id"));
}

QCoro::Task<bool> Operation::dialog(DialogForm* form) {
    if (!alive())
        co_return false;
    const bool confirmed = co_await m_session->ui().showDialog(form);
    co_return confirmed&& alive();
}

QCoro::Task<bool> Operation::reload() {
    if (!alive())
        co_return false;
    // The outcome of the load is not looked at: true means that the operation may go on, not that
    // the lists are fresh.
    co_await m_session->load();
    co_return alive();
}

QCoro::Task<std::optional<Json>> Operation::save(DialogForm* form, QString path, QString method,
                                                 std::function<std::optional<Json>()> body) {
    form->holdOpen();
    // Failures go to this form only while the save runs, so the earlier place is kept and put back
    // after the loop.
    QPointer<DialogForm> place = m_place;
    m_place = form;
    std::optional<Json> answer;
    while (co_await dialog(form)) {
        std::optional<Json> sent;
        if (body) {
            sent = body();
            if (!sent) {
                form->saveFailed(form->failure());
                continue;
            }
        }
        // path and method are copied because a failed request can be followed by another
        // confirmation; the body is built anew each round, so it carries the corrected input.
        answer = co_await request(path, method, std::move(sent));
        // Saved, or closed by the user while the request was out (its failure then went to the
        // message bar), or left behind by a session that ended.
        if (answer || !form->isOpen() || !alive())
            break;
        // The failure was shown in the dialog (which takes input again); nothing keeps it busy.
        form->endSave();
    }
    m_place = place;
    // Closed by the user, saved, or left behind by a session that ended: the dialog goes.
    if (m_session && (form->isOpen() || !form->viewReleased()))
        co_await m_session->ui().closeDialog(form);
    // Closing the dialog is a wait too, so the answer is withheld if the session moved on, even
    // when the request went through.
    if (!alive())
        co_return std::nullopt;
    co_return answer;
}

// Callers check alive() first, since the message bar is reached through m_session.
void Operation::show(const QString& text) {
    if (m_place && m_place->isOpen()) {
        m_place->saveFailed(text);
        return;
    }
    m_session->message(text);
}

void Operation::fail(const QString& text) {
    if (alive() && m_failure.form != FailureText::Silent)
        show(m_failure.of(QStringLiteral("Exception: ") + text));
}

void Operation::report(std::exception_ptr error) {
    if (alive() && m_failure.form != FailureText::Silent)
        show(m_failure.of(errorText(error)));
}

void Operation::message(const QString& text) {
    if (alive())
        m_session->message(text);
}

} // namespace kd
