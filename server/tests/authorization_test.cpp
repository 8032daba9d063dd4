// Every authenticated route refused four ways: without token, with an expired token, by a user who
// lacks the permission or module, and by the owner of another company. The owner's success on the
// same request shows that each refusal comes from the rights, not from a broken request.
#include "support.h"

#include <gtest/gtest.h>

#include <map>

using namespace kovra::test;

namespace {

// Names the demo users a table row can pick as the one without the right; the fixture turns each
// into a session token.
enum class Who { Technician, Seller, Stock, Custom };

// One request with the answers expected from each kind of caller. An empty optional skips that
// check, and the lacking status is then unused, as in the "/auth/me" row, which any logged-in user
// may call.
struct Case {
    const char* method;
    const char* path; // {placeholders} filled from the fixture's ids
    // Used for POST and PATCH only; the test sends GET and DELETE without a body.
    const char* body; // JSON text, placeholders allowed
    std::optional<Who> lacking;
    int lackingStatus;
    // The value depends on where the foreign id stands: 404 when the path names a record of this
    // company, 422 when only the body does.
    std::optional<int> otherCompanyStatus; // none: the route is not tied to this company's ids
    int ownerStatus;
};

// Creates one record of each kind the table refers to, as the owner, and keeps their ids by name.
// Both tests use the same server and records.
class Authorization : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        demo = new DemoServer();
        Api& api = *demo->api;
        const std::string& t = demo->owner;
        // Checks that a creation succeeded and returns its id as text, ready to be put into a
        // path. Where a JSON body needs the id as a number, it is converted back with stoll.
        auto id = [](const Reply& r) {
            EXPECT_GE(r.status, 200) << r.body;
            EXPECT_LT(r.status, 300) << r.body;
            return std::to_string(r.json()["id"].get<int64_t>());
        };
        // The order of these creations follows their dependencies: the equipment needs the
        // customer, the order needs both, and items and photos need the order.
        ids["customer"] = id(api.post("/customers", Json{{"name", "Cliente da Tabela"}}, t));
        ids["equipment"] = id(api.post(
            "/equipment", Json{{"customer_id", std::stoll(ids["customer"])}, {"kind", "Notebook"}}, t));
        Json order = {{"customer_id", std::stoll(ids["customer"])},
                      {"equipment_id", std::stoll(ids["equipment"])},
                      {"complaint", "Não liga"},
                      {"due_date", "2030-01-10"},
                      {"equipment_password", "1234"},
                      {"equipment_has_no_password", false}};
        ids["order"] = id(api.post("/work-orders", order, t));
        // A second order from the same body exists only to be claimed. Claiming the first would
        // change whose order it is, and a later row relies on the technician not having it.
        ids["claimable"] = id(api.post("/work-orders", order, t));
        ids["service"] = id(
            api.post("/services", Json{{"name", "Limpeza"}, {"unit_price", "50.00"}, {"active", true}}, t));
        // The demo company requires a price and fiscal data, so all of these fields are given. The
        // table's product with nothing but a name is refused with 422 for the same reason.
        ids["product"] = id(api.post("/products",
                                     Json{{"name", "Peça de teste"},
                                          {"price", "10.00"},
                                          {"ncm", "85249100"},
                                          {"cfop", "5102"},
                                          {"origin", "0"},
                                          {"icms_cst", "102"},
                                          {"pis_cst", "49"},
                                          {"cofins_cst", "49"},
                                          {"ipi_cst", "99"},
                                          {"icms_rate", "0"},
                                          {"pis_rate", "0"},
                                          {"cofins_rate", "0"},
                                          {"ipi_rate", "0"}},
                                     t));
        // Brings in 50 units before the table puts one on an order, and leaves a movement for the
        // stock list and its report to show.
        EXPECT_EQ(
            api.post(
                   "/stock/movements",
                   Json{{"product_id", std::stoll(ids["product"])}, {"kind", "entrada"}, {"quantity", "50"}},
                   t)
                .status,
            201);
        // This item is what the table's DELETE row removes; the items added by other rows get ids
        // that are not stored here.
        ids["item"] = id(api.post("/work-orders/" + ids["order"] + "/items",
                                  Json{{"service_id", std::stoll(ids["service"])}, {"quantity", "1.0"}}, t));
        ids["photo"] =
            id(api.post("/work-orders/" + ids["order"] + "/photos",
                        Json{{"filename", "a.png"},
                             {"mime_type", "image/png"},
                             {"data_base64", "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
                                             "+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="}},
                        t));
        // A user with no permissions, made only as the target of the PATCH row, so the demo users
        // whose tokens are in use stay unchanged.
        ids["user"] = id(api.post("/users",
                                  Json{{"username", "tabela.tecnico"},
                                       {"password", "senha-forte-1"},
                                       {"role", "technician"},
                                       {"modules", {"work_orders"}},
                                       {"permissions", Json::array()}},
                                  t));
        // A separate login for the owner, expired on purpose. Expiring the shared owner token
        // instead would break each request made with it afterwards.
        expired = api.login("dono", "dono1234");
        expireToken(demo->server->db(), expired);
    }
    static void TearDownTestSuite() {
        delete demo;
        demo = nullptr;
    }

    // Replaces each known placeholder by its id: with order 7 and item 3,
    // "/work-orders/{order}/items/{item}" becomes "/work-orders/7/items/3". The braces of the JSON
    // bodies are left alone because only a complete mark such as "{order}" matches.
    static std::string fill(std::string text) {
        for (auto& [key, value] : ids) {
            const std::string mark = "{" + key + "}";
            // The search goes on behind the inserted value, so the new text is not scanned again
            // and a mark that occurs twice is replaced both times.
            for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
                text.replace(at, mark.size(), value);
        }
        return text;
    }
    static const std::string& token(Who w) {
        switch (w) {
        case Who::Technician:
            return demo->technician;
        case Who::Seller:
            return demo->seller;
        case Who::Stock:
            return demo->stock;
        case Who::Custom:
            return demo->custom;
        }
        // Reached only by a value outside the enumeration, since each named one returns above; it
        // gives the function a result on every path.
        return demo->owner;
    }

    static DemoServer* demo;
    static std::map<std::string, std::string> ids;
    static std::string expired;
};

DemoServer* Authorization::demo = nullptr;
// Filled during the suite's setup. The table below holds the marks as plain text, so it can be
// built before any id exists.
std::map<std::string, std::string> Authorization::ids;
std::string Authorization::expired;

// Rows run from top to bottom on one server, and the owner's successful request changes its data,
// so their order matters: the service is used in an item and edited before the row that deletes
// it. A user who may not use the route gets 403, but 404 where the route is allowed and this one
// record is hidden. A new row should name a user who lacks exactly the right in question, and must
// not remove a record that a later row needs.
const Case kCases[] = {
    {"GET", "/auth/me", "", std::nullopt, 0, std::nullopt, 200},
    {"GET", "/work-orders", "", Who::Stock, 403, std::nullopt, 200},
    {"POST", "/work-orders", R"({"customer_id": {customer}, "complaint": "x", "due_date": "2030-01-01"})",
     Who::Technician, 403, 422, 201},
    {"GET", "/work-orders/{order}", "", Who::Stock, 403, 404, 200},
    {"GET", "/work-orders/{order}", "", Who::Custom, 404, 404, 200}, // view_own: created by someone else
    {"PATCH", "/work-orders/{order}", R"({"diagnosis": "placa"})", Who::Seller, 403, 404, 200},
    {"PATCH", "/work-orders/{order}", R"({"complaint": "novo relato"})", Who::Technician, 403, 404, 200},
    {"PATCH", "/work-orders/{order}/status", R"({"status": "Em andamento"})", Who::Seller, 403, 404, 200},
    {"POST", "/work-orders/{claimable}/claim", "{}", Who::Seller, 403, 404, 200},
    {"PATCH", "/work-orders/{order}/assignment", R"({"user_id": null})", Who::Technician, 403, 404, 200},
    {"POST", "/work-orders/{order}/tracking-link", "{}", Who::Stock, 403, 404, 200},
    {"POST", "/work-orders/{order}/items",
     R"({"service_id": {service}, "quantity": "1.0", "unit_price": "5.00"})", Who::Seller, 403, 404, 201},
    {"POST", "/work-orders/{order}/items", R"({"product_id": {product}, "quantity": "1"})", Who::Technician,
     403, 404, 201}, // the queue's order is not the technician's
    {"DELETE", "/work-orders/{order}/items/{item}", "", Who::Seller, 403, 404, 204},
    {"POST", "/work-orders/{order}/photos",
     R"({"filename": "b.png", "mime_type": "image/png", "data_base64": "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="})",
     Who::Technician, 403, 404, 201},
    {"GET", "/work-orders/{order}/photos/{photo}", "", Who::Stock, 403, 404, 200},
    {"GET", "/customers", "", Who::Stock, 403, std::nullopt, 200},
    {"GET", "/customers/{customer}", "", Who::Stock, 403, 404, 200},
    {"POST", "/customers", R"({"name": "Novo"})", Who::Technician, 403, std::nullopt, 201},
    {"PATCH", "/customers/{customer}", R"({"phone": "(11) 90000-0000"})", Who::Technician, 403, 404, 200},
    {"GET", "/equipment", "", Who::Stock, 403, std::nullopt, 200},
    {"GET", "/equipment/{equipment}", "", Who::Stock, 403, 404, 200},
    {"POST", "/equipment", R"({"customer_id": {customer}, "kind": "TV"})", Who::Technician, 403, 422, 201},
    {"PATCH", "/equipment/{equipment}", R"({"brand": "LG"})", Who::Technician, 403, 404, 200},
    {"GET", "/services", "", Who::Stock, 403, std::nullopt, 200},
    {"POST", "/services", R"({"name": "Troca", "unit_price": "10.00"})", Who::Technician, 403, std::nullopt,
     201},
    {"PATCH", "/services/{service}", R"({"unit_price": "60.00"})", Who::Technician, 403, 404, 200},
    {"DELETE", "/services/{service}", "", Who::Technician, 403, 404, 200},
    {"GET", "/products", "", Who::Seller, 403, std::nullopt, 200},
    {"GET", "/products/{product}", "", Who::Seller, 403, 404, 200},
    {"POST", "/products", R"({"name": "X"})", Who::Technician, 403, std::nullopt,
     422}, // fiscal data required
    {"PATCH", "/products/{product}", R"({"brand": "Marca"})", Who::Technician, 403, 404, 200},
    {"PATCH", "/products/{product}/active", R"({"active": true})", Who::Technician, 403, 404, 200},
    {"POST", "/stock/movements", R"({"product_id": {product}, "kind": "entrada", "quantity": "1"})",
     Who::Technician, 403, 422, 201},
    {"GET", "/stock/movements", "", Who::Seller, 403, std::nullopt, 200},
    {"GET", "/company/product-settings", "", Who::Stock, 403, std::nullopt, 200},
    {"PATCH", "/company/product-settings", R"({"require_product_price": true})", Who::Stock, 403,
     std::nullopt, 200},
    {"GET", "/users", "", Who::Technician, 403, std::nullopt, 200},
    {"POST", "/users",
     R"({"username": "novo.usuario", "password": "12345678", "role": "custom", "modules": ["work_orders"], "permissions": []})",
     Who::Technician, 403, std::nullopt, 201},
    {"PATCH", "/users/{user}", R"({"active": true})", Who::Technician, 403, 404, 200},
    {"GET", "/nfe/imports", "", Who::Technician, 403, std::nullopt, 200},
    {"GET", "/reports/work-orders", "", Who::Stock, 403, std::nullopt, 200},
    {"GET", "/reports/stock-movements", "", Who::Custom, 403, std::nullopt, 200},
    // The owner passes the rights and reaches the reader, which refuses an XML that is not an NF-e.
    {"POST", "/nfe/preview", R"({"xml": "<NFe/>"})", Who::Technician, 403, std::nullopt, 422},
    {"POST", "/nfe/import", R"({"xml": "<NFe/>", "items": []})", Who::Seller, 403, std::nullopt, 422},
};

TEST_F(Authorization, EveryRouteRefusesWhoMayNotUseIt) {
    const Api& api = *demo->api;
    for (const Case& c : kCases) {
        // Filled while the test runs, because the ids are known only after the setup.
        const std::string path = fill(c.path);
        // GET and DELETE get no body at all, which is not the same as an empty one; the empty text
        // in their rows is ignored.
        const std::optional<std::string> body =
            std::string(c.method) == "GET" || std::string(c.method) == "DELETE" ? std::nullopt
                                                                                : std::optional(fill(c.body));
        // Adds the method and the filled path to each failure below, which would otherwise not
        // tell which row it came from.
        SCOPED_TRACE(std::string(c.method) + " " + path);

        // The same request goes out with no token, an unknown one and an expired one. These and
        // the other refusals come before the owner's request, so a DELETE is refused while its
        // record still exists.
        for (const std::string& token : {std::string(), std::string("not-a-token"), expired}) {
            Reply r = api.call(c.method, path, token, body);
            EXPECT_EQ(r.status, 401) << r.body;
            EXPECT_NE(r.detail().find("401"), std::string::npos) << r.body;
        }
        if (c.lacking) {
            Reply r = api.call(c.method, path, token(*c.lacking), body);
            EXPECT_EQ(r.status, c.lackingStatus) << r.body;
            // A 403 must open with the sentence about the profile's rights, which tells it apart
            // from a 403 given for another reason. A 404 is checked by status alone.
            if (c.lackingStatus == 403)
                EXPECT_EQ(r.detail().rfind("Seu perfil não permite", 0), 0u) << r.body;
        }
        // This caller is an owner with full rights in another company, so the refusal can come
        // only from whom the record belongs to.
        if (c.otherCompanyStatus) {
            Reply r = api.call(c.method, path, demo->otherOwner, body);
            EXPECT_EQ(r.status, *c.otherCompanyStatus) << r.body;
            EXPECT_FALSE(r.detail().empty()) << r.body;
        }
        // Comes last in each row because it may change or delete the record. In the DELETE row for
        // the item, the refusals of 403 and 404 are checked first and only then does this request
        // return 204.
        Reply ok = api.call(c.method, path, demo->owner, body);
        EXPECT_EQ(ok.status, c.ownerStatus) << ok.body;
    }
}

// Lists of another company never show this company's records.
TEST_F(Authorization, ListsStayInsideTheCompany) {
    const Api& api = *demo->api;
    for (const char* path :
         {"/work-orders", "/customers", "/equipment", "/services", "/products", "/stock/movements",
          "/nfe/imports", "/reports/work-orders", "/reports/stock-movements"}) {
        SCOPED_TRACE(path);
        // The owner's own list is fetched as well, since an empty list for the other company
        // proves nothing if the route shows nobody anything.
        Reply own = api.get(path, demo->owner);
        Reply other = api.get(path, demo->otherOwner);
        // Stops at the first bad answer, because the checks that follow read the body as a JSON
        // array.
        ASSERT_EQ(other.status, 200) << other.body;
        ASSERT_TRUE(other.json().is_array());
        EXPECT_TRUE(other.json().empty()) << other.body;
        // Nothing has been imported: the setup makes no import and the table's import row is
        // refused, so this list is empty for the owner too.
        if (std::string(path) != "/nfe/imports")
            EXPECT_FALSE(own.json().empty());
    }
    Reply users = api.get("/users", demo->otherOwner);
    // The other company sees exactly one user, its owner, although the demo company has several.
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(users.json().size(), 1u);
    EXPECT_EQ(users.json()[0]["username"], "outro");
    // Confirms that the token really belongs to the other company, so the empty lists above come
    // from the separation of the two and not from a wrong login.
    Reply me = api.get("/auth/me", demo->otherOwner);
    EXPECT_EQ(me.json()["company_name"], "Outra Oficina");
}

} // namespace
