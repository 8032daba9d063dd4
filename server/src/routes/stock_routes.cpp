/*
 * Records manual stock movements and lists past ones. Recording checks access, then the body, and
 * leaves the booking to the store, whose outcome becomes either a refusal or the 201 answer.
 * Quantities are handled as scaled integers and become decimal text only when the answer is
 * written. Listing takes its filters from the query string instead of a body.
 */
#include "routes/common.h"

namespace kovra::server {

namespace {

// A manual movement's keys as the stock movement dialog labels them.
namespace field {
constexpr Field productId{"product_id", "Produto"};
constexpr Field kind{"kind", "Tipo de movimentação"};
constexpr Field quantity{"quantity", "Quantidade"};
constexpr Field note{"note", "Observação"};
} // namespace field

void record(Call& c) {
    requireModule(c, "inventory", "acessar o estoque");
    requirePermission(c, "inventory.manage", "movimentar o estoque");
    Json body = c.body();
    BodyReader in(body);
    int64_t productId = in.id(field::productId);
    std::string kind = in.text(field::kind, 20);
    // The kind is settled before the quantity is judged, because the allowed range depends on it.
    if (kind != "entrada" && kind != "saida" && kind != "ajuste")
        fail(422, "Tipo de movimentação inválido; escolha Entrada, Saída ou Definir saldo.");
    int64_t quantity = readQuantity(in, field::quantity);
    // An "ajuste" states the balance itself, so 0 is valid there and means an empty stock. For
    // "entrada" and "saida" a 0 would move nothing, so it is refused.
    if (kind == "ajuste" ? quantity < 0 : quantity <= 0)
        fail(422,
             kind == "ajuste" ? "O saldo não pode ser negativo." : "Informe uma quantidade maior que zero.");
    std::string note = in.textOr(field::note, kShortText, "");
    StockOutcome r = c.store.recordMovement(c.companyId(), c.me().id, productId, kind, quantity, note);
    // The product id came in the body, not in the path, so an unknown product is a 422 here and
    // not a 404.
    if (r.result == StockResult::NotFound)
        fail(422, "Produto não encontrado.");
    if (r.result == StockResult::TooLarge)
        refuseBalanceCeiling(fieldRefusal(field::quantity, ""), r.unit);
    if (r.result == StockResult::Insufficient)
        refuseInsufficient(r.balance, r.unit);
    c.json(201, Json{{"id", r.id},
                     {"product_id", productId},
                     {"kind", kind},
                     {"quantity", formatDecimal(quantity, kQuantityScale)},
                     {"balance_after", formatDecimal(r.balance, kQuantityScale)},
                     {"unit", r.unit},
                     {"note", note}});
}

void list(Call& c) {
    requireModule(c, "inventory", "acessar o estoque");
    requirePermission(c, "inventory.view", "consultar o estoque");
    std::optional<int64_t> productId;
    if (c.http.has_param("product_id")) {
        // Without the parameter productId stays empty and the store is asked for movements with no
        // product filter.
        productId = parseDecimalText(c.http.get_param_value("product_id"), 0);
        if (!productId)
            fail(422, "O filtro de produto é inválido.");
    }
    int limit = 1000;
    if (c.http.has_param("limit")) {
        auto l = parseDecimalText(c.http.get_param_value("limit"), 0);
        // The range is checked before the narrowing to int, so the cast cannot lose digits: 10000
        // passes, 0 and 10001 are refused. Without the parameter the limit is 1000.
        if (!l || *l < 1 || *l > 10000)
            fail(422, "O limite de movimentações deve estar entre 1 e 10000.");
        limit = static_cast<int>(*l);
    }
    Json out = Json::array();
    for (const auto& m : c.store.movements(c.companyId(), productId, limit))
        out.push_back(movementJson(m));
    c.json(200, out);
}

} // namespace

void registerStockRoutes(Router& r) {
    r.post("/stock/movements", record);
    r.get("/stock/movements", list);
}

} // namespace kovra::server
