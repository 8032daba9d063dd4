/*
 * Holds the rules that tie roles to permissions and modules, and the texts the users list shows
 * for them. Roles and modules are matched by their text codes, and an unknown one falls to a
 * default instead of failing. Everything is computed from the arguments, so the calls need no
 * order.
 */
#include "team/team_access.h"

namespace kd {

namespace {

QStringList codes(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* code : list)
        out << QString::fromLatin1(code);
    return out;
}

} // namespace

QStringList rolePreset(const QString& code) {
    using namespace permission;
    if (code == QLatin1String(role::technician))
        return codes({ordersViewAssigned, ordersCreate, ordersEditIntake, ordersEditTechnical,
                      ordersChangeStatus, ordersViewTechnical, ordersViewItems, ordersManageItems,
                      ordersManagePhotos, ordersClaim, ordersPasswordRead, customersView, equipmentView,
                      inventoryView, productsView, servicesView});
    if (code == QLatin1String(role::seller))
        return codes({ordersViewAll, ordersViewOwn, ordersViewTechnical, ordersViewItems, ordersCreate,
                      ordersEditIntake, ordersManagePhotos, customersView, customersManage, equipmentView,
                      equipmentManage, servicesView});
    if (code == QLatin1String(role::stock))
        return codes({inventoryView, inventoryManage, productsView, productsManage, reportsView});
    // Custom and unknown roles share this empty list, so a caller can't tell them apart by the
    // result.
    return {};
}

// Narrower than rolePreset: a technician's permissions include inventoryView, yet the module set
// here is work orders alone. The optional separates "leave the modules alone" from a set to apply.
std::optional<QStringList> roleModules(const QString& code) {
    if (code == QLatin1String(role::technician) || code == QLatin1String(role::seller))
        return codes({moduleWorkOrders});
    if (code == QLatin1String(role::stock))
        return codes({moduleInventory});
    return std::nullopt;
}

QString editorRole(const Json& user) {
    const Json& value = field(user, "role");
    if (value.is_string()) {
        const QString code = QString::fromStdString(value.get<std::string>());
        // The owner role is not in editorRoles, so an owner record falls through to `custom`, as a
        // missing or non-text role does.
        for (const auto& choice : editorRoles) {
            if (code == QLatin1String(choice.code) && code != QLatin1String(role::custom))
                return code;
        }
    }
    return QString::fromLatin1(role::custom);
}

// Keeps its own labels instead of reading editorRoles: the owner needs one, and the seller's is
// spaced differently there. A value that is not text becomes an empty code and ends as
// "Personalizado".
QString roleListLabel(const Json& value) {
    const QString code = value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
    if (code == QLatin1String(role::owner))
        return QStringLiteral("Administrador");
    if (code == QLatin1String(role::technician))
        return QStringLiteral("Técnico");
    if (code == QLatin1String(role::seller))
        return QStringLiteral("Vendedor/atendente");
    if (code == QLatin1String(role::stock))
        return QStringLiteral("Estoque");
    return QStringLiteral("Personalizado");
}

QString moduleListLabel(const QString& code) {
    // Every module the system knows has its name, the ones the editor does not offer too ("NF-e").
    for (const auto& module : moduleCatalogue) {
        if (code == QLatin1String(module.code))
            return QString::fromUtf16(module.label);
    }
    return code;
}

bool isOwnerRecord(const Json& user) {
    // TeamController::employeeEditor relies on this to refuse opening the owner's record.
    return field(user, "role") == Json(role::owner);
}

QString userSubtitle(const Json& user) {
    if (isOwnerRecord(user))
        return QStringLiteral("Administrador");
    const QString separator = QStringLiteral(" · ");
    QString out =
        field(user, "active") == Json(true) ? QStringLiteral("Ativo") : QStringLiteral("Desativado");
    out += separator + roleListLabel(field(user, "role")) + separator;
    const Json& modules = field(user, "modules");
    if (modules.is_array()) {
        QStringList labels;
        // An active seller with work orders and stock reads "Ativo · Vendedor/atendente · Ordens
        // de serviço, Estoque".
        for (const Json& code : modules)
            labels << moduleListLabel(textForm(code));
        out += labels.join(QStringLiteral(", "));
    }
    return out;
}

std::optional<QStringList> codeSet(const Json& value) {
    if (!value.is_array())
        return std::nullopt;
    QStringList out;
    for (const Json& entry : value) {
        const QString code = textForm(entry);
        // ["a", "b", "a"] gives a, b. An empty array gives an empty list, which differs from the
        // nullopt of a non-array.
        if (!out.contains(code))
            out << code;
    }
    return out;
}

qsizetype passwordLength(const QString& password) {
    // QString::size() counts UTF-16 units: three letters and an emoji are 5 there but 4 here.
    return password.toUcs4().size();
}

} // namespace kd
