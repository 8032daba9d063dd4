#pragma once

#include "app/access.h"
#include "common/json.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace kd {

// The roles the user editor offers in "Perfil", in its order.
inline constexpr std::array<CodeLabel, 4> editorRoles{{
    {role::technician, u"Técnico"},
    {role::seller, u"Vendedor / atendente"},
    {role::stock, u"Estoque"},
    {role::custom, u"Personalizado"},
}};

// The permissions a role puts in place when it is chosen; none for `custom` and unknown roles.
QStringList rolePreset(const QString& code);

// The module set a role puts in place: `work_orders` alone for technicians and sellers, `inventory`
// alone for stock; none for `custom` (its modules stay as they are).
std::optional<QStringList> roleModules(const QString& code);

// The role a user record opens with in the editor: its own when it is a ready-made one, else `custom`.
QString editorRole(const Json& user);

// The users list: "Administrador", "Técnico", "Vendedor/atendente", "Estoque", or "Personalizado".
QString roleListLabel(const Json& role);
// "Ordens de serviço", "Estoque", "NF-e", or the code itself for a module the system does not know.
QString moduleListLabel(const QString& code);
// The row's second line: "Administrador" for the owner, else state · role · modules.
QString userSubtitle(const Json& user);
bool isOwnerRecord(const Json& user);

// The text forms of an array's entries without repeats, first occurrence first; none when the value
// is not an array.
std::optional<QStringList> codeSet(const Json& value);

// The length of a typed password as the backend counts it: in characters (code points), so a
// character outside the basic plane counts once.
qsizetype passwordLength(const QString& password);

} // namespace kd
