/*
 * Guards requests and shapes answers for the routes. The guards call fail, which does not return,
 * so code after a passed guard may rely on what it checked. The JSON builders turn fixed-point
 * integers into decimal texts and missing optionals into null. writeOrder decides field by field
 * what a viewer receives, and orderJson parses that same text, so both forms follow one set of
 * rules. Neither checks whether the viewer may open the order at all; visibleOrder does.
 */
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

// The value is an integer scaled by kQuantityScale, so with three decimals 2.5 is held as 2500.
// Exactly kMaxQuantity still passes, and a missing quantity skips the ceiling test and returns as
// none.
std::optional<int64_t> readOptQuantity(const BodyReader& in, const Field& f) {
    auto q = in.optDecimal(f, kQuantityScale);
    if (q && *q > kMaxQuantity)
        fail(422, fieldRefusal(f, "excede o máximo de " + formatDecimal(kMaxQuantity, kQuantityScale) + "."));
    return q;
}

// Tests for presence, not for value: a zero that readOptQuantity lets through is returned. The
// ceiling has already been applied there.
int64_t readQuantity(const BodyReader& in, const Field& f) {
    auto q = readOptQuantity(in, f);
    if (!q)
        fail(422, fieldRefusal(f, "é obrigatório."));
    return *q;
}

void refuseBalanceCeiling(const std::string& what, const std::string& unit) {
    fail(422, what + "levaria o saldo acima do máximo de " + formatDecimal(kMaxQuantity, kQuantityScale) +
                  " " + unit + ".");
}

void refuseInsufficient(int64_t available, const std::string& unit) {
    fail(422,
         "Saldo insuficiente: disponível " + formatDecimal(available, kQuantityScale) + " " + unit + ".");
}

// Login adds its token keys to this object and /auth/me sends it unchanged, so a key added here
// reaches both answers.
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

// The keys are named one by one, so the password hash a user record carries stays out of the
// answer; a new field appears only once it is listed here.
Json userJson(const User& u) {
    return Json{{"id", u.id},         {"username", u.username}, {"role", u.role},
                {"active", u.active}, {"modules", u.modules},   {"permissions", u.permissions}};
}

// PATCH merges the body over this object and reads the result back, so each editable field must be
// here under the key the reader uses. Without phone, for example, changing only the name would
// save an empty phone.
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
// None becomes null, which keeps a product without a rate apart from one whose rate is zero.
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
                {"supplier_code", p.supplierCode},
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
                {"in_test", p.inTest},
                {"optional_fields", p.optionalFields}};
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

void writeOrder(JsonWriter& w, const WorkOrder& o, const User& viewer) {
    // A stored empty text counts as no password.
    const bool passwordSet = o.equipmentPassword && !o.equipmentPassword->empty();
    const bool mayRead = canReadPassword(o, viewer);
    const bool seesTechnical = canViewTechnical(viewer);
    // Stands in for the password below: both arms of that choice are then const optionals of one
    // type, so picking one makes no copy.
    const std::optional<std::string> hidden;
    w.beginObject();
    w.key("id").value(o.id);
    w.key("number").value(o.number);
    w.key("status").value(o.status);
    w.key("customer_id").value(o.customerId);
    w.key("customer_name").value(o.customerName);
    w.key("equipment_id").value(o.equipmentId);
    w.key("equipment").value(o.equipment);
    w.key("complaint").value(o.complaint);
    w.key("accompanied_items").value(o.accompaniedItems);
    w.key("observations").value(o.observations);
    // What the viewer may not see is null; nothing is copied for it either way.
    if (seesTechnical) {
        w.key("diagnosis").value(o.diagnosis);
        w.key("solution").value(o.solution);
    } else {
        w.key("diagnosis").null();
        w.key("solution").null();
    }
    w.key("due_date").value(o.dueDate);
    w.key("created_at").value(isoTimestamp(o.createdAt));
    w.key("created_by_user_id").value(o.createdByUserId);
    w.key("assigned_user_id").value(o.assignedUserId);
    w.key("assigned_username").value(o.assignedUsername);
    w.key("equipment_password").value(mayRead ? o.equipmentPassword : hidden);
    w.key("equipment_has_no_password").value(o.equipmentHasNoPassword);
    w.key("equipment_password_set").value(passwordSet);
    // Tells a null that hides a password from one that means there is none. With a password set
    // and a viewer who may not read it, the value is null while set and masked are both true; with
    // none set, masked is false for every viewer.
    w.key("equipment_password_masked").value(passwordSet && !mayRead);
    w.key("labor_cost").value(formatDecimal(o.laborCost, kMoneyScale));
    // Static and of the items' own type, so the loop below binds to one list or the other by
    // reference. A viewer without the right to the items gets an empty array, not null.
    static const std::vector<OrderItem> kNoItems;
    w.key("items").beginArray();
    for (const auto& i : canViewItems(o, viewer) ? o.items : kNoItems) {
        w.beginObject();
        w.key("id").value(i.id);
        w.key("product_id").value(i.productId);
        w.key("service_id").value(i.serviceId);
        w.key("description").value(i.description);
        w.key("quantity").value(formatDecimal(i.quantity, kQuantityScale));
        w.key("unit_price").value(formatDecimal(i.unitPrice, kMoneyScale));
        w.endObject();
    }
    w.endArray();
    w.key("photos").beginArray();
    for (const auto& p : o.photos) {
        w.beginObject();
        w.key("id").value(p.id);
        w.key("filename").value(p.filename);
        w.key("mime_type").value(p.mimeType);
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

Json orderJson(const WorkOrder& o, const User& viewer) {
    std::string text;
    JsonWriter w(text);
    writeOrder(w, o, viewer);
    return Json::parse(text);
}

WorkOrder visibleOrder(Call& c, int64_t id) {
    requireModule(c, "work_orders", "acessar ordens de serviço");
    auto o = c.store.order(c.companyId(), id);
    // A missing order and one the caller may not see get the same 404, so the answer does not
    // reveal that the order exists. The test for none comes first because the next one
    // dereferences the order.
    if (!o || !orderVisibleTo(*o, c.me()))
        fail(404, "Ordem de serviço não encontrada.");
    return *o;
}

} // namespace kovra::server
