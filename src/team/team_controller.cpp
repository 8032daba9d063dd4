#include "team/team_controller.h"

#include "app/main_screen.h"
#include "app/home_screen_state.h"
#include "app/operation.h"
#include "app/running.h"
#include "team/team_access.h"
#include "team/team_forms.h"

namespace kd {

namespace {

const QString ownerOnlyText = QStringLiteral("Seu perfil não permite gerenciar os acessos da equipe.");
const QString usersWhat = QStringLiteral("a lista de usuários");

// Counts an editor opened from the list as running until its coroutine ends.
using ListOperation = Running<UsersForm, &UsersForm::beginOperation, &UsersForm::endOperation>;

// Marks the editor as saving until the request ended.
class Saving {
public:
    explicit Saving(QPointer<EmployeeForm> form) : m_form(std::move(form)) {
        if (m_form)
            m_form->setSaving(true);
    }
    ~Saving() {
        if (m_form)
            m_form->setSaving(false);
    }
    Saving(const Saving&) = delete;
    Saving& operator=(const Saving&) = delete;

private:
    QPointer<EmployeeForm> m_form;
};

} // namespace

TeamController::TeamController(HomeScreenState& session) : QObject(&session), m_session(session) {}

void TeamController::registerOperations() {
    m_session.screen().registerOperation(manageUsersOperation, [this] { startManageUsers(); });
}

QCoro::Task<void> TeamController::manageUsers() {
    Operation op(m_session, this, FailureText::stripped());
    if (!m_session.isOwner()) {
        op.message(ownerOnlyText);
        co_return;
    }
    // A second press while the list is being fetched or shown opens nothing more.
    if (m_listOpening)
        co_return;
    m_listOpening = true;
    const auto answer = co_await op.request(QStringLiteral("/users"));
    if (answer && op.isArray(*answer, usersWhat)) {
        UsersForm form(*answer, this);
        co_await op.dialog(&form);
    }
    // The flag belongs to the screen, whoever is signed in now.
    if (op.ownerAlive())
        m_listOpening = false;
}

QCoro::Task<bool> TeamController::employeeEditor(std::optional<Json> employee) {
    Operation op(m_session, this, FailureText::stripped());
    if (!m_session.isOwner()) {
        op.message(ownerOnlyText);
        co_return false;
    }
    // The owner's access is not edited here, and a record without its id could not be saved.
    if (employee && (isOwnerRecord(*employee) || !op.integerId(*employee, QStringLiteral("o usuário"))))
        co_return false;
    EmployeeForm form(employee, this);
    co_return co_await op.dialog(&form);
}

QCoro::Task<void> TeamController::editFromList(QPointer<UsersForm> form, std::optional<Json> employee) {
    ListOperation running(form);
    const Operation op(m_session, this);
    const bool saved = co_await employeeEditor(std::move(employee));
    if (!op.alive() || !saved || !form || !form->isOpen())
        co_return;
    co_await reloadEmployees(form);
}

QCoro::Task<void> TeamController::reloadEmployees(QPointer<UsersForm> form) {
    // The save already succeeded and said so by closing the editor: a failed refetch keeps the list.
    Operation op(m_session, this, FailureText::silent());
    const auto answer = co_await op.request(QStringLiteral("/users"));
    if (answer && op.isArray(*answer, usersWhat) && form)
        form->setUsers(*answer);
}

QCoro::Task<void> TeamController::saveEmployee(QPointer<EmployeeForm> form) {
    if (!form || form->saving() || !form->isOpen())
        co_return;
    Operation op(m_session, this, FailureText::stripped());
    if (!m_session.isOwner()) {
        op.message(ownerOnlyText);
        co_return;
    }
    Saving saving(form);
    // The refusal shows in the editor, which keeps everything typed.
    BusyScope busy(form);
    op.showFailuresIn(form);
    const bool creating = form->creating();
    const QString path = creating ? QStringLiteral("/users")
                                  : QStringLiteral("/users/") + textForm(field(form->record(), "id"));
    const Json body = form->body();
    if (!co_await op.request(path, creating ? QStringLiteral("POST") : QStringLiteral("PATCH"), body))
        co_return;
    if (form && form->isOpen())
        form->accept();
}

void TeamController::startManageUsers() {
    manageUsers();
}

void TeamController::startEditFromList(UsersForm* form, std::optional<Json> employee) {
    editFromList(form, std::move(employee));
}

void TeamController::startSaveEmployee(EmployeeForm* form) {
    saveEmployee(form);
}

} // namespace kd
