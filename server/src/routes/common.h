#pragma once

#include "auth/order_rights.h"
#include "auth/permissions.h"
#include "domain/values.h"
#include "http/json_writer.h"
#include "routes/router.h"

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
void registerReportRoutes(Router& r);

// Refusals for a missing module or permission; `action` completes "Seu perfil não permite ...".
void requireModule(const Call& c, const std::string& module, const std::string& action);
void requirePermission(const Call& c, const std::string& code, const std::string& action);
void requireOwner(const Call& c, const std::string& detail);

// A record kind whose PATCH merges: how to load it, show it and write it back whole.
template <class Record> struct Registry {
    const char* notFound; // 404 detail
    std::optional<Record> (Store::*load)(int64_t companyId, int64_t id);
    bool (Store::*save)(int64_t companyId, const Record& record);
    Json (*show)(const Record& record);
};

// PATCH of a record at path id 1: the stored record as the client reads it, the body's keys put over
// it, the result read and checked by `read` exactly as a creation is, written whole and answered as
// stored. Keys left out keep their values.
template <class Record, class Read> void patchRecord(Call& c, const Registry<Record>& r, Read read) {
    const int64_t id = c.pathId(1);
    auto current = (c.store.*r.load)(c.companyId(), id);
    if (!current)
        fail(404, r.notFound);
    Json merged = r.show(*current);
    Json body = c.body();
    for (auto& [key, value] : body.items())
        merged[key] = value;
    Record next = read(merged);
    next.id = id;
    (c.store.*r.save)(c.companyId(), next);
    c.json(200, r.show(*(c.store.*r.load)(c.companyId(), id)));
}

// A quantity with three decimals, at most kMaxQuantity; `optional` leaves a missing key as none.
int64_t readQuantity(const BodyReader& in, const Field& f);
std::optional<int64_t> readOptQuantity(const BodyReader& in, const Field& f);
// The refusal of a change that would take a balance past kMaxQuantity; `what` (ending in a blank)
// names what would do it: "O campo “Quantidade” levaria o saldo acima do máximo de … UN."
[[noreturn]] void refuseBalanceCeiling(const std::string& what, const std::string& unit);
// The refusal of a movement that would take a balance below zero: "Saldo insuficiente: disponível 2.000 UN."
[[noreturn]] void refuseInsufficient(int64_t available, const std::string& unit);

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

// Loads an order the caller may see (module work_orders included), or refuses with 404.
WorkOrder visibleOrder(Call& c, int64_t id);

} // namespace kovra::server
