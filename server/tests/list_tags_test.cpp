// Conditional list requests: each list answer carries a strong entity tag that changes exactly when what
// its user sees in it changes, and a request that names the current tag in If-None-Match is answered
// "304 Not Modified" without a body.
#include "http/entity_tag.h"
#include "support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>

using namespace kovra::test;
using kovra::server::entityTag;
using kovra::server::noneMatchNames;

namespace {

// The table test expects the owner to read each of these lists. A path added here also needs its
// place in the `changed` sets of that table, because a list missing from a row's set must keep its
// tag through that row.
const std::vector<std::string> kLists = {"/work-orders", "/customers", "/equipment",
                                         "/services",    "/products",  "/nfe/imports"};

// A 1×1 PNG.
const char* const kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// A processed NF-e of one line with bar code `ean`, whose access key ends in `serial`.
std::string invoice(const std::string& serial, const std::string& ean) {
    std::string key = "3526011234567800019955001000000" + serial;
    // The prefix has 31 digits, so serial "901" makes 34 and ten sevens fill the key up to 44. A
    // serial of more than 13 characters would make this unsigned subtraction wrap round.
    key += std::string(44 - key.size(), '7');
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
           "versao=\"4.00\"><NFe><infNFe versao=\"4.00\" Id=\"NFe" +
           key + "\"><ide><serie>5</serie><nNF>" + serial +
           "</nNF><dhEmi>2026-01-10T08:00:00-03:00</dhEmi></ide><emit><CNPJ>12345678000199</CNPJ>"
           "<xNome>Atacado Elétrico</xNome></emit><det nItem=\"1\"><prod><cProd>C1</cProd><cEAN>" +
           ean +
           "</cEAN><xProd>Disjuntor</xProd><NCM>85044010</NCM><CFOP>5405</CFOP><uCom>UN</uCom>"
           "<qCom>2</qCom><vUnCom>30</vUnCom><vProd>60.00</vProd><cEANTrib></cEANTrib></prod><imposto>"
           "<ICMS><ICMS60><orig>0</orig><CST>60</CST></ICMS60></ICMS></imposto></det><total><ICMSTot>"
           "<vNF>60.00</vNF></ICMSTot></total></infNFe></NFe></nfeProc>";
}

// Takes the id out of a create answer. It returns a value, so it can only use EXPECT: a bad answer
// is reported with its status and body, and the caller goes on with id 0.
int64_t idOf(const Reply& r) {
    Json j = r.json();
    EXPECT_TRUE(j.is_object() && j.contains("id")) << r.status << " " << r.body;
    // The check is repeated because EXPECT does not stop the function, and reading "id" from a
    // refusal would fail in its own way.
    return j.is_object() && j.contains("id") ? j["id"].get<int64_t>() : 0;
}

// One server and one set of records serve the whole suite, and what a test writes stays there for
// the next. The tests therefore take their "before" tags themselves, right before the write they
// look at, instead of counting on fixed list contents.
class ListTags : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        demo = new DemoServer();
        const Api& a = *demo->api;
        const std::string& o = demo->owner;
        // Switched off so that products may be saved incomplete: "Tela G" below has no fiscal
        // data, and the "new product" row of the write table sends nothing but a name.
        ASSERT_EQ(a.patch("/company/product-settings",
                          Json{{"require_product_price", false}, {"require_product_fiscal_data", false}}, o)
                      .status,
                  200);
        customer = idOf(a.post("/customers", Json{{"name", "Ana Tags"}, {"phone", "(11) 90000-1111"}}, o));
        // Customer, equipment and order are created in this order because each needs the ids of
        // those before it. The order joins the other two, which is why editing either of them
        // later has to change the tag of /work-orders.
        equipment = idOf(a.post(
            "/equipment",
            Json{{"customer_id", customer}, {"kind", "Celular"}, {"brand", "Moto"}, {"model", "G"}}, o));
        order = idOf(a.post("/work-orders",
                            Json{{"customer_id", customer},
                                 {"equipment_id", equipment},
                                 {"complaint", "Tela quebrada"},
                                 {"equipment_has_no_password", true}},
                            o));
        // The bar code is the one that the "NF-e import" row puts into its invoice.
        product =
            idOf(a.post("/products", Json{{"name", "Tela G"}, {"ean", "7891000200209"}, {"price", 90}}, o));
        // Ten pieces in stock, so that the later row which puts two of them on an order has
        // something to take.
        ASSERT_EQ(a.post("/stock/movements",
                         Json{{"product_id", product}, {"kind", "entrada"}, {"quantity", 10}, {"note", ""}},
                         o)
                      .status,
                  201);
        service = idOf(a.post("/services", Json{{"name", "Troca de tela"}, {"unit_price", 50}}, o));
        // Assignments are sent by user id while the tests know the technicians by username, so the
        // ids are looked up once here.
        const Json users = a.get("/users", o).json();
        for (const auto& u : users)
            userIds[u["username"].get<std::string>()] = u["id"].get<int64_t>();
    }
    static void TearDownTestSuite() {
        delete demo;
        demo = nullptr;
    }

    // Reads `demo->api` anew on each call, since the restart test puts another client there and a
    // reference kept from before would dangle. Usable only between SetUpTestSuite and
    // TearDownTestSuite, while `demo` is set.
    static const Api& api() { return *demo->api; }

    // The tag of each list the user may read.
    static std::map<std::string, std::string> tags(const std::string& token) {
        std::map<std::string, std::string> out;
        for (const auto& list : kLists) {
            Reply r = api().get(list, token);
            // A list the user has no right to is left out of the map, so the size of the map tells
            // how many lists were readable. Any other status than 200 is a failure.
            if (r.status == 403)
                continue;
            EXPECT_EQ(r.status, 200) << list << ": " << r.body;
            EXPECT_FALSE(r.header("ETag").empty()) << list;
            out[list] = r.header("ETag");
        }
        return out;
    }

    // The tag goes out exactly as given. A real tag must therefore keep its quotes, and the same
    // helper can send "*" or a malformed value.
    static Reply conditional(const std::string& path, const std::string& token, const std::string& tag) {
        return api().get(path, token, {{"If-None-Match", tag}});
    }

    // For example, path("/work-orders", 7, "/status") gives "/work-orders/7/status".
    static std::string path(const std::string& head, int64_t id, const std::string& tail = "") {
        return head + "/" + std::to_string(id) + tail;
    }

    static inline DemoServer* demo = nullptr;
    static inline int64_t customer = 0, equipment = 0, order = 0, product = 0, service = 0;
    static inline std::map<std::string, int64_t> userIds;
};

// Checks the parsing and comparison alone, without a server: each row gives the header fields of
// one request and whether they should lead to a 304.
TEST(EntityTags, ConditionOfIfNoneMatchFieldsAgainstTheCurrentTag) {
    const std::string tag = "\"0123456789abcdef0123456789abcdef\"";
    struct Row {
        // One string for each header field, not for each tag: {"a, b"} is a single field with two
        // tags, {"a", "b"} is two fields. The two forms must be judged alike.
        std::vector<std::string> fields;
        bool notModified;
    };
    const Row rows[] = {
        {{tag}, true},
        {{" " + tag + "\t"}, true},
        {{"\"other\", " + tag}, true},
        {{"\"other\"," + tag + ",\"more\""}, true},
        {{"\"other\"", tag}, true},                  // the list may be split over several fields
        {{", ," + tag + ","}, true},                 // empty list elements are allowed
        {{"*"}, true},                               // any current answer
        {{" * "}, true},                             //
        {{}, false},                                 // no condition at all
        {{""}, false},                               //
        {{"\"other\""}, false},                      // a foreign tag
        {{"W/" + tag}, true},                        // compared weakly: a proxy may weaken the tag
        {{"\"other\", W/" + tag}, true},             //
        {{"W/\"other\""}, false},                    // weak but foreign
        {{tag.substr(1, tag.size() - 2)}, false},    // without its quotes
        {{tag.substr(0, tag.size() - 1)}, false},    // unterminated
        {{tag + "x"}, false},                        // garbage after a tag makes the whole list void
        {{tag + " \"other\""}, false},               // two tags without a comma
        {{"\"other\" junk, " + tag}, false},         //
        {{"*, " + tag}, false},                      // "*" stands alone
        {{"*", tag}, false},                         //
        {{"\"a\"b\", " + tag}, false},               // a quote inside a tag
        {{"\"\x01\", " + tag}, false},               // control characters
        {{"w/" + tag}, false},                       // the weak marker is case-sensitive, so this is junk
        {{tag, "bad"}, false},                       // one malformed field voids the others
        {{std::string(3000, ',') + "\"x\""}, false}, // long but valid, and foreign
    };
    for (const auto& r : rows) {
        // The views point into the strings of `rows`, which outlive the call.
        std::vector<std::string_view> fields(r.fields.begin(), r.fields.end());
        std::string shown;
        // The brackets make blanks and field borders visible in a failure message, and the cut
        // keeps the row of 3000 commas from flooding it.
        for (const auto& f : r.fields)
            shown += "[" + f.substr(0, 80) + "]";
        EXPECT_EQ(noneMatchNames(fields, tag), r.notModified) << shown;
    }
}

TEST(EntityTags, QuotedStrongHashOfIdentityAndBytes) {
    const std::string t = entityTag("GET /customers?#1:2", "[1]");
    // A quote, 32 hash places and a quote, with no W/ in front, which is what makes the tag a
    // strong one.
    EXPECT_TRUE(hasShape(t, "\"" + std::string(32, 'h') + "\"")) << t;
    // Equal input gives an equal tag on a second call, so nothing like a clock or a random salt
    // may enter the hash.
    EXPECT_EQ(entityTag("GET /customers?#1:2", "[1]"), t);
    EXPECT_NE(entityTag("GET /customers?#1:3", "[1]"), t) << "another user";
    EXPECT_NE(entityTag("GET /customers?#1:2", "[2]"), t) << "another answer";
    // One trailing blank counts as another answer: the hash covers the bytes sent, not the JSON
    // they stand for.
    EXPECT_NE(entityTag("GET /customers?#1:2", "[1] "), t);
    // The identity and the bytes never run into each other.
    EXPECT_NE(entityTag("ab", "c"), entityTag("a", "bc"));
}

// Runs the rows in order against the same data and compares the tags of all six lists around each
// write. A tag that changes without need fails just like one that stays when it should change.
// Many rows build on earlier ones, so the order matters.
TEST_F(ListTags, EachWriteChangesTheTagsOfExactlyTheListsItAffects) {
    const std::string& o = demo->owner;
    // Filled in by the row "part on the order" and read by "part removed". This works because the
    // lambdas capture by reference and build their paths only when they run.
    int64_t part = 0;
    struct Write {
        std::string what;
        std::function<Reply()> run;
        std::set<std::string> changed; // as the owner sees them
    };
    const Write writes[] = {
        {"new customer",
         [&] {
             return api().post("/customers", Json{{"name", "Bruno"}}, o);
         },
         {"/customers"}},
        {"customer saved unchanged",
         [&] {
             // Sends the name the customer already has, so the write is accepted but alters
             // nothing a list shows. It depends on the name still being "Ana Tags" and must stay
             // ahead of the rename.
             return api().patch(path("/customers", customer), Json{{"name", "Ana Tags"}}, o);
         },
         {}},
        {"customer renamed",
         [&] {
             // /work-orders changes too, because each order in it carries its customer's name.
             return api().patch(path("/customers", customer), Json{{"name", "Ana Renomeada"}}, o);
         },
         {"/customers", "/work-orders"}},
        {"new equipment",
         [&] {
             // Only /equipment is affected: no order refers to the new tablet, unlike the phone
             // edited in the next row.
             return api().post("/equipment", Json{{"customer_id", customer}, {"kind", "Tablet"}}, o);
         },
         {"/equipment"}},
        {"equipment on an order edited",
         [&] {
             return api().patch(path("/equipment", equipment), Json{{"model", "G7"}}, o);
         },
         {"/equipment", "/work-orders"}},
        {"new service",
         [&] {
             return api().post("/services", Json{{"name", "Limpeza"}, {"unit_price", 30}}, o);
         },
         {"/services"}},
        {"service repriced",
         [&] {
             // No order holds this service yet, so the new price shows in /services alone.
             return api().patch(path("/services", service), Json{{"unit_price", 55}}, o);
         },
         {"/services"}},
        {"new product",
         [&] {
             return api().post("/products", Json{{"name", "Cabo"}}, o);
         },
         {"/products"}},
        {"product edited",
         [&] {
             return api().patch(path("/products", product), Json{{"brand", "Moto"}}, o);
         },
         {"/products"}},
        {"stock movement",
         [&] {
             // The stock of a product is part of what /products shows, so a movement counts as a
             // change there although the product record itself is not edited.
             return api().post(
                 "/stock/movements",
                 Json{{"product_id", product}, {"kind", "entrada"}, {"quantity", 1}, {"note", ""}}, o);
         },
         {"/products"}},
        {"new order",
         [&] {
             return api().post("/work-orders", Json{{"customer_id", customer}, {"complaint", "Não liga"}}, o);
         },
         {"/work-orders"}},
        {"order texts",
         [&] {
             return api().patch(path("/work-orders", order), Json{{"observations", "Riscos na tampa"}}, o);
         },
         {"/work-orders"}},
        {"order status",
         [&] {
             return api().patch(path("/work-orders", order, "/status"), Json{{"status", "Em andamento"}}, o);
         },
         {"/work-orders"}},
        {"order assigned",
         [&] {
             return api().patch(path("/work-orders", order, "/assignment"),
                                Json{{"user_id", userIds["tecnico"]}}, o);
         },
         {"/work-orders"}},
        {"service on the order",
         [&] {
             // Putting a service on an order leaves /services as it was. A product, in the next
             // row, also moves stock and so reaches /products.
             return api().post(path("/work-orders", order, "/items"),
                               Json{{"service_id", service}, {"quantity", 1}}, o);
         },
         {"/work-orders"}},
        {"part on the order",
         [&] {
             Reply r = api().post(path("/work-orders", order, "/items"),
                                  Json{{"product_id", product}, {"quantity", 2}}, o);
             // Kept for the next row, which deletes this item. If the server refused the part,
             // `part` becomes 0, but the status check after run() ends the test before that row is
             // reached.
             part = r.json().value("id", int64_t{0});
             return r;
         },
         {"/work-orders", "/products"}},
        {"part removed",
         [&] { return api().del(path("/work-orders", order, "/items/" + std::to_string(part)), o); },
         {"/work-orders", "/products"}},
        {"photo",
         [&] {
             return api().post(
                 path("/work-orders", order, "/photos"),
                 Json{{"filename", "tela.png"}, {"mime_type", "image/png"}, {"data_base64", kPng}}, o);
         },
         {"/work-orders"}},
        {"tracking link",
         [&] { return api().post(path("/work-orders", order, "/tracking-link"), Json::object(), o); },
         {}},
        {"product settings",
         [&] {
             // The setup stored false, so this is a real change of the setting, and still no list
             // shows it. It has to follow the "new product" row, whose product has no price.
             return api().patch("/company/product-settings", Json{{"require_product_price", true}}, o);
         },
         {}},
        {"sign-in",
         [&] {
             // Signing in needs no token. The owner's lists are still read with the old token
             // afterwards, and their tags must not move because of another sign-in.
             return api().post("/auth/login", Json{{"username", "dono"}, {"password", "dono1234"}});
         },
         {}},
        {"NF-e import",
         [&] {
             // The invoice names the bar code of the fixture's product and `items` is left empty.
             // The import both adds an entry to /nfe/imports and alters what /products shows.
             return api().post("/nfe/import",
                               Json{{"xml", invoice("901", "7891000200209")}, {"items", Json::array()}}, o);
         },
         {"/products", "/nfe/imports"}},
        {"service deactivated", [&] { return api().del(path("/services", service), o); }, {"/services"}},
        {"product deactivated",
         [&] {
             // Stands at the end, like the service before it, because earlier rows still put both
             // on an order.
             return api().patch(path("/products", product, "/active"), Json{{"active", false}}, o);
         },
         {"/products"}},
    };
    auto before = tags(o);
    // Guards the loop below: a list missing from the map would be read through operator[] as an
    // empty string before and after, and "unchanged" would pass without having been tested.
    ASSERT_EQ(before.size(), kLists.size());
    for (const auto& w : writes) {
        Reply r = w.run();
        // Creates and edits answer with different codes, so any 2xx will do. A refusal ends the
        // whole test, since later rows rely on this write having happened.
        ASSERT_GE(r.status, 200) << w.what << ": " << r.body;
        ASSERT_LT(r.status, 300) << w.what << ": " << r.body;
        auto after = tags(o);
        for (const auto& list : kLists) {
            if (w.changed.count(list))
                EXPECT_NE(after[list], before[list]) << w.what << " should change " << list;
            else
                EXPECT_EQ(after[list], before[list]) << w.what << " should leave " << list;
        }
        // The next row is measured from here, so a change is charged to the write that caused it
        // and not to the ones after it.
        before = after;
    }
}

// The rename touches no order record, yet the old tag of /work-orders must stop matching, both for
// the owner who made the change and for another user who merely reads the list.
TEST_F(ListTags, JoinedNamesChangeTheOrdersTagOfEveryoneWhoSeesThem) {
    const std::string& o = demo->owner;
    const std::string& seller = demo->seller; // sees every order
    int64_t mine = idOf(api().post("/work-orders", Json{{"customer_id", customer}}, o));
    // Both answers are fetched before the rename, since their tags serve as the outdated condition
    // below.
    Reply ownerBefore = api().get("/work-orders", o), sellerBefore = api().get("/work-orders", seller);

    ASSERT_EQ(api().patch(path("/customers", customer), Json{{"name", "Cliente Novo Nome"}}, o).status, 200);
    for (const auto& [who, token, old] :
         {std::tuple{"owner", o, ownerBefore}, std::tuple{"seller", seller, sellerBefore}}) {
        // Sends the outdated tag. A 304 here would leave the client showing the former customer
        // name.
        Reply now = conditional("/work-orders", token, old.header("ETag"));
        ASSERT_EQ(now.status, 200) << who;
        EXPECT_NE(now.header("ETag"), old.header("ETag")) << who;
        // Stays false if the order is missing from the list, so the check covers both its presence
        // and its new name.
        bool renamed = false;
        for (const auto& w : now.json())
            if (w["id"] == mine)
                renamed = w["customer_name"] == "Cliente Novo Nome";
        EXPECT_TRUE(renamed) << who;
    }
}

// One write alters three views in three ways: the first technician loses a row, the second gains
// one, and the owner sees another name in the same row.
TEST_F(ListTags, ReassignmentChangesTheTagsOfOwnerAndBothTechnicians) {
    const std::string& o = demo->owner;
    int64_t id = idOf(api().post("/work-orders", Json{{"customer_id", customer}}, o));
    // The order is given to the first technician before any tag is taken, so that the assignment
    // below is a real handover and he has something to lose.
    ASSERT_EQ(
        api().patch(path("/work-orders", id, "/assignment"), Json{{"user_id", userIds["tecnico"]}}, o).status,
        200);
    const std::vector<std::string> viewers = {o, demo->technician, demo->technician2};
    std::vector<std::string> before;
    for (const auto& t : viewers)
        before.push_back(api().get("/work-orders", t).header("ETag"));

    ASSERT_EQ(api()
                  .patch(path("/work-orders", id, "/assignment"), Json{{"user_id", userIds["tecnico2"]}}, o)
                  .status,
              200);
    // A failure prints the index: 0 is the owner, 1 the technician who had the order, 2 the one
    // who gets it.
    for (size_t i = 0; i < viewers.size(); ++i) {
        Reply now = conditional("/work-orders", viewers[i], before[i]);
        EXPECT_EQ(now.status, 200) << "viewer " << i;
        EXPECT_NE(now.header("ETag"), before[i]) << "viewer " << i;
    }
    // The owner reads the new technician's name; the first technician no longer sees the order.
    for (const auto& w : api().get("/work-orders", o).json())
        if (w["id"] == id)
            EXPECT_EQ(w["assigned_username"], "tecnico2");
    for (const auto& w : api().get("/work-orders", demo->technician).json())
        EXPECT_NE(w["id"], id);
}

// The user is part of what a tag is built from. Without that, two people with the same rights
// would get equal tags for equal bytes, as the two clerks here would.
TEST_F(ListTags, NoTwoUsersShareATagEvenWithEqualAnswers) {
    // Two clerks of another company with the same rights receive the same bytes.
    const std::string& other = demo->otherOwner;
    std::vector<std::string> clerks;
    for (const char* name : {"balcao.um", "balcao.dois"}) {
        ASSERT_EQ(api()
                      .post("/users",
                            Json{{"username", name},
                                 {"password", "senha-balcao-1"},
                                 {"role", "custom"},
                                 {"modules", {"work_orders"}},
                                 {"permissions", {"customers.view", "services.view", "orders.view_all"}}},
                            other)
                      .status,
                  201);
        clerks.push_back(api().login(name, "senha-balcao-1"));
    }
    // The premise of the test: if the bodies differed, different tags would prove nothing about
    // the user being part of them.
    EXPECT_EQ(api().get("/customers", clerks[0]).body, api().get("/customers", clerks[1]).body);

    // Nine users from two companies with various rights. Those who may not read a list are skipped
    // for that list.
    const std::vector<std::string> users = {demo->owner,  demo->technician, demo->technician2,
                                            demo->seller, demo->stock,      demo->custom,
                                            other,        clerks[0],        clerks[1]};
    for (const auto& list : kLists) {
        std::map<std::string, size_t> seen; // tag → user index
        size_t readers = 0;
        for (size_t i = 0; i < users.size(); ++i) {
            Reply r = api().get(list, users[i]);
            if (r.status != 200)
                continue;
            ++readers;
            // If the tag is already there, emplace leaves the map alone and `at` points to the
            // first user who had it, so the message can name both.
            auto [at, fresh] = seen.emplace(r.header("ETag"), i);
            EXPECT_TRUE(fresh) << list << ": users " << at->second << " and " << i << " share " << at->first;
            // Another user's tag is foreign: it never turns into a 304.
            for (size_t j = 0; j < users.size(); ++j)
                if (j != i && api().get(list, users[j]).status == 200)
                    EXPECT_EQ(conditional(list, users[j], r.header("ETag")).status, 200) << list << " " << j;
        }
        // Keeps the test from passing on empty ground: with most users refused, there would be
        // hardly any tags to compare.
        EXPECT_GE(readers, 4u) << list;
    }
}

TEST_F(ListTags, NotModifiedNeverHidesAChange) {
    const std::string& o = demo->owner;
    for (const auto& list : kLists) {
        Reply first = api().get(list, o);
        ASSERT_EQ(first.status, 200) << list;
        // "no-cache" lets the browser store the answer but makes it ask again before each use,
        // which is when If-None-Match is sent. "private" keeps shared caches from storing it.
        EXPECT_EQ(first.header("Cache-Control"), "private, no-cache") << list;
        Reply same = conditional(list, o, first.header("ETag"));
        EXPECT_EQ(same.status, 304) << list;
        EXPECT_EQ(same.body, "") << list;
        // The 304 repeats the tag, so the client can go on using it for the next request.
        EXPECT_EQ(same.header("ETag"), first.header("ETag")) << list;
        EXPECT_EQ(conditional(list, o, "*").status, 304) << list;
    }

    Reply before = api().get("/customers", o);
    ASSERT_EQ(api().post("/customers", Json{{"name", "Cliente Que Chegou Agora"}}, o).status, 201);
    // The tag from before the write must bring the full new list, and the tag that comes with it
    // must be good for a 304 at once.
    Reply after = conditional("/customers", o, before.header("ETag"));
    ASSERT_EQ(after.status, 200);
    EXPECT_NE(after.body.find("Cliente Que Chegou Agora"), std::string::npos);
    EXPECT_NE(after.header("ETag"), before.header("ETag"));
    EXPECT_EQ(conditional("/customers", o, after.header("ETag")).status, 304);

    // A list that did not change keeps its tag across a write elsewhere, and answers 304 again.
    Reply services = api().get("/services", o);
    ASSERT_EQ(api().post("/customers", Json{{"name", "Mais Um"}}, o).status, 201);
    EXPECT_EQ(conditional("/services", o, services.header("ETag")).status, 304);
}

TEST_F(ListTags, ForeignOrMalformedTagsGetTheFullAnswer) {
    const std::string& o = demo->owner;
    Reply current = api().get("/work-orders", o);
    const std::string tag = current.header("ETag");
    ASSERT_TRUE(hasShape(tag, "\"" + std::string(32, 'h') + "\"")) << tag;
    // A genuine tag made for the same user but for another list. It is used below to show that the
    // route counts too.
    const std::string otherRoute = api().get("/customers", o).header("ETag");
    // In order: a well-formed foreign tag, the other list's tag plain and weakened, the right hash
    // without quotes, the right tag spoiled by a "*" beside it, one with an extra quote in front,
    // and a long run of junk. The condition is ignored each time and the answer is the ordinary
    // one.
    for (const std::string& sent :
         {std::string("\"0123456789abcdef0123456789abcdef\""), otherRoute, "W/" + otherRoute,
          tag.substr(1, 32), tag + ", *", "\"" + tag, std::string(8000, 'x')}) {
        Reply r = conditional("/work-orders", o, sent);
        EXPECT_EQ(r.status, 200) << sent.substr(0, 60);
        EXPECT_EQ(r.body, current.body) << sent.substr(0, 60);
        EXPECT_EQ(r.header("ETag"), tag);
    }
    // The current tag weakened on its way (as some proxies do) still names the answer.
    EXPECT_EQ(conditional("/work-orders", o, "W/" + tag).status, 304);
}

// Access is decided before the condition is looked at. Otherwise "*", which matches any current
// answer, would tell a user without rights that there is something to read.
TEST_F(ListTags, RefusalsComeBeforeTheCondition) {
    // The stock keeper has no work_orders module: "*" still gets the 403, not a 304.
    Reply r = conditional("/work-orders", demo->stock, "*");
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.header("ETag"), "");
    // An empty token stands for a request that is not signed in, which gets the 401 in the same
    // way.
    EXPECT_EQ(conditional("/customers", "", "*").status, 401);
}

// The raw exchange: a 304 has no body and no Content-Length, and the connection goes on.
TEST_F(ListTags, NotModifiedOnTheWireKeepsTheConnection) {
    const std::string tag = api().get("/services", demo->owner).header("ETag");
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(demo->server->port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    // `extra` is either empty or whole header lines, each with its own CRLF. The last CRLF added
    // here is the blank line that ends the request.
    auto request = [&](const std::string& extra) {
        std::string text = "GET /services HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + demo->owner +
                           "\r\n" + extra + "\r\n";
        // MSG_NOSIGNAL turns a connection closed by the server into a failed check. Without it,
        // SIGPIPE would end the whole test program.
        ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    };
    // Shared by both reads: bytes that arrive beyond the first header block wait here for the
    // second.
    std::string in;
    // Reads until `in` holds a header block (and `body` more bytes after it).
    auto readHead = [&](size_t body) {
        for (;;) {
            size_t end = in.find("\r\n\r\n");
            // Returns the offset of the blank line, so the header block is in.substr(0, end) and
            // whatever follows begins at end + 4.
            if (end != std::string::npos && in.size() >= end + 4 + body)
                return end;
            pollfd p{fd, POLLIN, 0};
            char buf[65536];
            // Waits up to ten seconds for data. A timeout counts like a closed connection and
            // gives npos, so a silent server fails the test instead of hanging it.
            ssize_t n = poll(&p, 1, 10000) > 0 ? recv(fd, buf, sizeof buf, 0) : 0;
            if (n <= 0)
                return std::string::npos;
            in.append(buf, static_cast<size_t>(n));
        }
    };
    request("If-None-Match: " + tag + "\r\n");
    size_t end = readHead(0);
    ASSERT_NE(end, std::string::npos);
    std::string head = in.substr(0, end);
    // Drops the 304 with its blank line and nothing more. Had the server sent a body after it,
    // those bytes would now stand in front of the next status line and the check for "HTTP/1.1
    // 200" would fail.
    in.erase(0, end + 4);
    EXPECT_EQ(head.rfind("HTTP/1.1 304", 0), 0u) << head;
    EXPECT_NE(head.find("ETag: " + tag), std::string::npos) << head;
    std::string lower = head;
    // Header names may come in any case, so the search runs on a lowercase copy. The cast to
    // unsigned char is needed because tolower is undefined for negative values.
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower.find("content-length"), std::string::npos) << head;
    EXPECT_EQ(lower.find("content-type"), std::string::npos) << head;

    // The same socket without a condition: the full answer must follow, which shows that both
    // sides agree on where the 304 ended.
    request("");
    end = readHead(0);
    ASSERT_NE(end, std::string::npos) << "the connection went on after the 304";
    EXPECT_EQ(in.rfind("HTTP/1.1 200", 0), 0u) << in.substr(0, 200);
    close(fd);
}

// A tag must depend only on the user, the request and the data, not on anything the running server
// holds in memory. Otherwise each restart would make clients load every list again.
TEST_F(ListTags, TagsOutliveTheKeptAnswersAndARestart) {
    const std::string& o = demo->owner;
    std::map<std::string, std::string> first = tags(o);
    EXPECT_EQ(tags(o), first) << "a kept answer carries the tag it was built with";
    demo->server->stop();
    demo->server->start();
    // A new client, because the port is asked for again after the start. The owner's token from
    // before the restart is still used.
    Api restarted(demo->server->port());
    for (const auto& [list, tag] : first)
        EXPECT_EQ(restarted.get(list, o, {{"If-None-Match", tag}}).status, 304) << list;
    // The shared client was made for the server before its restart, so it is replaced for any test
    // that runs after this one.
    demo->api = std::make_unique<Api>(demo->server->port());
}

} // namespace
