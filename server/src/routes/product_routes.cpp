/*
 * Serves the product catalogue: listing, reading, creating, editing and switching a product on or
 * off. Create and update both go through readProduct, which applies the company's settings on
 * prices and fiscal data. Fields that an invoice left out are remembered with the product and
 * relax the fiscal requirement; update takes them from the store before it reads the edit. The
 * active state is written by its own handler, outside readProduct.
 */
#include "fiscal/fiscal_rules.h"
#include "routes/common.h"

#include <algorithm>

namespace kovra::server {

namespace {

void gate(Call& c, const char* permission, const char* action) {
    requireModule(c, "inventory", "acessar o estoque");
    requirePermission(c, permission, action);
}

// The product's keys as the product editor labels them (without the " *" of required fields).
namespace field {
constexpr Field name{"name", "Descrição"};
constexpr Field code{"code", "Código interno"};
constexpr Field ean{"ean", "Código de barras (EAN)"};
constexpr Field brand{"brand", "Marca"};
constexpr Field category{"category", "Tipo/categoria"};
constexpr Field supplierName{"supplier_name", "Fornecedor"};
constexpr Field supplierDocument{"supplier_document", "CNPJ fornecedor"};
// Kept from the supplier's invoices; the editor does not show it.
constexpr Field supplierCode{"supplier_code", "Código do fornecedor"};
constexpr Field unit{"unit", "Unidade"};
constexpr Field minStock{"min_stock", "Estoque mínimo"};
constexpr Field cost{"cost", "Custo unitário (R$)"};
constexpr Field price{"price", "Preço de venda (R$)"};
constexpr Field ncm{"ncm", "NCM"};
constexpr Field cest{"cest", "CEST (se aplicável)"};
constexpr Field cfop{"cfop", "CFOP"};
constexpr Field origin{"origin", "Origem (0 a 8)"};
constexpr Field icmsCst{"icms_cst", "CST/CSOSN ICMS"};
constexpr Field pisCst{"pis_cst", "CST PIS"};
constexpr Field cofinsCst{"cofins_cst", "CST COFINS"};
constexpr Field ipiCst{"ipi_cst", "CST IPI"};
constexpr Field icmsRate{"icms_rate", "ICMS %"};
constexpr Field pisRate{"pis_rate", "PIS %"};
constexpr Field cofinsRate{"cofins_rate", "COFINS %"};
constexpr Field ipiRate{"ipi_rate", "IPI %"};
constexpr Field inTest{"in_test", "Em teste"};
// The product list's activation menu.
constexpr Field active{"active", "Produto ativo"};
} // namespace field

const Registry<Product> kProducts{"Produto não encontrado.", &Store::product, &Store::updateProduct,
                                  productJson};

// A value that is not sent counts as 0 and passes. The caller supplies the message, so each field
// is refused in its own words.
int64_t nonNegative(const BodyReader& in, const Field& f, int scale, const char* detail) {
    int64_t v = in.optDecimal(f, scale).value_or(0);
    if (v < 0)
        fail(422, detail);
    return v;
}

// The editor's fields of the codes that the shared fiscal rules check.
struct FiscalField {
    FiscalCode code;
    const Field* field;
    // A pointer to member, so one constant table serves any product: the reader applies it to the
    // product at hand with p.*member.
    std::string Product::*value;
};
const FiscalField kFiscalFields[] = {{FiscalCode::Gtin, &field::ean, &Product::ean},
                                     {FiscalCode::Ncm, &field::ncm, &Product::ncm},
                                     {FiscalCode::Cest, &field::cest, &Product::cest},
                                     {FiscalCode::Cfop, &field::cfop, &Product::cfop},
                                     {FiscalCode::Origin, &field::origin, &Product::origin},
                                     {FiscalCode::IcmsCst, &field::icmsCst, &Product::icmsCst},
                                     {FiscalCode::PisCst, &field::pisCst, &Product::pisCst},
                                     {FiscalCode::CofinsCst, &field::cofinsCst, &Product::cofinsCst},
                                     {FiscalCode::IpiCst, &field::ipiCst, &Product::ipiCst}};

// A product as the editor sends it. `optional`: the fiscal fields that its invoice left out, which the
// company's fiscal requirement lets stay empty (none for a product made by hand); kept with the product.
Product readProduct(const Json& body, const Company& company, const std::vector<std::string>& optional) {
    BodyReader in(body);
    Product p;
    // Copied into the product so that writing it back on an edit keeps the list, which later edits
    // need again.
    p.optionalFields = optional;
    const auto mayStayEmpty = [&optional](const Field& f) {
        return std::find(optional.begin(), optional.end(), f.key) != optional.end();
    };
    p.name = trim(in.textOr(field::name, kShortText, ""));
    if (p.name.empty())
        fail(422, "Informe a descrição do produto.");
    struct TextField {
        const Field& field;
        std::string* target;
        size_t max;
    };
    // Each entry gives the field, its target and the maximum length passed to the reader. The
    // texts are trimmed as they are stored, so a field of spaces ends up empty and counts as
    // missing in the checks further down; those checks read p and must therefore come after this
    // loop.
    const TextField texts[] = {{field::code, &p.code, 60},
                               {field::ean, &p.ean, 20},
                               {field::brand, &p.brand, kShortText},
                               {field::category, &p.category, kShortText},
                               {field::supplierName, &p.supplierName, kShortText},
                               {field::supplierDocument, &p.supplierDocument, 30},
                               {field::supplierCode, &p.supplierCode, 60},
                               {field::unit, &p.unit, 10},
                               {field::ncm, &p.ncm, 10},
                               {field::cest, &p.cest, 10},
                               {field::cfop, &p.cfop, 10},
                               {field::origin, &p.origin, 1},
                               {field::icmsCst, &p.icmsCst, 5},
                               {field::pisCst, &p.pisCst, 5},
                               {field::cofinsCst, &p.cofinsCst, 5},
                               {field::ipiCst, &p.ipiCst, 5}};
    for (const auto& t : texts)
        *t.target = trim(in.textOr(t.field, t.max, ""));
    // A blank unit gets a default here, while the invoice import refuses it.
    if (p.unit.empty())
        p.unit = "UN";
    p.cost = nonNegative(in, field::cost, kMoneyScale, "O custo não pode ser negativo.");
    p.minStock = readOptQuantity(in, field::minStock).value_or(0);
    if (p.minStock < 0)
        fail(422, "O estoque mínimo não pode ser negativo.");
    p.price = nonNegative(in, field::price, kMoneyScale, "Informe um preço válido ou deixe o campo vazio.");
    // Without this company setting a blank price is stored as 0.
    if (company.requireProductPrice && p.price <= 0)
        fail(422, "Informe um preço maior que zero.");

    const bool fiscal = company.requireProductFiscalData;
    if (fiscal) {
        struct Required {
            const std::string* value;
            const Field* field;
            const char* detail;
        };
        // The codes a company can demand. The bar code and CEST are not among them, so they may
        // stay empty even under the requirement; when filled in, the loop after this one checks
        // their form.
        const Required required[] = {{&p.ncm, &field::ncm, "Informe o NCM."},
                                     {&p.cfop, &field::cfop, "Informe o CFOP."},
                                     {&p.origin, &field::origin, "Informe a origem entre 0 e 8."},
                                     {&p.icmsCst, &field::icmsCst, "Informe o CST/CSOSN do ICMS."},
                                     {&p.pisCst, &field::pisCst, "Informe o CST do PIS."},
                                     {&p.cofinsCst, &field::cofinsCst, "Informe o CST do COFINS."},
                                     {&p.ipiCst, &field::ipiCst, "Informe o CST do IPI."}};
        for (const auto& [value, f, detail] : required)
            if (value->empty() && !mayStayEmpty(*f))
                fail(422, detail);
    }
    // With the fiscal requirement every filled-in code has its form; without it the codes are free
    // text, except the origin, which the editor always checks.
    for (const auto& [code, f, member] : kFiscalFields) {
        const std::string& value = p.*member;
        // Example without the requirement: an NCM of "12" is stored as typed, while a filled-in
        // origin still goes to the fiscal rule.
        if (value.empty() || (!fiscal && code != FiscalCode::Origin))
            continue;
        if (auto refusal = fiscalCodeRefusal(code, value))
            fail(422, fieldRefusal(*f, *refusal));
    }
    // Both arrays list the taxes in the same order, since the loop pairs them by index. A new rate
    // must be added to both at the same place, and the loop's limit raised.
    std::optional<int64_t>* rates[] = {&p.icmsRate, &p.pisRate, &p.cofinsRate, &p.ipiRate};
    const Field* rateFields[] = {&field::icmsRate, &field::pisRate, &field::cofinsRate, &field::ipiRate};
    for (int i = 0; i < 4; ++i) {
        *rates[i] = in.optDecimal(*rateFields[i], kRateScale);
        // The range is checked whether or not the company requires fiscal data; only a missing
        // rate depends on that setting. A rate of 0 is a value and satisfies the requirement.
        if (*rates[i] && !fiscalRateValid(**rates[i]))
            fail(422, fieldRefusal(*rateFields[i], kFiscalRateRefusal));
        if (!*rates[i] && fiscal && !mayStayEmpty(*rateFields[i]))
            fail(422, fieldRefusal(*rateFields[i], "é obrigatório; use 0 quando não houver alíquota."));
    }
    // Left out or null means not in test; the boolean is read only when there is something to
    // read.
    p.inTest = in.isNull(field::inTest) ? false : in.boolean(field::inTest);
    return p;
}

void list(Call& c) {
    gate(c, "products.view", "consultar produtos");
    c.listAnswer(bit(DataSet::Products), [&] {
        Json out = Json::array();
        for (const auto& p : c.store.products(c.companyId()))
            out.push_back(productJson(p));
        return jsonText(out);
    });
}

// Looks the product up within the caller's company and throws 404 when there is none, so callers
// can use the result without a check.
Product existing(Call& c) {
    auto p = c.store.product(c.companyId(), c.pathId(1));
    if (!p)
        fail(404, kProducts.notFound);
    return *p;
}

void get(Call& c) {
    gate(c, "products.view", "consultar produtos");
    c.json(200, productJson(existing(c)));
}

void create(Call& c) {
    gate(c, "products.manage", "cadastrar produtos");
    // The empty list means that a product made by hand has no fiscal field excused.
    Product p = readProduct(c.body(), *c.store.company(c.companyId()), {});
    p.id = c.store.createProduct(c.companyId(), p);
    // Read back after the write, so the answer shows the product as the store holds it and not as
    // the body described it.
    c.json(201, productJson(*c.store.product(c.companyId(), p.id)));
}

// The balance and the active state are not written here: they have their own routes with history. The
// optional fields stay as the import left them, whatever the body says.
void update(Call& c) {
    gate(c, "products.manage", "editar produtos");
    Company company = *c.store.company(c.companyId());
    // Fetched before the edit, which also gives a 404 for an unknown product. The lambda below
    // borrows both locals by reference, so they must outlive the patchRecord call.
    const std::vector<std::string> optional = existing(c).optionalFields;
    patchRecord(c, kProducts,
                [&company, &optional](const Json& body) { return readProduct(body, company, optional); });
}

void setActive(Call& c) {
    gate(c, "products.manage", "alterar o status do produto");
    // The product is looked up before the body is read, so an unknown id ends in 404 whatever was
    // sent. After that only the active flag is written; the other fields are not touched.
    Product p = existing(c);
    Json body = c.body();
    bool active = BodyReader(body).boolean(field::active);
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
