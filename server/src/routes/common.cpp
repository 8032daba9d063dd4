#include "routes/common.h"

namespace kovra::server {

void requireModule(const Call& c, const std::string& module, const std::string& action) {
    if (!hasModule(c.me(), module))
        fail(403, "Seu perfil não permite " + action + ".");
}

void requirePermission(const Call& c, const std::string& code, const std::string& action) {
    if (!can(c.me(), code))
        fail(403, "Seu perfil não permite " + action + ".");
}

void requireOwner(const Call& c, const std::string& detail) {
    if (!isOwner(c.me()))
        fail(403, detail);
}

Json profileJson(const Company& company, const User& u) {
    return Json{{"company_name", company.name},
                {"username", u.username},
                {"user_id", u.id},
                {"role", u.role},
                {"require_product_price", company.requireProductPrice},
                {"require_product_fiscal_data", company.requireProductFiscalData},
                {"modules", u.modules},
                {"permissions", u.permissions}};
}

Json userJson(const User& u) {
    return Json{{"id", u.id},         {"username", u.username}, {"role", u.role},
                {"active", u.active}, {"modules", u.modules},   {"permissions", u.permissions}};
}

Json customerJson(const Customer& c) {
    return Json{{"id", c.id},       {"name", c.name},   {"document", c.document},
                {"phone", c.phone}, {"email", c.email}, {"address", c.address}};
}

Json equipmentJson(const Equipment& e) {
    return Json{{"id", e.id},       {"customer_id", e.customerId},     {"kind", e.kind},  {"brand", e.brand},
                {"model", e.model}, {"serial_number", e.serialNumber}, {"notes", e.notes}};
}

Json serviceJson(const Service& s) {
    return Json{{"id", s.id},
                {"name", s.name},
                {"description", s.description},
                {"category", s.category},
                {"unit_price", formatDecimal(s.unitPrice, kMoneyScale)},
                {"active", s.active}};
}

namespace {
Json rate(const std::optional<int64_t>& r) {
    return r ? Json(formatDecimal(*r, kRateScale)) : Json(nullptr);
}
Json optId(const std::optional<int64_t>& v) {
    return v ? Json(*v) : Json(nullptr);
}
} // namespace

Json productJson(const Product& p) {
    return Json{{"id", p.id},
                {"name", p.name},
                {"code", p.code},
                {"ean", p.ean},
                {"brand", p.brand},
                {"category", p.category},
                {"supplier_name", p.supplierName},
                {"supplier_document", p.supplierDocument},
                {"unit", p.unit},
                {"stock", formatDecimal(p.stock, kQuantityScale)},
                {"min_stock", formatDecimal(p.minStock, kQuantityScale)},
                {"cost", formatDecimal(p.cost, kMoneyScale)},
                {"price", formatDecimal(p.price, kMoneyScale)},
                {"ncm", p.ncm},
                {"cest", p.cest},
                {"cfop", p.cfop},
                {"origin", p.origin},
                {"icms_cst", p.icmsCst},
                {"pis_cst", p.pisCst},
                {"cofins_cst", p.cofinsCst},
                {"ipi_cst", p.ipiCst},
                {"icms_rate", rate(p.icmsRate)},
                {"pis_rate", rate(p.pisRate)},
                {"cofins_rate", rate(p.cofinsRate)},
                {"ipi_rate", rate(p.ipiRate)},
                {"active", p.active},
                {"in_test", p.inTest}};
}

Json movementJson(const StockMovement& m) {
    return Json{{"id", m.id},
                {"created_at", isoTimestamp(m.createdAt)},
                {"product_id", m.productId},
                {"product_name", m.productName},
                {"product_code", m.productCode},
                {"ean", m.ean},
                {"kind", m.kind},
                {"quantity", formatDecimal(m.quantity, kQuantityScale)},
                {"balance_after", formatDecimal(m.balanceAfter, kQuantityScale)},
                {"unit", m.unit},
                {"note", m.note},
                {"work_order_id", optId(m.workOrderId)},
                {"work_order_item_id", optId(m.workOrderItemId)},
                {"user_id", optId(m.userId)}};
}

Json orderJson(const WorkOrder& o, const User& viewer) {
    const bool passwordSet = o.equipmentPassword && !o.equipmentPassword->empty();
    const bool mayRead = canReadPassword(o, viewer);
    Json items = Json::array();
    for (const auto& i : o.items)
        items.push_back(Json{{"id", i.id},
                             {"product_id", optId(i.productId)},
                             {"service_id", optId(i.serviceId)},
                             {"description", i.description},
                             {"quantity", formatDecimal(i.quantity, kQuantityScale)},
                             {"unit_price", formatDecimal(i.unitPrice, kMoneyScale)}});
    Json photos = Json::array();
    for (const auto& p : o.photos)
        photos.push_back(Json{{"id", p.id}, {"filename", p.filename}, {"mime_type", p.mimeType}});
    return Json{
        {"id", o.id},
        {"number", o.number},
        {"status", o.status},
        {"customer_id", o.customerId},
        {"customer_name", o.customerName},
        {"equipment_id", optId(o.equipmentId)},
        {"equipment", o.equipment},
        {"complaint", o.complaint},
        {"accompanied_items", o.accompaniedItems},
        {"observations", o.observations},
        {"diagnosis", o.diagnosis},
        {"solution", o.solution},
        {"due_date", o.dueDate ? Json(*o.dueDate) : Json(nullptr)},
        {"created_at", isoTimestamp(o.createdAt)},
        {"created_by_user_id", o.createdByUserId},
        {"assigned_user_id", optId(o.assignedUserId)},
        {"assigned_username", o.assignedUsername ? Json(*o.assignedUsername) : Json(nullptr)},
        {"equipment_password", mayRead && o.equipmentPassword ? Json(*o.equipmentPassword) : Json(nullptr)},
        {"equipment_has_no_password", o.equipmentHasNoPassword},
        {"equipment_password_set", passwordSet},
        {"equipment_password_masked", passwordSet && !mayRead},
        {"labor_cost", formatDecimal(o.laborCost, kMoneyScale)},
        {"items", std::move(items)},
        {"photos", std::move(photos)}};
}

OrderScope orderScopeFor(const User& u) {
    OrderScope s;
    s.userId = u.id;
    s.all = can(u, "orders.view_all");
    s.assignedAndQueue = can(u, "orders.view_assigned");
    s.createdByUser = can(u, "orders.view_own") || can(u, "orders.create");
    return s;
}

bool orderVisibleTo(const WorkOrder& o, const User& u) {
    OrderScope s = orderScopeFor(u);
    if (s.all)
        return true;
    if (s.assignedAndQueue && (!o.assignedUserId || *o.assignedUserId == u.id))
        return true;
    return s.createdByUser && o.createdByUserId == u.id;
}

WorkOrder visibleOrder(Call& c, int64_t id) {
    requireModule(c, "work_orders", "acessar ordens de serviço");
    auto o = c.store.order(c.companyId(), id);
    if (!o || !orderVisibleTo(*o, c.me()))
        fail(404, "Ordem de serviço não encontrada.");
    return *o;
}

namespace {
bool isAssigned(const WorkOrder& o, const User& u) {
    return o.assignedUserId && *o.assignedUserId == u.id;
}
bool assignedTechnician(const WorkOrder& o, const User& u) {
    return u.role == "technician" && isAssigned(o, u);
}
} // namespace

bool canEditIntake(const WorkOrder& o, const User& u) {
    return isOwner(u) || (can(u, "orders.edit_intake") && o.createdByUserId == u.id && !o.assignedUserId);
}

bool canEditTechnical(const WorkOrder& o, const User& u) {
    return isOwner(u) || (assignedTechnician(o, u) && can(u, "orders.edit_technical"));
}

bool canManageItems(const WorkOrder& o, const User& u) {
    return isOwner(u) || (assignedTechnician(o, u) && can(u, "orders.manage_items"));
}

bool canManagePhotos(const WorkOrder& o, const User& u) {
    return isOwner(u) || (can(u, "orders.manage_photos") &&
                          (assignedTechnician(o, u) || (o.createdByUserId == u.id && !o.assignedUserId)));
}

bool canReadPassword(const WorkOrder& o, const User& u) {
    return isOwner(u) || (assignedTechnician(o, u) && can(u, "orders.password.read"));
}

bool canChangeStatus(const WorkOrder& o, const User& u) {
    return isOwner(u) || (isAssigned(o, u) && can(u, "orders.change_status"));
}

} // namespace kovra::server
