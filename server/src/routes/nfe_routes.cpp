#include "routes/common.h"

namespace kovra::server {

namespace {

void list(Call& c) {
    requireModule(c, "nfe_cupom", "consultar notas fiscais importadas");
    Json out = Json::array();
    for (const auto& n : c.store.nfeImports(c.companyId()))
        out.push_back(Json{{"id", n.id},
                           {"invoice_number", n.invoiceNumber},
                           {"series", n.series},
                           {"issuer_name", n.issuerName},
                           {"issuer_document", n.issuerDocument},
                           {"issued_at", n.issuedAt},
                           {"invoice_total", n.invoiceTotal},
                           {"item_count", n.itemCount},
                           {"item_names", n.itemNames},
                           {"access_key", n.accessKey}});
    c.json(200, out);
}

} // namespace

void registerNfeRoutes(Router& r) {
    r.get("/nfe/imports", list);
}

} // namespace kovra::server
