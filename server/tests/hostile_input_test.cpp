// Hostile input: SQL metacharacters kept verbatim, oversized bodies, malformed JSON and wrong types.
// Every refusal is a 4xx with a detail; the server never answers 500 and keeps running.
#include "support.h"

#include <gtest/gtest.h>

using namespace kovra::test;

namespace {

// Fixture that starts one DemoServer before the first test of the suite and deletes it after the
// last. The tests talk to it through `demo->api`, mostly with the `demo->owner` token, so rows
// written by one test stay in place for the next, and a test must not count on untouched data.
class Hostile : public ::testing::Test {
protected:
    static void SetUpTestSuite() { demo = new DemoServer(); }
    static void TearDownTestSuite() {
        delete demo;
        demo = nullptr;
    }
    // Static because GoogleTest builds a new fixture object for each test, while the server has to
    // outlive them all.
    static DemoServer* demo;
};
DemoServer* Hostile::demo = nullptr;

TEST_F(Hostile, SqlMetacharactersAreStoredVerbatim) {
    const Api& api = *demo->api;
    // The address literal is split after `\x9C` because a hex escape takes in every hex digit that
    // follows, and the A of "Aspas" is one. The explicit length 8 keeps the NUL and the four
    // letters after it; without it the string would end at "nul".
    const Json customer = {{"name", "Robert'); DROP TABLE customers;--"},
                           {"document", "\" OR \"1\"=\"1"},
                           {"phone", "1; DELETE FROM users"},
                           {"email", "a%_\\b@x.com"},
                           {"address", std::string("Rua \xE2\x80\x9C"
                                                   "Aspas\xE2\x80\x9D, n\xC2\xBA 5 \xF0\x9F\x94\xA7 ") +
                                           std::string("nul\0byte", 8)}};
    Reply made = api.post("/customers", customer, demo->owner);
    // A fatal check, since the id read next exists only in a successful answer.
    ASSERT_EQ(made.status, 201) << made.body;
    int64_t id = made.json()["id"];
    Reply back = api.get("/customers/" + std::to_string(id), demo->owner);
    ASSERT_EQ(back.status, 200);
    // Compares against a separate GET rather than the answer to the POST, so a value changed on
    // its way into or out of storage shows up too.
    for (const char* key : {"name", "document", "phone", "email", "address"})
        EXPECT_EQ(back.json()[key], customer[key]) << key;
    EXPECT_GT(api.get("/customers", demo->owner).json().size(), 30u) << "the table is still there";
    EXPECT_EQ(api.post("/auth/login", Json{{"username", "' OR 1=1 --"}, {"password", "' OR '1'='1"}}).status,
              401);
    // The query decodes to `1' OR '1`: a number followed by text must be refused whole, not cut
    // down to the leading 1.
    EXPECT_EQ(api.get("/stock/movements?product_id=1%27%20OR%20%271", demo->owner).status, 422);
}

TEST_F(Hostile, OversizedBodiesAndTextsAreRefused) {
    const Api& api = *demo->api;
    // Well-formed JSON with a known key, so size alone can explain the 413. It goes through
    // `api.call`, which takes the body as raw text.
    std::string huge = "{\"name\": \"" + std::string(2 * 1024 * 1024, 'a') + "\"}";
    Reply big = api.call("POST", "/customers", demo->owner, huge);
    EXPECT_EQ(big.status, 413);
    EXPECT_FALSE(big.detail().empty());
    // Photos need a body of their own here because their route takes larger ones than
    // `/customers`, which already refuses 2 MiB.
    std::string hugePhoto =
        "{\"filename\": \"a.png\", \"data_base64\": \"" + std::string(9 * 1024 * 1024, 'A') + "\"}";
    EXPECT_EQ(api.call("POST", "/work-orders/1/photos", demo->owner, hugePhoto).status, 413);

    struct Row {
        const char* path;
        Json body;
    };
    // These bodies are small enough to be read and parsed, so the refusal comes from the length of
    // one field and is a 422, not a 413.
    const Row rows[] = {
        {"/customers", {{"name", std::string(201, 'x')}}},
        {"/customers", {{"name", "ok"}, {"phone", std::string(41, '9')}}},
        {"/services", {{"name", std::string(300, 's')}, {"unit_price", "1.00"}}},
        {"/work-orders", {{"customer_id", 1}, {"complaint", std::string(5001, 'c')}}},
        {"/auth/login", {{"username", std::string(300, 'u')}, {"password", "x"}}},
    };
    for (const auto& r : rows) {
        Reply reply = api.post(r.path, r.body, demo->owner);
        EXPECT_EQ(reply.status, 422) << r.path;
        // The word "excede" in the detail tells a length refusal from any other 422, such as one
        // for a missing field.
        EXPECT_NE(reply.detail().find("excede"), std::string::npos) << reply.body;
    }
    EXPECT_EQ(api.get("/auth/me", demo->owner).status, 200);
}

// Shared by the two tests below, which pair each route with each of their bodies. A new write
// route is covered there only once it is added here.
const std::vector<std::pair<std::string, std::string>> kWriteRoutes = {
    {"POST", "/auth/login"},
    {"POST", "/work-orders"},
    {"PATCH", "/work-orders/1"},
    {"PATCH", "/work-orders/1/status"},
    {"PATCH", "/work-orders/1/assignment"},
    {"POST", "/work-orders/1/items"},
    {"POST", "/work-orders/1/photos"},
    {"POST", "/customers"},
    {"PATCH", "/customers/1"},
    {"POST", "/equipment"},
    {"PATCH", "/equipment/1"},
    {"POST", "/services"},
    {"PATCH", "/services/1"},
    {"POST", "/products"},
    {"PATCH", "/products/1"},
    {"PATCH", "/products/1/active"},
    {"POST", "/stock/movements"},
    {"PATCH", "/company/product-settings"},
    {"POST", "/users"},
    {"PATCH", "/users/2"},
};

TEST_F(Hostile, MalformedJsonIsRefusedEverywhere) {
    const Api& api = *demo->api;
    // Covers empty and truncated text, valid JSON that is not an object, trailing text and deep
    // nesting. In the last body `\xC3` opens a two-byte UTF-8 sequence that `\x28` cannot
    // complete. With 20 routes and 10 bodies the loop sends 200 requests, and even the login must
    // answer 422 rather than 401.
    const std::vector<std::string> bodies = {
        "",
        "{",
        "[]",
        "\"text\"",
        "null",
        "{\"a\": }",
        "{\"a\": 1} trailing",
        std::string(100, '[') + std::string(100, ']'),
        "{\"x\":" + std::string(60, '{') + std::string(60, '}') + "}",
        "{\"name\": \"\xC3\x28\"}",
    };
    for (const auto& [method, path] : kWriteRoutes)
        for (const auto& body : bodies) {
            Reply r = api.call(method, path, demo->owner, body);
            EXPECT_EQ(r.status, 422) << method << " " << path << " " << body.substr(0, 40) << " " << r.body;
            EXPECT_FALSE(r.detail().empty());
        }
}

TEST_F(Hostile, WrongTypesOfKnownKeysAreRefused) {
    const Api& api = *demo->api;
    // The body is raw text so that a row can send number spellings such as `1e400`, which no
    // double can hold, exactly as written.
    struct Row {
        const char* method;
        const char* path;
        const char* body;
    };
    // 18446744073709551615 is 2^64-1, past the signed 64-bit range, and `1e300` is a finite double
    // where `1e400` is not. Numbers in quotes, and 1 or "true" in place of a boolean, must be
    // refused rather than converted.
    const Row rows[] = {
        {"POST", "/work-orders", R"({"customer_id": "1"})"},
        {"POST", "/work-orders", R"({"customer_id": -4})"},
        {"POST", "/work-orders", R"({"customer_id": 1.5})"},
        {"POST", "/work-orders", R"({"customer_id": 18446744073709551615})"},
        {"POST", "/work-orders", R"({"customer_id": 1, "equipment_has_no_password": "sim"})"},
        {"PATCH", "/work-orders/1", R"({"complaint": 5})"},
        {"PATCH", "/work-orders/1", R"({"due_date": 20250101})"},
        {"PATCH", "/work-orders/1", R"({"labor_cost": "12,50"})"},
        {"PATCH", "/work-orders/1/status", R"({"status": ["Aberta"]})"},
        {"PATCH", "/work-orders/1/assignment", R"({"user_id": "2"})"},
        {"POST", "/work-orders/1/items", R"({"product_id": [1], "quantity": 1})"},
        {"POST", "/work-orders/1/items", R"({"product_id": 1, "quantity": true})"},
        {"POST", "/work-orders/1/items", R"({"service_id": 1, "quantity": "NaN"})"},
        {"POST", "/work-orders/1/items", R"({"service_id": 1, "quantity": 1e300})"},
        {"POST", "/work-orders/1/items", R"({"service_id": 1, "quantity": 1e400})"},
        {"POST", "/work-orders/1/photos", R"({"filename": "a.png", "data_base64": "===="})"},
        {"POST", "/work-orders/1/photos", R"({"filename": ["a.png"], "data_base64": "iVBORw=="})"},
        {"PATCH", "/customers/1", R"({"name": ["a"]})"},
        {"PATCH", "/equipment/1", R"({"customer_id": "1"})"},
        {"PATCH", "/services/1", R"({"unit_price": "1e2"})"},
        {"PATCH", "/services/1", R"({"active": "true"})"},
        {"PATCH", "/products/1", R"({"price": true})"},
        {"PATCH", "/products/1/active", R"({"active": 1})"},
        {"POST", "/stock/movements",
         R"({"product_id": 1, "kind": "entrada", "quantity": "9999999999999999999"})"},
        {"PATCH", "/company/product-settings", R"({"require_product_price": 1})"},
        {"POST", "/users", R"({"username": 5, "password": 5})"},
        {"POST", "/users",
         R"({"role": "custom", "username": "xx.yy", "password": "12345678", "modules": "inventory", "permissions": []})"},
        {"PATCH", "/users/2", R"({"active": "true"})"},
        {"PATCH", "/users/2", R"({"permissions": [1, 2]})"},
        {"POST", "/auth/login", R"({"username": 5, "password": 5})"},
    };
    for (const auto& r : rows) {
        Reply reply = api.call(r.method, r.path, demo->owner, r.body);
        EXPECT_EQ(reply.status, 422) << r.method << " " << r.path << " " << r.body << " " << reply.body;
        EXPECT_FALSE(reply.detail().empty());
    }
    // Unknown keys in a patch are ignored rather than refused; whatever the body, never a 5xx.
    for (const auto& [method, path] : kWriteRoutes)
        for (const auto& r : rows) {
            // Sends each body to routes it was not written for, where its keys may be unknown and
            // the request may even succeed, so only the upper bound on the status is checked.
            Reply reply = api.call(method, path, demo->owner, r.body);
            EXPECT_LT(reply.status, 500) << method << " " << path << " " << r.body;
        }

    // Ids that are not positive numbers or overflow 64 bits count as paths that do not exist,
    // hence 404 here and not the 422 given for a bad query parameter.
    for (const char* path :
         {"/work-orders/abc", "/work-orders/0", "/work-orders/-1", "/work-orders/99999999999999999999999",
          "/nao-existe", "/work-orders/1/photos/x"}) {
        Reply r = api.get(path, demo->owner);
        EXPECT_EQ(r.status, 404) << path;
        EXPECT_FALSE(r.detail().empty()) << path;
    }
    EXPECT_EQ(api.get("/auth/me", demo->owner).status, 200);
    // The blanks around 500 match the status as a field of its own in a log line, so the same
    // digits inside a path do not count.
    EXPECT_EQ(demo->server->log().find(" 500 "), std::string::npos) << "no internal error was logged";
}

} // namespace
