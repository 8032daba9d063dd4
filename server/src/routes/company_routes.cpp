/*
 * Lets the company's owner read and change two product settings, and refuses other users before
 * the store is touched. Both routes answer with the same two keys, and a change answers with the
 * company record the update returns.
 */
#include "routes/common.h"

namespace kovra::server {

namespace {

const char* const kOwnerOnly =
    "Seu perfil não permite alterar as configurações da empresa: somente o administrador.";

// The settings' keys as the dialog "Configurações da empresa" labels them.
namespace field {
constexpr Field requirePrice{"require_product_price", "Exigir preço de venda"};
constexpr Field requireFiscal{"require_product_fiscal_data", "Exigir dados fiscais"};
} // namespace field

Json settingsJson(const Company& co) {
    return Json{{"require_product_price", co.requireProductPrice},
                {"require_product_fiscal_data", co.requireProductFiscalData}};
}

void get(Call& c) {
    requireOwner(c, kOwnerOnly);
    c.json(200, settingsJson(*c.store.company(c.companyId())));
}

void patch(Call& c) {
    requireOwner(c, kOwnerOnly);
    Json body = c.body();
    BodyReader in(body);
    // These stay empty for a key the body lacks, so the store can tell a setting left out from one
    // turned off: a body with only the price key set to false passes false and none.
    std::optional<bool> price, fiscal;
    if (in.has(field::requirePrice))
        price = in.boolean(field::requirePrice);
    if (in.has(field::requireFiscal))
        fiscal = in.boolean(field::requireFiscal);
    c.json(200, settingsJson(c.store.updateProductSettings(c.companyId(), price, fiscal)));
}

} // namespace

void registerCompanyRoutes(Router& r) {
    r.get("/company/product-settings", get);
    r.patch("/company/product-settings", patch);
}

} // namespace kovra::server
