// Server throughput against the real kovra-server process on loopback:
//   - GET /work-orders as the owner of a shop with 20,000 orders;
//   - GET /auth/me, one connection and 32 concurrent keep-alive connections.
// The database is filled through the storage interface before the server starts.
#include "auth/passwords.h"
#include "store/store.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kovra::server;
namespace fs = std::filesystem;

namespace {

constexpr int kOrders = 20000;

struct Fixture {
    fs::path dir;
    pid_t pid = -1;
    int port = 0;
    std::string token;

    Fixture() {
        std::string templ = (fs::temp_directory_path() / "kovra-bench-XXXXXX").string();
        dir = mkdtemp(templ.data());
        fill(dir / "bench.db");
        start(dir / "bench.db");
        httplib::Client cli("127.0.0.1", port);
        auto r = cli.Post("/auth/login", R"({"username": "dono", "password": "dono-bench-1"})",
                          "application/json");
        if (!r || r->status != 200)
            throw std::runtime_error("login failed");
        token = nlohmann::json::parse(r->body)["access_token"];
    }
    ~Fixture() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    static void fill(const fs::path& db) {
        auto store = openSqliteStore(db.string());
        User owner;
        owner.username = "dono";
        owner.role = "owner";
        owner.modules = {"work_orders", "inventory", "nfe_cupom"};
        owner.passwordHash = hashPassword("dono-bench-1");
        int64_t company = store->createCompany("Oficina Bench", owner);
        int64_t ownerId = store->userByName("dono")->id;
        std::vector<int64_t> customers, equipment;
        for (int i = 0; i < 500; ++i) {
            Customer c{0,         "Cliente " + std::to_string(i), "000.000.000-00", "(11) 90000-0000", "",
                       "Rua A, 1"};
            customers.push_back(store->createCustomer(company, c));
            Equipment e{0, customers.back(), "Notebook", "Dell", "Inspiron", "SN" + std::to_string(i), ""};
            equipment.push_back(store->createEquipment(company, e));
        }
        Service s{0, "Diagnóstico", "", "", 8000, true};
        s.id = store->createService(company, s);
        for (int i = 0; i < kOrders; ++i) {
            NewOrder o;
            o.customerId = customers[i % customers.size()];
            o.equipmentId = equipment[i % equipment.size()];
            o.complaint = "Não liga após queda, tela piscando";
            o.dueDate = "2030-01-15";
            o.equipmentPassword = "1234";
            o.createdByUserId = ownerId;
            int64_t id = store->createOrder(company, o);
            if (i % 4 == 0)
                store->addServiceItem(company, id, s, 1000, 8000, ownerId);
        }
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

void BM_ListOrdersAsOwner(benchmark::State& state) {
    Fixture& f = fixture();
    httplib::Client cli("127.0.0.1", f.port);
    cli.set_keep_alive(true);
    cli.set_read_timeout(60);
    httplib::Headers h = {{"Authorization", "Bearer " + f.token}};
    size_t bytes = 0;
    for (auto _ : state) {
        auto r = cli.Get("/work-orders", h);
        if (!r || r->status != 200) {
            state.SkipWithError("request failed");
            break;
        }
        bytes += r->body.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["orders"] = kOrders;
}
BENCHMARK(BM_ListOrdersAsOwner)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Each benchmark thread is one keep-alive connection; items_per_second sums to requests per second.
void BM_AuthMe(benchmark::State& state) {
    Fixture& f = fixture();
    httplib::Client cli("127.0.0.1", f.port);
    cli.set_keep_alive(true);
    httplib::Headers h = {{"Authorization", "Bearer " + f.token}};
    for (auto _ : state) {
        auto r = cli.Get("/auth/me", h);
        if (!r || r->status != 200) {
            state.SkipWithError("request failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AuthMe)->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(1)->Threads(32)->MinTime(3.0);

} // namespace

int main(int argc, char** argv) {
    if (sodium_init() < 0)
        return 1;
    std::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    fixture(); // fill and start once, outside the timed loops
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
