// The HTTP layer on an open network: oversized headers, slow and silent clients, bodies refused from
// their declared length, deadlines, connections per address, the workers' shares and the request log,
// each tried over raw loopback sockets as an outsider would.
#include "auth/passwords.h"
#include "auth/tokens.h"
#include "http/http_server.h"
#include "routes/common.h"
#include "support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

using namespace kovra::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// One raw connection, from a chosen loopback address.
class Raw {
public:
    explicit Raw(int port, const std::string& from = "127.0.0.1") {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~Raw() { close(fd_); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    bool connected() const { return connected_; }
    bool send(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // The next complete answer (status line, headers, Content-Length bytes); status 0 when none came
    // within the time or the connection closed first.
    Reply answer(std::chrono::milliseconds within) {
        const auto end = Clock::now() + within;
        for (;;) {
            size_t head = in_.find("\r\n\r\n");
            if (head != std::string::npos) {
                size_t length = 0;
                std::string lower = in_.substr(0, head);
                for (auto& c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (auto at = lower.find("content-length:"); at != std::string::npos)
                    length = std::stoul(lower.substr(at + 15));
                if (in_.size() >= head + 4 + length) {
                    Reply r{std::atoi(in_.c_str() + 9), in_.substr(head + 4, length), ""};
                    in_.erase(0, head + 4 + length);
                    return r;
                }
            }
            if (!readSome(end))
                return Reply{};
        }
    }

    // Whether the server closed the connection within the time (anything it sends is read and dropped).
    bool closedWithin(std::chrono::milliseconds within) {
        const auto end = Clock::now() + within;
        while (readSome(end))
            in_.clear();
        return closed_;
    }

private:
    // Reads what arrives before `end`; false on timeout or close.
    bool readSome(Clock::time_point end) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            return false;
        char buf[65536];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        in_.append(buf, static_cast<size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string in_;
};

long residentKb(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// A shop of its own with the server options a test needs, and its owner signed in.
struct Shop {
    explicit Shop(std::vector<std::string> options = {}) {
        auto db = dir.path / "rede.db";
        RunResult made = runServerCommand(
            {"create-company", "--db", db.string(), "Oficina Rede", "dono.rede"}, "senha-rede-1\n");
        EXPECT_EQ(made.exitCode, 0) << made.out;
        server = std::make_unique<ServerProcess>(db, std::move(options));
        token = Api(server->port()).login("dono.rede", "senha-rede-1");
    }
    int port() const { return server->port(); }
    std::string me() const {
        return "GET /auth/me HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n";
    }
    TempDir dir;
    std::unique_ptr<ServerProcess> server;
    std::string token;
};

std::string headerOfBytes(size_t bytes) {
    std::string out = "GET /auth/me HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const std::string filler(1000, 'a');
    for (size_t i = 0; out.size() < bytes; ++i)
        out += "X-Filler-" + std::to_string(i) + ": " + filler + "\r\n";
    return out + "\r\n";
}

TEST(HttpLimits, OversizedHeadersGet431AndMemoryStaysFlat) {
    Shop shop;
    Raw warm(shop.port());
    ASSERT_TRUE(warm.send(shop.me()));
    ASSERT_EQ(warm.answer(5s).status, 200);
    const long before = residentKb(shop.server->pid());
    ASSERT_GT(before, 0);

    constexpr int kParallel = 8;
    std::atomic<int> refused{0};
    std::vector<std::thread> attackers;
    for (int i = 0; i < kParallel; ++i)
        attackers.emplace_back([&] {
            Raw c(shop.port());
            c.send(headerOfBytes(8u << 20));
            if (c.answer(20s).status == 431)
                ++refused;
        });
    for (auto& t : attackers)
        t.join();
    EXPECT_EQ(refused.load(), kParallel);
    const long after = residentKb(shop.server->pid());
    EXPECT_LT(after - before, 16 * 1024) << "kB grown by " << kParallel << " headers of 8 MB";

    // The caps themselves: field count, header size and request line, and a header just inside them.
    auto fields = [](int n) {
        std::string out = "GET /auth/me HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (int i = 1; i < n; ++i)
            out += "X-F" + std::to_string(i) + ": 1\r\n";
        return out + "\r\n";
    };
    struct Row {
        std::string request;
        int status;
    };
    const Row rows[] = {
        {fields(64), 401},
        {fields(65), 431},
        {headerOfBytes(15 * 1024), 401},
        {headerOfBytes(17 * 1024), 431},
        {"GET /" + std::string(20 * 1024, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
    };
    for (const auto& r : rows) {
        Raw c(shop.port());
        c.send(r.request);
        Reply reply = c.answer(5s);
        EXPECT_EQ(reply.status, r.status) << r.request.substr(0, 60);
        EXPECT_FALSE(reply.detail().empty());
    }
    EXPECT_TRUE(warm.send(shop.me()));
    EXPECT_EQ(warm.answer(5s).status, 200) << "the server still serves its keep-alive connections";
}

// 200 connections that never finish their request (half trickling header bytes, half declaring a body
// they never send) hold no handler: a signed-in client gets every answer within a second.
TEST(HttpLimits, SlowAndSilentClientsDoNotHoldTheServer) {
    Shop shop;
    std::vector<std::unique_ptr<Raw>> slow;
    for (int i = 0; i < 200; ++i) {
        auto c = std::make_unique<Raw>(shop.port(), "127.0.0." + std::to_string(2 + i % 4));
        ASSERT_TRUE(c->connected());
        if (i % 2 == 0)
            c->send("GET /auth/me HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
        else
            c->send("POST /customers HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + shop.token +
                    "\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{");
        slow.push_back(std::move(c));
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done) {
            for (size_t i = 0; i < slow.size(); i += 2)
                slow[i]->send("a");
            for (int k = 0; k < 30 && !done; ++k)
                std::this_thread::sleep_for(10ms);
        }
    });
    Raw client(shop.port());
    int answered = 0;
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(client.send(shop.me()));
        Reply r = client.answer(1s);
        EXPECT_EQ(r.status, 200) << "request " << i;
        answered += r.status == 200;
    }
    done = true;
    trickle.join();
    EXPECT_EQ(answered, 30);
}

TEST(HttpLimits, DeadlinesCloseSlowIdleAndUnfinishedRequests) {
    Shop shop({"--request-timeout", "1", "--idle-timeout", "0.5"});

    // Header bytes trickling in forever: closed at the request's deadline, whatever still arrives.
    Raw trickling(shop.port());
    trickling.send("GET /auth/me HTTP/1.1\r\n");
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i) {
        trickling.send("X");
        closed = trickling.closedWithin(100ms);
    }
    EXPECT_TRUE(closed) << "still open after 10 s of one byte every 100 ms";

    // A body declared and never sent.
    Raw unfinished(shop.port());
    unfinished.send("POST /customers HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n{");
    EXPECT_TRUE(unfinished.closedWithin(10s));

    // A keep-alive connection with nothing more to ask.
    Raw idle(shop.port());
    ASSERT_TRUE(idle.send(shop.me()));
    ASSERT_EQ(idle.answer(5s).status, 200);
    EXPECT_TRUE(idle.closedWithin(10s));
}

TEST(HttpLimits, ConnectionsPerAddressAreCapped) {
    Shop shop({"--max-connections-per-address", "5"});
    std::vector<std::unique_ptr<Raw>> held;
    for (int i = 0; i < 5; ++i) {
        held.push_back(std::make_unique<Raw>(shop.port(), "127.0.0.6"));
        ASSERT_TRUE(held.back()->send(shop.me()));
        ASSERT_EQ(held.back()->answer(5s).status, 200);
    }
    Raw sixth(shop.port(), "127.0.0.6");
    EXPECT_TRUE(sixth.closedWithin(5s)) << "a sixth connection of one address is closed at once";
    Raw elsewhere(shop.port(), "127.0.0.7");
    ASSERT_TRUE(elsewhere.send(shop.me()));
    EXPECT_EQ(elsewhere.answer(5s).status, 200) << "other addresses are served";

    held.clear();
    int status = 0;
    for (int i = 0; i < 50 && status != 200; ++i) {
        Raw again(shop.port(), "127.0.0.6");
        again.send(shop.me());
        status = again.answer(200ms).status;
    }
    EXPECT_EQ(status, 200) << "closed connections free their places";
}

TEST(HttpLimits, BodiesAreRefusedFromTheirDeclaredLength) {
    Shop shop;
    struct Row {
        std::string path;
        size_t declared;
    };
    const Row rows[] = {
        {"/customers", 2u << 20},    {"/auth/login", 1u << 30},  {"/work-orders/1/photos", 9u << 20},
        {"/nfe/preview", 60u << 20}, {"/nfe/import", 60u << 20}, {"/nfe/imports/1/recover", 60u << 20}};
    for (const auto& r : rows) {
        Raw c(shop.port());
        c.send("POST " + r.path + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + shop.token +
               "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(r.declared) +
               "\r\n\r\n{\"name\": \"");
        Reply reply = c.answer(5s);
        EXPECT_EQ(reply.status, 413) << r.path << ": answered before the body is sent";
        EXPECT_EQ(reply.detail(), "O corpo da requisição excede o tamanho permitido.");
    }
}

// Each line of the request log names the request's own user and time, also for a request refused
// before any route saw it, after a signed-in request on the same connection.
TEST(HttpLimits, RequestLogNamesEachRequestsOwnUser) {
    Shop shop;
    Raw c(shop.port());
    ASSERT_TRUE(c.send(shop.me()));
    ASSERT_EQ(c.answer(5s).status, 200);
    auto sent = Clock::now();
    c.send("POST /customers HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n");
    ASSERT_EQ(c.answer(5s).status, 413);
    const double clientMs = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    Raw garbage(shop.port());
    garbage.send("NOT HTTP AT ALL\r\n\r\n");
    EXPECT_EQ(garbage.answer(5s).status, 400);

    std::string refusedLine, garbageLine;
    for (int i = 0; i < 200 && garbageLine.empty(); ++i) {
        std::istringstream log(shop.server->log());
        for (std::string line; std::getline(log, line);) {
            if (line.find(" 413 ") != std::string::npos)
                refusedLine = line;
            if (line.find(" 400 ") != std::string::npos)
                garbageLine = line;
        }
        if (garbageLine.empty())
            std::this_thread::sleep_for(25ms);
    }
    ASSERT_FALSE(refusedLine.empty()) << shop.server->log();
    EXPECT_EQ(refusedLine.rfind("POST /customers 413 ", 0), 0u) << refusedLine;
    EXPECT_EQ(refusedLine.substr(refusedLine.size() - 7), " user=-") << refusedLine;
    const double loggedMs = std::atof(refusedLine.c_str() + std::string("POST /customers 413 ").size());
    EXPECT_LE(loggedMs, clientMs + 5) << refusedLine << ": longer than the client waited";
    ASSERT_FALSE(garbageLine.empty()) << shop.server->log();
    EXPECT_EQ(garbageLine.substr(garbageLine.size() - 7), " user=-") << garbageLine;

    // A path whose escapes decode to blanks and a line break stays one line, written as it was sent.
    Raw forger(shop.port());
    forger.send("GET /x%20200%201.0ms%20user=1%0Dforged%0A%09GET%20/auth/me HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(forger.answer(5s).status, 404);
    std::string forgedLine;
    for (int i = 0; i < 200 && forgedLine.empty(); ++i) {
        std::istringstream log(shop.server->log());
        for (std::string line; std::getline(log, line);)
            if (line.find("forged") != std::string::npos)
                forgedLine = line;
        if (forgedLine.empty())
            std::this_thread::sleep_for(25ms);
    }
    EXPECT_EQ(forgedLine.rfind("GET /x%20200%201.0ms%20user=1%0Dforged%0A%09GET%20/auth/me 404 ", 0), 0u)
        << forgedLine;
    EXPECT_EQ(forgedLine.find('\r'), std::string::npos);
    EXPECT_EQ(forgedLine.substr(forgedLine.size() - 7), " user=-") << forgedLine;
}

// A request claims a share of the body budget only as it proves itself: a body declared for a path no
// route serves, or for a route without a valid token, is refused before any of it is read, and a
// signed-in client's declared body holds only the bytes that arrived. Declarations far past the
// budget of every kind, held open, leave sign-ins and writes answered.
TEST(HttpLimits, BodiesClaimTheBudgetOnlyAsTheyProveThemselves) {
    Shop shop;
    auto post = [](const std::string& path, const std::string& token, size_t declared) {
        std::string head = "POST " + path + " HTTP/1.1\r\nHost: x\r\n";
        if (!token.empty())
            head += "Authorization: Bearer " + token + "\r\n";
        return head + "Content-Type: application/json\r\nContent-Length: " + std::to_string(declared) +
               "\r\n\r\n";
    };
    const std::string unknownToken(43, 'A');
    struct Row {
        std::string path;
        std::string token;
        size_t declared;
        int status; // answered before the body; 0 when the body is awaited
    };
    const Row rows[] = {
        {"/x/photos", "", 8u << 20, 404},
        {"/x/photos", shop.token, 8u << 20, 404},
        {"/customers/photos", shop.token, 8u << 20, 404},
        {"/work-orders/1/photos", "", 8u << 20, 401},
        {"/work-orders/1/photos", unknownToken, 8u << 20, 401},
        {"/customers", "", 1u << 20, 401},
        {"/auth/login", "", 1u << 20, 413},
        {"/work-orders/1/photos", shop.token, 8u << 20, 0},
        {"/auth/login", "", 8000, 0},
    };
    std::vector<std::unique_ptr<Raw>> held;
    for (const auto& r : rows) {
        for (int i = 0; i < 12; ++i) {
            auto c = std::make_unique<Raw>(shop.port(), "127.0.0." + std::to_string(20 + i));
            ASSERT_TRUE(c->send(post(r.path, r.token, r.declared) + "{"));
            if (r.status != 0)
                EXPECT_EQ(c->answer(5s).status, r.status) << r.path;
            held.push_back(std::move(c));
        }
    }
    Api api(shop.port());
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(api.login("dono.rede", "senha-rede-1").empty());
        Reply made = api.post("/customers", Json{{"name", "Cliente " + std::to_string(i)}}, shop.token);
        EXPECT_EQ(made.status, 201) << made.body;
    }
    // The awaited bodies still arrive and are handled.
    Raw late(shop.port());
    const std::string body = R"({"name": "Cliente Tardio"})";
    ASSERT_TRUE(late.send(post("/customers", shop.token, body.size())));
    ASSERT_TRUE(late.send(body));
    EXPECT_EQ(late.answer(5s).status, 201);
}

// Connections that proved nothing give way to those that did. An attacker behind a shop's address
// holds every place of that address with unfinished requests (and opens new ones as old ones are
// dropped), while others fill the whole server: the shop's signed-in users still get every answer,
// on new connections from that address and from others, and a signed-in connection is never dropped.
TEST(HttpLimits, UnprovenConnectionsGiveWayToSignedInUsers) {
    Shop shop({"--max-connections-per-address", "8", "--max-connections", "40"});
    Raw kept(shop.port(), "127.0.0.6");
    ASSERT_TRUE(kept.send(shop.me()));
    ASSERT_EQ(kept.answer(5s).status, 200);

    std::atomic<bool> done{false};
    std::atomic<int> opened{0};
    const std::string unfinished = "GET /auth/me HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    std::thread attacker([&] {
        std::deque<std::unique_ptr<Raw>> mine;
        while (!done) {
            auto c = std::make_unique<Raw>(shop.port(), "127.0.0.6");
            c->send(unfinished);
            mine.push_back(std::move(c));
            if (mine.size() > 16)
                mine.pop_front();
            ++opened;
            std::this_thread::sleep_for(20ms);
        }
    });
    std::vector<std::unique_ptr<Raw>> flood;
    for (int i = 0; i < 48; ++i) {
        flood.push_back(std::make_unique<Raw>(shop.port(), "127.0.0." + std::to_string(10 + i % 6)));
        flood.back()->send(unfinished);
    }
    while (opened < 16)
        std::this_thread::sleep_for(5ms);

    int sameAddress = 0, otherAddress = 0;
    for (int i = 0; i < 10; ++i) {
        Raw shopClient(shop.port(), "127.0.0.6");
        shopClient.send(shop.me());
        sameAddress += shopClient.answer(3s).status == 200;
        Raw elsewhere(shop.port(), "127.0.0.30");
        elsewhere.send(shop.me());
        otherAddress += elsewhere.answer(3s).status == 200;
    }
    ASSERT_TRUE(kept.send(shop.me()));
    EXPECT_EQ(kept.answer(3s).status, 200) << "the signed-in connection was kept";
    done = true;
    attacker.join();
    EXPECT_EQ(sameAddress, 10) << "answers for the shop behind the attacker's address";
    EXPECT_EQ(otherAddress, 10) << "answers from another address while the server is full";
}

// A route open without a token that holds its worker until the test lets it go, as a page waiting on
// a slow store would; it notes how many of its requests run at once.
class HeldPage {
public:
    void operator()(kovra::server::Call& c) {
        std::unique_lock lock(m_);
        mostAtOnce_ = std::max(mostAtOnce_, ++running_);
        cv_.notify_all();
        cv_.wait(lock, [&] { return released_; });
        --running_;
        c.json(200, Json{{"ok", true}});
    }
    void release() {
        {
            std::lock_guard lock(m_);
            released_ = true;
        }
        cv_.notify_all();
    }
    int mostAtOnce() {
        std::lock_guard lock(m_);
        return mostAtOnce_;
    }
    // True once `count` requests are running here (false after `limit`).
    bool waitRunning(int count, std::chrono::milliseconds limit) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, limit, [&] { return running_ >= count; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool released_ = false;
    int running_ = 0, mostAtOnce_ = 0;
};

// The HTTP server in this process over a shop's store, with the sign-in, an open route that holds its
// worker (`/lenta`) and a route that needs a token (`/minha`); the owner's token, and a technician who
// may sign in as "tecnico" with "senha-tecnico".
struct HeldServer {
    explicit HeldServer(kovra::server::HttpLimits limits)
        : router(*shop.store, kovra::server::ServerConfig{}), token(kovra::server::newToken()) {
        shop.store->addSession(shop.company, shop.owner.id, kovra::server::tokenHash(token),
                               kovra::server::nowSeconds() + 3600);
        kovra::server::User technician;
        technician.username = "tecnico";
        technician.role = "technician";
        technician.modules = {"work_orders"};
        technician.active = true;
        technician.passwordHash = kovra::server::hashPassword("senha-tecnico");
        shop.store->createUser(shop.company, technician);
        kovra::server::registerAuthRoutes(router);
        router.get(
            "/lenta", [this](kovra::server::Call& c) { page(c); }, false);
        router.get("/minha", [](kovra::server::Call& c) { c.json(200, Json{{"id", c.me().id}}); });
        server = std::make_unique<kovra::server::HttpServer>(router, limits);
        port = server->bind("127.0.0.1", 0);
        serving = std::thread([this] { server->run(); });
    }
    ~HeldServer() {
        page.release();
        server->stop();
        serving.join();
    }
    std::string get(const std::string& path, const std::string& bearer = "") const {
        std::string out = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!bearer.empty())
            out += "Authorization: Bearer " + bearer + "\r\n";
        return out + "\r\n";
    }

    ShopStore shop;
    kovra::server::Router router;
    std::string token;
    HeldPage page;
    std::unique_ptr<kovra::server::HttpServer> server;
    int port = 0;
    std::thread serving;
};

// Requests without a valid token hold all the workers but one and a quarter of the queue. While a
// flood of them holds every place it may, the rest refused at once with the busy answer, a signed-in
// user is still answered on the connection it proved itself on, on a new one (its token known from
// before) and right after signing in; a made-up token or none gets nothing more than the flood.
TEST(WorkerShares, OpenRequestsLeaveSignedInUsersAWorkerAndPlacesInTheQueue) {
    kovra::server::HttpLimits limits;
    limits.workers = 2;
    limits.maxQueuedJobs = 16;
    HeldServer held(limits);
    ASSERT_GT(held.port, 0);
    Raw kept(held.port, "127.0.0.6");
    ASSERT_TRUE(kept.send(held.get("/minha", held.token)));
    ASSERT_EQ(kept.answer(5s).status, 200);

    constexpr int kFlood = 20;
    std::vector<std::unique_ptr<Raw>> flood;
    for (int i = 0; i < kFlood; ++i) {
        flood.push_back(std::make_unique<Raw>(held.port, "127.0.0." + std::to_string(20 + i % 5)));
        ASSERT_TRUE(flood.back()->send(held.get("/lenta")));
        // The first one is on its worker before the others come, so the queue's places are what
        // the rest may take.
        if (i == 0)
            ASSERT_TRUE(held.page.waitRunning(1, 5000ms));
    }
    // One running and four waiting: the rest is refused as it arrives.
    constexpr int kAdmitted = 1 + 16 / 4;
    std::vector<int> status(kFlood, 0);
    int refused = 0;
    for (auto end = Clock::now() + 5s; Clock::now() < end && refused < kFlood - kAdmitted;)
        for (int i = 0; i < kFlood; ++i)
            if (status[i] == 0) {
                Reply r = flood[i]->answer(10ms);
                status[i] = r.status;
                if (r.status == 503) {
                    ++refused;
                    EXPECT_EQ(r.detail(), "Servidor ocupado. Tente novamente em instantes.");
                }
            }
    EXPECT_EQ(refused, kFlood - kAdmitted);
    EXPECT_EQ(std::count(status.begin(), status.end(), 0), kAdmitted) << "the admitted ones are still held";
    EXPECT_EQ(held.page.mostAtOnce(), 1) << "open requests ran on one of the two workers";

    // A sign-in is not held up by them either (its hash has workers of its own), and the token it
    // hands out is known at once.
    Raw signIn(held.port, "127.0.0.8");
    const std::string body = Json{{"username", "tecnico"}, {"password", "senha-tecnico"}}.dump();
    ASSERT_TRUE(signIn.send("POST /auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                            "Content-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body));
    Reply signedIn = signIn.answer(10s);
    ASSERT_EQ(signedIn.status, 200) << signedIn.body;
    const std::string fresh = signedIn.json().value("access_token", "");

    struct Row {
        const char* what;
        Raw* on; // null: a new connection
        std::string request;
        int status;
    };
    const Row rows[] = {
        {"the signed-in connection", &kept, held.get("/minha", held.token), 200},
        {"a new connection with the known token", nullptr, held.get("/minha", held.token), 200},
        {"a token just handed out by a sign-in", nullptr, held.get("/minha", fresh), 200},
        {"a made-up token", nullptr, held.get("/minha", std::string(43, 'A')), 503},
        {"no token", nullptr, held.get("/minha"), 503},
        {"the open route", nullptr, held.get("/lenta"), 503},
    };
    for (const auto& row : rows) {
        Raw other(held.port, "127.0.0.7");
        Raw& c = row.on ? *row.on : other;
        ASSERT_TRUE(c.send(row.request)) << row.what;
        EXPECT_EQ(c.answer(5s).status, row.status) << row.what;
    }

    held.page.release();
    for (int i = 0; i < kFlood; ++i)
        if (status[i] == 0)
            EXPECT_EQ(flood[i]->answer(5s).status, 200);
    Raw after(held.port, "127.0.0.7");
    ASSERT_TRUE(after.send(held.get("/lenta")));
    EXPECT_EQ(after.answer(5s).status, 200) << "the share is free again";
    EXPECT_EQ(held.page.mostAtOnce(), 1);
}

// The next answer of each connection, each waited for up to a minute (a sign-in guess waits for the
// hashes before it), counted by status.
std::map<int, int> statusesOf(std::vector<std::unique_ptr<Raw>>& conns, const std::string& refusal) {
    std::map<int, int> out;
    for (auto& c : conns) {
        Reply r = c->answer(60s);
        out[r.status]++;
        if (r.status == 429 || r.status == 503)
            EXPECT_EQ(r.detail(), refusal);
    }
    return out;
}

// Each sign-in costs a password hash, so guesses of made-up names are open work with places of their
// own: four at a time per address group (past them the throttle's answer) and sixteen waiting in all,
// the rest refused at once with the busy answer however many addresses guess. The owner's password
// change for a user takes the hash worker kept for signed-in users: it is answered while the guesses
// sent before it still wait.
TEST(HttpLimits, GuessedSignInsKeepNoSignedInUserWaiting) {
    Shop shop;
    Api api(shop.port());
    Reply made = api.post("/users",
                          Json{{"username", "tecnico.rede"},
                               {"password", "senha-tecnico-1"},
                               {"role", "technician"},
                               {"modules", {"work_orders"}},
                               {"permissions", {"orders.view_assigned"}}},
                          shop.token);
    ASSERT_EQ(made.status, 201) << made.body;
    const std::string user = "/users/" + std::to_string(made.json().value("id", int64_t(0)));
    int guess = 0;
    auto guesses = [&](std::vector<std::unique_ptr<Raw>>& into, const std::string& from, int count) {
        for (int i = 0; i < count; ++i) {
            const std::string body =
                Json{{"username", "nome." + std::to_string(++guess)}, {"password", "chute-errado"}}.dump();
            into.push_back(std::make_unique<Raw>(shop.port(), from));
            into.back()->send("POST /auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                              "Content-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body);
        }
    };

    // Twelve guesses from three addresses, all within the share; once the first is answered the rest
    // wait for the one worker open work may use.
    std::vector<std::unique_ptr<Raw>> waiting;
    for (int a = 0; a < 3; ++a)
        guesses(waiting, "127.0.0." + std::to_string(100 + a), 4);
    std::vector<int> status(waiting.size(), 0);
    bool anyAnswered = false;
    for (auto end = Clock::now() + 20s; !anyAnswered && Clock::now() < end;)
        for (size_t i = 0; i < waiting.size() && !anyAnswered; ++i)
            anyAnswered = (status[i] = waiting[i]->answer(5ms).status) != 0;
    ASSERT_TRUE(anyAnswered) << "no guess answered";
    Raw change(shop.port(), "127.0.0.6");
    const std::string body = Json{{"password", "senha-tecnico-2"}}.dump();
    ASSERT_TRUE(change.send("PATCH " + user + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + shop.token +
                            "\r\nContent-Type: application/json\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body));
    EXPECT_EQ(change.answer(10s).status, 200);
    int stillWaiting = 0;
    for (size_t i = 0; i < waiting.size(); ++i)
        if (status[i] == 0)
            stillWaiting += (status[i] = waiting[i]->answer(2ms).status) == 0;
    EXPECT_GE(stillWaiting, 6) << "guesses sent before the password change still wait when it is answered";
    for (size_t i = 0; i < waiting.size(); ++i)
        EXPECT_EQ(status[i] ? status[i] : waiting[i]->answer(60s).status, 401);
    EXPECT_FALSE(api.login("tecnico.rede", "senha-tecnico-2").empty());

    // Five at once from one address: one is refused at once, as the sign-in throttle refuses.
    std::vector<std::unique_ptr<Raw>> oneAddress;
    guesses(oneAddress, "127.0.0.110", 5);
    std::map<int, int> statuses =
        statusesOf(oneAddress, "Muitas tentativas de acesso. Aguarde 1 segundo(s) e tente novamente.");
    EXPECT_EQ(statuses[429], 1);
    EXPECT_EQ(statuses[401], 4);

    // Four at once from each of six addresses: sixteen wait, whatever the addresses, and the others
    // are refused (a few more places free as guesses are taken and answered while the rest arrive).
    std::vector<std::unique_ptr<Raw>> manyAddresses;
    for (int a = 0; a < 6; ++a)
        guesses(manyAddresses, "127.0.0." + std::to_string(120 + a), 4);
    statuses = statusesOf(manyAddresses, "Servidor ocupado. Tente novamente em instantes.");
    EXPECT_GE(statuses[503], 4);
    EXPECT_LE(statuses[503], 24 - 16);
    EXPECT_EQ(statuses[503] + statuses[401], 24);
}

} // namespace

// A client that sends "Expect: 100-continue" waits for the go-ahead before its body: it gets it once
// the declared body is accepted, and a refusal instead of a go-ahead when the body is too big.
TEST(HttpLimits, ExpectContinueIsAnsweredBeforeTheBody) {
    Shop shop;
    const std::string body = R"({"name":"Cliente Espera"})";
    auto head = [&](size_t length) {
        return "POST /customers HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + shop.token +
               "\r\nContent-Type: application/json\r\nExpect: 100-continue\r\nContent-Length: " +
               std::to_string(length) + "\r\n\r\n";
    };
    Raw waiting(shop.port());
    ASSERT_TRUE(waiting.send(head(body.size())));
    EXPECT_EQ(waiting.answer(5s).status, 100);
    ASSERT_TRUE(waiting.send(body));
    Reply made = waiting.answer(5s);
    EXPECT_EQ(made.status, 201) << made.body;

    Raw tooBig(shop.port());
    ASSERT_TRUE(tooBig.send(head(64u << 20)));
    EXPECT_EQ(tooBig.answer(5s).status, 413);
}
