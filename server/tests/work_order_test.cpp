// Work order rules on a fresh shop: the listing union, password masking per viewer, the rights of
// each write, photos, and the public tracking page.
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

using namespace kovra::test;

namespace {

// Quotes, angle brackets, an ampersand and an accent are there so the tracking page test can tell
// escaped text from raw text.
const char* const kShopName = "Oficina \"Zé\" <Reparos> & Cia";

// All tests of the suite share one server process and one database, so orders made by one test are
// still there for the next. Each test therefore creates its own orders and must not expect a list
// to hold nothing else.
class WorkOrders : public ::testing::Test {
protected:
    // The order of steps matters: the company is created in the database file before the server
    // starts on it, the owner must log in before users can be added, and the equipment needs the
    // id of its customer.
    static void SetUpTestSuite() {
        dir = new TempDir();
        auto db = dir->path / "shop.db";
        // The password is passed apart from the arguments and ends in a newline, while the login
        // below uses it without the newline.
        RunResult made =
            runServerCommand({"create-company", "--db", db.string(), kShopName, "chefe"}, "chefe-123\n");
        ASSERT_EQ(made.exitCode, 0) << made.out;
        server = new ServerProcess(db);
        api = new Api(server->port());
        owner = api->login("chefe", "chefe-123");
        // Each user holds a different mix of rights, and the tests rely on what is absent as much
        // as on what is present. For example, tec.b lacks orders.password.read and
        // orders.change_status, and atendente has no view right at all, only orders.create. Adding
        // a right here can change the expected result of several tests.
        for (const auto& [name, role, perms] : std::vector<std::tuple<std::string, std::string, Json>>{
                 {"ver.todas", "custom", {"orders.view_all"}},
                 {"tec.a",
                  "technician",
                  {"orders.view_assigned", "orders.claim", "orders.change_status", "orders.edit_technical",
                   "orders.view_technical", "orders.view_items", "orders.manage_items",
                   "orders.manage_photos", "orders.password.read"}},
                 {"tec.b", "technician", {"orders.view_assigned", "orders.claim", "orders.edit_technical"}},
                 {"tec.inativo", "technician", {"orders.view_assigned"}},
                 {"atendente", "seller", {"orders.create", "orders.edit_intake", "orders.manage_photos"}},
                 {"so.proprias", "custom", {"orders.view_own"}},
                 {"misto", "custom", {"orders.view_assigned", "orders.create"}},
                 {"sem.os", "custom", {"customers.view"}},
             }) {
            // Passwords are built from the user name, so the login below can repeat the same
            // expression: tec.a gets "senha-tec.a".
            Reply r = api->post("/users",
                                Json{{"username", name},
                                     {"password", "senha-" + name},
                                     {"role", role},
                                     {"modules", {"work_orders", "inventory"}},
                                     {"permissions", perms}},
                                owner);
            ASSERT_EQ(r.status, 201) << r.body;
            userIds[name] = r.json()["id"];
            tokens[name] = api->login(name, "senha-" + name);
        }
        // This account is switched off only after the loop has logged it in. It serves as an
        // assignment target that must be refused.
        ASSERT_EQ(
            api->patch("/users/" + std::to_string(userIds["tec.inativo"]), Json{{"active", false}}, owner)
                .status,
            200);
        // The phone and document are the strings the tracking page test later looks for and must
        // not find.
        Reply c = api->post(
            "/customers",
            Json{{"name", "Maria Cliente"}, {"phone", "(11) 91234-5678"}, {"document", "123.456.789-09"}},
            owner);
        customer = c.json()["id"];
        // Kind, brand and model come back joined as "Notebook Dell <XPS> 13", and the angle
        // brackets in the brand test escaping a second time.
        Reply e = api->post(
            "/equipment",
            Json{{"customer_id", customer}, {"kind", "Notebook"}, {"brand", "Dell <XPS>"}, {"model", "13"}},
            owner);
        equipment = e.json()["id"];
    }
    static void TearDownTestSuite() {
        // The server goes before the directory that holds its database.
        delete api;
        delete server;
        delete dir;
    }

    // Creates an order with working defaults, overlaid with the fields in extra, and returns the
    // server's answer as seen by the token's user. It checks with EXPECT because ASSERT cannot be
    // used in a function that returns a value, so after a failure the caller still goes on with
    // the error body.
    static Json newOrder(const std::string& token, const Json& extra = Json::object()) {
        Json body = {{"customer_id", customer},           {"equipment_id", equipment},
                     {"complaint", "Não liga"},           {"due_date", "2031-03-05"},
                     {"accompanied_items", "Carregador"}, {"equipment_password", nullptr},
                     {"equipment_has_no_password", true}};
        // Keys in extra replace the defaults of the same name. A null value is sent as null and
        // does not drop the field, which is how a test asks for no due date.
        body.update(extra);
        Reply r = api->post("/work-orders", body, token);
        EXPECT_EQ(r.status, 201) << r.body;
        return r.json();
    }
    // The tail is appended as it stands, so it must bring its own leading slash.
    static std::string path(const Json& order, const std::string& tail = "") {
        return "/work-orders/" + std::to_string(order["id"].get<int64_t>()) + tail;
    }
    // Returns a set, so the order of the list and repeated entries play no part in comparisons.
    static std::set<int64_t> listedIds(const std::string& token) {
        Reply r = api->get("/work-orders", token);
        EXPECT_EQ(r.status, 200) << r.body;
        std::set<int64_t> out;
        for (const auto& o : r.json())
            out.insert(o["id"].get<int64_t>());
        return out;
    }
    // Assigns as the owner. The user must already be in userIds, because operator[] on a missing
    // name would insert id 0. A failed ASSERT here leaves only this helper, and the calling test
    // continues.
    static void assign(const Json& order, const std::string& user) {
        ASSERT_EQ(api->patch(path(order, "/assignment"), Json{{"user_id", userIds[user]}}, owner).status,
                  200);
    }

    // GoogleTest builds a new fixture object for each test, so what the suite shares has to be
    // static.
    static TempDir* dir;
    static ServerProcess* server;
    static Api* api;
    static std::string owner;
    static std::map<std::string, std::string> tokens;
    static std::map<std::string, int64_t> userIds;
    static int64_t customer, equipment;
};
TempDir* WorkOrders::dir;
ServerProcess* WorkOrders::server;
Api* WorkOrders::api;
std::string WorkOrders::owner;
std::map<std::string, std::string> WorkOrders::tokens;
std::map<std::string, int64_t> WorkOrders::userIds;
int64_t WorkOrders::customer, WorkOrders::equipment;

TEST_F(WorkOrders, CreatedRecordCarriesTheAgreedFormats) {
    Json first = newOrder(owner);
    Json second = newOrder(owner, {{"due_date", nullptr}});
    // Numbers run without gaps here because nothing else creates an order between the two calls.
    EXPECT_EQ(second["number"].get<int64_t>(), first["number"].get<int64_t>() + 1);
    EXPECT_EQ(first["status"], "Aberta");
    EXPECT_EQ(first["labor_cost"], "0.00");
    EXPECT_EQ(first["due_date"], "2031-03-05");
    EXPECT_TRUE(second["due_date"].is_null());
    EXPECT_TRUE(hasShape(first["created_at"].get<std::string>(), "####-##-##T##:##:##+00:00"))
        << first["created_at"];
    EXPECT_EQ(first["customer_name"], "Maria Cliente");
    EXPECT_EQ(first["equipment"], "Notebook Dell <XPS> 13");
    EXPECT_TRUE(first["assigned_user_id"].is_null());
    EXPECT_TRUE(first["items"].is_array());
    EXPECT_TRUE(first["photos"].is_array());
    EXPECT_EQ(first["equipment_has_no_password"], true);
    Reply fetched = api->get(path(first), owner);
    ASSERT_EQ(fetched.status, 200);
    // The answer to the creation and a later read by the same user must be identical, not merely
    // similar.
    EXPECT_EQ(fetched.json(), first);

    struct Bad {
        Json patch;
    };
    // Each entry spoils one field: a date in day-first order, 30 February, an unknown customer, a
    // customer id sent as text, unknown equipment, and a number where text belongs.
    for (const Json& bad :
         {Json{{"due_date", "05/03/2031"}}, Json{{"due_date", "2031-02-30"}}, Json{{"customer_id", 999999}},
          Json{{"customer_id", "1"}}, Json{{"equipment_id", 999999}}, Json{{"complaint", 12}}}) {
        Json body = {{"customer_id", customer}, {"complaint", "x"}};
        // The bad field is laid over the same small body each time, so the cases differ in that
        // field alone.
        body.update(bad);
        Reply r = api->post("/work-orders", body, owner);
        EXPECT_EQ(r.status, 422) << bad << r.body;
        EXPECT_FALSE(r.detail().empty());
    }
}

TEST_F(WorkOrders, ListIsTheUnionOfTheUsersRights) {
    // Five orders cover the ways into a list: one unassigned, one for each technician, one created
    // by atendente and left unassigned, and one created by misto but given to tec.b.
    Json queue = newOrder(owner);
    Json forA = newOrder(owner);
    Json forB = newOrder(owner);
    Json byDesk = newOrder(tokens["atendente"]);
    Json byMixed = newOrder(tokens["misto"]);
    assign(forA, "tec.a");
    assign(forB, "tec.b");
    assign(byMixed, "tec.b");
    // Orders created here; the suite's other tests add more, so compare within this set.
    std::set<int64_t> mine = {queue["id"], forA["id"], forB["id"], byDesk["id"], byMixed["id"]};
    // Keeps only the ids made in this test, so orders left by other tests cannot disturb the exact
    // comparisons below.
    auto seen = [&](const std::string& token) {
        std::set<int64_t> out;
        for (int64_t id : listedIds(token))
            if (mine.count(id))
                out.insert(id);
        return out;
    };
    EXPECT_EQ(seen(owner), mine);
    EXPECT_EQ(seen(tokens["ver.todas"]), mine);
    // orders.view_assigned covers the user's own orders and also the unassigned ones. That is why
    // byDesk appears here although another user created it, while forB and byMixed, both held by
    // tec.b, do not.
    EXPECT_EQ(seen(tokens["tec.a"]), (std::set<int64_t>{queue["id"], forA["id"], byDesk["id"]}));
    EXPECT_EQ(seen(tokens["tec.b"]),
              (std::set<int64_t>{queue["id"], forB["id"], byDesk["id"], byMixed["id"]}));
    EXPECT_EQ(seen(tokens["misto"]), (std::set<int64_t>{queue["id"], byDesk["id"], byMixed["id"]}))
        << "the queue, plus its own order although another technician has it";
    EXPECT_EQ(seen(tokens["atendente"]), (std::set<int64_t>{byDesk["id"]}))
        << "orders.create lists own orders";
    // so.proprias may list its own orders but has created none, so it gets an empty list. sem.os
    // has no right to orders and is refused with 403.
    EXPECT_TRUE(seen(tokens["so.proprias"]).empty());
    EXPECT_EQ(api->get("/work-orders", tokens["sem.os"]).status, 403);

    // A single order follows the same rule as the list.
    EXPECT_EQ(api->get(path(forB), tokens["tec.a"]).status, 404);
    EXPECT_EQ(api->get(path(forA), tokens["tec.a"]).status, 200);
    // An order outside the user's list answers 404, as if it did not exist, and not 403. atendente
    // did not create this one.
    EXPECT_EQ(api->get(path(queue), tokens["atendente"]).status, 404);
}

// Three states are told apart: a stored password, an empty text with the "no password" flag off,
// and an order declared to have none. Only the first has something to hide, so only it is ever
// reported as masked.
TEST_F(WorkOrders, PasswordIsShownOnlyToOwnerAndAssignedReader) {
    // The quote inside this password must come back unchanged, which shows the value is handled as
    // data.
    Json secret =
        newOrder(owner, {{"equipment_password", "abc' OR 1=1"}, {"equipment_has_no_password", false}});
    Json blank = newOrder(owner, {{"equipment_password", ""}, {"equipment_has_no_password", false}});
    Json none = newOrder(owner);
    // All three orders go to tec.a, so the viewers below differ by their rights and not by which
    // order they were given.
    assign(secret, "tec.a");
    assign(blank, "tec.a");
    assign(none, "tec.a");

    struct View {
        std::string who;
        bool reads;
    };
    const View views[] = {{"owner", true}, {"tec.a", true}, {"ver.todas", false}};
    for (const auto& v : views) {
        // The owner's token is kept outside the map, and tokens["owner"] would quietly insert an
        // empty one.
        const std::string& token = v.who == "owner" ? owner : tokens[v.who];
        Json s = api->get(path(secret), token).json();
        SCOPED_TRACE(v.who);
        // Every viewer learns that a password exists, even one who may not read it.
        EXPECT_EQ(s["equipment_password_set"], true);
        if (v.reads) {
            EXPECT_EQ(s["equipment_password"], "abc' OR 1=1");
            EXPECT_EQ(s["equipment_password_masked"], false);
        } else {
            EXPECT_TRUE(s["equipment_password"].is_null());
            EXPECT_EQ(s["equipment_password_masked"], true);
        }
        Json b = api->get(path(blank), token).json();
        // An empty text counts as not set, and it is not marked as masked even for ver.todas,
        // because nothing is being withheld.
        EXPECT_EQ(b["equipment_password_set"], false);
        EXPECT_EQ(b["equipment_password_masked"], false);
        Json n = api->get(path(none), token).json();
        EXPECT_TRUE(n["equipment_password"].is_null());
        EXPECT_EQ(n["equipment_password_set"], false);
        EXPECT_EQ(n["equipment_password_masked"], false);
    }
    // The same masking applies in the list.
    for (const auto& o : api->get("/work-orders", tokens["ver.todas"]).json())
        EXPECT_TRUE(o["equipment_password"].is_null());

    // Assigned, but without orders.password.read: masked.
    assign(secret, "tec.b");
    // The order has just moved from tec.a to tec.b, who sees it as the assigned user but lacks the
    // right to read passwords.
    Json asB = api->get(path(secret), tokens["tec.b"]).json();
    EXPECT_TRUE(asB["equipment_password"].is_null());
    EXPECT_EQ(asB["equipment_password_masked"], true);
    // The former technician no longer sees the order at all.
    EXPECT_EQ(api->get(path(secret), tokens["tec.a"]).status, 404);
}

TEST_F(WorkOrders, WritesFollowTheRightsOnTheOrder) {
    Json o = newOrder(tokens["atendente"]);
    // The creator edits the intake while the order waits in the queue...
    EXPECT_EQ(api->patch(path(o), Json{{"complaint", "Tela piscando"}, {"due_date", "2031-04-01"}},
                         tokens["atendente"])
                  .status,
              200);
    // atendente has orders.edit_intake but not orders.edit_technical, so a diagnosis is refused on
    // the same order whose complaint it may change.
    EXPECT_EQ(api->patch(path(o), Json{{"diagnosis", "x"}}, tokens["atendente"]).status, 403);
    // ...and loses it once a technician takes the order.
    ASSERT_EQ(api->post(path(o, "/claim"), Json::object(), tokens["tec.a"]).status, 200);
    EXPECT_EQ(api->patch(path(o), Json{{"complaint", "outra"}}, tokens["atendente"]).status, 403);

    // Once tec.a has the order, tec.b cannot see it, so the answer is 404. The owner sees every
    // order, so claiming a taken one gives the owner 409, as checked below.
    Reply claimAgain = api->post(path(o, "/claim"), Json::object(), tokens["tec.b"]);
    EXPECT_EQ(claimAgain.status, 404) << "not in tec.b's list any more";
    Json queued = newOrder(owner);
    ASSERT_EQ(api->post(path(queued, "/claim"), Json::object(), tokens["tec.b"]).status, 200);
    EXPECT_EQ(api->post(path(queued, "/claim"), Json::object(), owner).status, 409);

    Json fixed =
        api->patch(path(o), Json{{"diagnosis", "Placa"}, {"solution", "Troca"}, {"observations", "ok"}},
                   tokens["tec.a"])
            .json();
    EXPECT_EQ(fixed["diagnosis"], "Placa");
    // A patch changes only the fields it names: the complaint and due date set earlier survive the
    // technical edit.
    EXPECT_EQ(fixed["complaint"], "Tela piscando");
    EXPECT_EQ(fixed["due_date"], "2031-04-01");
    EXPECT_EQ(api->patch(path(o), Json{{"complaint", "x"}}, tokens["tec.a"]).status, 403);
    // Writing the password depends on orders.password.read: tec.a has it and succeeds although it
    // may not edit the intake, while tec.b, also assigned to an order, is refused below.
    Json pw = api->patch(path(o), Json{{"equipment_password", "9876"}, {"equipment_has_no_password", false}},
                         tokens["tec.a"])
                  .json();
    EXPECT_EQ(pw["equipment_password"], "9876");
    EXPECT_EQ(api->patch(path(queued), Json{{"equipment_password", "1"}}, tokens["tec.b"]).status, 403)
        << "no orders.password.read";

    // Status: the owner or the assigned user with orders.change_status.
    EXPECT_EQ(api->patch(path(o, "/status"), Json{{"status", "Em andamento"}}, tokens["tec.a"]).status, 200);
    // tec.b is assigned to this order but has no orders.change_status, so being assigned is not
    // enough.
    EXPECT_EQ(api->patch(path(queued, "/status"), Json{{"status", "Concluída"}}, tokens["tec.b"]).status,
              403);
    // The status must match its label exactly. The owner has the right to change it, so 422 here
    // is about the text: lower case and without the accent.
    EXPECT_EQ(api->patch(path(o, "/status"), Json{{"status", "concluida"}}, owner).status, 422);
    EXPECT_EQ(api->patch(path(o, "/status"), Json{{"status", "Cancelada"}}, owner).status, 200);

    // Assignment: owner only, and only to an active technician of the company.
    Json free = newOrder(owner);
    // atendente is active, but its role is seller and not technician.
    EXPECT_EQ(api->patch(path(free, "/assignment"), Json{{"user_id", userIds["atendente"]}}, owner).status,
              422);
    EXPECT_EQ(api->patch(path(free, "/assignment"), Json{{"user_id", userIds["tec.inativo"]}}, owner).status,
              422);
    EXPECT_EQ(api->patch(path(free, "/assignment"), Json{{"user_id", 1}}, owner).status, 422) << "the owner";
    // A missing user_id is an error, while an explicit null, two requests further down, takes the
    // assignment away.
    EXPECT_EQ(api->patch(path(free, "/assignment"), Json::object(), owner).status, 422);
    Json assigned = api->patch(path(free, "/assignment"), Json{{"user_id", userIds["tec.b"]}}, owner).json();
    EXPECT_EQ(assigned["assigned_username"], "tec.b");
    Json back = api->patch(path(free, "/assignment"), Json{{"user_id", nullptr}}, owner).json();
    EXPECT_TRUE(back["assigned_user_id"].is_null());

    // A cancelled order cannot be claimed.
    ASSERT_EQ(api->patch(path(free, "/status"), Json{{"status", "Cancelada"}}, owner).status, 200);
    // The order was unassigned above, so tec.a can see it and has orders.claim. The refusal
    // therefore comes from the cancelled status, and it is 422, not 404.
    EXPECT_EQ(api->post(path(free, "/claim"), Json::object(), tokens["tec.a"]).status, 422);
}

// orders.view_technical and orders.view_items decide what an answer carries; who manages an order's
// parts and services sees them on that order even without orders.view_items. A technician who edits
// the technical data without seeing it sends the empty fields of a form that never showed them, and
// those must not erase anything.
TEST_F(WorkOrders, TechnicalDataAndItemsAreMaskedByRight) {
    // This user can edit technical data and manage items without holding either of the matching
    // view rights, a mix no user of the fixture has.
    Reply made = api->post(
        "/users",
        Json{{"username", "tec.cego"},
             {"password", "senha-tec.cego"},
             {"role", "technician"},
             {"modules", {"work_orders", "inventory"}},
             {"permissions", {"orders.view_assigned", "orders.edit_technical", "orders.manage_items"}}},
        owner);
    ASSERT_EQ(made.status, 201) << made.body;
    // assign looks the id up by name, so the new user has to be entered here first.
    userIds["tec.cego"] = made.json()["id"];
    const std::string blind = api->login("tec.cego", "senha-tec.cego");
    Json o = newOrder(owner);
    assign(o, "tec.cego");
    ASSERT_EQ(
        api->patch(path(o), Json{{"diagnosis", "Placa em curto"}, {"solution", "Troca do CI"}}, owner).status,
        200);
    Reply service = api->post("/services", Json{{"name", "Limpeza interna"}, {"unit_price", "60.00"}}, owner);
    ASSERT_EQ(service.status, 201) << service.body;
    // The assigned technician adds a line and sees it, as the owner does.
    ASSERT_EQ(api->post(path(o, "/items"), Json{{"service_id", service.json()["id"]}, {"quantity", 1}}, owner)
                  .status,
              201);
    // This is the second line on the order, after the owner's, which gives the count of 2 expected
    // in the table below.
    Reply added =
        api->post(path(o, "/items"), Json{{"service_id", service.json()["id"]}, {"quantity", 1}}, blind);
    ASSERT_EQ(added.status, 201) << added.body;
    // An order waiting in the queue: tec.cego sees it, may not manage its lines, so does not see them.
    Json queued = newOrder(owner);
    ASSERT_EQ(
        api->post(path(queued, "/items"), Json{{"service_id", service.json()["id"]}, {"quantity", 1}}, owner)
            .status,
        201);

    struct View {
        std::string who;
        const Json* order;
        bool technical;
        size_t items;
    };
    // tec.cego gets 2 items on its own order and 0 on the queued one: managing items counts only
    // on an order assigned to it. ver.todas sees both orders but no items on either.
    const View views[] = {{"owner", &o, true, 2},          {"tec.cego", &o, false, 2},
                          {"ver.todas", &o, false, 0},     {"owner", &queued, true, 1},
                          {"tec.cego", &queued, false, 0}, {"ver.todas", &queued, false, 0}};
    for (const auto& v : views) {
        const std::string& token = v.who == "owner" ? owner : v.who == "tec.cego" ? blind : tokens[v.who];
        const Json& order = *v.order;
        Json one = api->get(path(order), token).json();
        // Stays null if the order is not in the list, which the is_object check below turns into a
        // failure.
        Json listed;
        for (const auto& x : api->get("/work-orders", token).json())
            if (x["id"] == order["id"])
                listed = x;
        // The single read and the entry in the list must be masked in the same way, so both go
        // through the same checks.
        for (const Json& seen : {one, listed}) {
            SCOPED_TRACE(v.who + " on order " + order["id"].dump());
            ASSERT_TRUE(seen.is_object());
            // Only this order was given a diagnosis and a solution. Comparing addresses tells
            // which of the two the row refers to.
            if (v.order == &o) {
                EXPECT_EQ(seen["diagnosis"], v.technical ? Json("Placa em curto") : Json(nullptr));
                EXPECT_EQ(seen["solution"], v.technical ? Json("Troca do CI") : Json(nullptr));
            }
            EXPECT_EQ(seen["items"].size(), v.items);
            EXPECT_EQ(seen["complaint"], "Não liga") << "the rest of the order is shown";
        }
    }

    // The save of the dialog carries diagnosis and solution as empty texts; they are ignored, while the
    // observations the user may edit are written.
    Reply saved = api->patch(
        path(o), Json{{"observations", "Cliente avisado"}, {"diagnosis", ""}, {"solution", ""}}, blind);
    ASSERT_EQ(saved.status, 200) << saved.body;
    // Even the answer to the user's own save stays masked, so it cannot show whether the stored
    // text survived. That is why the order is read again as the owner.
    EXPECT_TRUE(saved.json()["diagnosis"].is_null());
    Json stored = api->get(path(o), owner).json();
    EXPECT_EQ(stored["diagnosis"], "Placa em curto");
    EXPECT_EQ(stored["solution"], "Troca do CI");
    EXPECT_EQ(stored["observations"], "Cliente avisado");
    EXPECT_EQ(stored["items"].size(), 2u);
}

// The same text serves as upload and as expected download, so a photo has to come back exactly as
// it was sent.
std::string png() {
    return "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
}

// The limit of ten photos is counted per order, so this test needs an order of its own, and the
// number of accepted uploads in it matters. Adding or removing one shifts the check on the
// eleventh.
TEST_F(WorkOrders, PhotosAreCheckedByTheirBytes) {
    Json o = newOrder(owner);
    Reply up =
        api->post(path(o, "/photos"),
                  Json{{"filename", "foto.jpg"}, {"mime_type", "image/jpeg"}, {"data_base64", png()}}, owner);
    ASSERT_EQ(up.status, 201) << up.body;
    EXPECT_EQ(up.json()["mime_type"], "image/png") << "the bytes say PNG whatever the name says";
    int64_t photoId = up.json()["id"];
    Reply got = api->get(path(o, "/photos/" + std::to_string(photoId)), owner);
    ASSERT_EQ(got.status, 200);
    EXPECT_EQ(got.json()["data_base64"], png());
    // The file name is kept as sent, although the type was corrected from the bytes.
    EXPECT_EQ(api->get(path(o), owner).json()["photos"][0]["filename"], "foto.jpg");

    const std::string webp = "UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==";
    const std::string jpeg = "/9j/4AAQSkZJRgABAQAAAQABAAD/2w==";
    // No mime_type is sent here, so the upload is accepted without one.
    EXPECT_EQ(
        api->post(path(o, "/photos"), Json{{"filename", "a.webp"}, {"data_base64", webp}}, owner).status,
        201);
    EXPECT_EQ(
        api->post(path(o, "/photos"), Json{{"filename", "b.jpeg"}, {"data_base64", jpeg}}, owner).status,
        201);

    struct Bad {
        Json body;
        const char* why;
    };
    const std::string gif = "R0lGODlhAQABAAAAACw=";
    // The first five rows spoil the data and the last one only the name, with a good image. The
    // name x.png does not help GIF or text bytes through.
    const Bad bad[] = {
        {{{"filename", "x.png"}, {"data_base64", gif}}, "GIF bytes"},
        {{{"filename", "x.png"}, {"data_base64", "aGVsbG8gd29ybGQ="}}, "text bytes"},
        {{{"filename", "x.png"}, {"data_base64", "***"}}, "not base64"},
        {{{"filename", "x.png"}, {"data_base64", ""}}, "empty"},
        {{{"filename", "x.png"}, {"data_base64", 12}}, "wrong type"},
        {{{"filename", ""}, {"data_base64", png()}}, "no name"},
    };
    for (const auto& b : bad) {
        Reply r = api->post(path(o, "/photos"), b.body, owner);
        EXPECT_EQ(r.status, 422) << b.why << r.body;
        EXPECT_FALSE(r.detail().empty()) << b.why;
    }
    // 5 MB decoded is the limit, one byte more is refused.
    std::string big(5 * 1024 * 1024, '\0');
    // The three bytes that open a JPEG are enough to pass the type check; the rest of the 5 MB
    // stays zero, so only the size is in question.
    big[0] = '\xFF', big[1] = '\xD8', big[2] = '\xFF';
    // Base64 encoder for the large photos: each group of three bytes becomes one 24-bit number,
    // which is cut into four 6-bit indexes into the alphabet.
    auto encode = [](const std::string& bytes) {
        static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        size_t i = 0;
        // Written as i + 2 < size and not i < size - 2, because the unsigned subtraction would
        // wrap around for inputs shorter than two bytes.
        for (; i + 2 < bytes.size(); i += 3) {
            // Without the uint8_t casts, a byte such as 0xFF could be a negative char and set the
            // bits of its neighbours when combined.
            uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
            // For FF D8 FF the number is 0xFFD8FF, the indexes are 63, 61, 35 and 63, and the text
            // is "/9j/". The first index needs no mask because the number has only 24 bits.
            out += {t[n >> 18], t[(n >> 12) & 63], t[(n >> 6) & 63], t[n & 63]};
        }
        if (bytes.size() - i == 1) {
            // One byte left gives two characters and two padding signs: FF alone becomes "/w==".
            uint32_t n = uint8_t(bytes[i]) << 16;
            out += {t[n >> 18], t[(n >> 12) & 63], '=', '='};
        } else if (bytes.size() - i == 2) {
            // Two bytes left give three characters and one padding sign. The 5 MB photo ends here,
            // since 5242880 leaves 2 when divided by 3; with one more byte it divides evenly and
            // needs no padding.
            uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
            out += {t[n >> 18], t[(n >> 12) & 63], t[(n >> 6) & 63], '='};
        }
        return out;
    };
    EXPECT_EQ(
        api->post(path(o, "/photos"), Json{{"filename", "max.jpg"}, {"data_base64", encode(big)}}, owner)
            .status,
        201);
    Reply tooBig = api->post(path(o, "/photos"),
                             Json{{"filename", "big.jpg"}, {"data_base64", encode(big + "x")}}, owner);
    EXPECT_EQ(tooBig.status, 422);
    // The message must name the limit, so the user learns why the photo was refused.
    EXPECT_NE(tooBig.detail().find("5 MB"), std::string::npos);

    // Four uploads have been accepted so far: the PNG, the WebP, the small JPEG and the 5 MB one.
    // Six more make ten, and the refused ones do not count.
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(
            api->post(path(o, "/photos"), Json{{"filename", "p.png"}, {"data_base64", png()}}, owner).status,
            201);
    Reply eleventh =
        api->post(path(o, "/photos"), Json{{"filename", "p.png"}, {"data_base64", png()}}, owner);
    EXPECT_EQ(eleventh.status, 422);
    EXPECT_EQ(eleventh.detail(), "A OS aceita no máximo 10 fotos.");
    EXPECT_EQ(api->get(path(o, "/photos/999999"), owner).status, 404);
}

TEST_F(WorkOrders, TrackingPageShowsOnlyWhatTheCustomerMaySee) {
    // The password and complaint hold distinctive texts, so finding either in the page can only
    // mean that it leaked.
    Json o = newOrder(owner, {{"equipment_password", "segredo-7"},
                              {"equipment_has_no_password", false},
                              {"complaint", "Relato interno <b>"}});
    // With a technician assigned there is a name the page could leak, and tec.a may then ask for
    // the link below.
    assign(o, "tec.a");
    ASSERT_EQ(api->patch(path(o, "/status"), Json{{"status", "Aguardando peça"}}, owner).status, 200);
    Reply link = api->post(path(o, "/tracking-link"), Json::object(), tokens["tec.a"]);
    ASSERT_EQ(link.status, 200) << link.body;
    std::string url = link.json()["tracking_url"];
    // rfind with position 0 tests only the start of the string, so this checks that the link
    // begins with the server's own origin.
    ASSERT_EQ(url.rfind(server->origin() + "/t/", 0), 0u) << url;
    EXPECT_EQ(api->post(path(o, "/tracking-link"), Json::object(), owner).json()["tracking_url"], url)
        << "the printed link stays valid";

    // Leaves the path from "/t/" on, which is then requested without a token, as a customer would
    // open it.
    std::string pagePath = url.substr(server->origin().size());
    Reply page = api->get(pagePath);
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    // No other site may show the page inside its own.
    EXPECT_NE(page.header("Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos)
        << page.header("Content-Security-Policy");
    EXPECT_EQ(page.header("X-Frame-Options"), "DENY");
    const std::string html = page.body;
    const std::string number = std::to_string(o["number"].get<int64_t>());
    EXPECT_NE(html.find("Oficina &quot;Zé&quot; &lt;Reparos&gt; &amp; Cia"), std::string::npos) << html;
    EXPECT_NE(html.find("#" + number), std::string::npos);
    EXPECT_NE(html.find("Aguardando peça"), std::string::npos);
    EXPECT_NE(html.find("Notebook Dell &lt;XPS&gt; 13"), std::string::npos);
    // The due date stored as 2031-03-05 is shown day first.
    EXPECT_NE(html.find("05/03/2031"), std::string::npos);
    // Private values and the raw forms of escaped names are checked together: "<Reparos>" found as
    // it stands would mean the shop name went into the page as markup.
    for (const char* hidden : {"Maria Cliente", "91234-5678", "123.456.789-09", "segredo-7", "Relato interno",
                               "tec.a", "<Reparos>", "<XPS>"})
        EXPECT_EQ(html.find(hidden), std::string::npos) << hidden;

    std::string token = pagePath.substr(3);
    std::string forged = token;
    // Swapping the first character for a different one keeps the length and alphabet, so the
    // forged token is wrong only in its value.
    forged[0] = forged[0] == 'A' ? 'B' : 'A';
    // Besides the forged token, this tries one too short, an empty one, the real one with a
    // character added, and a path with encoded slashes.
    for (const std::string& bad : {"/t/" + forged, std::string("/t/abc"), std::string("/t/"),
                                   "/t/" + token + "x", std::string("/t/..%2F..%2Fetc")}) {
        Reply r = api->get(bad);
        EXPECT_EQ(r.status, 404) << bad;
        // The error page must not name the shop either.
        EXPECT_EQ(r.body.find("Oficina"), std::string::npos) << bad;
    }
}

} // namespace

// List answers are kept between reads; every kind of write must still show in the next read of each
// list it touches, for every user: writes in one statement and in a transaction, of the listed records
// and of what they join (the customer's name, the technician's name) and of the reader's own rights.
TEST_F(WorkOrders, ListsShowEveryWriteOnTheNextRead) {
    // The test gets a technician of its own because one step takes a right away, which would break
    // other tests if done to a shared user.
    Reply made = api->post("/users",
                           Json{{"username", "tec.lista"},
                                {"password", "senha-tec.lista"},
                                {"role", "technician"},
                                {"modules", {"work_orders", "inventory"}},
                                {"permissions", {"orders.view_assigned", "orders.view_technical"}}},
                           owner);
    ASSERT_EQ(made.status, 201) << made.body;
    const int64_t techId = made.json()["id"];
    const std::string tech = api->login("tec.lista", "senha-tec.lista");
    Reply client = api->post("/customers", Json{{"name", "Cliente Lista"}}, owner);
    ASSERT_EQ(client.status, 201) << client.body;
    const int64_t clientId = client.json()["id"];
    // The order belongs to the new customer, while the suite's equipment was registered for
    // another one, so it is created without equipment.
    Json o = newOrder(owner, {{"customer_id", clientId}, {"equipment_id", nullptr}});
    ASSERT_EQ(api->patch(path(o, "/assignment"), Json{{"user_id", techId}}, owner).status, 200);

    // Fetches a whole list and returns the entry with this id, or a null value if the list does
    // not hold it.
    auto listed = [&](const std::string& token, const std::string& list, int64_t id) {
        Reply r = api->get(list, token);
        EXPECT_EQ(r.status, 200) << r.body;
        for (const auto& x : r.json())
            if (x["id"] == id)
                return x;
        return Json();
    };
    // A step is one write together with the place where it must show: whose token reads, which
    // list, which entry, and a test on that entry that is false before the write and true after
    // it.
    struct Step {
        std::string what;
        std::function<void()> write;
        std::string token, list;
        int64_t id;
        std::function<bool(const Json&)> shows;
    };
    const int64_t orderId = o["id"];
    // The steps run in this order on the same records and build on each other. The diagnosis has
    // to be written before the right to see it is taken, or it would already be null, and the
    // unassignment comes last because the earlier steps read the order as its technician.
    const std::vector<Step> steps = {
        {"status",
         [&] {
             ASSERT_EQ(api->patch(path(o, "/status"), Json{{"status", "Em andamento"}}, owner).status, 200);
         },
         tech, "/work-orders", orderId, [](const Json& x) { return x["status"] == "Em andamento"; }},
        {"diagnosis",
         [&] {
             ASSERT_EQ(api->patch(path(o), Json{{"diagnosis", "Fonte queimada"}}, owner).status, 200);
         },
         tech, "/work-orders", orderId, [](const Json& x) { return x["diagnosis"] == "Fonte queimada"; }},
        {"customer renamed",
         [&] {
             // The order itself is not written here; only the customer's name that its list entry
             // shows has changed.
             ASSERT_EQ(
                 api->patch("/customers/" + std::to_string(clientId), Json{{"name", "Cliente Novo"}}, owner)
                     .status,
                 200);
         },
         owner, "/work-orders", orderId, [](const Json& x) { return x["customer_name"] == "Cliente Novo"; }},
        {"customer list",
         [&] {
             // A different name from the step before, since the customer list has to show
             // something new for the check to mean anything.
             ASSERT_EQ(
                 api->patch("/customers/" + std::to_string(clientId), Json{{"name", "Cliente Outro"}}, owner)
                     .status,
                 200);
         },
         owner, "/customers", clientId, [](const Json& x) { return x["name"] == "Cliente Outro"; }},
        {"rights taken",
         [&] {
             // The permissions sent replace the former set, so orders.view_technical is gone while
             // the order stays visible to its technician. The same token is used before and after,
             // so the change has to reach a session already open.
             ASSERT_EQ(api->patch("/users/" + std::to_string(techId),
                                  Json{{"permissions", {"orders.view_assigned"}}}, owner)
                           .status,
                       200);
         },
         tech, "/work-orders", orderId, [](const Json& x) { return x["diagnosis"].is_null(); }},
        {"unassigned",
         [&] {
             ASSERT_EQ(api->patch(path(o, "/assignment"), Json{{"user_id", nullptr}}, owner).status, 200);
         },
         owner, "/work-orders", orderId, [](const Json& x) { return x["assigned_username"].is_null(); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Read twice first, so the answer is the kept one when the write comes.
        listed(step.token, step.list, step.id);
        Json before = listed(step.token, step.list, step.id);
        // If the expected state were already there, the step would prove nothing, so the test
        // stops.
        ASSERT_FALSE(step.shows(before)) << before.dump();
        // A failed ASSERT inside write leaves only that lambda; the read and the check below still
        // run.
        step.write();
        Json after = listed(step.token, step.list, step.id);
        EXPECT_TRUE(step.shows(after)) << after.dump();
    }
}
