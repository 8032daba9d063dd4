/*
 * Drives a running server over HTTP to check login, sessions, slowed password guessing, user
 * creation and the request log, then runs the server's commands in temporary directories. The
 * session tests share one demo server held by the fixture, so users and failed logins made by one
 * test are still there for the next, and each test that provokes failures on purpose uses a name
 * of its own. Most requests go through the shared client; those that must come from a particular
 * address are written to a raw socket. The command tests share nothing and start from an empty
 * database each.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace kovra::test;

namespace {

// The status of one request sent from a chosen loopback address (the client library cannot choose).
int statusFrom(int port, const std::string& from, const std::string& request) {
    // The local port stays zero, so the system picks a free one and only the source address is
    // fixed. On Linux every 127.x.x.x address reaches loopback without setup, which lets one
    // machine play many clients.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A receive that waits 20 seconds gives up, so a server that does not answer fails the test
    // instead of hanging it.
    timeval limit{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    int status = 0;
    // MSG_NOSIGNAL turns a connection closed by the server into a failed send; otherwise SIGPIPE
    // would end the whole test program. A partial send counts as a failure too.
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        std::string in;
        char buf[4096];
        // Twelve bytes are enough for the status: "HTTP/1.1 401" has nine characters up to and
        // including the blank, then three digits. Reading loops because the first receive may
        // bring fewer, and atoi starts at offset 9 and stops at the first character that is not a
        // digit.
        for (ssize_t n; in.size() < 12 && (n = recv(fd, buf, sizeof buf, 0)) > 0;)
            in.append(buf, static_cast<size_t>(n));
        if (in.size() >= 12)
            status = std::atoi(in.c_str() + 9);
    }
    // Reached on each path, so the socket is released even when connecting or sending failed. The
    // result is then still 0, which matches no HTTP status a test expects.
    close(fd);
    return status;
}

// Builds the login request by hand for statusFrom. Content-Length counts the bytes of the
// serialized JSON, not its characters, so the body must be serialized once and that same text both
// measured and sent.
int loginFrom(int port, const std::string& from, const std::string& username, const std::string& password) {
    const std::string body = Json{{"username", username}, {"password", password}}.dump();
    return statusFrom(port, from,
                      "POST /auth/login HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: "
                      "application/json\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body);
}

class Auth : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the cost of starting a server is paid once.
    // In exchange, tests must not reuse a user name that another test has created or slowed.
    static void SetUpTestSuite() { demo = new DemoServer(); }
    static void TearDownTestSuite() {
        delete demo;
        demo = nullptr;
    }
    const Api& api() { return *demo->api; }

    // Creates a technician as the demo owner. It checks with EXPECT because the ASSERT macros need
    // a function returning void; after a refusal whose JSON object has no id, the caller gets 0.
    int64_t createUser(const std::string& username, const std::string& password) {
        Reply r = api().post("/users",
                             Json{{"username", username},
                                  {"password", password},
                                  {"role", "technician"},
                                  {"modules", {"work_orders"}},
                                  {"permissions", {"orders.view_assigned"}}},
                             demo->owner);
        EXPECT_EQ(r.status, 201) << r.body;
        return r.json().value("id", int64_t(0));
    }

    static DemoServer* demo;
};
DemoServer* Auth::demo = nullptr;

TEST_F(Auth, LoginAnswersTheProfileAndMeRepeatsIt) {
    // The name goes in with outer blanks and a capital letter, and the profile below must come
    // back with "vendedor": the blanks and the case do not count at login.
    Reply r = api().post("/auth/login", Json{{"username", "  Vendedor "}, {"password", "vendedor1234"}});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.contentType, "application/json; charset=utf-8");
    Json login = r.json();
    ASSERT_TRUE(login["access_token"].is_string());
    EXPECT_EQ(login["access_token"].get<std::string>().size(), 43u);
    EXPECT_EQ(login["username"], "vendedor");
    EXPECT_EQ(login["role"], "seller");
    EXPECT_EQ(login["company_name"], "Oficina Demo");
    EXPECT_TRUE(login["user_id"].is_number_integer());
    EXPECT_EQ(login["require_product_price"], true);
    EXPECT_EQ(login["require_product_fiscal_data"], true);
    EXPECT_EQ(login["modules"], Json({"work_orders"}));
    EXPECT_TRUE(login["permissions"].is_array());

    Reply me = api().get("/auth/me", login["access_token"]);
    ASSERT_EQ(me.status, 200) << me.body;
    Json profile = me.json();
    // The token is handed out by the login only; asking for the profile must not repeat it.
    EXPECT_FALSE(profile.contains("access_token"));
    // A key missing from the profile reads as null here instead of throwing. Each of these keys
    // was checked to hold a real value in the login answer above, so a missing one shows up as a
    // difference.
    for (const char* key : {"company_name", "username", "user_id", "role", "require_product_price",
                            "require_product_fiscal_data", "modules", "permissions"})
        EXPECT_EQ(profile[key], login[key]) << key;
}

// A wrong password, an unknown name and an empty password must give the same status and the same
// text, so that the answer does not tell whether a name exists.
TEST_F(Auth, WrongCredentialsAreOneRefusal) {
    for (Json body : {Json{{"username", "dono"}, {"password", "errada123"}},
                      Json{{"username", "ninguem"}, {"password", "dono1234"}},
                      Json{{"username", "dono"}, {"password", ""}}}) {
        Reply r = api().post("/auth/login", body);
        EXPECT_EQ(r.status, 401) << body;
        EXPECT_EQ(r.detail(), "Usuário ou senha inválidos.");
    }
    // A body without the password field is a malformed request, answered 422, not a failed login.
    Reply missing = api().post("/auth/login", Json{{"username", "dono"}});
    EXPECT_EQ(missing.status, 422);
    EXPECT_FALSE(missing.detail().empty());
}

TEST_F(Auth, DeactivationAndPasswordChangeEndSessions) {
    // The name is created with blanks and capitals but used in its plain lower-case form below, so
    // creating a user has to normalize the name the same way as logging in.
    int64_t id = createUser("  Sessao.Teste ", "primeira-senha");
    const std::string path = "/users/" + std::to_string(id);
    std::string first = api().login("sessao.teste", "primeira-senha");
    ASSERT_EQ(api().get("/auth/me", first).status, 200);

    ASSERT_EQ(api().patch(path, Json{{"password", "segunda-senha"}}, demo->owner).status, 200);
    EXPECT_EQ(api().get("/auth/me", first).status, 401) << "a password change ends the old session";
    EXPECT_EQ(
        api().post("/auth/login", Json{{"username", "sessao.teste"}, {"password", "primeira-senha"}}).status,
        401);
    // A fresh session under the new password, needed because the first one is already dead: the
    // next step must show that deactivation alone ends a session that was valid.
    std::string second = api().login("sessao.teste", "segunda-senha");

    ASSERT_EQ(api().patch(path, Json{{"active", false}}, demo->owner).status, 200);
    EXPECT_EQ(api().get("/auth/me", second).status, 401) << "deactivation ends the session at once";
    Reply blocked =
        api().post("/auth/login", Json{{"username", "sessao.teste"}, {"password", "segunda-senha"}});
    EXPECT_EQ(blocked.status, 401);

    // Deactivation is reversible and keeps the password: the same one that was refused a moment
    // ago works once the user is active again.
    ASSERT_EQ(api().patch(path, Json{{"active", true}}, demo->owner).status, 200);
    EXPECT_FALSE(api().login("sessao.teste", "segunda-senha").empty());
}

TEST_F(Auth, ExpiredTokenIsRefused) {
    std::string token = api().login("tecnico2", "tecnico1234");
    ASSERT_EQ(api().get("/auth/me", token).status, 200);
    // Changes the stored session directly, so the test need not wait for a real expiry. The 200
    // just before proves that the token was good until then.
    expireToken(demo->server->db(), token);
    Reply r = api().get("/auth/me", token);
    EXPECT_EQ(r.status, 401);
    EXPECT_NE(r.detail().find("401"), std::string::npos);
}

TEST_F(Auth, RepeatedFailuresAreSlowedButTheUserGetsBackIn) {
    createUser("alvo.lento", "senha-certa-1");
    // All six wrong attempts are still checked and answered 401. Five are free and the sixth
    // starts the wait, so the slowing first shows on the seventh attempt, which carries the right
    // password.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(api().post("/auth/login", Json{{"username", "alvo.lento"}, {"password", "chute"}}).status,
                  401);
    Reply slowed = api().post("/auth/login", Json{{"username", "alvo.lento"}, {"password", "senha-certa-1"}});
    EXPECT_EQ(slowed.status, 429) << "even the right password waits while the name is slowed";
    EXPECT_NE(slowed.detail().find("Aguarde"), std::string::npos);
    EXPECT_EQ(api().post("/auth/login", Json{{"username", "dono"}, {"password", "dono1234"}}).status, 200)
        << "other names are not slowed";
    // The first wait has to be over after 2.1 seconds. A longer first wait in the server would
    // make the login below fail, so the two must be changed together.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_FALSE(api().login("alvo.lento", "senha-certa-1").empty());
}

// Attempts still being checked count: a burst of simultaneous wrong passwords gets no more checks than
// the same attempts one after the other (5 free failures and the one that starts the waits), and the
// hashing it causes does not hold up other users' requests.
TEST_F(Auth, SimultaneousWrongPasswordsGetNoMoreChecksThanSequentialOnes) {
    createUser("alvo.rajada", "senha-certa-2");
    // Logged in before the burst, so the watcher below measures an ordinary request with a ready
    // session and not a login of its own.
    const std::string other = api().login("vendedor", "vendedor1234");
    constexpr int kBurst = 50;
    std::atomic<int> ready{0}, unauthorized{0}, slowed{0}, otherStatus{0};
    std::atomic<bool> go{false}, done{false};
    std::vector<std::thread> burst;
    // Each thread reports itself ready and then spins until the gate opens. Without the gate the
    // first threads would finish before the last were created, and the attempts would be nearly
    // sequential.
    for (int i = 0; i < kBurst; ++i)
        burst.emplace_back([&] {
            ++ready;
            while (!go)
                std::this_thread::yield();
            int status =
                api().post("/auth/login", Json{{"username", "alvo.rajada"}, {"password", "chute"}}).status;
            (status == 401 ? unauthorized : status == 429 ? slowed : otherStatus)++;
        });
    while (ready < kBurst)
        std::this_thread::yield();
    // These two are plain variables because only the watcher writes them and the main thread reads
    // them after joining it. Reading them any earlier would be a data race.
    std::chrono::duration<double> slowest{0};
    int answered = 0;
    // Starts before the gate opens and runs until the last login is answered, so it covers the
    // whole burst. The time is recorded for failed requests too, so a stalled one cannot go
    // unnoticed.
    std::thread watcher([&] {
        while (!done) {
            auto start = std::chrono::steady_clock::now();
            if (api().get("/auth/me", other).status == 200)
                ++answered;
            slowest =
                std::max<std::chrono::duration<double>>(slowest, std::chrono::steady_clock::now() - start);
        }
    });
    go = true;
    for (auto& t : burst)
        t.join();
    done = true;
    watcher.join();
    // With 50 attempts, six answered 401 leave 44 answered 429. Fewer than six checks are
    // accepted, since the order in which simultaneous attempts arrive is not fixed, but at least
    // one must really be checked.
    EXPECT_LE(unauthorized.load(), 6) << "passwords checked against a limit of 5 free failures";
    EXPECT_GE(unauthorized.load(), 1);
    EXPECT_EQ(unauthorized + slowed, kBurst);
    EXPECT_EQ(otherStatus.load(), 0);
    // Without this, a watcher that got no good answer at all would leave the time limit below
    // proving nothing about served requests.
    EXPECT_GT(answered, 0);
    EXPECT_LT(slowest.count(), 1.0) << "another user's /auth/me waited behind the hashing";
}

// Failures slow one name at one address: a stranger's wrong passwords from elsewhere never lock the
// owner out at the shop. Guessing one name from many addresses together still meets a limit.
TEST_F(Auth, FailuresElsewhereDoNotLockTheOwnerOutButManyAddressesAreLimitedToo) {
    const int port = demo->server->port();
    createUser("alvo.loja", "senha-da-loja");
    // Eight attempts pass the free failures, so some may be answered 401 and later ones 429; the
    // loop only requires that none gets in.
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(loginFrom(port, "127.0.0.51", "alvo.loja", "chute"), 200);
    EXPECT_EQ(loginFrom(port, "127.0.0.51", "alvo.loja", "senha-da-loja"), 429)
        << "the stranger's own address is slowed";
    EXPECT_EQ(loginFrom(port, "127.0.0.1", "alvo.loja", "senha-da-loja"), 200)
        << "the shop's address is not";

    createUser("alvo.muitos", "senha-de-muitos");
    int refused = 0, slowed = 0;
    // Twelve addresses with five attempts each make 60. Five per address stay within the free
    // failures of a single address, so a 429 here can come only from the limit on the name over
    // all addresses.
    for (int address = 60; address < 72; ++address)
        for (int i = 0; i < 5; ++i) {
            const int status = loginFrom(port, "127.0.0." + std::to_string(address), "alvo.muitos", "chute");
            refused += status == 401;
            slowed += status == 429;
        }
    // At most 52 of the 60 may be checked, so at least 8 must be slowed. The sum that follows
    // rules out any third status, such as the 0 of a failed connection.
    EXPECT_LE(refused, 52) << "passwords checked for one name from every address together";
    EXPECT_EQ(refused + slowed, 60);
    // This address has not been used before and sends the right password, so only the limit on the
    // name itself can hold it back.
    EXPECT_EQ(loginFrom(port, "127.0.0.80", "alvo.muitos", "senha-de-muitos"), 429)
        << "a further address waits too while the name is slowed everywhere";
}

TEST_F(Auth, AuthorizationIsExactlyBearerAndOneBlank) {
    const std::string token = api().login("estoque", "estoque1234");
    ASSERT_EQ(api().get("/auth/me", "", {{"Authorization", "Bearer " + token}}).status, 200);
    // Each field breaks one part of the format: two blanks, a tab, a lower-case scheme, no token,
    // text after the token, another scheme. The token itself is valid, as the 200 above shows, so
    // the format alone causes each refusal.
    for (const std::string& field : {"Bearer  " + token, "Bearer\t" + token, "bearer " + token, std::string("Bearer"),
                                     "Bearer " + token + " x", "Basic " + token})
        EXPECT_EQ(api().get("/auth/me", "", {{"Authorization", field}}).status, 401) << field;
}

TEST_F(Auth, UserNamesAreUniqueAndChecked) {
    auto create = [&](const Json& patch) {
        Json body = {{"username", "nome.valido"},
                     {"password", "12345678"},
                     {"role", "custom"},
                     {"modules", {"inventory"}},
                     {"permissions", {"products.view"}}};
        // The given fields overwrite those of a valid user, so each case differs from an accepted
        // request only in what it names.
        body.update(patch);
        return api().post("/users", body, demo->owner);
    };
    EXPECT_EQ(create(Json::object()).status, 201);
    // Trimmed and in lower case this equals the name created one line above, so it counts as a
    // duplicate and gives 409.
    EXPECT_EQ(create(Json{{"username", " NOME.VALIDO "}}).status, 409);
    EXPECT_EQ(create(Json{{"username", "Dono"}}).status, 409) << "names are unique across companies too";
    struct Row {
        Json patch;
        int status;
    };
    // Each row spoils one thing: a password of seven characters where eight pass, the owner role,
    // no modules, an unknown module, an unknown permission, an accented name, a name of two
    // letters. The name "outro.nome" can be reused because a refused request must create nothing.
    const Row rows[] = {
        {{{"username", "outro.nome"}, {"password", "1234567"}}, 422},
        {{{"username", "outro.nome"}, {"role", "owner"}}, 422},
        {{{"username", "outro.nome"}, {"modules", Json::array()}}, 422},
        {{{"username", "outro.nome"}, {"modules", {"financeiro"}}}, 422},
        {{{"username", "outro.nome"}, {"permissions", {"orders.delete_all"}}}, 422},
        {{{"username", "joão"}}, 422},
        {{{"username", "ab"}}, 422},
    };
    for (const auto& row : rows) {
        Reply r = create(row.patch);
        EXPECT_EQ(r.status, row.status) << row.patch << r.body;
        EXPECT_FALSE(r.detail().empty());
    }
    Reply owner = api().get("/users", demo->owner);
    for (const auto& u : owner.json()) {
        EXPECT_FALSE(u.contains("password"));
        EXPECT_FALSE(u.contains("password_hash"));
    }
    // The owner tries to deactivate the very account the request is made with, which must be
    // refused with 403.
    int64_t ownerId = api().get("/auth/me", demo->owner).json()["user_id"];
    EXPECT_EQ(api().patch("/users/" + std::to_string(ownerId), Json{{"active", false}}, demo->owner).status,
              403);
}

TEST_F(Auth, LogNamesRequestsButNoSecrets) {
    std::string token = api().login("estoque", "estoque1234");
    api().get("/products?search=segredo", token);
    // The line is written just after the answer is sent.
    std::string log;
    // Polls up to 100 times at 10 ms, about one second, and stops as soon as the line appears.
    for (int i = 0; i < 100 && log.find("GET /products 200") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = demo->server->log();
    }
    EXPECT_NE(log.find("GET /products 200"), std::string::npos) << log;
    EXPECT_NE(log.find("POST /auth/login 200"), std::string::npos);
    // The search word was part of the query string, so the log may show the path but not what
    // follows the question mark. Neither session tokens nor the password may appear.
    for (const std::string& secret : {token, demo->owner, std::string("estoque1234"), std::string("segredo")})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST(Commands, SeedAndCreateCompanyRefuseWhatWouldHarm) {
    TempDir dir;
    std::string db = (dir.path / "k.db").string();
    // The password comes through standard input. One that is too short and an empty input both end
    // with exit code 2.
    EXPECT_EQ(runServerCommand({"create-company", "--db", db, "Loja", "dona"}, "curta\n").exitCode, 2);
    EXPECT_EQ(runServerCommand({"create-company", "--db", db, "Loja", "dona"}, "").exitCode, 2);
    RunResult made = runServerCommand({"create-company", "--db", db, "Loja", "Dona"}, "senha-da-dona\n");
    EXPECT_EQ(made.exitCode, 0) << made.out;
    EXPECT_EQ(made.out.find("senha-da-dona"), std::string::npos);
    // The existing user was created as "Dona", so this name is taken regardless of case and the
    // second company must be refused.
    EXPECT_NE(runServerCommand({"create-company", "--db", db, "Outra", "dona"}, "senha-da-dona\n").exitCode,
              0);
    RunResult seeded = runServerCommand({"seed-demo", "--db", db});
    EXPECT_NE(seeded.exitCode, 0) << "seed-demo never mixes into a database with data";
    // One company in total also shows that the refused attempts above, two before and one after
    // the successful one, left no company behind.
    EXPECT_EQ(sqlScalar(dir.path / "k.db", "SELECT COUNT(*) FROM companies"), "1");

    // Port 0 lets the system choose a free port, so the address without a certificate is the
    // reason for the refusal and not a port in use.
    RunResult plain = runServerCommand({"serve", "--db", db, "--listen", "0.0.0.0:0"});
    EXPECT_EQ(plain.exitCode, 2) << "plain HTTP only on loopback";
    EXPECT_NE(plain.out.find("TLS"), std::string::npos) << plain.out;
}

TEST(Commands, ServesTlsBeyondLoopback) {
    TempDir dir;
    writeSelfSignedCertificate(dir.path / "cert.pem", dir.path / "key.pem");
    // The company must exist before the server starts on this database, because the login further
    // down needs a user.
    ASSERT_EQ(
        runServerCommand({"create-company", "--db", (dir.path / "tls.db").string(), "Segura", "dona.tls"},
                         "senha-segura\n")
            .exitCode,
        0);
    ServerProcess server(dir.path / "tls.db",
                         {"--listen", "0.0.0.0:0", "--tls-cert", (dir.path / "cert.pem").string(),
                          "--tls-key", (dir.path / "key.pem").string(), "--public-url",
                          "https://oficina.example/"});
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(server.origin().rfind("https://0.0.0.0:", 0), 0u) << server.origin();
    httplib::SSLClient tls("127.0.0.1", server.port());
    // The certificate was made for this test and signed by itself, so the client would reject it
    // if it verified it.
    tls.enable_server_certificate_verification(false);
    auto r = tls.Get("/auth/me");
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 401);
    auto login = tls.Post("/auth/login", R"({"username": "dona.tls", "password": "senha-segura"})",
                          "application/json");
    ASSERT_TRUE(login);
    ASSERT_EQ(login->status, 200);
    httplib::Headers auth = {
        {"Authorization", "Bearer " + Json::parse(login->body)["access_token"].get<std::string>()}};
    auto customer = tls.Post("/customers", auth, R"({"name": "Cliente"})", "application/json");
    auto order = tls.Post("/work-orders", auth,
                          R"({"customer_id": )" +
                              std::to_string(Json::parse(customer->body)["id"].get<int64_t>()) + "}",
                          "application/json");
    ASSERT_EQ(order->status, 201) << order->body;
    auto link = tls.Post("/work-orders/" + std::to_string(Json::parse(order->body)["id"].get<int64_t>()) +
                             "/tracking-link",
                         auth, "{}", "application/json");
    ASSERT_EQ(link->status, 200);
    // The public address was given with a slash at its end; the link must still have a single
    // slash before "t/", and must not carry the address the server listens on.
    EXPECT_EQ(
        Json::parse(link->body)["tracking_url"].get<std::string>().rfind("https://oficina.example/t/", 0), 0u)
        << link->body;
    // A plain request must not reach the routes. Either no answer at all or any status other than
    // the 401 seen over TLS is accepted.
    httplib::Client plain("127.0.0.1", server.port());
    auto p = plain.Get("/auth/me");
    EXPECT_TRUE(!p || p->status != 401) << "no plain HTTP answer on the TLS port";
}

TEST(Commands, StopsCleanlyOnSigterm) {
    TempDir dir;
    ServerProcess server(dir.path / "s.db");
    Api api(server.port());
    // The answer proves the server was serving before it is told to stop, so the log line checked
    // afterwards belongs to a real shutdown.
    EXPECT_EQ(api.get("/auth/me").status, 401);
    server.stop();
    EXPECT_NE(server.log().find("stopped"), std::string::npos) << server.log();
}

} // namespace
