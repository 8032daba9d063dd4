// Fiscal data through the real server: the product routes and the NF-e import refuse the same codes
// with the labels of their screens; invoice lines without a bar code ("SEM GTIN") keep their products
// without one and find them again by the supplier's code; what an invoice left out may stay empty on the
// product's later edits; an import kept without its access key is completed only with its own invoice.
#include "support.h"

#include "store/migrations.h"
#include "store/postgres/migrations.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

using namespace kovra::test;

namespace {

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

const std::string kSample1Key = "42211275277525000178550030000276771368212013";
const std::string kSample3Key = "35200159594315000157550010000000012062777161";

// Another invoice of sample1's supplier with the same four products: its own number and key.
std::string laterInvoiceOfSample1(const std::string& number, const std::string& issuer = "75277525000178") {
    std::string key = kSample1Key;
    key.replace(25, 9, std::string(9 - number.size(), '0') + number);
    std::string xml = replaced(nfeFixture("sample1.xml"), kSample1Key, key);
    xml = replaced(xml, "<nNF>27677</nNF>", "<nNF>" + number + "</nNF>");
    return replaced(xml, "<CNPJ>75277525000178</CNPJ>", "<CNPJ>" + issuer + "</CNPJ>");
}

// The review dialog's items for every line of a preview: the invoice's own data, a price, and the
// bar code left as the invoice has it (empty for "SEM GTIN").
Json itemsFromPreview(const Json& preview) {
    Json items = Json::array();
    for (const auto& line : preview["items"]) {
        Json item{{"item_number", std::to_string(line["item_number"].get<int>())},
                  {"name", line["name"]},
                  {"code", line["code"]},
                  {"ean", line["lookup_ean"]},
                  {"unit", line["unit"]},
                  {"brand", ""},
                  {"category", ""},
                  {"price", "99.90"}};
        for (const char* key : {"ncm", "cest", "cfop", "origin", "icms_cst", "pis_cst", "cofins_cst",
                                "ipi_cst", "icms_rate", "pis_rate", "cofins_rate", "ipi_rate"})
            item[key] = line[key];
        items.push_back(item);
    }
    return items;
}

class Fiscal : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir();
        db = dir->path / "fiscal.db";
        // One shop per test, so that each imports the fixture invoices afresh.
        for (const char* name : {"produtos", "semgtin", "importada", "antigas"})
            ASSERT_EQ(
                runServerCommand({"create-company", "--db", db.string(), std::string("Loja ") + name, name},
                                 "senha-123\n")
                    .exitCode,
                0);
        server = new ServerProcess(db);
        api = new Api(server->port());
    }
    // Signs in as the owner of one of the shops.
    static void useShop(const std::string& shop) {
        owner = api->login(shop, "senha-123");
        companyId = sqlScalar(db, "SELECT company_id FROM users WHERE username = '" + shop + "'");
    }
    static void TearDownTestSuite() {
        delete api;
        delete server;
        delete dir;
    }

    static void requireFiscalData(bool on) {
        ASSERT_EQ(
            api->patch("/company/product-settings", Json{{"require_product_fiscal_data", on}}, owner).status,
            200);
    }
    static Json productsWhere(const std::string& key, const Json& value) {
        Json out = Json::array();
        for (const auto& p : api->get("/products", owner).json())
            if (p[key] == value)
                out.push_back(p);
        return out;
    }
    static std::string count(const std::string& table) {
        return sqlScalar(db, "SELECT COUNT(*) FROM " + table);
    }
    // An import kept without lines, as older imports were; `keySql` and `xmlSql` are SQL values.
    static int64_t oldImport(const std::string& issuer, const std::string& number, const std::string& series,
                             const std::string& total, const std::string& key, const std::string& xmlSql) {
        sqlScalar(db,
                  "INSERT INTO nfe_imports (company_id, invoice_number, series, issuer_name, "
                  "issuer_document, issued_at, invoice_total, access_key, xml_content, created_at) VALUES (" +
                      companyId + ", '" + number + "', '" + series + "', 'Antigo', '" + issuer + "', '', '" +
                      total + "', '" + key + "', " + xmlSql + ", 1)");
        return std::stoll(sqlScalar(db, "SELECT MAX(id) FROM nfe_imports"));
    }
    static std::string quoted(const std::string& text) { return "'" + replaced(text, "'", "''") + "'"; }

    static inline TempDir* dir = nullptr;
    static inline std::filesystem::path db;
    static inline ServerProcess* server = nullptr;
    static inline Api* api = nullptr;
    static inline std::string owner, companyId;
};

// The same codes, refused alike by POST and PATCH /products (with "Exigir dados fiscais") and by the
// NF-e import, each naming the field as its screen does; nothing is written.
TEST_F(Fiscal, ProductRoutesAndImportRefuseTheSameCodes) {
    useShop("produtos");
    requireFiscalData(true);
    const Json validProduct{
        {"name", "Forno elétrico"}, {"price", "10.00"}, {"ncm", "85143011"}, {"cest", ""},
        {"cfop", "5102"},           {"origin", "0"},    {"icms_cst", "102"}, {"pis_cst", "49"},
        {"cofins_cst", "49"},       {"ipi_cst", "99"},  {"icms_rate", "0"},  {"pis_rate", "0"},
        {"cofins_rate", "0"},       {"ipi_rate", "0"}};
    Reply made = api->post("/products", validProduct, owner);
    ASSERT_EQ(made.status, 201) << made.body;
    const std::string productPath = "/products/" + made.json()["id"].dump();
    const std::string sample2 = nfeFixture("sample2.xml");
    Reply preview = api->post("/nfe/preview", Json{{"xml", sample2}}, owner);
    ASSERT_EQ(preview.status, 200) << preview.body;
    const Json validItem = itemsFromPreview(preview.json())[0];

    struct Case {
        const char* key;
        const char* value;
        const char* productLabel;
        const char* importLabel;
        const char* refusal;
    };
    const char* length = "deve ter 8, 12, 13 ou 14 dígitos.";
    const Case cases[] = {
        {"ean", "ABC123", "Código de barras (EAN)", "EAN/GTIN", length},
        {"ean", "789123456", "Código de barras (EAN)", "EAN/GTIN", length},
        {"ean", "7891000100104", "Código de barras (EAN)", "EAN/GTIN",
         "tem o dígito verificador errado; confira o código de barras."},
        {"ncm", "8471", "NCM", "NCM", "deve ter 8 dígitos."},
        {"cest", "0123456789", "CEST (se aplicável)", "CEST (se aplicável)",
         "deve ter 7 dígitos ou ficar vazio."},
        {"cest", "012345", "CEST (se aplicável)", "CEST (se aplicável)",
         "deve ter 7 dígitos ou ficar vazio."},
        {"cfop", "510", "CFOP", "CFOP", "deve ter 4 dígitos."},
        {"origin", "9", "Origem (0 a 8)", "Origem (0 a 8)", "deve ser um número de 0 a 8."},
        {"icms_cst", "1020", "CST/CSOSN ICMS", "CST/CSOSN ICMS", "deve ter 2 dígitos (CST) ou 3 (CSOSN)."},
        {"pis_cst", "049", "CST PIS", "CST PIS", "deve ter 2 dígitos."},
        {"cofins_cst", "1", "CST COFINS", "CST COFINS", "deve ter 2 dígitos."},
        {"ipi_cst", "9A", "CST IPI", "CST IPI", "deve ter 2 dígitos."},
        {"icms_rate", "100.01", "ICMS %", "ICMS %",
         "deve estar entre 0 e 100; use 0 quando não houver alíquota."},
    };
    const std::string products = count("products"), imports = count("nfe_imports");
    const Json before = api->get(productPath, owner).json();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        Json body = validProduct;
        body[c.key] = c.value;
        const std::string productRefusal = std::string("O campo “") + c.productLabel + "” " + c.refusal;
        Reply created = api->post("/products", body, owner);
        EXPECT_EQ(created.status, 422);
        EXPECT_EQ(created.detail(), productRefusal);
        Reply patched = api->patch(productPath, Json{{c.key, c.value}}, owner);
        EXPECT_EQ(patched.status, 422);
        EXPECT_EQ(patched.detail(), productRefusal);
        Json item = validItem;
        item[c.key] = c.value;
        Reply imported = api->post("/nfe/import", Json{{"xml", sample2}, {"items", {item}}}, owner);
        EXPECT_EQ(imported.status, 422);
        EXPECT_EQ(imported.detail(), std::string("Item 1: O campo “") + c.importLabel + "” " + c.refusal);
    }
    EXPECT_EQ(count("products"), products);
    EXPECT_EQ(count("nfe_imports"), imports);
    EXPECT_EQ(api->get(productPath, owner).json(), before);

    // Values of every form pass both ways.
    Json good = validProduct;
    good.update(Json{{"ean", "7891000100103"}, {"cest", "0123456"}, {"icms_cst", "00"}, {"origin", "8"}});
    EXPECT_EQ(api->patch(productPath, good, owner).status, 200);
    Json item = validItem;
    item.update(Json{{"ean", "17890000000014"}, {"cest", "0123456"}, {"origin", "8"}});
    Reply imported = api->post("/nfe/import", Json{{"xml", sample2}, {"items", {item}}}, owner);
    EXPECT_EQ(imported.status, 201) << imported.body;

    // Without the requirement the editor's codes are free text, but an origin still has its form.
    requireFiscalData(false);
    EXPECT_EQ(api->patch(productPath, Json{{"ncm", "8471"}, {"ean", "ABC123"}}, owner).status, 200);
    EXPECT_EQ(api->patch(productPath, Json{{"origin", "9"}}, owner).detail(),
              "O campo “Origem (0 a 8)” deve ser um número de 0 a 8.");
    // With it again, the stored codes must be mended before any other change is saved.
    requireFiscalData(true);
    EXPECT_EQ(api->patch(productPath, Json{{"price", "12.00"}}, owner).detail(),
              "O campo “Código de barras (EAN)” deve ter 8, 12, 13 ou 14 dígitos.");
    EXPECT_EQ(api->patch(productPath, Json{{"ean", ""}, {"ncm", "84713012"}}, owner).status, 200);
}

// sample1: four lines "SEM GTIN" (two with IPINT); sample2: Simples Nacional without an IPI group and
// an ICMS group without a rate. Neither needs invented bar codes, IPI codes or rates.
TEST_F(Fiscal, InvoicesWithoutBarCodesKeepTheirProductsWithoutOne) {
    useShop("semgtin");
    requireFiscalData(true);
    const std::string sample1 = nfeFixture("sample1.xml");
    Reply preview = api->post("/nfe/preview", Json{{"xml", sample1}}, owner);
    ASSERT_EQ(preview.status, 200) << preview.body;
    const Json previewItems = preview.json()["items"];
    for (const auto& line : previewItems) {
        EXPECT_EQ(line["lookup_ean"], "");
        EXPECT_EQ(line["existing_product"], nullptr);
        // IPINT states a CST and no rate: the rate of goods not taxed is zero, so nothing is optional
        // but the bar code.
        EXPECT_EQ(line["optional_fields"], Json({"ean"})) << line["item_number"];
    }
    Reply sample2Preview = api->post("/nfe/preview", Json{{"xml", nfeFixture("sample2.xml")}}, owner);
    ASSERT_EQ(sample2Preview.status, 200);
    EXPECT_EQ(sample2Preview.json()["items"][0]["optional_fields"],
              Json({"ean", "ipi_cst", "icms_rate", "ipi_rate"}));

    // The first import creates the four products without bar codes, keeping the supplier's codes.
    const Json items = itemsFromPreview(preview.json());
    Reply first = api->post("/nfe/import", Json{{"xml", sample1}, {"items", items}}, owner);
    ASSERT_EQ(first.status, 201) << first.body;
    EXPECT_EQ(first.json()["created_products"], 4);
    std::map<std::string, Json> byCode;
    for (const char* code : {"JC10013A09", "0900600047", "AJ2130001", "AJ2240001"}) {
        Json found = productsWhere("supplier_code", code);
        ASSERT_EQ(found.size(), 1u) << code;
        EXPECT_EQ(found[0]["ean"], "");
        EXPECT_EQ(found[0]["supplier_document"], "75277525000178");
        EXPECT_EQ(found[0]["optional_fields"], Json({"ean"}));
        byCode[code] = found[0];
    }
    EXPECT_EQ(byCode["0900600047"]["stock"], "4.000");

    // A later invoice of the same supplier finds them by its codes: only stock moves.
    const std::string later = laterInvoiceOfSample1("27700");
    Reply again = api->post("/nfe/preview", Json{{"xml", later}}, owner);
    ASSERT_EQ(again.status, 200) << again.body;
    const Json againItems = again.json()["items"];
    for (const auto& line : againItems)
        EXPECT_EQ(line["existing_product"]["id"], byCode[line["code"].get<std::string>()]["id"])
            << line["code"];
    const std::string products = count("products");
    Reply second = api->post("/nfe/import", Json{{"xml", later}, {"items", Json::array()}}, owner);
    ASSERT_EQ(second.status, 201) << second.body;
    EXPECT_EQ(second.json()["created_products"], 0);
    EXPECT_EQ(second.json()["matched_products"], 4);
    EXPECT_EQ(count("products"), products);
    EXPECT_EQ(api->get("/products/" + byCode["0900600047"]["id"].dump(), owner).json()["stock"], "8.000");

    // The same codes from another supplier are other products.
    Reply stranger =
        api->post("/nfe/preview", Json{{"xml", laterInvoiceOfSample1("27701", "11222333000181")}}, owner);
    ASSERT_EQ(stranger.status, 200) << stranger.body;
    const Json strangerItems = stranger.json()["items"];
    for (const auto& line : strangerItems)
        EXPECT_EQ(line["existing_product"], nullptr) << line["code"];

    // sample2 leaves its IPI code and rates and its ICMS rate empty; what it carries stays required,
    // and anything typed into an optional field is checked all the same.
    const std::string sample2 = nfeFixture("sample2.xml");
    const Json item2 = itemsFromPreview(sample2Preview.json())[0];
    EXPECT_EQ(item2["ipi_cst"], "");
    struct Refused {
        const char* key;
        const char* value;
        const char* detail;
    };
    const Refused refused[] = {
        {"pis_cst", "", "Item 1: O campo “CST PIS” deve ter 2 dígitos."},
        {"cofins_rate", "", "Item 1: O campo “COFINS %” é obrigatório; use 0 quando não houver alíquota."},
        {"ipi_cst", "9", "Item 1: O campo “CST IPI” deve ter 2 dígitos."},
        {"ipi_rate", "101",
         "Item 1: O campo “IPI %” deve estar entre 0 e 100; use 0 quando não houver alíquota."},
        {"ean", "7891000100104",
         "Item 1: O campo “EAN/GTIN” tem o dígito verificador errado; confira o código de barras."},
    };
    for (const auto& r : refused) {
        Json item = item2;
        item[r.key] = r.value;
        Reply reply = api->post("/nfe/import", Json{{"xml", sample2}, {"items", {item}}}, owner);
        EXPECT_EQ(reply.status, 422) << r.key;
        EXPECT_EQ(reply.detail(), r.detail);
    }
    Reply simples = api->post("/nfe/import", Json{{"xml", sample2}, {"items", {item2}}}, owner);
    ASSERT_EQ(simples.status, 201) << simples.body;
    Json product = productsWhere("supplier_code", "11007")[0];
    EXPECT_EQ(product["ean"], "");
    EXPECT_EQ(product["ipi_cst"], "");
    EXPECT_EQ(product["ipi_rate"], nullptr);
    EXPECT_EQ(product["icms_rate"], nullptr);
    EXPECT_EQ(product["icms_cst"], "202");
    EXPECT_EQ(product["cest"], "1234567");
}

// A product that an invoice created keeps what the invoice left out (sample2: the bar code, the IPI code
// and rate, the ICMS rate). With "Exigir dados fiscais" those may stay empty on every later edit, and
// are checked as any other field once filled; what the invoice carried stays required. A product made
// by hand without the same codes is refused as before.
TEST_F(Fiscal, ImportedProductsMayKeepWhatTheirInvoiceLeftOutEmpty) {
    useShop("importada");
    requireFiscalData(true);
    const std::string sample2 = nfeFixture("sample2.xml");
    Reply preview = api->post("/nfe/preview", Json{{"xml", sample2}}, owner);
    ASSERT_EQ(preview.status, 200) << preview.body;
    const Json leftOut = preview.json()["items"][0]["optional_fields"];
    ASSERT_EQ(leftOut, Json({"ean", "ipi_cst", "icms_rate", "ipi_rate"}));
    Reply imported =
        api->post("/nfe/import", Json{{"xml", sample2}, {"items", itemsFromPreview(preview.json())}}, owner);
    ASSERT_EQ(imported.status, 201) << imported.body;
    const Json listed = productsWhere("supplier_code", "11007");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["optional_fields"], leftOut);
    const std::string path = "/products/" + listed[0]["id"].dump();

    // Only the price changes; the list survives the edit, and a body cannot widen it.
    Reply priced =
        api->patch(path, Json{{"price", "120.00"}, {"optional_fields", {"ncm", "pis_cst"}}}, owner);
    ASSERT_EQ(priced.status, 200) << priced.body;
    EXPECT_EQ(priced.json()["price"], "120.00");
    EXPECT_EQ(priced.json()["ipi_cst"], "");
    EXPECT_EQ(priced.json()["ipi_rate"], nullptr);
    EXPECT_EQ(priced.json()["optional_fields"], leftOut);
    EXPECT_EQ(api->get(path, owner).json()["optional_fields"], leftOut);

    struct Edit {
        Json body;
        const char* refusal; // none: saved, and then read back as `stored`
        Json stored;
    };
    const Edit edits[] = {
        // What the invoice carried is still required, the list sent or not.
        {{{"ncm", ""}, {"optional_fields", {"ncm"}}}, "Informe o NCM."},
        {{{"pis_cst", ""}}, "Informe o CST do PIS."},
        {{{"cofins_rate", nullptr}}, "O campo “COFINS %” é obrigatório; use 0 quando não houver alíquota."},
        // Filled in, what the invoice left out has the form of any other field.
        {{{"ipi_cst", "9"}}, "O campo “CST IPI” deve ter 2 dígitos."},
        {{{"ipi_rate", "101"}},
         "O campo “IPI %” deve estar entre 0 e 100; use 0 quando não houver alíquota."},
        {{{"icms_rate", "-1"}},
         "O campo “ICMS %” deve estar entre 0 e 100; use 0 quando não houver alíquota."},
        {{{"ean", "7891000100104"}},
         "O campo “Código de barras (EAN)” tem o dígito verificador errado; confira o código de barras."},
        {{{"ipi_cst", "99"}, {"ipi_rate", "0"}, {"icms_rate", "18"}, {"ean", "7891000100103"}},
         nullptr,
         {{"ipi_cst", "99"}, {"ipi_rate", "0.00"}, {"icms_rate", "18.00"}, {"ean", "7891000100103"}}},
        // And may be emptied again.
        {{{"ipi_cst", ""}, {"ipi_rate", nullptr}, {"icms_rate", nullptr}, {"ean", ""}},
         nullptr,
         {{"ipi_cst", ""}, {"ipi_rate", nullptr}, {"icms_rate", nullptr}, {"ean", ""}}},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.body.dump());
        const Json before = api->get(path, owner).json();
        Reply reply = api->patch(path, e.body, owner);
        const Json after = api->get(path, owner).json();
        EXPECT_EQ(after["optional_fields"], leftOut);
        if (e.refusal) {
            EXPECT_EQ(reply.status, 422);
            EXPECT_EQ(reply.detail(), e.refusal);
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_EQ(reply.status, 200) << reply.body;
        for (const auto& [key, value] : e.stored.items())
            EXPECT_EQ(after[key], value) << key;
    }

    // The same product made by hand (the list in its body is not taken) is refused on creation and, once
    // made without the requirement, on any edit.
    Json byHand = listed[0];
    for (const char* key : {"id", "stock", "active", "supplier_code"})
        byHand.erase(key);
    byHand["name"] = "Feito à mão";
    Reply refused = api->post("/products", byHand, owner);
    EXPECT_EQ(refused.status, 422);
    EXPECT_EQ(refused.detail(), "Informe o CST do IPI.");
    requireFiscalData(false);
    Reply made = api->post("/products", byHand, owner);
    ASSERT_EQ(made.status, 201) << made.body;
    EXPECT_EQ(made.json()["optional_fields"], Json::array());
    requireFiscalData(true);
    const std::string handPath = "/products/" + made.json()["id"].dump();
    Reply handPriced = api->patch(handPath, Json{{"price", "120.00"}}, owner);
    EXPECT_EQ(handPriced.status, 422);
    EXPECT_EQ(handPriced.detail(), "Informe o CST do IPI.");
    EXPECT_EQ(api->patch(handPath, Json{{"ipi_cst", "99"}}, owner).detail(),
              "O campo “ICMS %” é obrigatório; use 0 quando não houver alíquota.");
    EXPECT_EQ(productsWhere("name", "Feito à mão")[0]["optional_fields"], Json::array());
}

// An import kept without its access key (older rows) is completed only with XML of its own invoice, and
// takes the key then, so the invoice cannot be imported again.
TEST_F(Fiscal, KeylessImportsAreCompletedOnlyWithTheirOwnInvoice) {
    useShop("antigas");
    const std::string sample1 = nfeFixture("sample1.xml"), sample3 = nfeFixture("sample3.xml");
    const auto recover = [](int64_t id, const std::string& xml) {
        return api->post("/nfe/imports/" + std::to_string(id) + "/recover", Json{{"xml", xml}}, owner);
    };
    const std::string moves = count("stock_movements");
    const char* otherInvoice = "O XML enviado é de outra NF-e: emitente, número, série ou total não conferem "
                               "com os desta importação.";

    const int64_t old = oldImport("75.277.525/0001-78", "027677", "3", "19606.03", "", "NULL");
    const int64_t otherTotal = oldImport("75277525000178", "27677", "3", "1.00", "", "NULL");
    const int64_t otherSeries = oldImport("75277525000178", "27677", "4", "0.00", "", "NULL");
    const int64_t unknown = oldImport("", "", "", "0.00", "", "NULL");
    for (int64_t id : {old, otherTotal, otherSeries}) {
        Reply wrong = recover(id, sample3);
        EXPECT_EQ(wrong.status, 422) << id;
        EXPECT_EQ(wrong.detail(), otherInvoice);
    }
    for (int64_t id : {otherTotal, otherSeries})
        EXPECT_EQ(recover(id, sample1).detail(), otherInvoice) << id;
    EXPECT_EQ(
        recover(unknown, sample1).detail(),
        "Esta importação não guardou a chave de acesso, o emitente nem o número da NF-e; não é possível "
        "confirmar que o XML enviado é desta nota.");

    Reply done = recover(old, sample1);
    ASSERT_EQ(done.status, 200) << done.body;
    EXPECT_EQ(done.json()["items"].size(), 4u);
    EXPECT_EQ(done.json()["access_key"], kSample1Key);
    EXPECT_EQ(count("stock_movements"), moves);
    Reply importAgain = api->post("/nfe/import", Json{{"xml", sample1}, {"items", Json::array()}}, owner);
    EXPECT_EQ(importAgain.status, 409);

    // An invoice already in the history under another import is not attached to a second one.
    oldImport("59594315000157", "1", "1", "14.00", kSample3Key, "NULL");
    const int64_t twin = oldImport("59594315000157", "1", "1", "14.00", "", "NULL");
    Reply taken = recover(twin, sample3);
    EXPECT_EQ(taken.status, 409);
    EXPECT_EQ(taken.detail(), "O XML enviado é de uma NF-e que já está em outra importação do histórico.");
    EXPECT_EQ(api->get("/nfe/imports/" + std::to_string(twin), owner).json()["items"].size(), 0u);

    // An import that kept its XML but no key is matched by the key of that XML.
    const std::string sample2 = nfeFixture("sample2.xml");
    const int64_t keptXml = oldImport("", "", "", "0.00", "", quoted(sample2));
    Reply otherXml = recover(keptXml, laterInvoiceOfSample1("27702"));
    EXPECT_EQ(otherXml.status, 422);
    EXPECT_EQ(otherXml.detail(),
              "O XML enviado é de outra NF-e: a chave de acesso não confere com a desta importação.");
    EXPECT_EQ(recover(keptXml, sample2).status, 200);
    EXPECT_EQ(count("stock_movements"), moves);
}

// A database from before the supplier's code: the products that its imports created or stocked take
// the code of the supplier's line when the program starts on it; others keep none. Every later
// migration runs over it too: the products keep no optional fields.
TEST(FiscalMigration, ProductsOfEarlierImportsTakeTheSupplierCode) {
    TempDir dir;
    const auto db = dir.path / "older.db";
    // The schema just before the supplier's code. A released migration never changes, so its number
    // stays whatever migrations come after it.
    const int before = usingPostgres() ? 3 : 2;
    if (usingPostgres()) {
        pqxx::connection c(dbArg(db));
        kovra::server::postgres::applyMigrations(c, before);
    } else {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
        kovra::server::applyMigrations(h, before);
        sqlite3_close(h);
    }
    ASSERT_EQ(sqlScalar(db, "SELECT MAX(version) FROM schema_migrations"), std::to_string(before));
    sqlScalar(db, "INSERT INTO companies (name, created_at) VALUES ('Loja antiga', 1)");
    const std::string company = sqlScalar(db, "SELECT MAX(id) FROM companies");
    const auto product = [&](const std::string& name, const std::string& supplier) {
        sqlScalar(db, "INSERT INTO products (company_id, name, supplier_document, created_at) VALUES (" +
                          company + ", '" + name + "', '" + supplier + "', 1)");
        return sqlScalar(db, "SELECT MAX(id) FROM products");
    };
    const std::string imported = product("Forno", "75277525000178");
    const std::string elsewhere = product("Placa", "11222333000181");
    const std::string byHand = product("Tijolo", "75277525000178");
    sqlScalar(db,
              "INSERT INTO nfe_imports (company_id, invoice_number, issuer_document, access_key, created_at) "
              "VALUES (" +
                  company + ", '27677', '75277525000178', '" + kSample1Key + "', 1)");
    const std::string importId = sqlScalar(db, "SELECT MAX(id) FROM nfe_imports");
    for (const auto& [code, id] :
         {std::pair<std::string, std::string>{"JC10013A09", imported}, {"AJ2130001", elsewhere}})
        sqlScalar(db,
                  "INSERT INTO nfe_import_items (company_id, import_id, product_code, product_id) VALUES (" +
                      company + ", " + importId + ", '" + code + "', " + id + ")");

    ServerProcess server(db);
    Api api(server.port());
    ASSERT_EQ(runServerCommand({"create-company", "--db", db.string(), "Loja nova", "nova"}, "senha-123\n")
                  .exitCode,
              0);
    // The older shop had no owner of its own: a new one is moved over to read its products.
    sqlScalar(db, "UPDATE users SET company_id = " + company + " WHERE username = 'nova'");
    const std::string owner = api.login("nova", "senha-123");
    std::map<std::string, Json> products;
    for (const auto& p : api.get("/products", owner).json())
        products[p["id"].dump()] = p;
    ASSERT_EQ(products.size(), 3u);
    EXPECT_EQ(products[imported]["supplier_code"], "JC10013A09");
    EXPECT_EQ(products[elsewhere]["supplier_code"], "") << "the line's supplier is not the product's";
    EXPECT_EQ(products[byHand]["supplier_code"], "");
    for (const auto& [id, p] : products)
        EXPECT_EQ(p["optional_fields"], Json::array()) << id;
    EXPECT_GT(std::stoi(sqlScalar(db, "SELECT MAX(version) FROM schema_migrations")), before + 1);
}

} // namespace
