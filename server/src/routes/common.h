#pragma once

#include "auth/permissions.h"
#include "http/json_writer.h"
#include "http/router.h"
#include "http/values.h"

namespace kovra::server {

void registerAuthRoutes(Router& r);
void registerWorkOrderRoutes(Router& r);
void registerCustomerRoutes(Router& r);
void registerEquipmentRoutes(Router& r);
void registerServiceRoutes(Router& r);
void registerProductRoutes(Router& r);
void registerStockRoutes(Router& r);
void registerCompanyRoutes(Router& r);
void registerUserRoutes(Router& r);
void registerNfeRoutes(Router& r);
void registerTrackingRoutes(Router& r);

// Refusals for a missing module or permission; `action` completes "Seu perfil não permite ...".
void requireModule(const Call& c, const std::string& module, const std::string& action);
void requirePermission(const Call& c, const std::string& code, const std::string& action);
void requireOwner(const Call& c, const std::string& detail);

// Text limits of the registries.
inline constexpr size_t kShortText = 200;
inline constexpr size_t kLongText = 5000;

Json profileJson(const Company& company, const User& u);
Json userJson(const User& u);
Json customerJson(const Customer& c);
Json equipmentJson(const Equipment& e);
Json serviceJson(const Service& s);
Json productJson(const Product& p);
Json movementJson(const StockMovement& m);

// Orders as a given viewer receives them: the equipment password only for those who may read it.
void writeOrder(JsonWriter& w, const WorkOrder& o, const User& viewer);
Json orderJson(const WorkOrder& o, const User& viewer);

// The union of orders a user receives from the list, and whether one order is among them.
OrderScope orderScopeFor(const User& u);
bool orderVisibleTo(const WorkOrder& o, const User& u);
// Loads an order the caller may see (module work_orders included), or refuses with 404.
WorkOrder visibleOrder(Call& c, int64_t id);

// Rights on one order, shared by the routes and the password masking.
bool canEditIntake(const WorkOrder& o, const User& u);
bool canEditTechnical(const WorkOrder& o, const User& u);
bool canManageItems(const WorkOrder& o, const User& u);
bool canManagePhotos(const WorkOrder& o, const User& u);
bool canReadPassword(const WorkOrder& o, const User& u);
bool canChangeStatus(const WorkOrder& o, const User& u);

} // namespace kovra::server
