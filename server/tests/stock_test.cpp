// Stock effects: parts booked on orders, their removal, manual movements, and the balance that never
// goes below zero, also under concurrent bookings.
#include "support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kovra::test;

namespace {

// Runs one real server process on a temporary database for the whole suite and drives it over its
// API. Suite setup creates a company, relaxes two product settings, adds two technicians, a
// customer and a service, and keeps their tokens and ids in static members. The tests then build
// their own products and orders through the helpers and compare balances, order items and movement
// lists before and after a request. Because the server and its company settings are shared, a test
// that changes a setting has to put it back.
class Stock : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir();
        auto db = dir->path / "stock.db";
        // The company and its manager are written to the database file before the server opens it,
        // and the login below depends on that account.
        ASSERT_EQ(runServerCommand({"create-company", "--db", db.string(), "Peças & Cia", "gerente"},
                                   "gerente-123\n")
                      .exitCode,
                  0);
        server = new ServerProcess(db);
        api = new Api(server->port());
        owner = api->login("gerente", "gerente-123");
        // With both requirements off, a product can be created without fiscal data, which is how
        // product() creates its own.
        Reply settings =
            api->patch("/company/product-settings",
                       Json{{"require_product_price", false}, {"require_product_fiscal_data", false}}, owner);
        ASSERT_EQ(settings.status, 200) << settings.body;
        ASSERT_EQ(settings.json(),
                  (Json{{"require_product_price", false}, {"require_product_fiscal_data", false}}));
        ASSERT_EQ(api->get("/auth/me", owner).json()["require_product_fiscal_data"], false);
        // The two technicians get the same permissions and differ only in their modules, so a
        // different answer to the same request comes from the inventory module alone.
        for (const auto& [name, modules] : std::vector<std::pair<std::string, Json>>{
                 {"tec.estoque", {"work_orders", "inventory"}}, {"tec.sem.estoque", {"work_orders"}}}) {
            ASSERT_EQ(api->post("/users",
                                Json{{"username", name},
                                     {"password", "senha-123"},
                                     {"role", "technician"},
                                     {"modules", modules},
                                     {"permissions",
                                      {"orders.view_assigned", "orders.claim", "orders.view_items",
                                       "orders.manage_items", "inventory.view"}}},
                                owner)
                          .status,
                      201);
        }
        techStock = api->login("tec.estoque", "senha-123");
        techNoStock = api->login("tec.sem.estoque", "senha-123");
        customer = api->post("/customers", Json{{"name", "Cliente"}}, owner).json()["id"];
        service =
            api->post("/services", Json{{"name", "Mão de obra"}, {"unit_price", 80}}, owner).json()["id"];
    }
    static void TearDownTestSuite() {
        // Teardown runs in the reverse order of setup: the client goes before the server it talks
        // to, and the directory goes last because it holds the server's database.
        delete api;
        delete server;
        delete dir;
    }

    // Creates a product and then sets its opening balance with an "ajuste" movement, since
    // creation ignores a stock value. The new product therefore already has a movement, which is
    // why tests compare against a count taken beforehand instead of zero. Keys in extra replace
    // the defaults of the same name.
    static int64_t product(const std::string& stock, const Json& extra = Json::object()) {
        Json body = {{"name", "Conector"}, {"price", "35.90"}, {"unit", "PC"}};
        body.update(extra);
        Reply r = api->post("/products", body, owner);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not
        // compile in a function that returns one.
        EXPECT_EQ(r.status, 201) << r.body;
        int64_t id = r.json()["id"];
        EXPECT_EQ(move(id, "ajuste", stock).status, 201);
        return id;
    }
    // Quantity is Json so that a caller can send text, a number or null unchanged. The reply is
    // returned unchecked because several callers expect a refusal.
    static Reply move(int64_t productId, const std::string& kind, const Json& quantity) {
        return api->post("/stock/movements",
                         Json{{"product_id", productId},
                              {"kind", kind},
                              {"quantity", quantity},
                              {"note", "Movimento manual"}},
                         owner);
    }
    // The balance arrives as text with three decimals, such as "7.500", so tests compare it
    // exactly and no floating point is involved.
    static std::string stockOf(int64_t productId) {
        return api->get("/products/" + std::to_string(productId), owner).json()["stock"];
    }
    // The list comes newest first; the booking test relies on this when it reads index 0 as the
    // latest movement.
    static Json movementsOf(int64_t productId) {
        return api->get("/stock/movements?product_id=" + std::to_string(productId), owner).json();
    }
    // An order claimed by the technician with the inventory module.
    static std::string claimedOrder(const std::string& tech) {
        // The owner opens the order and the given technician claims it, with or without the
        // inventory module. The returned path is the prefix for the order's item requests.
        Reply r = api->post("/work-orders", Json{{"customer_id", customer}, {"complaint", "x"}}, owner);
        std::string path = "/work-orders/" + std::to_string(r.json()["id"].get<int64_t>());
        EXPECT_EQ(api->post(path + "/claim", Json::object(), tech).status, 200);
        return path;
    }

    static TempDir* dir;
    static ServerProcess* server;
    static Api* api;
    static std::string owner, techStock, techNoStock;
    static int64_t customer, service;
};
TempDir* Stock::dir;
ServerProcess* Stock::server;
Api* Stock::api;
std::string Stock::owner, Stock::techStock, Stock::techNoStock;
int64_t Stock::customer, Stock::service;

TEST_F(Stock, BookedPartLeavesStockAndComesBackOnRemoval) {
    int64_t p = product("10");
    std::string order = claimedOrder(techStock);
    // Taken after product() has set the opening balance, so later differences count only what the
    // booking and its removal add.
    size_t before = movementsOf(p).size();

    Reply booked = api->post(order + "/items", Json{{"product_id", p}, {"quantity", "2.5"}}, techStock);
    ASSERT_EQ(booked.status, 201) << booked.body;
    int64_t itemId = booked.json()["id"];
    // 10 minus 2.5 leaves 7.500.
    EXPECT_EQ(stockOf(p), "7.500");
    Json o = api->get(order, techStock).json();
    ASSERT_EQ(o["items"].size(), 1u);
    EXPECT_EQ(o["items"][0]["product_id"], p);
    EXPECT_EQ(o["items"][0]["description"], "Conector");
    EXPECT_EQ(o["items"][0]["quantity"], "2.500");
    // The request named no price, so the item takes the product's own.
    EXPECT_EQ(o["items"][0]["unit_price"], "35.90");
    Json moves = movementsOf(p);
    ASSERT_EQ(moves.size(), before + 1);
    EXPECT_EQ(moves[0]["kind"], "saida");
    EXPECT_EQ(moves[0]["quantity"], "2.500");
    EXPECT_EQ(moves[0]["balance_after"], "7.500");
    EXPECT_EQ(moves[0]["work_order_item_id"], itemId);
    EXPECT_EQ(moves[0]["unit"], "PC");

    // 8 would have fitted in the opening 10 but not in the remaining 7.5, so this shows that the
    // check uses the current balance.
    Reply refused = api->post(order + "/items", Json{{"product_id", p}, {"quantity", 8}}, techStock);
    EXPECT_EQ(refused.status, 422);
    EXPECT_EQ(refused.detail(), "Saldo insuficiente: disponível 7.500 PC.");
    EXPECT_EQ(stockOf(p), "7.500");
    // A refused booking must leave neither an item on the order nor a movement in the list.
    EXPECT_EQ(api->get(order, techStock).json()["items"].size(), 1u);
    EXPECT_EQ(movementsOf(p).size(), before + 1);

    Reply removed = api->del(order + "/items/" + std::to_string(itemId), techStock);
    EXPECT_EQ(removed.status, 204) << removed.body;
    EXPECT_EQ(stockOf(p), "10.000");
    EXPECT_TRUE(api->get(order, techStock).json()["items"].empty());
    moves = movementsOf(p);
    // Removal adds an "entrada" of the same quantity and keeps the earlier "saida", so the history
    // grows by two in total.
    ASSERT_EQ(moves.size(), before + 2);
    EXPECT_EQ(moves[0]["kind"], "entrada");
    EXPECT_EQ(moves[0]["quantity"], "2.500");
    EXPECT_EQ(moves[0]["balance_after"], "10.000");
    EXPECT_NE(moves[0]["note"].get<std::string>().find("OS #"), std::string::npos);
    // If a second removal were accepted, the same 2.5 would come back twice and the balance would
    // read 12.500.
    EXPECT_EQ(api->del(order + "/items/" + std::to_string(itemId), techStock).status, 404) << "only once";
    EXPECT_EQ(stockOf(p), "10.000");
}

TEST_F(Stock, ServicesDoNotTouchStockAndPartsNeedTheModule) {
    int64_t p = product("3");
    std::string order = claimedOrder(techNoStock);
    size_t before = movementsOf(p).size();
    // The stock of 3 would cover this quantity, so the 403 is about the missing module and not
    // about the balance.
    Reply part = api->post(order + "/items", Json{{"product_id", p}, {"quantity", "1"}}, techNoStock);
    EXPECT_EQ(part.status, 403);
    Reply svc =
        api->post(order + "/items",
                  Json{{"service_id", service}, {"quantity", "2.0"}, {"unit_price", "99.90"}}, techNoStock);
    ASSERT_EQ(svc.status, 201) << svc.body;
    EXPECT_EQ(svc.json()["unit_price"], "99.90");
    EXPECT_EQ(svc.json()["quantity"], "2.000");
    EXPECT_TRUE(svc.json()["product_id"].is_null());
    // Without a unit_price the service's own 80 applies, whereas the booking above replaced it
    // with 99.90.
    Reply defaultPrice =
        api->post(order + "/items", Json{{"service_id", service}, {"quantity", 1}}, techNoStock);
    EXPECT_EQ(defaultPrice.json()["unit_price"], "80.00");
    EXPECT_EQ(
        api->del(order + "/items/" + std::to_string(svc.json()["id"].get<int64_t>()), techNoStock).status,
        204);
    EXPECT_EQ(stockOf(p), "3.000");
    // Neither booking a service nor removing one may leave a movement behind.
    EXPECT_EQ(movementsOf(p).size(), before);

    // Each body has one defect: zero quantity, decimal comma, negative price, unknown service, and
    // neither a service nor a product.
    for (const Json& bad :
         {Json{{"service_id", service}, {"quantity", 0}}, Json{{"service_id", service}, {"quantity", "1,5"}},
          Json{{"service_id", service}, {"quantity", 1}, {"unit_price", "-1"}},
          Json{{"service_id", 999999}, {"quantity", 1}}, Json{{"quantity", 1}}}) {
        Reply r = api->post(order + "/items", bad, techNoStock);
        EXPECT_EQ(r.status, 422) << bad << r.body;
    }
    // A deactivated service or product is not booked any more.
    int64_t old =
        api->post("/services", Json{{"name", "Antigo"}, {"unit_price", "1.00"}}, owner).json()["id"];
    // Deleting a service answers with the record marked inactive, so its id still exists when the
    // next request tries to book it.
    ASSERT_EQ(api->del("/services/" + std::to_string(old), owner).json()["active"], false);
    EXPECT_EQ(api->post(order + "/items", Json{{"service_id", old}, {"quantity", 1}}, techNoStock).status,
              422);
    // The product check needs the technician with the inventory module; the other one would get
    // 403 before showing anything about an inactive product.
    std::string mine = claimedOrder(techStock);
    ASSERT_EQ(api->patch("/products/" + std::to_string(p) + "/active", Json{{"active", false}}, owner).status,
              200);
    EXPECT_EQ(api->post(mine + "/items", Json{{"product_id", p}, {"quantity", 1}}, techStock).status, 422);
    EXPECT_EQ(stockOf(p), "3.000");
}

TEST_F(Stock, ManualMovementsApplyAndNeverGoBelowZero) {
    // The steps below run in order on this one product, so each expected balance builds on the
    // step before it.
    int64_t p = product("0");
    struct Step {
        const char* kind;
        Json quantity;
        int status;
        // For a refused step this repeats the previous balance, which proves that nothing was
        // applied.
        const char* stockAfter;
    };
    // "entrada" adds, "saida" subtracts and "ajuste" replaces the balance: 0 + 5 + 2.25 - 3 gives
    // 4.250, then "ajuste" 10 gives 10.000. That is why zero is refused for a "saida" but valid
    // for an "ajuste". Taking 4.251 from 4.250 fails by the smallest step, 0.001.
    const Step steps[] = {
        {"entrada", "5", 201, "5.000"},      {"entrada", 2.25, 201, "7.250"},
        {"saida", "3", 201, "4.250"},        {"saida", "4.251", 422, "4.250"},
        {"saida", "0", 422, "4.250"},        {"entrada", "-1", 422, "4.250"},
        {"ajuste", "10", 201, "10.000"},     {"ajuste", "0", 201, "0.000"},
        {"ajuste", "-1", 422, "0.000"},      {"saida", "0.001", 422, "0.000"},
        {"entrada", "abc", 422, "0.000"},    {"entrada", "1,5", 422, "0.000"},
        {"entrada", "1.0001", 422, "0.000"}, {"roubo", "1", 422, "0.000"},
        {"entrada", nullptr, 422, "0.000"},
    };
    size_t before = movementsOf(p).size();
    size_t applied = 0;
    for (const auto& s : steps) {
        Reply r = move(p, s.kind, s.quantity);
        EXPECT_EQ(r.status, s.status) << s.kind << " " << s.quantity << " " << r.body;
        if (r.status == 201)
            ++applied;
        else
            EXPECT_FALSE(r.detail().empty());
        EXPECT_EQ(stockOf(p), s.stockAfter) << s.kind << " " << s.quantity;
    }
    // Five steps are accepted, and each adds exactly one movement; refused ones add none.
    EXPECT_EQ(movementsOf(p).size(), before + applied);
    // An unknown product in the body is answered as invalid input, 422, not as a missing page.
    Reply unknown = api->post("/stock/movements",
                              Json{{"product_id", 999999}, {"kind", "entrada"}, {"quantity", 1}}, owner);
    EXPECT_EQ(unknown.status, 422);
}

// Every quantity and balance stays at or under 1,000,000,000 units, checked before anything is written,
// so no sum of a balance and a quantity can leave 64 bits.
TEST_F(Stock, QuantitiesAndBalancesStayUnderTheirCeiling) {
    const std::string ceiling = "1000000000.000";
    int64_t p = product("1000000000");
    EXPECT_EQ(stockOf(p), ceiling) << "the ceiling itself is a valid balance";
    struct Row {
        const char* kind;
        const char* quantity;
        const char* detail;
    };
    // Two limits with different messages. A quantity of exactly 1000000000 passes the limit on the
    // quantity itself and fails only on the resulting balance, while larger ones are refused for
    // their own size. The last row shows that the size is reported even where the balance would
    // also be too small.
    const Row rows[] = {
        {"entrada", "0.001", "O campo “Quantidade” levaria o saldo acima do máximo de 1000000000.000 PC."},
        {"entrada", "1000000000",
         "O campo “Quantidade” levaria o saldo acima do máximo de 1000000000.000 PC."},
        {"entrada", "900000000000000", "O campo “Quantidade” excede o máximo de 1000000000.000."},
        {"ajuste", "1000000000.001", "O campo “Quantidade” excede o máximo de 1000000000.000."},
        {"saida", "999999999999999", "O campo “Quantidade” excede o máximo de 1000000000.000."},
    };
    size_t before = movementsOf(p).size();
    for (const auto& r : rows) {
        Reply reply = move(p, r.kind, r.quantity);
        EXPECT_EQ(reply.status, 422) << r.kind << " " << r.quantity << " " << reply.body;
        EXPECT_EQ(reply.detail(), r.detail);
        EXPECT_EQ(stockOf(p), ceiling);
    }
    EXPECT_EQ(movementsOf(p).size(), before) << "nothing was written";

    // A part booked and returned: the return would pass the ceiling once the stock was filled again.
    std::string order = claimedOrder(techStock);
    // Booking 2 leaves 999999998, the "entrada" of 2 fills the stock to the ceiling again, and
    // returning the part would then make 1000000002.
    Reply booked = api->post(order + "/items", Json{{"product_id", p}, {"quantity", "2"}}, techStock);
    ASSERT_EQ(booked.status, 201) << booked.body;
    ASSERT_EQ(move(p, "entrada", "2").status, 201);
    Reply returned =
        api->del(order + "/items/" + std::to_string(booked.json()["id"].get<int64_t>()), techStock);
    EXPECT_EQ(returned.status, 422);
    EXPECT_EQ(returned.detail(),
              "Devolver esta peça ao estoque levaria o saldo acima do máximo de 1000000000.000 PC.");
    EXPECT_EQ(stockOf(p), ceiling);
    EXPECT_EQ(api->get(order, techStock).json()["items"].size(), 1u) << "the item stays on the order";
    // typeof is an SQLite function, so this runs only there. SQLite can turn an overflowing
    // integer sum into a floating point value, and the column type would reveal it.
    if (!usingPostgres())
        EXPECT_EQ(
            sqlScalar(server->db(), "SELECT typeof(stock) FROM products WHERE id = " + std::to_string(p)),
            "integer");
    // Booking has the same quantity limit under its own field label, and the limit is reported
    // rather than the insufficient balance.
    EXPECT_EQ(api->post(order + "/items", Json{{"product_id", p}, {"quantity", "1000000000.001"}}, techStock)
                  .detail(),
              "O campo “Quantidade usada” excede o máximo de 1000000000.000.");
}

// A JSON number is read exactly as written, or refused like the same value sent as text; never rounded.
TEST_F(Stock, JsonNumbersAreTakenExactlyOrRefused) {
    int64_t p = product("0");
    std::string order = claimedOrder(techStock);
    const std::string pid = std::to_string(p), sid = std::to_string(service);
    struct Row {
        std::string path;
        std::string body; // raw, so the number reaches the server as written here
        int status;
        const char* key;      // of the answer
        const char* expected; // its value when accepted
    };
    // The number is pasted in as bare text because building it through Json would turn it into a
    // double and lose its spelling, such as the zeros of 1000.000.
    auto movement = [&](const std::string& kind, const std::string& number) {
        return R"({"product_id": )" + pid + R"(, "kind": ")" + kind + R"(", "quantity": )" + number + "}";
    };
    auto priced = [&](const std::string& number) {
        return R"({"service_id": )" + sid + R"(, "quantity": 1, "unit_price": )" + number + "}";
    };
    // Spelling decides as well as value: 1000.000 is accepted but 1000.0000 has a fourth decimal,
    // and 1.5e2 is refused although it equals 150. Rounding would have let 0.30000000000000004
    // through as 0.30. The accepted movements build on each other: 1000.000, then 1000.100, then
    // 0.000 by "ajuste", then 999999999.999.
    const Row rows[] = {
        {order + "/items", priced("123456.789"), 422, "", ""},
        {order + "/items", priced("123456.78"), 201, "unit_price", "123456.78"},
        {order + "/items", priced("0.30000000000000004"), 422, "", ""},
        {order + "/items", priced("0.3"), 201, "unit_price", "0.30"},
        {order + "/items", priced("1.5e2"), 422, "", ""},
        {order + "/items", priced("12345678901.2345678901"), 422, "", ""},
        {"/stock/movements", movement("entrada", "1000.0005"), 422, "", ""},
        {"/stock/movements", movement("entrada", "1000.0000"), 422, "", ""},
        {"/stock/movements", movement("entrada", "1000.000"), 201, "quantity", "1000.000"},
        {"/stock/movements", movement("entrada", "1e309"), 422, "", ""},
        {"/stock/movements", movement("entrada", "0.1"), 201, "balance_after", "1000.100"},
        {"/stock/movements", movement("ajuste", "-0"), 201, "balance_after", "0.000"},
        {"/stock/movements", movement("ajuste", "-0.0"), 201, "balance_after", "0.000"},
        {"/stock/movements", movement("entrada", "999999999.999"), 201, "balance_after", "999999999.999"},
    };
    for (const auto& r : rows) {
        // Movements go out as the owner, items as the technician who claimed the order.
        Reply reply = api->call("POST", r.path, r.path == "/stock/movements" ? owner : techStock, r.body);
        EXPECT_EQ(reply.status, r.status) << r.body << " " << reply.body;
        if (r.status == 201)
            EXPECT_EQ(reply.json()[r.key], r.expected) << r.body;
        else
            EXPECT_FALSE(reply.detail().empty()) << r.body;
    }
    EXPECT_EQ(stockOf(p), "999999999.999");
}

TEST_F(Stock, ConcurrentBookingsNeverOversell) {
    int64_t p = product("10");
    std::string order = claimedOrder(techStock);
    // Atomic because the eight threads count their replies at the same time.
    std::atomic<int> booked{0}, refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Eight threads with three requests each make 24 bookings of one unit against a stock
            // of 10, so 10 must succeed and 14 must be refused.
            for (int i = 0; i < 3; ++i) {
                Reply r = api->post(order + "/items", Json{{"product_id", p}, {"quantity", 1}}, techStock);
                (r.status == 201 ? booked : refused)++;
            }
        });
    // The totals are final only after every thread has been joined.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(booked.load(), 10);
    EXPECT_EQ(refused.load(), 14);
    EXPECT_EQ(stockOf(p), "0.000");
    // Successful replies, items on the order and units taken must agree, so a booking that did
    // only part of its work would show up here.
    EXPECT_EQ(api->get(order, techStock).json()["items"].size(), 10u);
}

TEST_F(Stock, ProductFieldsFollowTheCompanySettings) {
    // With the price requirement off, a missing price becomes 0.00; the same body is refused once
    // the setting is on.
    EXPECT_EQ(api->post("/products", Json{{"name", "Sem preço"}}, owner).json()["price"], "0.00");
    ASSERT_EQ(api->patch("/company/product-settings", Json{{"require_product_price", true}}, owner).status,
              200);
    EXPECT_EQ(api->post("/products", Json{{"name", "Sem preço"}}, owner).status, 422);
    // Besides valid fields, the body carries a padded name, which is trimmed, and values for stock
    // and active, which creation must ignore.
    Reply made = api->post("/products",
                           Json{{"name", "  Cabo  "},
                                {"price", "12.90"},
                                {"cost", 5},
                                {"min_stock", "1.5"},
                                {"icms_rate", "18"},
                                {"in_test", true},
                                {"stock", "999"},
                                {"active", false}},
                           owner);
    ASSERT_EQ(made.status, 201) << made.body;
    Json p = made.json();
    EXPECT_EQ(p["name"], "Cabo");
    EXPECT_EQ(p["price"], "12.90");
    EXPECT_EQ(p["cost"], "5.00");
    EXPECT_EQ(p["min_stock"], "1.500");
    EXPECT_EQ(p["icms_rate"], "18.00");
    // A rate that was not sent stays null instead of becoming 0.00.
    EXPECT_TRUE(p["pis_rate"].is_null());
    EXPECT_EQ(p["stock"], "0.000") << "the balance changes only through movements";
    EXPECT_EQ(p["active"], true);
    EXPECT_EQ(p["in_test"], true);
    EXPECT_EQ(p["unit"], "UN");
    // Each patch changes one field to a bad value: a rate just over 100, an origin of 9, a
    // negative price, a price with a thousands separator and decimal comma, and a name of only
    // spaces.
    for (const Json& bad : {Json{{"icms_rate", "100.01"}}, Json{{"origin", "9"}}, Json{{"price", "-1"}},
                            Json{{"price", "1.234,50"}}, Json{{"name", "   "}}}) {
        Reply r = api->patch("/products/" + std::to_string(p["id"].get<int64_t>()), bad, owner);
        EXPECT_EQ(r.status, 422) << bad << r.body;
    }
    ASSERT_EQ(
        api->patch("/company/product-settings", Json{{"require_product_fiscal_data", true}}, owner).status,
        200);
    // The price requirement is still on, so a price is sent to make the missing fiscal data the
    // reason for the refusal.
    EXPECT_EQ(api->post("/products", Json{{"name", "Sem fiscal"}, {"price", 1}}, owner).detail(),
              "Informe o NCM.");
    // Puts back the settings made in suite setup, which the other tests need if they run after
    // this one.
    ASSERT_EQ(api->patch("/company/product-settings",
                         Json{{"require_product_price", false}, {"require_product_fiscal_data", false}},
                         owner)
                  .status,
              200);
}

} // namespace
