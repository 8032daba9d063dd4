#pragma once

#include "common/json.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

namespace kd {

class EmployeeForm;
class HomeScreenState;
class UsersForm;

// Team access: the owner's list of the company's users and the editor of a user's role, modules,
// permissions and password. Owned by the session; the app bar starts it as the "manageUsers"
// operation.
class TeamController : public QObject {
    Q_OBJECT
public:
    // The app bar operation of the owner's button "Acessos da equipe".
    static inline const QString manageUsersOperation = QStringLiteral("manageUsers");

    explicit TeamController(HomeScreenState& session);

    // "Acessos da equipe" in the app bar.
    void registerOperations();

    // --- operations ---------------------------------------------------------------------------
    // GET /users, then the list until "Fechar"; nothing opens when the fetch fails.
    QCoro::Task<void> manageUsers();
    // The editor for a new user (no record) or for the given one; true once the user was saved.
    QCoro::Task<bool> employeeEditor(std::optional<Json> employee = std::nullopt);
    // The editor opened from the list, and the list fetched again after a save.
    QCoro::Task<void> editFromList(QPointer<UsersForm> form, std::optional<Json> employee);
    // GET /users into the open list; a failure leaves the list as it was and tells nothing.
    QCoro::Task<void> reloadEmployees(QPointer<UsersForm> form);
    // The editor's request; the editor closes with true only when it succeeded.
    QCoro::Task<void> saveEmployee(QPointer<EmployeeForm> form);

    // --- entry points: start an operation and return at once ----------------------------------
    void startManageUsers();
    void startEditFromList(UsersForm* form, std::optional<Json> employee);
    void startSaveEmployee(EmployeeForm* form);

private:
    HomeScreenState& m_session;
    bool m_listOpening = false;
};

} // namespace kd
