/*
 * Holds the fixed lists of permission, module and staff role codes, and answers whether a user has
 * a given permission or module. Checks compare whole strings exactly, so a misspelled code is
 * simply not found.
 */
#include "auth/permissions.h"

#include <algorithm>

namespace kovra::server {

const std::vector<std::string>& permissionCodes() {
    // Built once, on the first call; later calls return a reference to the same list.
    static const std::vector<std::string> codes = {
        "orders.view_all",      "orders.view_assigned",  "orders.view_own",      "orders.create",
        "orders.edit_intake",   "orders.edit_technical", "orders.change_status", "orders.view_technical",
        "orders.view_items",    "orders.manage_items",   "orders.manage_photos", "orders.claim",
        "orders.password.read", "orders.reassign",       "customers.view",       "customers.manage",
        "equipment.view",       "equipment.manage",      "inventory.view",       "inventory.manage",
        "products.view",        "products.manage",       "services.view",        "services.manage",
        "reports.view"};
    return codes;
}

const std::vector<std::string>& moduleCodes() {
    static const std::vector<std::string> codes = {"work_orders", "inventory", "nfe_cupom"};
    return codes;
}

const std::vector<std::string>& staffRoles() {
    static const std::vector<std::string> roles = {"technician", "seller", "stock", "custom"};
    return roles;
}

bool can(const User& u, const std::string& code) {
    // The owner passes for any code, even one absent from the list above.
    return isOwner(u) || std::find(u.permissions.begin(), u.permissions.end(), code) != u.permissions.end();
}

bool hasModule(const User& u, const std::string& code) {
    // The owner gets no shortcut here: a module counts only when it is in the user's own list.
    return std::find(u.modules.begin(), u.modules.end(), code) != u.modules.end();
}

} // namespace kovra::server
