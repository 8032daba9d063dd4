#include "routes/common.h"

#include <algorithm>
#include <array>

namespace kovra::server {

namespace {

// The query keys as the reports screen labels them.
namespace field {
constexpr Field fromAt{"from_at", "De"};
constexpr Field toAt{"to_at", "Até"};
constexpr Field status{"status_filter", "Status da OS"};
constexpr Field customerId{"customer_id", "Cliente"};
constexpr Field number{"number", "Número da OS"};
constexpr Field kind{"kind", "Tipo de movimentação"};
constexpr Field productId{"product_id", "Produto"};
} // namespace field

constexpr std::array<const char*, 6> kStatuses = {"Aberta",    "Em andamento", "Aguardando peça",
                                                  "Concluída", "Entregue",     "Cancelada"};

std::optional<std::string> param(const Call& c, const Field& f) {
    if (!c.http.has_param(f.key))
        return std::nullopt;
    return c.http.get_param_value(f.key);
}

// A bound of the period in whole seconds. Rows are stamped in seconds, so a row at second s lies
// inside [from, to) exactly when s * 1000 >= from and s * 1000 < to, that is s >= ceil(from / 1000)
// and s < ceil(to / 1000).
std::optional<int64_t> instantParam(const Call& c, const Field& f) {
    auto text = param(c, f);
    if (!text)
        return std::nullopt;
    auto millis = parseIsoInstantMillis(*text);
    if (!millis)
        fail(422, fieldRefusal(f, "deve ser uma data e hora ISO 8601 com fuso horário, como "
                                  "2025-03-01T03:00:00.000Z."));
    const int64_t floor = *millis / 1000 - (*millis % 1000 < 0 ? 1 : 0);
    return floor + (*millis - floor * 1000 > 0 ? 1 : 0);
}

std::optional<int64_t> integerParam(const Call& c, const Field& f, const std::string& refusal,
                                    bool positive) {
    auto text = param(c, f);
    if (!text)
        return std::nullopt;
    auto value = parseDecimalText(*text, 0);
    if (!value || (positive && *value < 1))
        fail(422, fieldRefusal(f, refusal));
    return value;
}

void writeReportOrder(JsonWriter& w, const WorkOrder& o, const User& viewer) {
    const bool seesTechnical = canViewTechnical(viewer);
    const std::optional<std::string> hidden;
    w.beginObject();
    w.key("id").value(o.id);
    w.key("number").value(o.number);
    w.key("created_at").value(isoTimestamp(o.createdAt));
    w.key("customer_id").value(o.customerId);
    w.key("customer_name").value(o.customerName);
    w.key("equipment").value(o.equipment);
    w.key("status").value(o.status);
    w.key("labor_cost").value(formatDecimal(o.laborCost, kMoneyScale));
    w.key("complaint").value(o.complaint);
    w.key("diagnosis").value(seesTechnical ? std::optional(o.diagnosis) : hidden);
    w.key("solution").value(seesTechnical ? std::optional(o.solution) : hidden);
    static const std::vector<OrderItem> kNoItems;
    w.key("items").beginArray();
    for (const auto& i : canViewItems(o, viewer) ? o.items : kNoItems) {
        w.beginObject();
        w.key("description").value(i.description);
        w.key("quantity").value(formatDecimal(i.quantity, kQuantityScale));
        w.key("unit_price").value(formatDecimal(i.unitPrice, kMoneyScale));
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

// Every order of the company, whoever created or holds it: the report is the shop's. What a user is
// shown of each order follows the order routes (technical texts and items need their permissions).
void workOrders(Call& c) {
    requireModule(c, "work_orders", "acessar ordens de serviço");
    requirePermission(c, "reports.view", "consultar relatórios");
    OrderReportFilter f;
    f.fromAt = instantParam(c, field::fromAt);
    f.toAt = instantParam(c, field::toAt);
    f.status = param(c, field::status);
    if (f.status && std::find(kStatuses.begin(), kStatuses.end(), *f.status) == kStatuses.end())
        fail(422, fieldRefusal(field::status, "deve ser Aberta, Em andamento, Aguardando peça, Concluída, "
                                              "Entregue ou Cancelada."));
    f.customerId = integerParam(c, field::customerId, "deve ser o número de um cliente.", true);
    f.number = integerParam(c, field::number, "deve ser um número inteiro.", false);
    auto orders = c.store.orderReport(c.companyId(), f);
    std::string text;
    text.reserve(orders.size() * 400);
    JsonWriter w(text);
    w.beginArray();
    for (const auto& o : orders)
        writeReportOrder(w, o, c.me());
    w.endArray();
    // Not kept in the answer cache: a report is asked for now and then, and each period differs.
    c.res.status = 200;
    c.res.set_content(std::move(text), "application/json; charset=utf-8");
}

void stockMovements(Call& c) {
    requireModule(c, "inventory", "acessar o estoque");
    requirePermission(c, "reports.view", "consultar relatórios");
    MovementReportFilter f;
    f.fromAt = instantParam(c, field::fromAt);
    f.toAt = instantParam(c, field::toAt);
    f.kind = param(c, field::kind);
    if (f.kind && *f.kind != "entrada" && *f.kind != "saida" && *f.kind != "ajuste")
        fail(422, fieldRefusal(field::kind, "deve ser Entradas, Saídas ou Ajustes de saldo."));
    f.productId = integerParam(c, field::productId, "deve ser o número de um produto.", true);
    Json out = Json::array();
    for (const auto& m : c.store.movementReport(c.companyId(), f))
        out.push_back(movementJson(m));
    c.json(200, out);
}

} // namespace

void registerReportRoutes(Router& r) {
    r.get("/reports/work-orders", workOrders);
    r.get("/reports/stock-movements", stockMovements);
}

} // namespace kovra::server
