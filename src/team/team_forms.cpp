/*
 * Holds the state behind the users list and the user editor, and leaves the work with the backend
 * to the controller. The list keeps its own copy of the records, and a count of running operations
 * stops it from opening a second editor. The editor copies one record into separate fields, which
 * the role, module and permission choices then change; submit() checks them before handing the
 * form to the controller, and body() turns them into the request. Both hold the controller through
 * a QPointer, so without one their actions do nothing.
 */
#include "team/team_forms.h"

#include "team/team_access.h"
#include "team/team_controller.h"

#include <QVariantMap>

namespace kd {

// --- users list -------------------------------------------------------------------------------

UsersForm::UsersForm(const Json& users, TeamController* controller, QObject* parent)
    : DialogForm(QStringLiteral("UsersDialog"), parent), m_controller(controller) {
    setTitle(QStringLiteral("Usuários da empresa"));
    m_list = new RecordListModel(
        userRoles, [](const Json&) { return std::vector<Json>{}; },
        [](const Json& user, size_t) {
            RowValues<UserRole> row;
            row.set(UserRole::Username, textForm(field(user, "username")));
            row.set(UserRole::Subtitle, userSubtitle(user));
            // Only a JSON true counts as active; any other value shows the user as inactive.
            row.set(UserRole::Active, field(user, "active") == Json(true));
            // This only informs the view; editUser() tests the owner again before it opens
            // anything.
            row.set(UserRole::Editable, !isOwnerRecord(user));
            return row;
        },
        this);
    setUsers(users);
}

// The model gets a pointer to the member, not to the argument, so the records live as long as the
// form. A value that is not an array leaves the list empty.
void UsersForm::setUsers(const Json& users) {
    m_records.clear();
    if (users.is_array())
        m_records.assign(users.begin(), users.end());
    m_list->setRecords(&m_records);
}

// Operations may overlap: after two begins and one end the count is 1 and the form is still busy.
// The signal goes out only on the steps 0 to 1 and 1 to 0.
void UsersForm::beginOperation() {
    if (m_busy++ == 0)
        emit busyChanged();
}

void UsersForm::endOperation() {
    // Testing before the decrement keeps an unmatched call from reaching -1, after which the next
    // begin would go unsignalled.
    if (m_busy > 0 && --m_busy == 0)
        emit busyChanged();
}

void UsersForm::addUser() {
    if (m_controller && isOpen() && !busy())
        m_controller->startEditFromList(this, std::nullopt);
}

void UsersForm::editUser(int row) {
    const Json* user = m_list->recordAtRow(row);
    if (!user || isOwnerRecord(*user))
        return;
    // The record is copied into the argument, so a later setUsers() cannot pull it away from the
    // running editor.
    if (m_controller && isOpen() && !busy())
        m_controller->startEditFromList(this, *user);
}

// --- user editor ------------------------------------------------------------------------------

EmployeeForm::EmployeeForm(const std::optional<Json>& employee, TeamController* controller, QObject* parent)
    : DialogForm(QStringLiteral("EmployeeEditorDialog"), parent), m_creating(!employee),
      m_record(employee.value_or(Json::object())), m_controller(controller) {
    const QString name = m_creating ? QString() : textForm(field(m_record, "username"));
    setTitle(m_creating ? QStringLiteral("Adicionar usuário") : QStringLiteral("Acesso de ") + name);
    m_username = new FormField(QStringLiteral("Usuário"), name, {}, this);
    m_password = new FormField(m_creating ? QStringLiteral("Senha inicial (mínimo 8 caracteres)")
                                          : QStringLiteral("Nova senha (opcional, mínimo 8 caracteres)"),
                               {}, {.obscureText = true}, this);
    m_active = field(m_record, "active") == Json(true);
    m_role = editorRole(m_record);
    m_modules = codeSet(field(m_record, "modules")).value_or(QStringList());
    // refusal() rejects an empty set, so a new user starts with one module. An existing user
    // without modules is left as is and needs a tick before saving.
    if (m_creating && m_modules.isEmpty())
        m_modules << QString::fromLatin1(moduleWorkOrders);
    // The preset stands in only when codeSet() gives no value; m_role must already be set here.
    m_permissions = codeSet(field(m_record, "permissions")).value_or(rolePreset(m_role));
}

void EmployeeForm::setActive(bool active) {
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
}

QStringList EmployeeForm::roleLabels() const {
    QStringList out;
    for (const auto& choice : editorRoles)
        out << QString::fromUtf16(choice.label);
    return out;
}

int EmployeeForm::roleIndex() const {
    for (size_t i = 0; i < editorRoles.size(); ++i) {
        if (m_role == QLatin1String(editorRoles[i].code))
            return static_cast<int>(i);
    }
    // A role outside editorRoles has no index, yet it stays in m_role and body() sends it
    // unchanged. Writing -1 back through setRoleIndex() is ignored.
    return -1;
}

// Ticks made by hand are lost, even when the same role is chosen again. Modules stay as they are
// when roleModules() has no value for the code.
void EmployeeForm::setRole(const QString& code) {
    m_role = code;
    m_permissions = rolePreset(code);
    if (const auto modules = roleModules(code))
        m_modules = *modules;
    emit accessChanged();
}

void EmployeeForm::setRoleIndex(int index) {
    if (index < 0 || index >= static_cast<int>(editorRoles.size()))
        return;
    setRole(QString::fromLatin1(editorRoles[static_cast<size_t>(index)].code));
}

QStringList EmployeeForm::moduleLabels() const {
    QStringList out;
    for (const auto& module : manageableModules)
        out << QString::fromUtf16(module.label);
    return out;
}

// Entry i belongs to label i, as both walk the same table. A code in m_modules that the table
// lacks is not shown but is still sent.
QVariantList EmployeeForm::moduleTicks() const {
    QVariantList out;
    for (const auto& module : manageableModules)
        out << m_modules.contains(QLatin1String(module.code));
    return out;
}

void EmployeeForm::setModuleTicked(int index, bool ticked) {
    if (index < 0 || index >= static_cast<int>(manageableModules.size()))
        return;
    toggle(m_modules, QString::fromLatin1(manageableModules[static_cast<size_t>(index)].code), ticked);
    emit accessChanged();
}

QStringList EmployeeForm::permissionLabels() const {
    QStringList out;
    for (const auto& entry : permissionCatalogue)
        out << QString::fromUtf16(entry.label);
    return out;
}

QVariantList EmployeeForm::permissionTicks() const {
    QVariantList out;
    for (const auto& entry : permissionCatalogue)
        out << m_permissions.contains(QLatin1String(entry.code));
    return out;
}

void EmployeeForm::setPermissionTicked(int index, bool ticked) {
    if (index < 0 || index >= static_cast<int>(permissionCatalogue.size()))
        return;
    toggle(m_permissions, QString::fromLatin1(permissionCatalogue[static_cast<size_t>(index)].code), ticked);
    emit accessChanged();
}

// Ticking twice adds no duplicate. A code unticked and ticked again moves to the end: a, b becomes
// b, a.
void EmployeeForm::toggle(QStringList& set, const QString& code, bool ticked) {
    if (!ticked)
        set.removeAll(code);
    else if (!set.contains(code))
        set << code;
}

QString EmployeeForm::confirmText() const {
    return m_creating ? QStringLiteral("Criar acesso") : QStringLiteral("Salvar");
}

std::optional<QString> EmployeeForm::refusal() const {
    if (m_modules.isEmpty())
        return QStringLiteral("Selecione ao menos um módulo.");
    // An empty password is refused for a new user but means "keep the old one" for an existing
    // user; 7 characters fail for both and 8 pass.
    const qsizetype length = passwordLength(m_password->text());
    if (m_creating && length < 8)
        return QStringLiteral("A senha inicial precisa ter pelo menos 8 caracteres.");
    if (!m_creating && length > 0 && length < 8)
        return QStringLiteral("A nova senha precisa ter pelo menos 8 caracteres.");
    return std::nullopt;
}

Json EmployeeForm::body() const {
    const auto array = [](const QStringList& codes) {
        Json out = Json::array();
        for (const QString& code : codes)
            out.push_back(code.toStdString());
        return out;
    };
    Json body = Json::object();
    body["modules"] = array(m_modules);
    body["role"] = m_role.toStdString();
    body["permissions"] = array(m_permissions);
    if (m_creating) {
        // The name is normalised, so " Ana " is sent as "ana"; the password goes exactly as typed,
        // blanks included.
        body["username"] = m_username->text().trimmed().toLower().toStdString();
        body["password"] = m_password->text().toStdString();
    } else {
        body["active"] = m_active;
        if (!m_password->text().isEmpty())
            body["password"] = m_password->text().toStdString();
    }
    return body;
}

void EmployeeForm::setSaving(bool saving) {
    if (m_saving == saving)
        return;
    m_saving = saving;
    emit savingChanged();
}

void EmployeeForm::submit() {
    // The saving flag is not raised here but through setSaving(), which whoever runs the request
    // must call.
    if (m_saving || !isOpen())
        return;
    if (const auto problem = refusal()) {
        setFailure(*problem);
        return;
    }
    if (m_controller)
        m_controller->startSaveEmployee(this);
}

} // namespace kd
