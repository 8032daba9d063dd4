// The two report routes on the demo shop: the period's bounds to the second, every filter alone and
// together, creation order, what each user is shown, another company's rows never shown, and the
// refusals of bad filter values and of users without the rights.
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace kovra::test;

namespace {

// 2020-05-10T00:00:00-03:00, far before the demo shop's own records.
constexpr int64_t kDay = 1589079600;
const std::string kDayStart = "2020-05-10T03%3A00%3A00.000Z";
const std::string kNextDay = "2020-05-11T03%3A00%3A00.000Z";

class Reports : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        demo = new DemoServer();
        Api& api = *demo->api;
        const std::string& t = demo->owner;
        ASSERT_EQ(api.patch("/company/product-settings",
                            Json{{"require_product_price", false}, {"require_product_fiscal_data", false}}, t)
                      .status,
                  200);
        customerA = idOf(api.post("/customers", Json{{"name", "Ana Relatório"}}, t));
        customerB = idOf(api.post("/customers", Json{{"name", "Bruno Relatório"}}, t));
        int64_t equipment = idOf(api.post(
            "/equipment", Json{{"customer_id", customerA}, {"kind", " Notebook "}, {"brand", "Dell"}}, t));
        service = idOf(api.post("/services", Json{{"name", "Limpeza"}, {"unit_price", "50.00"}}, t));

        // Orders of the period and around it, created out of time order on purpose.
        struct Made {
            const char* name;
            int64_t customer;
            int64_t createdAt;
        };
        for (const Made& m : std::initializer_list<Made>{{"late", customerB, kDay + 86399},
                                                         {"before", customerA, kDay - 1},
                                                         {"first", customerA, kDay},
                                                         {"after", customerA, kDay + 86400},
                                                         {"middle", customerB, kDay + 3600}}) {
            Json body = {{"customer_id", m.customer}, {"complaint", std::string("Relato ") + m.name}};
            if (m.customer == customerA)
                body["equipment_id"] = equipment;
            int64_t id = idOf(api.post("/work-orders", body, t));
            sqlScalar(demo->server->db(),
                      "UPDATE work_orders SET created_at = " + std::to_string(m.createdAt) +
                          " WHERE id = " + std::to_string(id));
            orders[m.name] = id;
            numbers[m.name] = api.get("/work-orders/" + std::to_string(id), t).json()["number"];
        }
        const std::string first = "/work-orders/" + std::to_string(orders["first"]);
        ASSERT_EQ(api.patch(first, Json{{"diagnosis", "Cooler sujo"}, {"labor_cost", "80.00"}}, t).status,
                  200);
        ASSERT_EQ(api.post(first + "/items", Json{{"service_id", service}, {"quantity", "2"}}, t).status,
                  201);
        ASSERT_EQ(api.patch("/work-orders/" + std::to_string(orders["middle"]) + "/status",
                            Json{{"status", "Aguardando peça"}}, t)
                      .status,
                  200);

        // Stock movements of two products in and around the same day.
        productA =
            idOf(api.post("/products", Json{{"name", "Pasta térmica"}, {"code", "PT-1"}, {"unit", "UN"}}, t));
        productB = idOf(api.post("/products", Json{{"name", "Cabo"}, {"ean", "7890000000017"}}, t));
        struct Move {
            const char* name;
            int64_t product;
            const char* kind;
            const char* quantity;
            int64_t createdAt;
        };
        for (const Move& m :
             std::initializer_list<Move>{{"in", productA, "entrada", "10", kDay + 10},
                                         {"adjust", productB, "ajuste", "4", kDay + 5},
                                         {"out", productA, "saida", "2.5", kDay + 20},
                                         {"next day", productA, "entrada", "1", kDay + 86400},
                                         {"day before", productB, "entrada", "1", kDay - 1}}) {
            Reply r = api.post(
                "/stock/movements",
                Json{{"product_id", m.product}, {"kind", m.kind}, {"quantity", m.quantity}, {"note", m.name}},
                t);
            ASSERT_EQ(r.status, 201) << r.body;
            sqlScalar(demo->server->db(),
                      "UPDATE stock_movements SET created_at = " + std::to_string(m.createdAt) +
                          " WHERE id = " + std::to_string(idOf(r)));
        }

        // The other company: an order and a movement inside the same period.
        const std::string& o = demo->otherOwner;
        ASSERT_EQ(api.patch("/company/product-settings",
                            Json{{"require_product_price", false}, {"require_product_fiscal_data", false}}, o)
                      .status,
                  200);
        otherCustomer = idOf(api.post("/customers", Json{{"name", "Cliente de Outra"}}, o));
        int64_t otherOrder = idOf(api.post("/work-orders", Json{{"customer_id", otherCustomer}}, o));
        otherProduct = idOf(api.post("/products", Json{{"name", "Peça de Outra"}}, o));
        int64_t otherMove =
            idOf(api.post("/stock/movements",
                          Json{{"product_id", otherProduct}, {"kind", "entrada"}, {"quantity", "3"}}, o));
        sqlScalar(demo->server->db(), "UPDATE work_orders SET created_at = " + std::to_string(kDay + 60) +
                                          " WHERE id = " + std::to_string(otherOrder));
        sqlScalar(demo->server->db(), "UPDATE stock_movements SET created_at = " + std::to_string(kDay + 60) +
                                          " WHERE id = " + std::to_string(otherMove));
    }
    static void TearDownTestSuite() {
        delete demo;
        demo = nullptr;
    }

    static int64_t idOf(const Reply& r) {
        EXPECT_GE(r.status, 200) << r.body;
        EXPECT_LT(r.status, 300) << r.body;
        Json j = r.json();
        return j.is_object() && j.contains("id") ? j["id"].get<int64_t>() : 0;
    }
    // A GET whose query goes out exactly as written: the queries here are already percent-encoded, and
    // "+" must reach the server as a blank's form, not as "%2B".
    static Reply get(const std::string& path, const std::string& token) {
        httplib::Client cli("127.0.0.1", demo->server->port());
        cli.set_url_encode(false);
        cli.set_read_timeout(30);
        httplib::Headers headers;
        if (!token.empty())
            headers.emplace("Authorization", "Bearer " + token);
        httplib::Result r = cli.Get(path, headers);
        if (!r)
            return Reply{0, "transport error " + httplib::to_string(r.error()), ""};
        return Reply{r->status, r->body, r->get_header_value("Content-Type")};
    }
    static Json report(const std::string& path, const std::string& token) {
        Reply r = get(path, token);
        EXPECT_EQ(r.status, 200) << path << ": " << r.body;
        Json j = r.json();
        EXPECT_TRUE(j.is_array()) << r.body;
        return j.is_array() ? j : Json::array();
    }
    // The orders of a report by fixture name, in the order answered; orders not made here read "?".
    static std::vector<std::string> orderNames(const Json& rows) {
        std::vector<std::string> out;
        for (const Json& row : rows) {
            std::string name = "?";
            for (auto& [n, number] : numbers)
                if (row["number"] == number)
                    name = n;
            out.push_back(name);
        }
        return out;
    }
    static std::vector<std::string> notes(const Json& rows) {
        std::vector<std::string> out;
        for (const Json& row : rows)
            out.push_back(row.value("note", "?"));
        return out;
    }

    static DemoServer* demo;
    static std::map<std::string, int64_t> orders, numbers;
    static int64_t customerA, customerB, service, productA, productB, otherCustomer, otherProduct;
};

DemoServer* Reports::demo = nullptr;
std::map<std::string, int64_t> Reports::orders, Reports::numbers;
int64_t Reports::customerA, Reports::customerB, Reports::service, Reports::productA, Reports::productB,
    Reports::otherCustomer, Reports::otherProduct;

using Names = std::vector<std::string>;

TEST_F(Reports, WorkOrderPeriodIncludesItsStartAndExcludesItsEnd) {
    const std::string& t = demo->owner;
    struct Case {
        std::string query;
        Names expected;
    } cases[] = {
        {"from_at=" + kDayStart + "&to_at=" + kNextDay, {"first", "middle", "late"}},
        // Bounds between whole seconds: a row stamped at second s lies at s.000.
        {"from_at=2020-05-10T02%3A59%3A59.001Z&to_at=2020-05-11T02%3A59%3A59.999Z",
         {"first", "middle", "late"}},
        {"from_at=2020-05-10T02%3A59%3A59.000Z&to_at=2020-05-11T03%3A00%3A00.001Z",
         {"before", "first", "middle", "late", "after"}},
        // The same instants written with the shop's offset.
        {"from_at=2020-05-10T00%3A00%3A00-03%3A00&to_at=2020-05-11T00%3A00%3A00-03%3A00",
         {"first", "middle", "late"}},
        {"from_at=" + kDayStart + "&to_at=" + kDayStart, {}},
        {"to_at=" + kDayStart + "&from_at=2020-01-01T00%3A00%3A00Z", {"before"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orderNames(report("/reports/work-orders?" + c.query, t)), c.expected) << c.query;

    // Without a lower bound the whole history up to the end: ours come first, oldest first.
    Json all = report("/reports/work-orders?to_at=" + kNextDay, t);
    EXPECT_EQ(orderNames(all), (Names{"before", "first", "middle", "late"}));
    // Without any filter the demo shop's own orders follow, still oldest first.
    Json everything = report("/reports/work-orders", t);
    ASSERT_GT(everything.size(), 5u);
    EXPECT_EQ(orderNames(Json(std::vector<Json>(everything.begin(), everything.begin() + 5))),
              (Names{"before", "first", "middle", "late", "after"}));
    for (size_t i = 1; i < everything.size(); ++i)
        EXPECT_LE(everything[i - 1]["created_at"].get<std::string>(),
                  everything[i]["created_at"].get<std::string>());
}

TEST_F(Reports, WorkOrderFiltersAloneAndTogether) {
    const std::string& t = demo->owner;
    const std::string period = "from_at=" + kDayStart + "&to_at=" + kNextDay;
    const std::string a = std::to_string(customerA), b = std::to_string(customerB);
    struct Case {
        std::string query;
        Names expected;
    } cases[] = {
        {period + "&status_filter=Aberta", {"first", "late"}},
        {period + "&status_filter=Aguardando+pe%C3%A7a", {"middle"}},
        {period + "&status_filter=Aguardando%20pe%C3%A7a", {"middle"}},
        {period + "&status_filter=Entregue", {}},
        {period + "&customer_id=" + a, {"first"}},
        {"customer_id=" + a, {"before", "first", "after"}},
        {period + "&customer_id=" + b + "&status_filter=Aberta", {"late"}},
        {"number=" + std::to_string(numbers["after"]), {"after"}},
        {period + "&number=" + std::to_string(numbers["after"]), {}},
        {"number=-3", {}},
        {"customer_id=" + std::to_string(otherCustomer), {}},
        {"customer_id=999999", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orderNames(report("/reports/work-orders?" + c.query, t)), c.expected) << c.query;
}

TEST_F(Reports, WorkOrderRowsCarryWhatTheReportPrints) {
    Json rows = report("/reports/work-orders?number=" + std::to_string(numbers["first"]), demo->owner);
    ASSERT_EQ(rows.size(), 1u);
    const Json& row = rows[0];
    EXPECT_EQ(row["created_at"], "2020-05-10T03:00:00+00:00");
    EXPECT_EQ(row["customer_name"], "Ana Relatório");
    EXPECT_EQ(row["equipment"], "Notebook Dell");
    EXPECT_EQ(row["status"], "Aberta");
    EXPECT_EQ(row["labor_cost"], "80.00");
    EXPECT_EQ(row["complaint"], "Relato first");
    EXPECT_EQ(row["diagnosis"], "Cooler sujo");
    EXPECT_EQ(row["solution"], "");
    EXPECT_EQ(row["items"],
              (Json::array({{{"description", "Limpeza"}, {"quantity", "2.000"}, {"unit_price", "50.00"}}})));
    EXPECT_FALSE(row.contains("equipment_password"));

    Json plain = report("/reports/work-orders?number=" + std::to_string(numbers["late"]), demo->owner);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0]["equipment"], "");
    EXPECT_EQ(plain[0]["items"], Json::array());
}

TEST_F(Reports, ReportsViewersSeeEveryOrderButOnlyTheTextsTheirRightsShow) {
    // "personalizado" sees only its own orders in the list, but the report is the shop's; without the
    // technical and items rights those come as null and empty.
    Json rows = report("/reports/work-orders?number=" + std::to_string(numbers["first"]), demo->custom);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0]["diagnosis"].is_null());
    EXPECT_TRUE(rows[0]["solution"].is_null());
    EXPECT_EQ(rows[0]["items"], Json::array());
    EXPECT_EQ(rows[0]["labor_cost"], "80.00");
    EXPECT_EQ(report("/reports/work-orders", demo->custom).size(),
              report("/reports/work-orders", demo->owner).size());
}

TEST_F(Reports, MovementPeriodAndFilters) {
    const std::string& t = demo->owner;
    const std::string period = "from_at=" + kDayStart + "&to_at=" + kNextDay;
    const std::string a = std::to_string(productA), b = std::to_string(productB);
    struct Case {
        std::string query;
        Names expected;
    } cases[] = {
        {period, {"adjust", "in", "out"}},
        {"to_at=" + kNextDay + "&from_at=2020-05-10T02%3A59%3A59Z", {"day before", "adjust", "in", "out"}},
        {"from_at=" + kDayStart + "&to_at=2020-05-11T03%3A00%3A00.001Z", {"adjust", "in", "out", "next day"}},
        {period + "&kind=entrada", {"in"}},
        {period + "&kind=saida", {"out"}},
        {period + "&kind=ajuste", {"adjust"}},
        {period + "&product_id=" + a, {"in", "out"}},
        {"product_id=" + b + "&to_at=" + kNextDay, {"day before", "adjust"}},
        {period + "&product_id=" + a + "&kind=entrada", {"in"}},
        {"product_id=" + a + "&kind=entrada", {"in", "next day"}},
        {"product_id=" + std::to_string(otherProduct), {}},
        {"from_at=2020-01-01T00%3A00%3A00Z&to_at=2020-05-09T00%3A00%3A00Z", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(notes(report("/reports/stock-movements?" + c.query, t)), c.expected) << c.query;

    Json rows = report("/reports/stock-movements?" + period + "&kind=saida", t);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["created_at"], "2020-05-10T03:00:20+00:00");
    EXPECT_EQ(rows[0]["product_name"], "Pasta térmica");
    EXPECT_EQ(rows[0]["product_code"], "PT-1");
    EXPECT_EQ(rows[0]["ean"], "");
    EXPECT_EQ(rows[0]["quantity"], "2.500");
    EXPECT_EQ(rows[0]["unit"], "UN");
}

TEST_F(Reports, AnotherCompanySeesOnlyItsOwnRows) {
    const std::string period = "from_at=" + kDayStart + "&to_at=" + kNextDay;
    Json theirOrders = report("/reports/work-orders?" + period, demo->otherOwner);
    ASSERT_EQ(theirOrders.size(), 1u);
    EXPECT_EQ(theirOrders[0]["customer_name"], "Cliente de Outra");
    EXPECT_EQ(report("/reports/work-orders?customer_id=" + std::to_string(customerA), demo->otherOwner),
              Json::array());
    Json theirMoves = report("/reports/stock-movements?" + period, demo->otherOwner);
    ASSERT_EQ(theirMoves.size(), 1u);
    EXPECT_EQ(theirMoves[0]["product_name"], "Peça de Outra");
    EXPECT_EQ(report("/reports/stock-movements?product_id=" + std::to_string(productA), demo->otherOwner),
              Json::array());
    // And ours never holds theirs.
    for (const Json& row : report("/reports/work-orders", demo->owner))
        EXPECT_NE(row["customer_name"], "Cliente de Outra");
    for (const Json& row : report("/reports/stock-movements", demo->owner))
        EXPECT_NE(row["product_name"], "Peça de Outra");
}

TEST_F(Reports, BadFilterValuesAreRefusedNamingTheScreenLabel) {
    struct Case {
        const char* path;
        const char* detail;
    } cases[] = {
        {"/reports/work-orders?from_at=2025-03-01", "O campo “De” deve ser uma data e hora ISO 8601"},
        {"/reports/work-orders?from_at=", "O campo “De” deve ser"},
        {"/reports/work-orders?to_at=2025-02-30T03%3A00%3A00Z", "O campo “Até” deve ser"},
        {"/reports/work-orders?to_at=2025-03-01T03%3A00%3A00", "O campo “Até” deve ser"},
        {"/reports/work-orders?status_filter=Todos", "O campo “Status da OS” deve ser Aberta, Em andamento"},
        {"/reports/work-orders?status_filter=aberta", "O campo “Status da OS”"},
        {"/reports/work-orders?customer_id=abc", "O campo “Cliente” deve ser o número de um cliente."},
        {"/reports/work-orders?customer_id=0", "O campo “Cliente”"},
        {"/reports/work-orders?number=12a", "O campo “Número da OS” deve ser um número inteiro."},
        {"/reports/work-orders?number=1.5", "O campo “Número da OS”"},
        {"/reports/stock-movements?kind=Todas", "O campo “Tipo de movimentação” deve ser Entradas, Saídas ou "
                                                "Ajustes de saldo."},
        {"/reports/stock-movements?product_id=-1", "O campo “Produto” deve ser o número de um produto."},
        {"/reports/stock-movements?from_at=ontem", "O campo “De”"},
    };
    for (const Case& c : cases) {
        Reply r = get(c.path, demo->owner);
        EXPECT_EQ(r.status, 422) << c.path << ": " << r.body;
        EXPECT_EQ(r.detail().rfind(c.detail, 0), 0u) << c.path << ": " << r.detail();
    }
}

TEST_F(Reports, RightsTable) {
    struct Case {
        const char* path;
        const std::string* token;
        int status;
    } cases[] = {
        {"/reports/work-orders", &demo->owner, 200},
        {"/reports/work-orders", &demo->custom, 200},     // reports.view and work_orders
        {"/reports/work-orders", &demo->technician, 403}, // no reports.view
        {"/reports/work-orders", &demo->seller, 403},     // no reports.view
        {"/reports/work-orders", &demo->stock, 403},      // reports.view without work_orders
        {"/reports/stock-movements", &demo->owner, 200},
        {"/reports/stock-movements", &demo->stock, 200},      // reports.view and inventory
        {"/reports/stock-movements", &demo->custom, 403},     // reports.view without inventory
        {"/reports/stock-movements", &demo->technician, 403}, // inventory without reports.view
    };
    for (const Case& c : cases) {
        Reply r = get(c.path, *c.token);
        EXPECT_EQ(r.status, c.status) << c.path << ": " << r.body;
        if (c.status == 403)
            EXPECT_EQ(r.detail().rfind("Seu perfil não permite ", 0), 0u) << r.body;
    }
    for (const char* path : {"/reports/work-orders", "/reports/stock-movements"}) {
        Reply r = get(path, "");
        EXPECT_EQ(r.status, 401) << path;
        // Refused rights come before the filters are read.
        EXPECT_EQ(get(std::string(path) + "?from_at=x", demo->technician).status, 403) << path;
    }
}

} // namespace

namespace {

// A period of more rows than one report answers is refused, naming the period to narrow; the same
// rows up to the cap are answered whole, oldest first. Both reports, each over 200,001 rows of its own
// stamped one second apart.
TEST(ReportRows, APeriodPastTheCapIsRefusedNamingThePeriod) {
    DemoServer demo;
    constexpr int64_t kStart = 1262304000; // 2010-01-01T00:00:00Z, before every other record
    const std::string rows = std::to_string(200'001);
    const std::string count = usingPostgres() ? "generate_series(1, " + rows + ") AS n(i)"
                                              : "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                                "FROM n WHERE i < " +
                                                    rows + ") SELECT i FROM n) AS n";
    const std::string product = "(SELECT id, company_id FROM products WHERE code = 'TEL-156')";
    sqlScalar(demo.server->db(),
              "INSERT INTO stock_movements (company_id, product_id, kind, quantity, balance_after, note, "
              "created_at) SELECT p.company_id, p.id, 'entrada', 1000, 1000, 'Carga', " +
                  std::to_string(kStart) + " + i FROM " + count + ", " + product + " AS p");
    ASSERT_EQ(sqlScalar(demo.server->db(), "SELECT COUNT(*) FROM stock_movements WHERE note = 'Carga'"),
              rows);
    // Orders of the shop's first customer, numbered past the demo's own.
    sqlScalar(demo.server->db(),
              "INSERT INTO work_orders (company_id, number, status, customer_id, complaint, created_at, "
              "created_by_user_id) SELECT c.company_id, 1000000 + i, 'Aberta', c.id, 'Carga', " +
                  std::to_string(kStart) + " + i, u.id FROM " + count +
                  ", (SELECT MIN(id) AS id, company_id FROM customers WHERE company_id = (SELECT company_id "
                  "FROM users WHERE username = 'dono') GROUP BY company_id) AS c, (SELECT id FROM users "
                  "WHERE username = 'dono') AS u");
    ASSERT_EQ(sqlScalar(demo.server->db(), "SELECT COUNT(*) FROM work_orders WHERE complaint = 'Carga'"),
              rows);

    auto get = [&](const std::string& path) {
        httplib::Client cli("127.0.0.1", demo.server->port());
        cli.set_url_encode(false);
        cli.set_read_timeout(60);
        httplib::Result r = cli.Get(path, httplib::Headers{{"Authorization", "Bearer " + demo.owner}});
        return r ? Reply{r->status, r->body, r->get_header_value("Content-Type")} : Reply{};
    };
    struct Period {
        std::string query;
        std::string period; // as the refusal names it
    };
    const Period refused[] = {
        {"", "sem período definido"},
        {"?from_at=2010-01-01T00%3A00%3A00Z", "a partir da data “De”"},
        {"?to_at=2011-01-01T00%3A00%3A00Z", "até a data “Até”"},
        {"?from_at=2010-01-01T00%3A00%3A00Z&to_at=2011-01-01T00%3A00%3A00Z", "no período escolhido"},
    };
    struct Report {
        std::string path;
        std::string filter;                            // one filter every loaded row passes
        std::vector<std::pair<std::string, Json>> row; // of a loaded row
    };
    const Report reports[] = {
        {"/reports/stock-movements",
         "&kind=entrada",
         {{"note", "Carga"}, {"quantity", "1.000"}, {"product_name", "Tela LCD 15.6\" HD"}}},
        {"/reports/work-orders", "&status_filter=Aberta", {{"complaint", "Carga"}, {"status", "Aberta"}}},
    };
    for (const auto& report : reports) {
        SCOPED_TRACE(report.path);
        for (const auto& r : refused) {
            const Reply reply = get(report.path + r.query);
            EXPECT_EQ(reply.status, 422) << r.query;
            EXPECT_EQ(reply.detail(), "O relatório passa de 200.000 registros " + r.period +
                                          ". Escolha um período menor nos campos “De” e “Até” e gere o "
                                          "relatório de novo.")
                << r.query;
        }

        // The period's last second left out: exactly the cap.
        const Reply whole = get(
            report.path + "?from_at=2010-01-01T00%3A00%3A00Z&to_at=2010-01-03T07%3A33%3A21Z" + report.filter);
        ASSERT_EQ(whole.status, 200) << whole.body.substr(0, 200);
        EXPECT_EQ(whole.contentType, "application/json; charset=utf-8");
        const Json answered = whole.json();
        ASSERT_TRUE(answered.is_array());
        ASSERT_EQ(answered.size(), 200'000u);
        EXPECT_EQ(answered.front()["created_at"], "2010-01-01T00:00:01+00:00");
        EXPECT_EQ(answered.back()["created_at"], "2010-01-03T07:33:20+00:00");
        for (const auto& [key, value] : report.row)
            EXPECT_EQ(answered[1234][key], value) << key;
        EXPECT_TRUE(std::is_sorted(answered.begin(), answered.end(), [](const Json& a, const Json& b) {
            return a["created_at"].get<std::string>() < b["created_at"].get<std::string>();
        }));
    }
}

// A fresh demo shop: every product's balance is the sum of its movements, the first of which is the
// opening stock.
TEST(ReportRows, DemoBalancesAreTheSumOfTheirMovements) {
    DemoServer demo;
    const Json products = demo.api->get("/products", demo.owner).json();
    ASSERT_TRUE(products.is_array());
    ASSERT_EQ(products.size(), 12u);
    const Reply movements = demo.api->get("/reports/stock-movements", demo.owner);
    ASSERT_EQ(movements.status, 200) << movements.body;
    std::map<int64_t, int64_t> balance;
    std::map<int64_t, Json> first;
    for (const Json& m : movements.json()) {
        const int64_t id = m["product_id"];
        const std::string quantity = m["quantity"];
        const int64_t thousandths = std::llround(std::stod(quantity) * 1000);
        if (!first.count(id))
            first[id] = m;
        const std::string kind = m["kind"];
        balance[id] = kind == "entrada" ? balance[id] + thousandths
                      : kind == "saida" ? balance[id] - thousandths
                                        : thousandths;
        EXPECT_EQ(balance[id], std::llround(std::stod(m["balance_after"].get<std::string>()) * 1000))
            << m.dump();
    }
    for (const Json& p : products) {
        const int64_t id = p["id"];
        SCOPED_TRACE(p["name"].get<std::string>());
        EXPECT_EQ(balance[id], std::llround(std::stod(p["stock"].get<std::string>()) * 1000));
        ASSERT_TRUE(first.count(id));
        EXPECT_EQ(first[id]["kind"], "entrada");
        EXPECT_EQ(first[id]["note"], "Estoque inicial");
    }
}

} // namespace
