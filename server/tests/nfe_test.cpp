// Supplier invoices through the real server: the preview of each fixture invoice, matching by bar code,
// the import with its products, stock entries and history, the completion of an import kept without
// lines, hostile XML, and who may do what.
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

using namespace kovra::test;

namespace {

// One line of a hand-made invoice.
struct Det {
    // Quantity and price stay text so that a test can put spellings such as "0012.50" into the XML
    // unchanged. `ean` fills cEAN and `eanTrib` fills cEANTrib; either may be empty or "SEM GTIN"
    // when the line has no bar code.
    std::string ean, eanTrib, name, quantity, price;
};

// A small processed NF-e of layout 4.00 whose key ends in `serial` (any digits).
std::string invoice(const std::string& serial, const std::vector<Det>& dets) {
    // The fixed part has 31 digits, which leaves room for a serial of at most 13 digits.
    std::string key = "3526011234567800019955001000000" + serial;
    // Sevens fill the key up to 44 digits: serial "101" makes 34 and gets ten of them. A longer
    // serial would make the unsigned subtraction wrap round. Two serials that differ only by
    // sevens at the end, such as "20" and "207", give the same key and so count as the same
    // invoice.
    key = key + std::string(44 - key.size(), '7');
    std::string lines;
    for (size_t i = 0; i < dets.size(); ++i) {
        const Det& d = dets[i];
        // The supplier's code comes from the position (C1, C2, ...), so no two lines of one
        // invoice share it, and lines without a bar code stay distinct. Texts go in without XML
        // escaping, so a name holding & or < would break the document. The line total is a
        // constant 1.00 that does not follow quantity and price, so tests cannot draw on it.
        lines += "<det nItem=\"" + std::to_string(i + 1) + "\"><prod><cProd>C" + std::to_string(i + 1) +
                 "</cProd><cEAN>" + d.ean + "</cEAN><xProd>" + d.name +
                 "</xProd><NCM>85044010</NCM><CEST>0100100</CEST><CFOP>5405</CFOP><uCom>UN</uCom><qCom>" +
                 d.quantity + "</qCom><vUnCom>" + d.price + "</vUnCom><vProd>1.00</vProd><cEANTrib>" +
                 d.eanTrib +
                 "</cEANTrib></prod><imposto><ICMS><ICMS60><orig>2</orig><CST>60</CST></ICMS60></ICMS>"
                 "<PIS><PISAliq><CST>01</CST><pPIS>0.6500</pPIS></PISAliq></PIS><COFINS><COFINSAliq>"
                 "<CST>01</CST><pCOFINS>3.0000</pCOFINS></COFINSAliq></COFINS></imposto></det>";
    }
    // The serial is also the invoice number, which is how tests find the invoice again in the
    // history and in the notes of stock movements. The issuer is the same for every serial, and
    // the server copies it to the products it creates as their supplier.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
           "versao=\"4.00\"><NFe><infNFe versao=\"4.00\" Id=\"NFe" +
           key + "\"><ide><serie>5</serie><nNF>" + serial +
           "</nNF><dhEmi>2026-01-10T08:00:00-03:00</dhEmi></ide><emit><CNPJ>12345678000199</CNPJ>"
           "<xNome>Atacado Elétrico</xNome></emit>" +
           lines + "<total><ICMSTot><vNF>99.90</vNF></ICMSTot></total></infNFe></NFe></nfeProc>";
}

// The completed form of a new-product line, as the review dialog sends it.
Json completed(int itemNumber, const std::string& ean) {
    // Each value here must pass the import's checks, because the refusal test puts one wrong key
    // at a time over this line. Several sit on a limit on purpose: an ICMS rate of 0, an IPI rate
    // of 100, an empty CEST and a three-digit CSOSN. Name and code follow the item number, so item
    // 2 becomes "Produto 2" with code "INT-2".
    return Json{{"item_number", std::to_string(itemNumber)},
                {"name", "Produto " + std::to_string(itemNumber)},
                {"code", "INT-" + std::to_string(itemNumber)},
                {"ean", ean},
                {"unit", "UN"},
                {"brand", "Marca"},
                {"category", "Elétrica"},
                {"price", "19.90"},
                {"ncm", "85044010"},
                {"cest", ""},
                {"cfop", "5405"},
                {"origin", "2"},
                {"icms_cst", "500"},
                {"pis_cst", "01"},
                {"cofins_cst", "01"},
                {"ipi_cst", "99"},
                {"icms_rate", "0"},
                {"pis_rate", "0.65"},
                {"cofins_rate", "3"},
                {"ipi_rate", "100"}};
}

// One server, one database and one set of logins serve all the tests of the suite. Rows written by
// one test are still there for the next, so tests compare counts before and after instead of
// expecting totals, and look up their own rows by bar code, id or invoice number.
class Nfe : public ::testing::Test {
protected:
    // Both companies are created from the command line, with the password on standard input,
    // before the server starts on the same database file. The logins need those accounts, and the
    // staff accounts need the owner's token, so the order of the steps matters.
    static void SetUpTestSuite() {
        dir = new TempDir();
        db = dir->path / "nfe.db";
        ASSERT_EQ(runServerCommand({"create-company", "--db", db.string(), "Elétrica Sul", "gerente"},
                                   "gerente-123\n")
                      .exitCode,
                  0);
        ASSERT_EQ(runServerCommand({"create-company", "--db", db.string(), "Outra Loja", "outro"},
                                   "outro-senha-123\n")
                      .exitCode,
                  0);
        server = new ServerProcess(db);
        api = new Api(server->port());
        owner = api->login("gerente", "gerente-123");
        other = api->login("outro", "outro-senha-123");
        // productWithEan sends neither a price nor fiscal data, so both requirements are switched
        // off for this company. The new products of an import are still held to full data, as the
        // refusal test shows with a price of 0 under these same settings.
        ASSERT_EQ(api->patch("/company/product-settings",
                             Json{{"require_product_price", false}, {"require_product_fiscal_data", false}},
                             owner)
                      .status,
                  200);
        struct Staff {
            const char* name;
            Json modules, permissions;
        };
        // Each account has a different slice of rights: the first may book stock, the second may
        // only look at it, and the third has just the invoice module with no single permissions.
        // They share the role, so the tests tell them apart by modules and permissions alone.
        const Staff staff[] = {
            {"estoquista", {"inventory"}, {"products.view", "inventory.view", "inventory.manage"}},
            {"consulta", {"inventory"}, {"products.view", "inventory.view"}},
            {"fiscal", {"nfe_cupom"}, Json::array()},
        };
        for (const auto& s : staff)
            ASSERT_EQ(api->post("/users",
                                Json{{"username", s.name},
                                     {"password", "senha-123"},
                                     {"role", "stock"},
                                     {"modules", s.modules},
                                     {"permissions", s.permissions}},
                                owner)
                          .status,
                      201);
        stockKeeper = api->login("estoquista", "senha-123");
        viewer = api->login("consulta", "senha-123");
        fiscal = api->login("fiscal", "senha-123");
        // Kept as text because it is only ever pasted into SQL, in importWithoutLines.
        companyId = sqlScalar(db, "SELECT company_id FROM users WHERE username = 'gerente'");
    }
    // The server goes before the directory, since its database file lies inside it. If a failed
    // ASSERT ended the set-up early, the pointers not yet assigned are still null, which delete
    // accepts.
    static void TearDownTestSuite() {
        delete api;
        delete server;
        delete dir;
    }

    // Adds a product to the owner's company and gives it stock through a movement of its own. That
    // movement counts in stock_movements, so a caller that compares table counts must take them
    // after this call. The unit is CX while the hand-made invoices use UN, which shows whether an
    // answer took the unit from the product or from the invoice.
    static int64_t productWithEan(const std::string& ean, const std::string& stock) {
        Reply r =
            api->post("/products", Json{{"name", "Existente " + ean}, {"ean", ean}, {"unit", "CX"}}, owner);
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and does not
        // compile in a function that returns one.
        EXPECT_EQ(r.status, 201) << r.body;
        int64_t id = r.json()["id"];
        EXPECT_EQ(api->post("/stock/movements",
                            Json{{"product_id", id}, {"kind", "ajuste"}, {"quantity", stock}}, owner)
                      .status,
                  201);
        return id;
    }
    static Json productById(int64_t id) { return api->get("/products/" + std::to_string(id), owner).json(); }
    static std::string count(const std::string& table) {
        return sqlScalar(db, "SELECT COUNT(*) FROM " + table);
    }
    // An import kept without lines, as older imports were.
    static int64_t importWithoutLines(const std::string& key, const std::string& xmlSql) {
        // Writes the row straight into the database file, since an import through the server would
        // store the lines too. `xmlSql` is pasted in as an SQL expression: the caller passes NULL
        // or a complete literal with its quotes already doubled. `key` gets its quotes here.
        sqlScalar(db,
                  "INSERT INTO nfe_imports (company_id, invoice_number, series, issuer_name, "
                  "issuer_document, issued_at, invoice_total, access_key, xml_content, created_at) VALUES (" +
                      companyId + ", '1', '1', 'Antigo', '', '', '0.00', '" + key + "', " + xmlSql + ", 1)");
        // The highest id is the new row only while nothing else is importing, so this helper must
        // not run beside requests that add imports.
        return std::stoll(sqlScalar(db, "SELECT MAX(id) FROM nfe_imports"));
    }

    static TempDir* dir;
    static std::filesystem::path db;
    static ServerProcess* server;
    static Api* api;
    static std::string owner, other, stockKeeper, viewer, fiscal, companyId;
};
TempDir* Nfe::dir;
std::filesystem::path Nfe::db;
ServerProcess* Nfe::server;
Api* Nfe::api;
std::string Nfe::owner, Nfe::other, Nfe::stockKeeper, Nfe::viewer, Nfe::fiscal, Nfe::companyId;

// Only the keys that a row lists.
Json pick(const Json& from, const Json& like) {
    // The values in `like` are ignored and only its keys count, which is why some callers fill it
    // with zeros. A key absent from `from` becomes "<missing>", so the comparison fails with a
    // readable difference. It also keeps an absent key apart from one that is present and null, as
    // `existing_product` must be for an unknown product.
    Json out = Json::object();
    for (auto& [key, value] : like.items())
        out[key] = from.contains(key) ? from[key] : Json("<missing>");
    return out;
}

// The server refuses to preview an invoice that the company already has, and later tests store
// these same invoices. In a shared run this test therefore has to come before them, as it does in
// the order of definition.
TEST_F(Nfe, PreviewAnswersEveryFixtureLineByLine) {
    struct Case {
        const char* file;
        Json header;
        std::vector<Json> items;
        std::vector<std::string> exactNumbers; // as they must appear in the answer's text
    };
    const Json none = nullptr;
    // A row lists only the keys it wants checked, but the number of lines must match exactly.
    // Rates come back without trailing zeros: the third line of sample1.xml holds pIPI 5.0000 and
    // is answered as "5". In the text checks, `"unit_price":50,` ends with the comma so that 50.00
    // would not pass for 50.
    const Case cases[] = {
        {"sample1.xml",
         {{"access_key", "42211275277525000178550030000276771368212013"},
          {"invoice_number", "27677"},
          {"series", "3"},
          {"issuer_name", "Fornos Ltda."},
          {"issuer_document", "75277525000178"},
          {"issued_at", "2021-12-15T09:43:49-02:00"},
          {"invoice_total", "19606.03"}},
         {{{"item_number", 1},
           {"code", "JC10013A09"},
           {"ean", ""},
           {"ean_tributary", ""},
           {"lookup_ean", ""},
           {"unit", "UN"},
           {"ncm", "85143011"},
           {"cest", ""},
           {"cfop", "6107"},
           {"origin", "0"},
           {"icms_cst", "20"},
           {"icms_rate", "12"},
           {"ipi_cst", "51"},
           {"ipi_rate", "0"},
           {"pis_cst", "01"},
           {"pis_rate", "1.65"},
           {"cofins_cst", "01"},
           {"cofins_rate", "7.6"},
           {"existing_product", none},
           {"same_invoice_item", none}},
          {{"item_number", 2},
           {"code", "0900600047"},
           {"name", "[0900600047] PORTA CARRETEL FO10 (100MM)"},
           {"unit", "PC"},
           {"ncm", "69032090"},
           {"cfop", "6108"},
           {"icms_cst", "00"},
           {"ipi_cst", "53"}},
          {{"item_number", 3},
           {"code", "AJ2130001"},
           {"ncm", "85149000"},
           {"cfop", "6910"},
           {"ipi_cst", "50"},
           {"ipi_rate", "5"}},
          {{"item_number", 4},
           {"code", "AJ2240001"},
           {"name", "[AJ2240001] TIJOLO ISOLANTE LISO (COM CORTE)"},
           {"quantity", 8.0},
           {"unit_price", 17.146},
           {"total", 137.17}}},
         {"\"quantity\":1.0000", "\"unit_price\":18216.0000000000", "\"total\":18216.00",
          "\"unit_price\":170.4750000000", "\"total\":340.95"}},
        {"sample2.xml",
         {{"access_key", "43180906929383000163550010000000261000010301"},
          {"invoice_number", "26"},
          {"issuer_name", "UMA RAZAO SOCIAL DE TESTE QUALQUER"},
          {"issuer_document", "06929383000163"},
          {"invoice_total", "500.00"}},
         {{{"item_number", 1},
           {"code", "11007"},
           {"name", "UM PRODUTO TESTE QUALQUER"},
           {"lookup_ean", ""},
           {"ncm", "64011000"},
           {"cest", "1234567"},
           {"cfop", "6101"},
           {"origin", "0"},
           {"icms_cst", "202"},
           {"icms_rate", ""},
           {"ipi_cst", ""},
           {"ipi_rate", ""},
           {"pis_cst", "49"},
           {"pis_rate", "0"},
           {"cofins_cst", "49"},
           {"cofins_rate", "0"}}},
         {"\"quantity\":10.0000", "\"unit_price\":50,", "\"total\":500.00"}},
        {"sample3.xml",
         {{"access_key", "35200159594315000157550010000000012062777161"},
          {"invoice_number", "1"},
          {"series", "1"},
          {"issuer_name", "TESTE - Simples Nacional"},
          {"issued_at", "2020-01-01T12:00:00+01:00"},
          {"invoice_total", "14.00"}},
         {{{"item_number", 1},
           {"code", "E-COM11"},
           {"unit", "UNID"},
           {"ncm", "94033000"},
           {"cest", ""},
           {"cfop", "5102"},
           {"icms_cst", "101"},
           {"ipi_cst", "99"},
           {"ipi_rate", "0"},
           {"pis_cst", "49"},
           {"cofins_cst", "49"}}},
         {"\"unit_price\":14.0000000000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Reply r = api->post("/nfe/preview", Json{{"xml", nfeFixture(c.file)}}, stockKeeper);
        ASSERT_EQ(r.status, 200) << r.body;
        Json answer = r.json();
        EXPECT_EQ(pick(answer, c.header), c.header);
        // The sizes must agree before the loop, which indexes the answer by the expected lines.
        ASSERT_EQ(answer["items"].size(), c.items.size());
        for (size_t i = 0; i < c.items.size(); ++i)
            EXPECT_EQ(pick(answer["items"][i], c.items[i]), c.items[i]) << "line " << i + 1;
        // Once parsed, 1.0000 and 1.0 are the same number, so the kept decimals can only be seen
        // in the raw text of the answer.
        for (const auto& text : c.exactNumbers)
            EXPECT_NE(r.body.find(text), std::string::npos) << text;
    }
}

TEST_F(Nfe, ImportMatchesBarCodesCreatesProductsAndRaisesStock) {
    const int64_t known = productWithEan("7891000100103", "5");
    const std::string xml =
        invoice("101", {{"7891000100103", "7891000100103", "Lâmpada LED", "12.0000", "8.5"},
                        {"7896543210982", "", "Tomada 10A", "3.5000", "4.125"},
                        {"SEM GTIN", "7896543210982", "Tomada 10A cx", "2.0000", "4.125"},
                        {"SEM GTIN", "SEM GTIN", "Fita isolante", "1.0000", "6.99"},
                        {"", "", "Abraçadeira", "100.0000", "0.10"}});
    Reply preview = api->post("/nfe/preview", Json{{"xml", xml}}, stockKeeper);
    ASSERT_EQ(preview.status, 200) << preview.body;
    Json items = preview.json()["items"];
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0]["existing_product"]["id"], known);
    EXPECT_EQ(items[0]["existing_product"]["stock"], "5.000");
    EXPECT_EQ(items[0]["existing_product"]["unit"], "CX");
    EXPECT_EQ(items[1]["existing_product"], nullptr);
    EXPECT_EQ(items[1]["same_invoice_item"], nullptr);
    EXPECT_EQ(items[2]["lookup_ean"], "7896543210982");
    EXPECT_EQ(items[2]["existing_product"], nullptr);
    EXPECT_EQ(items[2]["same_invoice_item"], 2);
    // Lines without a bar code meet products and each other only by the supplier's code: these differ.
    for (int i : {3, 4}) {
        EXPECT_EQ(items[i]["lookup_ean"], "");
        EXPECT_EQ(items[i]["existing_product"], nullptr);
        EXPECT_EQ(items[i]["same_invoice_item"], nullptr);
    }
    const std::string productsBefore = count("products");

    Reply imported = api->post(
        "/nfe/import",
        Json{{"xml", xml},
             {"items",
              {completed(2, "7896543210982"), completed(4, "78900011"), completed(5, "17891000100100")}}},
        stockKeeper);
    ASSERT_EQ(imported.status, 201) << imported.body;
    EXPECT_EQ(
        pick(imported.json(), Json{{"created_products", 0}, {"matched_products", 0}, {"stock_movements", 0}}),
        (Json{{"created_products", 3}, {"matched_products", 1}, {"stock_movements", 5}}));
    EXPECT_EQ(std::stoi(count("products")), std::stoi(productsBefore) + 3);

    EXPECT_EQ(productById(known)["stock"], "17.000");
    Json created;
    // If no product has the bar code, `created` stays null and the ASSERT after the loop stops the
    // test.
    for (const auto& p : api->get("/products", owner).json())
        if (p["ean"] == "7896543210982")
            created = p;
    ASSERT_TRUE(created.is_object());
    EXPECT_EQ(pick(created, Json{{"name", 0},
                                 {"stock", 0},
                                 {"cost", 0},
                                 {"price", 0},
                                 {"supplier_name", 0},
                                 {"supplier_document", 0},
                                 {"icms_cst", 0},
                                 {"ipi_rate", 0},
                                 {"cest", 0}}),
              (Json{{"name", "Produto 2"},
                    {"stock", "5.500"},
                    {"cost", "4.13"},
                    {"price", "19.90"},
                    {"supplier_name", "Atacado Elétrico"},
                    {"supplier_document", "12345678000199"},
                    {"icms_cst", "500"},
                    {"ipi_rate", "100.00"},
                    {"cest", ""}}));
    Json moves = api->get("/stock/movements?product_id=" + created["id"].dump(), owner).json();
    ASSERT_EQ(moves.size(), 2u);
    for (const auto& m : moves) {
        EXPECT_EQ(m["kind"], "entrada");
        EXPECT_NE(m["note"].get<std::string>().find("NF-e 101"), std::string::npos) << m["note"];
    }
    EXPECT_EQ(moves[0]["balance_after"], "5.500");

    // The history keeps the invoice, its lines with their data and the XML.
    Json listed;
    for (const auto& n : api->get("/nfe/imports", fiscal).json())
        if (n["invoice_number"] == "101")
            listed = n;
    ASSERT_TRUE(listed.is_object());
    EXPECT_EQ(listed["item_count"], 5);
    EXPECT_EQ(listed["item_names"][4], "Abraçadeira");
    EXPECT_EQ(listed["issuer_name"], "Atacado Elétrico");
    EXPECT_EQ(listed["invoice_total"], "99.90");
    Reply detail = api->get("/nfe/imports/" + listed["id"].dump(), fiscal);
    ASSERT_EQ(detail.status, 200) << detail.body;
    Json d = detail.json();
    EXPECT_EQ(d["xml_content"], xml);
    ASSERT_EQ(d["items"].size(), 5u);
    // The history holds what the invoice says and not what the form changed. The CEST is 0100100
    // here though the product was saved with none, and the quantity keeps its four decimals.
    EXPECT_EQ(pick(d["items"][1], Json{{"description", 0},
                                       {"product_code", 0},
                                       {"ean", 0},
                                       {"quantity", 0},
                                       {"unit_price", 0},
                                       {"cfop", 0},
                                       {"cest", 0}}),
              (Json{{"description", "Tomada 10A"},
                    {"product_code", "C2"},
                    {"ean", "7896543210982"},
                    {"quantity", "3.5000"},
                    {"unit_price", "4.125"},
                    {"cfop", "5405"},
                    {"cest", "0100100"}}));
    EXPECT_EQ(d["items"][1]["product_data"]["xProd"], "Tomada 10A");
    // The ICMS group's tag name moves into "grupo" and its fields stand beside it, so a reader
    // need not know beforehand which group the invoice used.
    EXPECT_EQ(d["items"][1]["tax_data"]["ICMS"], (Json{{"grupo", "ICMS60"}, {"orig", "2"}, {"CST", "60"}}));
    EXPECT_EQ(d["items"][1]["tax_data"]["PIS"]["pPIS"], "0.6500");
    EXPECT_EQ(d["items"][0]["product_id"], known);

    // The same invoice again: refused at preview and at import, and nothing moves.
    for (const char* path : {"/nfe/preview", "/nfe/import"}) {
        // The stock keeper made the import and the owner repeats it, so the refusal depends on the
        // company and not on the user. Both paths take the same body.
        Reply again = api->post(path, Json{{"xml", xml}, {"items", Json::array()}}, owner);
        EXPECT_EQ(again.status, 409) << path;
        EXPECT_EQ(again.detail(),
                  "Esta NF-e já foi importada por esta empresa. Consulte o histórico de NF-e.");
    }
    EXPECT_EQ(productById(known)["stock"], "17.000");
    // Another company may import the same invoice, and its lines never meet this company's products.
    Reply elsewhere = api->post("/nfe/preview", Json{{"xml", xml}}, other);
    ASSERT_EQ(elsewhere.status, 200) << elsewhere.body;
    EXPECT_EQ(elsewhere.json()["items"][0]["existing_product"], nullptr);
}

TEST_F(Nfe, SimultaneousImportsOfOneInvoiceBookItOnce) {
    // Stock starts at 0 and the invoice has 400 lines of 1, so a second booking would show as 800.
    // All lines match this product, which is why the requests can send an empty list of completed
    // items.
    const int64_t known = productWithEan("7891000200209", "0");
    // Many lines, so that each request spends a while between reading the invoice and booking it.
    const std::string xml =
        invoice("301", std::vector<Det>(400, Det{"7891000200209", "", "Disjuntor", "1", "30"}));
    std::vector<int> statuses(8);
    std::vector<std::thread> threads;
    // `i` is captured by value because the loop goes on changing it while the threads run. Each
    // thread writes only its own element of a vector that is not resized, so the statuses need no
    // lock; they are read only after all the joins.
    for (size_t i = 0; i < statuses.size(); ++i)
        threads.emplace_back([&, i] {
            statuses[i] =
                api->post("/nfe/import", Json{{"xml", xml}, {"items", Json::array()}}, stockKeeper).status;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 201), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), 7);
    EXPECT_EQ(productById(known)["stock"], "400.000");
}

TEST_F(Nfe, ImportChecksEverySentLineAgainAndWritesNothingOnRefusal) {
    const std::string xml = nfeFixture("sample2.xml");
    struct Case {
        Json change;        // keys put over a valid line
        std::string detail; // the whole refusal
    };
    // Each row breaks one rule, mostly just past its limit: a bar code of 9 or 11 digits, a rate
    // of 100.01 or -1, an NCM one digit short. " A " is refused because the spaces around it do
    // not count towards the two characters. Item 2 does not exist because this invoice has a
    // single line.
    const Case cases[] = {
        {{{"name", " A "}}, "Item 1: O campo “Descrição” deve ter pelo menos 2 caracteres."},
        {{{"ean", "789123456"}}, "Item 1: O campo “EAN/GTIN” deve ter 8, 12, 13 ou 14 dígitos."},
        {{{"ean", "78912345678"}}, "Item 1: O campo “EAN/GTIN” deve ter 8, 12, 13 ou 14 dígitos."},
        {{{"ean", "7891000100103"}},
         "Item 1: O campo “EAN/GTIN” já pertence ao produto “Existente 7891000100103”."},
        {{{"unit", " "}}, "Item 1: O campo “Unidade” é obrigatório."},
        {{{"price", "0"}}, "Item 1: O campo “Preço de venda” deve ser maior que zero."},
        {{{"ncm", "8504401"}}, "Item 1: O campo “NCM” deve ter 8 dígitos."},
        {{{"cest", "12345678"}}, "Item 1: O campo “CEST (se aplicável)” deve ter 7 dígitos ou ficar vazio."},
        {{{"cfop", "540"}}, "Item 1: O campo “CFOP” deve ter 4 dígitos."},
        {{{"origin", "9"}}, "Item 1: O campo “Origem (0 a 8)” deve ser um número de 0 a 8."},
        {{{"icms_cst", "5000"}}, "Item 1: O campo “CST/CSOSN ICMS” deve ter 2 dígitos (CST) ou 3 (CSOSN)."},
        {{{"pis_cst", "101"}}, "Item 1: O campo “CST PIS” deve ter 2 dígitos."},
        {{{"cofins_cst", ""}}, "Item 1: O campo “CST COFINS” deve ter 2 dígitos."},
        {{{"ipi_cst", "9"}}, "Item 1: O campo “CST IPI” deve ter 2 dígitos."},
        {{{"icms_rate", "100.01"}},
         "Item 1: O campo “ICMS %” deve estar entre 0 e 100; use 0 quando não houver "
         "alíquota."},
        {{{"pis_rate", ""}}, "Item 1: O campo “PIS %” é obrigatório; use 0 quando não houver alíquota."},
        {{{"cofins_rate", nullptr}},
         "Item 1: O campo “COFINS %” é obrigatório; use 0 quando não houver alíquota."},
        {{{"ipi_rate", "-1"}},
         "Item 1: O campo “IPI %” deve estar entre 0 e 100; use 0 quando não houver "
         "alíquota."},
        {{{"item_number", "2"}}, "O item 2 não existe nesta NF-e."},
    };
    // The row with a bar code that is already taken needs this product, and its name appears in
    // the expected message. It is created before the counts are taken, so its own rows do not
    // disturb them.
    productWithEan("7891000100103", "1");
    const std::string products = count("products"), moves = count("stock_movements"),
                      imports = count("nfe_imports");
    for (const auto& c : cases) {
        Json line = completed(1, "7890000000017");
        // Overwrites only the keys named in the row; the rest of the line stays valid, so the
        // message can only come from the changed field.
        line.update(c.change);
        Reply r = api->post("/nfe/import", Json{{"xml", xml}, {"items", {line}}}, stockKeeper);
        EXPECT_EQ(r.status, 422) << c.change.dump();
        EXPECT_EQ(r.detail(), c.detail) << c.change.dump();
    }
    struct Whole {
        Json items;
        std::string detail;
    };
    // Faults of the list as a whole: a new product with no form, two forms for an invoice of one
    // line, and a text in place of the list.
    const Whole wholes[] = {
        {Json::array(),
         "Item 1: complete o cadastro do produto novo “UM PRODUTO TESTE QUALQUER” antes de salvar "
         "a entrada."},
        {{completed(1, "7890000000017"), completed(1, "7890000000024")},
         "Foram enviados mais itens do que a NF-e "
         "contém."},
        {"x", "O campo “Itens” deve ser uma lista."},
    };
    for (const auto& w : wholes) {
        Reply r = api->post("/nfe/import", Json{{"xml", xml}, {"items", w.items}}, stockKeeper);
        EXPECT_EQ(r.status, 422) << w.items.dump();
        EXPECT_EQ(r.detail(), w.detail);
    }
    EXPECT_EQ(count("products"), products);
    EXPECT_EQ(count("stock_movements"), moves);
    EXPECT_EQ(count("nfe_imports"), imports);

    // The limits of the dialog's rules pass: 14 digits, rates 0 and 100, a CSOSN, an empty CEST.
    Reply ok = api->post("/nfe/import", Json{{"xml", xml}, {"items", {completed(1, "17890000000014")}}},
                         stockKeeper);
    ASSERT_EQ(ok.status, 201) << ok.body;
    EXPECT_EQ(ok.json()["created_products"], 1);
    Json p;
    for (const auto& candidate : api->get("/products", owner).json())
        if (candidate["ean"] == "17890000000014")
            p = candidate;
    EXPECT_EQ(p["stock"], "10.000");
    EXPECT_EQ(p["cost"], "50.00");
}

TEST_F(Nfe, RecoverFillsTheLinesOfAnOldImportWithoutMovingStock) {
    // The access key of sample1.xml. Recovery compares the key of the XML it is sent with the
    // stored one, so the made-up number and issuer of the inserted row do not get in the way.
    const std::string key = "42211275277525000178550030000276771368212013";
    const int64_t id = importWithoutLines(key, "NULL");
    const std::string path = "/nfe/imports/" + std::to_string(id);
    Json before = api->get(path, fiscal).json();
    EXPECT_EQ(before["items"], Json::array());
    EXPECT_EQ(before["xml_content"], nullptr);
    EXPECT_EQ(before["item_count"], 0);
    const std::string moves = count("stock_movements"), products = count("products");

    // The refusal must leave the import as it was, because the right XML is sent to the same
    // import next and has to succeed.
    Reply wrong = api->post(path + "/recover", Json{{"xml", nfeFixture("sample3.xml")}}, fiscal);
    EXPECT_EQ(wrong.status, 422);
    EXPECT_EQ(wrong.detail(),
              "O XML enviado é de outra NF-e: a chave de acesso não confere com a desta importação.");

    Reply done = api->post(path + "/recover", Json{{"xml", nfeFixture("sample1.xml")}}, fiscal);
    ASSERT_EQ(done.status, 200) << done.body;
    Json d = done.json();
    ASSERT_EQ(d["items"].size(), 4u);
    EXPECT_EQ(d["item_count"], 4);
    EXPECT_EQ(d["items"][2]["description"],
              "[AJ2130001] PLACA REFRATARIA CORDIERITA 440X410X16 MM (COM CORTE)");
    EXPECT_EQ(d["items"][2]["tax_data"]["IPI"]["pIPI"], "5.0000");
    EXPECT_EQ(d["items"][2]["total"], "340.95");
    EXPECT_EQ(d["xml_content"], nfeFixture("sample1.xml"));
    EXPECT_EQ(count("stock_movements"), moves);
    EXPECT_EQ(count("products"), products);

    // Recovery works only while the import has no lines. A second run with the right XML is
    // refused, and the count stays at 4 instead of growing to 8.
    Reply twice = api->post(path + "/recover", Json{{"xml", nfeFixture("sample1.xml")}}, fiscal);
    EXPECT_EQ(twice.status, 409);
    EXPECT_EQ(twice.detail(), "Esta NF-e já tem os itens detalhados; não há o que completar.");
    EXPECT_EQ(api->get(path, fiscal).json()["items"].size(), 4u);

    // An import whose XML was kept is completed with that same text.
    std::string xml3 = nfeFixture("sample3.xml");
    std::string quoted;
    // Doubles each single quote, as an SQL literal requires: a'b becomes a''b.
    for (char ch : xml3)
        quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
    const int64_t kept =
        importWithoutLines("35200159594315000157550010000000012062777161", "'" + quoted + "'");
    const std::string keptPath = "/nfe/imports/" + std::to_string(kept);
    Json stored = api->get(keptPath, fiscal).json();
    ASSERT_EQ(stored["xml_content"], xml3);
    // The XML goes back in the request as the detail answer gave it, so it must survive the trip
    // through the database and JSON well enough to be read again with the same key.
    Reply fromStored = api->post(keptPath + "/recover", Json{{"xml", stored["xml_content"]}}, fiscal);
    ASSERT_EQ(fromStored.status, 200) << fromStored.body;
    EXPECT_EQ(fromStored.json()["items"][0]["product_code"], "E-COM11");
    EXPECT_EQ(count("stock_movements"), moves);
}

TEST_F(Nfe, HostileOrBrokenXmlIsRefused) {
    const std::string good = nfeFixture("sample3.xml");
    // A large but valid invoice: above the general body limit, inside the one of NF-e requests.
    const std::string padded = invoice("202", {{"", "", std::string(1'500'000, 'x'), "1", "1"}});
    struct Case {
        const char* what;
        Json body;
        int status;
        std::string detailPart;
    };
    // The entity `b` would grow to only 60 characters, so it is the DOCTYPE itself that is refused
    // and not the size. The padded rows tell two limits apart: 5,000,000 spaces still get through
    // as a body and are refused by the XML reader with 422, while 7,000,000 are stopped earlier
    // with 413.
    const Case cases[] = {
        {"entity expansion",
         Json{{"xml", "<?xml version=\"1.0\"?><!DOCTYPE NFe [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                      "\"&a;&a;&a;&a;&a;&a;\">]>" +
                          good.substr(0, good.find("</xProd>")) + "&b;" +
                          good.substr(good.find("</xProd>"))}},
         422, "DOCTYPE"},
        {"external entity", Json{{"xml", "<!DOCTYPE NFe SYSTEM \"http://127.0.0.1:1/nfe.dtd\">" + good}}, 422,
         "DOCTYPE"},
        {"broken XML", Json{{"xml", good.substr(0, good.size() - 40)}}, 422, "não é um XML válido"},
        {"not XML at all", Json{{"xml", "%PDF-1.4"}}, 422, "não é um XML válido"},
        {"no xml key", Json::object(), 422, "O campo “Arquivo XML” é obrigatório."},
        {"xml not a text", Json{{"xml", 12}}, 422, "O campo “Arquivo XML” deve ser um texto."},
        {"past the reader's limit", Json{{"xml", std::string(5'000'000, ' ') + good}}, 422, "4 MB"},
        {"past the body limit", Json{{"xml", std::string(7'000'000, ' ') + good}}, 413, "excede o tamanho"},
        {"large but valid", Json{{"xml", padded}}, 200, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = api->post("/nfe/preview", c.body, owner);
        // The body is cut to 300 characters so that a failure on one of the huge inputs does not
        // flood the log.
        EXPECT_EQ(r.status, c.status) << r.body.substr(0, 300);
        if (c.status != 200)
            EXPECT_NE(r.detail().find(c.detailPart), std::string::npos) << r.detail();
    }
    // Leading zeros, which JSON does not allow, are dropped; the other digits stay as written.
    Reply zeros = api->post(
        "/nfe/preview", Json{{"xml", invoice("203", {{"", "", "Arruela", "0012.50", "000.1000"}})}}, owner);
    ASSERT_EQ(zeros.status, 200) << zeros.body;
    // A number written as 0012.50 would make the whole answer invalid JSON, and the parse would
    // give a discarded value.
    ASSERT_FALSE(zeros.json().is_discarded()) << zeros.body;
    EXPECT_EQ(zeros.json()["items"][0]["quantity"], 12.5);
    // One zero must remain before the decimal point: 0012.50 becomes 12.50, but 000.1000 becomes
    // 0.1000. The trailing zeros stay, which only the raw text can show.
    EXPECT_NE(zeros.body.find("\"quantity\":12.50,\"unit_price\":0.1000,"), std::string::npos) << zeros.body;
    // The server still answers after each of them.
    EXPECT_EQ(api->get("/nfe/imports", owner).status, 200);
}

TEST_F(Nfe, RightsAndCompanies) {
    const int64_t id = importWithoutLines("11111111111111111111111111111111111111111111", "NULL");
    const std::string detail = "/nfe/imports/" + std::to_string(id);
    // Every POST below sends this body, even to /recover, where its key does not fit the stored
    // import. The expected 403 and 404 therefore also show that rights and ownership are checked
    // before the XML is compared.
    const Json preview = Json{{"xml", nfeFixture("sample1.xml")}};
    struct Case {
        const char* who;
        std::string token;
        std::string method, path;
        int status;
        std::string detail;
    };
    // The message depends on what is missing: `viewer` has the stock module but not the right to
    // book, while `fiscal` lacks the module itself. An import of another company answers exactly
    // like an id that does not exist, so its existence is not given away.
    const Case cases[] = {
        {"without inventory.manage", viewer, "POST", "/nfe/preview", 403,
         "Seu perfil não permite dar entrada de NF-e no estoque."},
        {"without inventory.manage", viewer, "POST", "/nfe/import", 403,
         "Seu perfil não permite dar entrada de NF-e no estoque."},
        {"history only", fiscal, "POST", "/nfe/preview", 403, "Seu perfil não permite acessar o estoque."},
        {"history only", fiscal, "GET", "/nfe/imports", 200, ""},
        {"history only", fiscal, "GET", detail, 200, ""},
        {"stock only", stockKeeper, "GET", "/nfe/imports", 403,
         "Seu perfil não permite consultar notas fiscais importadas."},
        {"stock only", stockKeeper, "POST", detail + "/recover", 403,
         "Seu perfil não permite completar notas fiscais importadas."},
        {"another company", other, "GET", detail, 404, "NF-e não encontrada."},
        {"another company", other, "POST", detail + "/recover", 404, "NF-e não encontrada."},
        {"owner", owner, "GET", "/nfe/imports/999999", 404, "NF-e não encontrada."},
        {"signed out", "", "POST", "/nfe/preview", 401, ""},
    };
    for (const auto& c : cases) {
        Reply r = c.method == "GET" ? api->get(c.path, c.token) : api->post(c.path, preview, c.token);
        EXPECT_EQ(r.status, c.status)
            << c.who << " " << c.method << " " << c.path << ": " << r.body.substr(0, 200);
        // An empty text means that only the status is checked, as for the answers with 200 and for
        // the signed-out request.
        if (!c.detail.empty())
            EXPECT_EQ(r.detail(), c.detail) << c.who << " " << c.path;
    }
    // The other company does not see this company's imports.
    for (const auto& n : api->get("/nfe/imports", other).json())
        EXPECT_NE(n["id"], id);
}

} // namespace
