// The two storages side by side in one run, against real kovra-server processes on loopback:
//   - GET /auth/me with 1 connection (the baseline) and 200 connections;
//   - GET /work-orders of a shop with 20,000 orders on one connection;
//   - a mixed load of 200 connections for 60 s: every list route read (/work-orders, /customers,
//     /equipment, /services, /products, /nfe/imports, /stock/movements) with a write among every
//     eight requests (a customer, equipment, a service, a product, an order, a stock entry), with the
//     server's resident memory before and after.
// SQLite always; PostgreSQL when KOVRA_BENCH_PG_URL names a cluster's administration database (for
// example under scripts/with-postgres.sh, with KOVRA_BENCH_PG_URL=$KOVRA_TEST_PG_URL): the benchmark
// then creates and fills its own database "kovra_bench". Both are filled through the storage
// interface before their server starts.
#include "auth/passwords.h"
#include "load.h"
#include "store/store.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>
#include <sodium.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kovra::server;
namespace fs = std::filesystem;

namespace {

// With these sizes the large shop gets 500 customers and 5,000 orders with a service item, the
// small one 60 customers and 15 such orders.
constexpr int kLargeShopOrders = 20000;
constexpr int kSmallShopOrders = 60;

// Sends one request on its own connection and collects everything until the server closes it. The
// request must therefore ask for "Connection: close", as login() does; on a keep-alive connection
// the recv loop would go on waiting after the answer. A refused connection gives an empty string,
// which login() then reports as a failure.
std::string roundTrip(int port, const std::string& request) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return {};
    }
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    close(fd);
    return out;
}

// Builds the whole text of a request for the load plans. It names no Connection header, so under
// HTTP/1.1 the connection stays open for the next request. Anything but a GET carries a
// Content-Length, even for an empty body, so the server knows where the request ends.
std::string request(const std::string& method, const std::string& path, const std::string& token,
                    const std::string& body = "") {
    std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.empty())
        r += "Authorization: Bearer " + token + "\r\n";
    if (method != "GET")
        r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

// Resident memory of a process in KiB.
double rssKb(pid_t pid) {
    // The kernel writes the line as a label, blanks, a number and "kB"; atof skips the blanks and
    // stops at the unit, so "VmRSS:   20480 kB" gives 20480. A process that is gone, or has no
    // such line, gives 0.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6);
    return 0;
}

// The ids that the write requests of the mixed load must name; they are known only once the shop
// is filled.
struct Shop {
    int64_t company = 0, customer = 0, product = 0;
};

// Creates a company with its owner and fills it through the store. `orders` must be at least 1:
// the customer list is as long as the smaller of `orders` and 500, and both front() and the modulo
// below need it not to be empty.
Shop fillShop(Store& store, const std::string& name, const std::string& owner, int orders) {
    User u;
    u.username = owner;
    u.role = "owner";
    u.modules = {"work_orders", "inventory", "nfe_cupom"};
    u.passwordHash = hashPassword("dono-bench-1");
    Shop shop;
    shop.company = store.createCompany(name, u);
    store.updateProductSettings(shop.company, false, false);
    int64_t ownerId = store.userByName(owner)->id;
    std::vector<int64_t> customers, equipment;
    // Customers stop at 500 while orders go on, so in the large shop each customer has 40 of the
    // 20,000 orders.
    for (int i = 0; i < std::min(orders, 500); ++i) {
        Customer c{0, "Cliente " + std::to_string(i), "000.000.000-00", "(11) 90000-0000", "", "Rua A, 1"};
        customers.push_back(store.createCustomer(shop.company, c));
        Equipment e{0, customers.back(), "Notebook", "Dell", "Inspiron", "SN" + std::to_string(i), ""};
        equipment.push_back(store.createEquipment(shop.company, e));
    }
    shop.customer = customers.front();
    Service s{0, "Diagnóstico", "", "", 8000, true};
    // The id is written back into `s` because addServiceItem() below is given this same object.
    s.id = store.createService(shop.company, s);
    Product p;
    p.name = "Memória 8 GB";
    p.unit = "UN";
    shop.product = store.createProduct(shop.company, p);
    store.recordMovement(shop.company, ownerId, shop.product, "entrada", 1000000, "carga");
    for (int i = 0; i < orders; ++i) {
        NewOrder o;
        // Customers and equipment were added in pairs, so the same index in both lists picks
        // equipment that belongs to the chosen customer. Order 500 starts again at pair 0.
        o.customerId = customers[i % customers.size()];
        o.equipmentId = equipment[i % equipment.size()];
        o.complaint = "Não liga após queda, tela piscando";
        o.dueDate = "2030-01-15";
        o.equipmentPassword = "1234";
        o.createdByUserId = ownerId;
        int64_t id = store.createOrder(shop.company, o);
        if (i % 4 == 0)
            store.addServiceItem(shop.company, id, s, 1000, 8000, ownerId);
    }
    return shop;
}

// One storage with its filled database and its server process.
struct Storage {
    // `db` is either a file path or a PostgreSQL URL and goes unchanged to the server's --db
    // option. `port` stays 0 until the server has logged the one it was given. An object owns its
    // child process and its directory, so it must not be copied: two destructors would stop the
    // same pid.
    std::string name, db;
    fs::path dir;
    pid_t pid = -1;
    int port = 0;
    Shop small;
    std::string largeToken, smallToken;

    // The order matters: the directory must exist before the default database path is built, the
    // data must be in place before the server starts, and the logins need both the running server
    // and the users that fillShop() created.
    Storage(std::string storageName, std::string database)
        : name(std::move(storageName)), db(std::move(database)) {
        // mkdtemp replaces the six X in place, so it needs a writable buffer of our own.
        std::string templ = (fs::temp_directory_path() / "kovra-bench-XXXXXX").string();
        dir = mkdtemp(templ.data());
        if (db.empty())
            db = (dir / "bench.db").string();
        {
            // The inner block ends this process's use of the store before the server opens the
            // same database. The prefix test accepts both "postgres:" and "postgresql:" URLs;
            // anything else is taken as an SQLite path.
            auto store = db.rfind("postgres", 0) == 0 ? openPostgresStore(db, 2) : openSqliteStore(db);
            fillShop(*store, "Oficina Bench", "dono", kLargeShopOrders);
            small = fillShop(*store, "Oficina Pequena", "dono60", kSmallShopOrders);
        }
        start();
        largeToken = login("dono");
        smallToken = login("dono60");
    }
    // Waits for the server to end before removing the directory, since its log, and for SQLite its
    // database, lie there. The error_code form keeps a failed removal from throwing out of the
    // destructor. A PostgreSQL database stays in the cluster until the next run drops it.
    ~Storage() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Starts the server on port 0, so the system picks a free port and two servers can run side by
    // side. The chosen port is then read from the server's log, to which the child's stderr is
    // sent.
    void start() {
        fs::path log = dir / "server.log";
        pid = fork();
        if (pid == 0) {
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
            execl(KOVRA_SERVER_BIN, KOVRA_SERVER_BIN, "serve", "--db", db.c_str(), "--listen", "127.0.0.1:0",
                  static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit leaves without running the exit handlers or
            // flushing the stream buffers copied from the parent.
            _exit(127);
        }
        const std::string marker = "listening on http://127.0.0.1:";
        // Looks up to 400 times, 25 ms apart, so the server has about 10 seconds to announce
        // itself.
        for (int i = 0; i < 400 && port == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            std::ifstream in(log);
            std::stringstream ss;
            ss << in.rdbuf();
            auto at = ss.str().find(marker);
            // The line must be complete before the number is read: a log caught halfway could show
            // 4012 for port 40123.
            if (at != std::string::npos && ss.str().find('\n', at) != std::string::npos)
                port = std::atoi(ss.str().c_str() + at + marker.size());
        }
        if (port == 0)
            throw std::runtime_error(name + " server did not start");
    }

    // The password is the one fillShop() gives to every owner; change both together.
    std::string login(const std::string& user) {
        std::string body = nlohmann::json{{"username", user}, {"password", "dono-bench-1"}}.dump();
        std::string answer =
            roundTrip(port, "POST /auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                            "Content-Type: application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body);
        auto at = answer.find("\r\n\r\n");
        // Parsing without exceptions turns an empty or malformed body into a value that is not an
        // object, so every bad answer ends in the same error below, with the answer's text.
        auto json =
            nlohmann::json::parse(at == std::string::npos ? "" : answer.substr(at + 4), nullptr, false);
        if (!json.is_object() || !json.contains("access_token"))
            throw std::runtime_error("login failed: " + answer);
        return json["access_token"];
    }

    // Seven reads, then one write, in turn through every list route.
    std::vector<std::string> mixedRequests() const {
        // The small shop is used so that the lists start short and the load measures many
        // requests, not a few huge answers.
        const std::string& t = smallToken;
        const std::string customer = std::to_string(small.customer), product = std::to_string(small.product);
        const std::vector<std::string> reads = {"/work-orders",    "/customers", "/equipment",
                                                "/services",       "/products",  "/nfe/imports",
                                                "/stock/movements"};
        const std::vector<std::pair<std::string, std::string>> writes = {
            {"/customers", R"({"name": "Cliente da carga"})"},
            {"/equipment", R"({"customer_id": )" + customer + R"(, "kind": "Celular"})"},
            {"/services", R"({"name": "Limpeza", "unit_price": "50.00"})"},
            {"/products", R"({"name": "Cabo USB"})"},
            {"/work-orders", R"({"customer_id": )" + customer + R"(, "complaint": "Tela quebrada"})"},
            {"/stock/movements", R"({"product_id": )" + product + R"(, "kind": "entrada", "quantity": "1"})"},
        };
        // Six writes with seven reads before each make 48 requests. As connection i starts at
        // request i % 48, the 200 connections begin spread over the cycle, 25 of them on a write.
        std::vector<std::string> out;
        for (const auto& [path, body] : writes) {
            for (const auto& r : reads)
                out.push_back(request("GET", r, t));
            out.push_back(request("POST", path, t, body));
        }
        return out;
    }
};

// Held by pointer so that a Storage keeps its address when the vector grows; the registered
// benchmarks refer to it.
std::vector<std::unique_ptr<Storage>>& storages() {
    static std::vector<std::unique_ptr<Storage>> all;
    return all;
}

void report(benchmark::State& state, const kovra::bench::LoadResult& r) {
    state.counters["req_per_s"] = r.perSecond();
    state.counters["p50_ms"] = r.p50Ms;
    state.counters["p99_ms"] = r.p99Ms;
    state.counters["max_ms"] = r.maxMs;
    state.counters["timeouts"] = static_cast<double>(r.timeouts);
    state.counters["errors"] = static_cast<double>(r.errors);
}

// Takes the plan by value to fill in the port. The server is not restarted between cases, so the
// memory "before" includes what earlier cases left behind.
void runCase(benchmark::State& state, Storage& s, kovra::bench::LoadPlan plan) {
    plan.port = s.port;
    const double before = rssKb(s.pid);
    for (auto _ : state) {
        auto r = kovra::bench::runLoad(plan);
        // The load runs for a fixed time, so the measured seconds are handed over as manual time;
        // the cases are registered with one iteration, which also keeps the counters from being
        // overwritten.
        state.SetIterationTime(r.seconds);
        report(state, r);
    }
    state.counters["rss_before_mb"] = before / 1024;
    state.counters["rss_after_mb"] = rssKb(s.pid) / 1024;
}

void registerCases(Storage& s) {
    using namespace std::chrono_literals;
    for (int connections : {1, 200})
        benchmark::RegisterBenchmark(
            ("AuthMe/" + s.name + "/connections:" + std::to_string(connections)).c_str(),
            [&s, connections](benchmark::State& state) {
                // This body runs later, from RunSpecifiedBenchmarks(), so `connections` is
                // captured by value while `s` must still be alive then.
                kovra::bench::LoadPlan plan;
                plan.connections = connections;
                plan.request = request("GET", "/auth/me", s.smallToken);
                plan.duration = 6000ms;
                runCase(state, s, plan);
            })
            ->Iterations(1)
            ->UseManualTime();
    benchmark::RegisterBenchmark(("ListOrders20000/" + s.name).c_str(),
                                 [&s](benchmark::State& state) {
                                     kovra::bench::LoadPlan plan;
                                     plan.request = request("GET", "/work-orders", s.largeToken);
                                     plan.duration = 5000ms;
                                     // Longer than the run itself, so a slow listing is not cut
                                     // off and begun again.
                                     plan.requestTimeout = 10000ms;
                                     runCase(state, s, plan);
                                 })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("MixedLoad/" + s.name + "/connections:200").c_str(),
                                 [&s](benchmark::State& state) {
                                     kovra::bench::LoadPlan plan;
                                     plan.connections = 200;
                                     plan.requests = s.mixedRequests();
                                     // The variable shortens or lengthens the run in whole
                                     // seconds: "10" gives 10,000 ms.
                                     plan.duration = std::chrono::milliseconds(
                                         std::atoi(std::getenv("KOVRA_BENCH_MIXED_SECONDS")
                                                       ? std::getenv("KOVRA_BENCH_MIXED_SECONDS")
                                                       : "60") *
                                         1000);
                                     plan.requestTimeout = 10000ms;
                                     runCase(state, s, plan);
                                 })
        ->Iterations(1)
        ->UseManualTime();
}

// A fresh database for the benchmark in the cluster of `admin`.
std::string freshPostgresDatabase(const std::string& admin) {
    {
        pqxx::connection c(admin);
        // PostgreSQL refuses to create or drop a database inside a transaction block, hence the
        // nontransaction.
        pqxx::nontransaction t(c);
        t.exec("DROP DATABASE IF EXISTS kovra_bench");
        t.exec("CREATE DATABASE kovra_bench");
    }
    // Swaps the database name in the URL and keeps the query. The search starts after "://" so its
    // slashes are not taken for the path: host/postgres?a=1 becomes host/kovra_bench?a=1. With
    // neither path nor query the name is simply appended.
    auto authority = admin.find("://");
    auto slash = admin.find('/', authority + 3);
    auto query = admin.find('?', authority + 3);
    std::string tail = query == std::string::npos ? "" : admin.substr(query);
    return admin.substr(0, std::min(slash, query)) + "/kovra_bench" + tail;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the first Storage, whose filling hashes passwords. A positive result means
    // already initialised, so only a negative one is a failure.
    if (sodium_init() < 0)
        return 1;
    std::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    // Filled and started once, outside the timed runs.
    storages().push_back(std::make_unique<Storage>("sqlite", ""));
    if (const char* admin = std::getenv("KOVRA_BENCH_PG_URL"); admin && *admin)
        storages().push_back(std::make_unique<Storage>("postgres", freshPostgresDatabase(admin)));
    for (auto& s : storages())
        registerCases(*s);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stops the servers and removes their directories here, once no benchmark can refer to them
    // any more.
    storages().clear();
    return 0;
}
