#include "routes/common.h"

namespace kovra::server {

namespace {

const char* const kOwnerOnly =
    "Seu perfil não permite alterar as configurações da empresa: somente o administrador.";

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
    std::optional<bool> price, fiscal;
    if (in.has("require_product_price"))
        price = in.boolean("require_product_price");
    if (in.has("require_product_fiscal_data"))
        fiscal = in.boolean("require_product_fiscal_data");
    c.json(200, settingsJson(c.store.updateProductSettings(c.companyId(), price, fiscal)));
}

} // namespace

void registerCompanyRoutes(Router& r) {
    r.get("/company/product-settings", get);
    r.patch("/company/product-settings", patch);
}

} // namespace kovra::server
