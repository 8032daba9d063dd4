#pragma once

#include "common/json.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <optional>

namespace kd {

class DialogForm;
class HomeScreenState;
class Ui;

// How an operation tells the user that it failed: the error text whole (with its "Exception: ") or
// with the first "Exception: " removed, after an optional lead-in ("Não foi possível salvar o
// cliente: ").
// Silent: the failure is not told (a refresh whose caller already told the outcome).
struct FailureText {
    enum Form { Stripped, Whole, Silent };
    Form form = Stripped;
    QString leadIn;

    static FailureText stripped(QString leadIn = {}) { return {Stripped, std::move(leadIn)}; }
    static FailureText whole(QString leadIn = {}) { return {Whole, std::move(leadIn)}; }
    static FailureText silent() { return {Silent, {}}; }
    QString of(const QString& errorText) const;
};

// Numbers the runs of one kind of action (opening a photo, a preview): only the newest may still show
// its result, so of two runs that overlap the older never overwrites the newer.
class Latest {
public:
    quint64 begin() { return ++m_run; }
    bool current(quint64 run) const { return run == m_run; }

private:
    quint64 m_run = 0;
};

// Whether code that awaited something may still act when it resumes. Made when the code begins, it
// remembers the session's generation:
// - alive(): the owner and the session still exist and nobody signed in or out since; what the code
//   changes belongs to the user who began it.
// - ownerAlive(): the owner still exists; for what belongs to the screen rather than to a user (a
//   controller's busy flag, the buttons of a run).
// Every Operation checks alive() after each step; code that runs no Operation of its own (the
// session's loads, a step between two operations, a sub-operation that fails by exception) holds one.
class Lifetime {
public:
    Lifetime(HomeScreenState& session, QObject* owner);

    bool alive() const;
    bool ownerAlive() const { return !m_owner.isNull(); }

private:
    QPointer<HomeScreenState> m_session;
    QPointer<QObject> m_owner;
    quint64 m_generation;
};

// One user action in progress. It sends the action's requests, reports a failure once in the form
// the action names, and tells the caller whether to go on. The action stops quietly once its owner
// (the controller or form that started it) is gone, or once somebody signed in or out since it
// began: nothing of an older session may change the screen of a newer one.
//
//     Operation op(m_session, this, FailureText::whole("Não foi possível salvar o cliente: "));
//     if (!co_await op.request(path, "PATCH", body)) co_return;
//     if (!co_await op.reload()) co_return;
//     op.message("Cadastro do cliente atualizado.");
class Operation {
public:
    // Builds the body of a save from the form as it reads at the confirmation; none when the form
    // refused it itself. Name it before the co_await that hands it over (g++ 12 destroys a lambda
    // turned into this inside the awaited call twice).
    using SaveBody = std::function<std::optional<Json>()>;

    Operation(HomeScreenState& session, QObject* owner, FailureText failure = {});

    // The owner and the session still exist and the session's generation has not moved.
    bool alive() const { return m_lifetime.alive(); }
    // The owner still exists, whoever is signed in now.
    bool ownerAlive() const { return m_lifetime.ownerAlive(); }
    HomeScreenState& session() const;
    Ui& ui() const;

    // The answer of one request, or none after the failure was reported (or quietly when the
    // operation is no longer alive when it ends).
    QCoro::Task<std::optional<Json>> request(QString path, QString method = QStringLiteral("GET"),
                                             std::optional<Json> body = std::nullopt);

    // Awaits a step that fails by exception (a shared sub-operation), reporting its failure like a
    // request's. True when it succeeded and the operation may go on.
    QCoro::Task<bool> attempt(QCoro::Task<void> step);
    template <typename T> QCoro::Task<std::optional<T>> attempt(QCoro::Task<T> step) {
        std::exception_ptr failure;
        std::optional<T> value;
        try {
            value = co_await std::move(step);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            report(failure);
            co_return std::nullopt;
        }
        if (!alive())
            co_return std::nullopt;
        co_return value;
    }

    // Runs `work` on a worker thread, so the window keeps drawing (its progress included) meanwhile;
    // the operation goes on with the result back on the UI thread, or gets none once it is no longer
    // alive. `work` must not throw and must touch nothing the UI thread uses.
    template <typename T> QCoro::Task<std::optional<T>> offThread(std::function<T()> work) {
        QFuture<T> running = QtConcurrent::run(std::move(work));
        T value = co_await running;
        if (!alive())
            co_return std::nullopt;
        co_return std::optional<T>(std::move(value));
    }

    // Shape checks of an answer before it is read; false after reporting the failure.
    bool isObject(const Json& value, const QString& what);
    bool isArray(const Json& value, const QString& what);
    std::optional<qint64> integerId(const Json& record, const QString& what);

    // Opens the dialog of `form` and waits for it; true when it was confirmed and the operation may
    // go on.
    QCoro::Task<bool> dialog(DialogForm* form);

    // Opens the dialog of `form` held open, and on every confirmation sends one request with the body
    // `body` builds from the form as it reads then, the dialog on screen and busy. The dialog closes
    // when the request went through; a failure shows inside the dialog, in this operation's form,
    // with everything typed kept, and the dialog waits for the next confirmation. The answer, or none
    // when the dialog closed without a save (or the operation stopped). A body of none is a refusal
    // the form made itself: its `failure` shows and nothing is sent. Without `body` the request has
    // none (a DELETE).
    QCoro::Task<std::optional<Json>> save(DialogForm* form, QString path, QString method, SaveBody body = {});

    // From here on this operation's failures show inside the dialog of `form` while it is open, not
    // in the message bar (a dialog that runs its own save).
    void showFailuresIn(DialogForm* form);
    // Reloads the six lists; true when the operation may go on afterwards. A failed reload is shown
    // by the screen's error state, not by a message.
    QCoro::Task<bool> reload();

    // Reports a failure of the operation's own, with "Exception: " before `text` as the client's
    // errors carry it, so the chosen form applies.
    void fail(const QString& text);
    void report(std::exception_ptr error);
    // A message of the operation, shown only while it is alive.
    void message(const QString& text);

private:
    // Where a failure shows: the dialog it belongs to while open, else the message bar.
    void show(const QString& text);

    QPointer<HomeScreenState> m_session;
    QPointer<DialogForm> m_place;
    Lifetime m_lifetime;
    FailureText m_failure;
};

} // namespace kd
