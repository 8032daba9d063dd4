#pragma once

#include "app/dialog_form.h"
#include "app/record_list_model.h"
#include "common/json.h"

#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <vector>

namespace kd {

class TeamController;

// What a row of the users list shows (UsersDialog.qml), one role per field.
enum class UserRole { Username, Subtitle, Active, Editable, Count };
inline constexpr auto userRoles = roleTable<UserRole>({"username", "subtitle", "active", "editable"});

// "Usuários da empresa": the company's users in the order the backend sent them, with "Adicionar
// usuário" in the title and "Editar acesso" on every row but the owner's. The list belongs to the
// dialog alone and is replaced after each save in the editor.
class UsersForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(kd::RecordListModel* users READ users CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    // `users` must be an array; the controller (may be null in tests) opens the editor.
    UsersForm(const Json& users, TeamController* controller, QObject* parent = nullptr);

    RecordListModel* users() { return m_list; }
    const std::vector<Json>& records() const { return m_records; }
    void setUsers(const Json& users);

    // An editor opened from this list and its refetch, not finished yet. While one runs, the list
    // opens no second editor.
    bool busy() const { return m_busy > 0; }
    void beginOperation();
    void endOperation();

    Q_INVOKABLE void addUser();
    // `row` is a row of `users`; the owner's row opens nothing.
    Q_INVOKABLE void editUser(int row);

signals:
    void busyChanged();

private:
    std::vector<Json> m_records;
    RecordListModel* m_list;
    QPointer<TeamController> m_controller;
    int m_busy = 0;
};

// The user editor: a new user (name and initial password) or an existing one (active switch and an
// optional new password), the role preset, the modules and the detailed permissions. "Criar acesso"
// or "Salvar" checks the input and sends the request while the dialog stays open; it closes only
// once the backend accepted it.
class EmployeeForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(bool creating READ creating CONSTANT)
    Q_PROPERTY(kd::FormField* username READ username CONSTANT)
    Q_PROPERTY(kd::FormField* password READ password CONSTANT)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QStringList roleLabels READ roleLabels CONSTANT)
    Q_PROPERTY(int roleIndex READ roleIndex WRITE setRoleIndex NOTIFY accessChanged)
    Q_PROPERTY(QStringList moduleLabels READ moduleLabels CONSTANT)
    Q_PROPERTY(QVariantList moduleTicks READ moduleTicks NOTIFY accessChanged)
    Q_PROPERTY(QStringList permissionLabels READ permissionLabels CONSTANT)
    Q_PROPERTY(QVariantList permissionTicks READ permissionTicks NOTIFY accessChanged)
    Q_PROPERTY(QString confirmText READ confirmText CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
public:
    // Without a record: a new user. The controller (may be null in tests) sends the save.
    EmployeeForm(const std::optional<Json>& employee, TeamController* controller, QObject* parent = nullptr);

    bool creating() const { return m_creating; }
    // The record the editor opened with (an empty object for a new user).
    const Json& record() const { return m_record; }
    FormField* username() { return m_username; }
    FormField* password() { return m_password; }
    bool active() const { return m_active; }
    void setActive(bool active);

    QStringList roleLabels() const;
    const QString& role() const { return m_role; }
    int roleIndex() const;
    // Choosing a role replaces the permissions by its preset and, for a ready-made role, the modules.
    void setRole(const QString& code);
    void setRoleIndex(int index);

    QStringList moduleLabels() const;
    QVariantList moduleTicks() const;
    Q_INVOKABLE void setModuleTicked(int index, bool ticked);
    QStringList permissionLabels() const;
    QVariantList permissionTicks() const;
    Q_INVOKABLE void setPermissionTicked(int index, bool ticked);
    // The sets in the order their codes were added.
    const QStringList& modules() const { return m_modules; }
    const QStringList& permissions() const { return m_permissions; }

    QString confirmText() const;

    // The first check the input fails, as the message reads; none when it may be sent.
    std::optional<QString> refusal() const;
    // POST /users: modules, role, permissions, username, password. PATCH /users/{id}: modules, role,
    // permissions, active, and password only when one was typed.
    Json body() const;

    bool saving() const { return m_saving; }
    void setSaving(bool saving);

    // "Criar acesso" / "Salvar": the checks, then the request; nothing while a save is running.
    void submit() override;

signals:
    void activeChanged();
    void accessChanged();
    void savingChanged();

private:
    static void toggle(QStringList& set, const QString& code, bool ticked);

    bool m_creating;
    Json m_record;
    QPointer<TeamController> m_controller;
    FormField* m_username;
    FormField* m_password;
    bool m_active;
    QString m_role;
    QStringList m_modules;
    QStringList m_permissions;
    bool m_saving = false;
};

} // namespace kd
