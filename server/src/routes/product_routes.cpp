#include "routes/common.h"

namespace kovra::server {

namespace {

void gate(Call& c, const char* permission, const char* action) {
    requireModule(c, "inventory", "acessar o estoque");
    requirePermission(c, permission, action);
}

int64_t nonNegative(const BodyReader& in, const char* key, int scale, const char* detail) {
    int64_t v = in.optDecimal(key, scale).value_or(0);
    if (v < 0)
        fail(422, detail);
    return v;
}

Product readProduct(const Json& body, const Company& company) {
    BodyReader in(body);
    Product p;
    p.name = trim(in.textOr("name", kShortText, ""));
    if (p.name.empty())
        fail(422, "Informe a descrição do produto.");
    struct TextField {
        const char* key;
        std::string* target;
        size_t max;
    };
    const TextField texts[] = {{"code", &p.code, 60},
                               {"ean", &p.ean, 20},
                               {"brand", &p.brand, kShortText},
                               {"category", &p.category, kShortText},
                               {"supplier_name", &p.supplierName, kShortText},
                               {"supplier_document", &p.supplierDocument, 30},
                               {"unit", &p.unit, 10},
                               {"ncm", &p.ncm, 10},
                               {"cest", &p.cest, 10},
                               {"cfop", &p.cfop, 10},
                               {"origin", &p.origin, 1},
                               {"icms_cst", &p.icmsCst, 5},
                               {"pis_cst", &p.pisCst, 5},
                               {"cofins_cst", &p.cofinsCst, 5},
                               {"ipi_cst", &p.ipiCst, 5}};
    for (const auto& t : texts)
        *t.target = trim(in.textOr(t.key, t.max, ""));
    if (p.unit.empty())
        p.unit = "UN";
    p.cost = nonNegative(in, "cost", kMoneyScale, "O custo não pode ser negativo.");
    p.minStock = nonNegative(in, "min_stock", kQuantityScale, "O estoque mínimo não pode ser negativo.");
    p.price = nonNegative(in, "price", kMoneyScale, "Informe um preço válido ou deixe o campo vazio.");
    if (company.requireProductPrice && p.price <= 0)
        fail(422, "Informe um preço maior que zero.");
    if (!p.origin.empty() && (p.origin[0] < '0' || p.origin[0] > '8'))
        fail(422, "Use um número de 0 a 8 para a origem.");
    std::optional<int64_t>* rates[] = {&p.icmsRate, &p.pisRate, &p.cofinsRate, &p.ipiRate};
    const char* rateKeys[] = {"icms_rate", "pis_rate", "cofins_rate", "ipi_rate"};
    for (int i = 0; i < 4; ++i) {
        *rates[i] = in.optDecimal(rateKeys[i], kRateScale);
        if (*rates[i] && (**rates[i] < 0 || **rates[i] > 100 * 100))
            fail(422, "Informe de 0 a 100; use 0 se não houver alíquota.");
    }
    if (company.requireProductFiscalData) {
        const std::pair<const std::string*, const char*> required[] = {
            {&p.ncm, "Informe o NCM."},
            {&p.cfop, "Informe o CFOP."},
            {&p.origin, "Informe a origem entre 0 e 8."},
            {&p.icmsCst, "Informe o CST/CSOSN do ICMS."},
            {&p.pisCst, "Informe o CST do PIS."},
            {&p.cofinsCst, "Informe o CST do COFINS."},
            {&p.ipiCst, "Informe o CST do IPI."}};
        for (const auto& [value, detail] : required)
            if (value->empty())
                fail(422, detail);
        for (auto* r : rates)
            if (!*r)
                fail(422, "Informe de 0 a 100; use 0 se não houver alíquota.");
    }
    p.inTest = in.isNull("in_test") ? false : in.boolean("in_test");
    return p;
}

void list(Call& c) {
    gate(c, "products.view", "consultar produtos");
    Json out = Json::array();
    for (const auto& p : c.store.products(c.companyId()))
        out.push_back(productJson(p));
    c.json(200, out);
}

Product existing(Call& c) {
    auto p = c.store.product(c.companyId(), c.pathId(1));
    if (!p)
        fail(404, "Produto não encontrado.");
    return *p;
}

void get(Call& c) {
    gate(c, "products.view", "consultar produtos");
    c.json(200, productJson(existing(c)));
}

void create(Call& c) {
    gate(c, "products.manage", "cadastrar produtos");
    Product p = readProduct(c.body(), *c.store.company(c.companyId()));
    p.id = c.store.createProduct(c.companyId(), p);
    c.json(201, productJson(*c.store.product(c.companyId(), p.id)));
}

// The balance and the active state are not written here: they have their own routes with history.
void update(Call& c) {
    gate(c, "products.manage", "editar produtos");
    Product current = existing(c);
    Json merged = productJson(current);
    Json body = c.body();
    for (auto& [k, v] : body.items())
        merged[k] = v;
    Product p = readProduct(merged, *c.store.company(c.companyId()));
    p.id = current.id;
    c.store.updateProduct(c.companyId(), p);
    c.json(200, productJson(*c.store.product(c.companyId(), p.id)));
}

void setActive(Call& c) {
    gate(c, "products.manage", "alterar o status do produto");
    Product p = existing(c);
    Json body = c.body();
    bool active = BodyReader(body).boolean("active");
    c.store.setProductActive(c.companyId(), p.id, active);
    c.json(200, productJson(*c.store.product(c.companyId(), p.id)));
}

} // namespace

void registerProductRoutes(Router& r) {
    r.get("/products", list);
    r.post("/products", create);
    r.get(R"(/products/(\d+))", get);
    r.patch(R"(/products/(\d+))", update);
    r.patch(R"(/products/(\d+)/active)", setActive);
}

} // namespace kovra::server
