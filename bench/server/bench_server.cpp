// Server throughput and latency against the real kovra-server process on loopback, through a
// closed-loop load of keep-alive connections (load.h):
//   - GET /auth/me with 1 connection (the baseline of the same run), 32 and 200 connections;
//   - GET /work-orders of a shop with 60 orders at 200 connections;
//   - GET /work-orders of a shop with 20,000 orders on one connection;
//   - the server time of that answer built after a write, kept, and named by If-None-Match (304), with
//     /auth/me's as baseline; and its building in this process, the old way and the one-pass way.
// Each case reports answers per second, p50/p99/max latency, timeouts (no answer within 2 s, counted in the
// latencies with their wait) and errors. The database is filled through the storage interface before the
// server starts.
#include "auth/order_rights.h"
#include "auth/passwords.h"
#include "http/json_writer.h"
#include "load.h"
#include "routes/common.h"
#include "store/store.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <sqlite3.h>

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

constexpr int kLargeShopOrders = 20000;
constexpr int kSmallShopOrders = 60;

// One request on a fresh connection, read until the server closes it.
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

struct Fixture {
    fs::path dir;
    pid_t pid = -1;
    int port = 0;
    std::string largeShopToken, smallShopToken;

    Fixture() {
        std::string templ = (fs::temp_directory_path() / "kovra-bench-XXXXXX").string();
        dir = mkdtemp(templ.data());
        fill(dir / "bench.db");
        start(dir / "bench.db");
        largeShopToken = login("dono", "dono-bench-1");
        smallShopToken = login("dono60", "dono-bench-1");
    }
    ~Fixture() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::string login(const std::string& user, const std::string& password) {
        std::string body = nlohmann::json{{"username", user}, {"password", password}}.dump();
        std::string answer =
            roundTrip(port, "POST /auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                            "Content-Type: application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body);
        auto at = answer.find("\r\n\r\n");
        auto json =
            nlohmann::json::parse(at == std::string::npos ? "" : answer.substr(at + 4), nullptr, false);
        if (!json.is_object() || !json.contains("access_token"))
            throw std::runtime_error("login failed: " + answer);
        return json["access_token"];
    }

    static void fillShop(Store& store, const std::string& name, const std::string& owner, int orders) {
        User u;
        u.username = owner;
        u.role = "owner";
        u.modules = {"work_orders", "inventory", "nfe_cupom"};
        u.passwordHash = hashPassword("dono-bench-1");
        int64_t company = store.createCompany(name, u);
        int64_t ownerId = store.userByName(owner)->id;
        std::vector<int64_t> customers, equipment;
        for (int i = 0; i < std::min(orders, 500); ++i) {
            Customer c{0,         "Cliente " + std::to_string(i), "000.000.000-00", "(11) 90000-0000", "",
                       "Rua A, 1"};
            customers.push_back(store.createCustomer(company, c));
            Equipment e{0, customers.back(), "Notebook", "Dell", "Inspiron", "SN" + std::to_string(i), ""};
            equipment.push_back(store.createEquipment(company, e));
        }
        Service s{0, "Diagnóstico", "", "", 8000, true};
        s.id = store.createService(company, s);
        for (int i = 0; i < orders; ++i) {
            NewOrder o;
            o.customerId = customers[i % customers.size()];
            o.equipmentId = equipment[i % equipment.size()];
            o.complaint = "Não liga após queda, tela piscando";
            o.dueDate = "2030-01-15";
            o.equipmentPassword = "1234";
            o.createdByUserId = ownerId;
            int64_t id = store.createOrder(company, o);
            if (i % 4 == 0)
                store.addServiceItem(company, id, s, 1000, 8000, ownerId);
        }
    }

    static void fill(const fs::path& db) {
        auto store = openSqliteStore(db.string());
        fillShop(*store, "Oficina Bench", "dono", kLargeShopOrders);
        fillShop(*store, "Oficina Pequena", "dono60", kSmallShopOrders);
    }

    void start(const fs::path& db) {
        fs::path log = dir / "server.log";
        pid = fork();
        if (pid == 0) {
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
            // The request log would dominate a throughput figure written to a terminal.
            execl(KOVRA_SERVER_BIN, KOVRA_SERVER_BIN, "serve", "--db", db.c_str(), "--listen", "127.0.0.1:0",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::string marker = "listening on http://127.0.0.1:";
        for (int i = 0; i < 400 && port == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            std::ifstream in(log);
            std::stringstream ss;
            ss << in.rdbuf();
            auto at = ss.str().find(marker);
            if (at != std::string::npos && ss.str().find('\n', at) != std::string::npos)
                port = std::atoi(ss.str().c_str() + at + marker.size());
        }
        if (port == 0)
            throw std::runtime_error("server did not start");
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

std::string get(const std::string& path, const std::string& token) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n";
}

void report(benchmark::State& state, const kovra::bench::LoadResult& r) {
    state.counters["req_per_s"] = r.perSecond();
    state.counters["p50_ms"] = r.p50Ms;
    state.counters["p99_ms"] = r.p99Ms;
    state.counters["max_ms"] = r.maxMs;
    state.counters["timeouts"] = static_cast<double>(r.timeouts);
    state.counters["errors"] = static_cast<double>(r.errors);
}

void runCase(benchmark::State& state, const std::string& request, int connections,
             std::chrono::milliseconds duration) {
    kovra::bench::LoadPlan plan;
    plan.port = fixture().port;
    plan.connections = connections;
    plan.request = request;
    plan.duration = duration;
    for (auto _ : state) {
        auto r = kovra::bench::runLoad(plan);
        state.SetIterationTime(r.seconds);
        report(state, r);
    }
}

// Connections: state.range(0); with one connection this is the baseline of the others.
void BM_AuthMe(benchmark::State& state) {
    runCase(state, get("/auth/me", fixture().smallShopToken), static_cast<int>(state.range(0)),
            std::chrono::milliseconds(6000));
}
BENCHMARK(BM_AuthMe)->ArgName("connections")->Arg(1)->Arg(32)->Arg(200)->Iterations(1)->UseManualTime();

void BM_ListOrders60(benchmark::State& state) {
    runCase(state, get("/work-orders", fixture().smallShopToken), static_cast<int>(state.range(0)),
            std::chrono::milliseconds(6000));
    state.counters["orders"] = kSmallShopOrders;
}
BENCHMARK(BM_ListOrders60)->ArgName("connections")->Arg(1)->Arg(200)->Iterations(1)->UseManualTime();

void BM_ListOrdersLargeShop(benchmark::State& state) {
    runCase(state, get("/work-orders", fixture().largeShopToken), 1, std::chrono::milliseconds(3000));
    state.counters["orders"] = kLargeShopOrders;
}
BENCHMARK(BM_ListOrdersLargeShop)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The orders answer of the 20,000-order shop as the server times it: the milliseconds of its line in
// the request log, from the request's first byte to the answer ready to send.
double serverMs(const std::string& answerPath) {
    std::ifstream in(fixture().dir / "server.log");
    std::string line, last;
    while (std::getline(in, line))
        if (line.rfind("GET " + answerPath + " ", 0) == 0)
            last = line;
    auto ms = last.rfind("ms user=");
    auto from = last.rfind(' ', ms);
    if (ms == std::string::npos || from == std::string::npos)
        throw std::runtime_error("no log line for " + answerPath);
    return std::atof(last.c_str() + from + 1);
}

std::string headerOf(const std::string& answer, const std::string& name) {
    auto at = answer.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return {};
    at += name.size() + 4;
    return answer.substr(at, answer.find("\r\n", at) - at);
}

std::string getOnce(const std::string& path, const std::string& token, const std::string& extra = "") {
    return roundTrip(fixture().port, "GET " + path +
                                         " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                         "Authorization: Bearer " +
                                         token + "\r\n" + extra + "\r\n");
}

// A committed write to the orders (a status change of order `id`): the kept orders answer is stale
// afterwards.
void writeToOrders(int64_t id) {
    static int turn = 0;
    const char* const statuses[] = {"Em andamento", "Aberta"};
    std::string body = std::string("{\"status\": \"") + statuses[turn++ % 2] + "\"}";
    roundTrip(fixture().port, "PATCH /work-orders/" + std::to_string(id) +
                                  "/status HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                  "Connection: close\r\nAuthorization: Bearer " +
                                  fixture().largeShopToken +
                                  "\r\nContent-Type: application/json\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body);
}

// The id of the first order of a /work-orders answer ("[{\"id\":N,...").
int64_t firstOrderId(const std::string& answer) {
    const auto at = answer.find("[{\"id\":");
    return at == std::string::npos ? 0 : std::atoll(answer.c_str() + at + 7);
}

// Server time of GET /work-orders with 20,000 orders as owner. range(0): 0 = first read after a write
// (built), 1 = kept, 2 = kept and named by If-None-Match (304); /auth/me's time is the baseline.
void BM_OrdersAnswerServerTime(benchmark::State& state) {
    const std::string& token = fixture().largeShopToken;
    const int mode = static_cast<int>(state.range(0));
    const std::string first = getOnce("/work-orders", token);
    const int64_t order = firstOrderId(first);
    if (order == 0) {
        state.SkipWithError("no order in the answer");
        return;
    }
    std::string tag = headerOf(first, "ETag");
    double total = 0, baseline = 0;
    for (auto _ : state) {
        if (mode == 0)
            writeToOrders(order);
        std::string answer =
            getOnce("/work-orders", token, mode == 2 ? "If-None-Match: " + tag + "\r\n" : std::string());
        const int expected = mode == 2 ? 304 : 200;
        if (answer.size() < 12 || std::atoi(answer.c_str() + 9) != expected)
            state.SkipWithError("unexpected answer");
        const double ms = serverMs("/work-orders");
        getOnce("/auth/me", token);
        baseline += serverMs("/auth/me");
        total += ms;
        state.SetIterationTime(ms / 1000);
    }
    state.counters["server_ms"] = total / state.iterations();
    state.counters["auth_me_ms"] = baseline / state.iterations();
    state.counters["orders"] = kLargeShopOrders;
}
BENCHMARK(BM_OrdersAnswerServerTime)
    ->ArgName("built0_kept1_304_2")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A copy of the shop's file without the index that gives a company's orders newest first: the
// baseline of the one-pass reading.
fs::path withoutOrderIndex() {
    const fs::path copy = fixture().dir / "bench-without-index.db";
    if (fs::exists(copy))
        return copy;
    auto run = [](const fs::path& file, const std::string& sql) {
        sqlite3* db = nullptr;
        char* error = nullptr;
        const bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
        const std::string message = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        if (!ok)
            throw std::runtime_error("could not prepare the copy without the index: " + message);
    };
    run(fixture().dir / "bench.db", "VACUUM INTO '" + copy.string() + "'");
    run(copy, "DROP INDEX work_orders_company");
    return copy;
}

// The same answer built in this process from the same file: as the route built it before (every record
// read into a list, then written) against the one-pass reading the route uses now, and the one-pass
// reading of a copy without the orders' index (as the file was before that index).
void BM_OrdersAnswerBuild(benchmark::State& state) {
    auto store =
        openSqliteStore((state.range(0) == 2 ? withoutOrderIndex() : fixture().dir / "bench.db").string());
    const User owner = *store->userByName("dono");
    const OrderScope scope = orderScopeFor(owner);
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text;
        JsonWriter w(text);
        w.beginArray();
        if (state.range(0) == 0) {
            auto orders = store->orders(owner.companyId, scope);
            text.reserve(orders.size() * 640);
            for (const auto& o : orders)
                writeOrder(w, o, owner);
        } else {
            text.reserve(bytes + bytes / 16); // as the route does with the size of the user's last answer
            store->eachOrder(owner.companyId, scope, [&](const WorkOrder& o) { writeOrder(w, o, owner); });
        }
        w.endArray();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OrdersAnswerBuild)
    ->ArgName("records0_onepass1_noindex2")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (sodium_init() < 0)
        return 1;
    std::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    fixture(); // fill and start once, outside the timed runs
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
