// The server under attack on loopback, against the real kovra-server process. A signed-in client
// (from 127.0.0.6, an address an attacker shares in the connection flood, as behind a shop's NAT)
// signs in, reads a list and writes a record over and over, each on a new connection, first with no
// attack (the baseline of the run) and then while each attack runs:
//   - bodies: connections declaring 8 MB for POST /x/photos and for a photo route without a token, and
//     sign-ins declaring a body they never send, each re-opened as soon as it is answered;
//   - connections: 33 addresses x 128 unfinished requests, re-opened whenever one is dropped;
//   - open: 256 keep-alive connections from 8 addresses (the client's among them) asking without a
//     valid token, each again as soon as answered: tracking pages of unknown links, made-up tokens
//     and missing update files, all read on a worker (the flood's own answers per second printed);
//   - downloads: 20 clients asking for a 60 MB installer and never reading it (server memory before
//     and after);
//   - reports: 10 stock movement reports at once, each of 200,000 rows out of 300,000 movements (the
//     most one report answers), read to the end, again and again (server memory at the start, at its
//     peak and once they are over).
// Every figure is printed as one line per case: p50/p99/max in milliseconds of each of the client's
// three requests, failures (no 2xx answer within 10 s), and the server's resident memory.
//
//   build-server/bench/server/bench_attacks [seconds per case, 10 by default]
#include "auth/passwords.h"
#include "load.h"
#include "store/store.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

using namespace kovra::server;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int kMovements = 300'000;
constexpr int64_t kStart = 1262304000; // 2010-01-01T00:00:00Z: movement i is at kStart + i
const char* const kClientAddress = "127.0.0.6";

int connectFrom(int port, const std::string& from) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    timeval limit{0, 300'000}; // the connect itself, when the server's queue is full
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

struct Answer {
    int status = 0;
    std::string body;
};

// One request on a new connection; the answer read whole (Content-Length), or status 0 after `limit`.
Answer exchange(int port, const std::string& from, const std::string& request,
                std::chrono::milliseconds limit = 10s) {
    Answer a;
    const int fd = connectFrom(port, from);
    if (fd < 0)
        return a;
    const auto end = Clock::now() + limit;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return a;
    }
    std::string in;
    std::vector<char> buf(1 << 16);
    for (;;) {
        const size_t head = in.find("\r\n\r\n");
        if (head != std::string::npos) {
            std::string lower = in.substr(0, head);
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            size_t length = 0;
            if (auto at = lower.find("content-length:"); at != std::string::npos)
                length = std::stoul(lower.substr(at + 15));
            if (in.size() >= head + 4 + length) {
                a.status = std::atoi(in.c_str() + 9);
                a.body = in.substr(head + 4, length);
                break;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
        if (n <= 0)
            break;
        in.append(buf.data(), static_cast<size_t>(n));
    }
    close(fd);
    return a;
}

std::string post(const std::string& path, const std::string& token, const std::string& body) {
    std::string out = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!token.empty())
        out += "Authorization: Bearer " + token + "\r\n";
    return out + "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}
std::string get(const std::string& path, const std::string& token) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nAuthorization: Bearer " +
           token + "\r\n\r\n";
}

long residentMb(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6)) / 1024;
    return -1;
}

struct Server {
    fs::path dir;
    pid_t pid = -1;
    int port = 0;

    Server() {
        std::string templ = (fs::temp_directory_path() / "kovra-attack-XXXXXX").string();
        dir = mkdtemp(templ.data());
        fill();
        fs::create_directories(dir / "updates" / "windows");
        std::string installer(60u << 20, '\0');
        for (size_t i = 0; i < installer.size(); ++i)
            installer[i] = static_cast<char>((i * 2654435761u) >> 13);
        std::ofstream(dir / "updates" / "windows" / "kovra-dunel-9.9.9.exe", std::ios::binary) << installer;
        start();
    }
    ~Server() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void fill() {
        const fs::path db = dir / "attack.db";
        {
            auto store = openSqliteStore(db.string());
            User u;
            u.username = "dono";
            u.role = "owner";
            u.modules = {"work_orders", "inventory", "nfe_cupom"};
            u.passwordHash = hashPassword("dono-ataque-1");
            const int64_t company = store->createCompany("Oficina Ataque", u);
            Product p;
            p.name = "Conector de carga USB-C";
            p.code = "CON-USBC";
            p.unit = "UN";
            store->createProduct(company, p);
        }
        sqlite3* h = nullptr;
        sqlite3_open(db.c_str(), &h);
        const std::string sql =
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kMovements) +
            ") INSERT INTO stock_movements (company_id, product_id, kind, quantity, balance_after, note, "
            "created_at) SELECT p.company_id, p.id, 'entrada', 1000, 1000 * i, 'Nota de entrada', " +
            std::to_string(kStart) + " + i FROM n, (SELECT id, company_id FROM products) AS p";
        char* error = nullptr;
        if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
            throw std::runtime_error(error ? error : "movements not inserted");
        sqlite3_close(h);
    }

    void start() {
        const fs::path log = dir / "server.log";
        pid = fork();
        if (pid == 0) {
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
            const std::string db = (dir / "attack.db").string(), updates = (dir / "updates").string();
            execl(KOVRA_SERVER_BIN, KOVRA_SERVER_BIN, "serve", "--db", db.c_str(), "--listen", "127.0.0.1:0",
                  "--updates-dir", updates.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::string marker = "listening on http://127.0.0.1:";
        for (int i = 0; i < 400 && port == 0; ++i) {
            std::this_thread::sleep_for(25ms);
            std::ifstream in(log);
            std::stringstream ss;
            ss << in.rdbuf();
            const auto at = ss.str().find(marker);
            if (at != std::string::npos && ss.str().find('\n', at) != std::string::npos)
                port = std::atoi(ss.str().c_str() + at + marker.size());
        }
        if (port == 0)
            throw std::runtime_error("server did not start");
    }
};

std::string loginBody() {
    return nlohmann::json{{"username", "dono"}, {"password", "dono-ataque-1"}}.dump();
}

struct Latencies {
    std::vector<double> ms;
    int failures = 0;
    std::string line() const {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        auto at = [&](double q) { return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(q * v.size()))]; };
        char out[160];
        std::snprintf(out, sizeof out, "n=%3zu p50=%7.1f p99=%7.1f max=%7.1f failed=%d", v.size(), at(0.5),
                      at(0.99), v.empty() ? 0.0 : v.back(), failures);
        return out;
    }
};

// The signed-in client: sign-in, list read and write, in turn, each on a new connection.
struct Probe {
    Latencies login, read, write;

    void run(int port, std::chrono::seconds duration) {
        const auto end = Clock::now() + duration;
        std::string token;
        int written = 0;
        auto timed = [&](Latencies& l, const std::string& request, int expected) {
            const auto t0 = Clock::now();
            Answer a = exchange(port, kClientAddress, request);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            l.ms.push_back(ms);
            if (a.status != expected)
                ++l.failures;
            return a;
        };
        while (Clock::now() < end) {
            Answer signedIn = timed(login, post("/auth/login", "", loginBody()), 200);
            auto json = nlohmann::json::parse(signedIn.body, nullptr, false);
            if (json.is_object() && json.contains("access_token"))
                token = json["access_token"];
            if (token.empty())
                continue;
            timed(read, get("/customers", token), 200);
            timed(write,
                  post("/customers", token,
                       nlohmann::json{{"name", "Cliente " + std::to_string(++written)}}.dump()),
                  201);
        }
    }
};

// Keeps `count` connections open from `addresses`, each sent `opening` and never finished, opening a
// new one whenever the server answers or closes one.
void holdConnections(int port, const std::vector<std::string>& addresses, int perAddress,
                     const std::string& opening, std::atomic<bool>& stop) {
    struct Slot {
        int fd = -1;
        std::string from;
    };
    std::vector<Slot> slots;
    for (const auto& a : addresses)
        for (int i = 0; i < perAddress; ++i)
            slots.push_back({-1, a});
    std::vector<pollfd> polls(slots.size());
    char sink[4096];
    while (!stop) {
        for (auto& s : slots)
            if (s.fd < 0) {
                s.fd = connectFrom(port, s.from);
                if (s.fd >= 0)
                    send(s.fd, opening.data(), opening.size(), MSG_NOSIGNAL);
            }
        for (size_t i = 0; i < slots.size(); ++i)
            polls[i] = {slots[i].fd, POLLIN, 0};
        poll(polls.data(), polls.size(), 100);
        // Once a round: the attacker shares the machine's two cores with the server, and a loop that
        // spins on its own sockets would measure the bench, not the server.
        std::this_thread::sleep_for(50ms);
        poll(polls.data(), polls.size(), 0);
        // An answer (a refusal) or a close: the place is taken again by a new connection.
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i].fd >= 0 && polls[i].revents) {
                recv(slots[i].fd, sink, sizeof sink, MSG_DONTWAIT);
                close(slots[i].fd);
                slots[i].fd = -1;
            }
    }
    for (auto& s : slots)
        if (s.fd >= 0)
            close(s.fd);
}

void runCase(const char* name, Server& server, int seconds, const std::function<void(std::atomic<bool>&)>& attack,
             const std::function<void()>& after = {}) {
    std::atomic<bool> stop{false};
    std::thread attacker;
    if (attack) {
        attacker = std::thread([&] { attack(stop); });
        std::this_thread::sleep_for(2s); // the attack in place before the client starts
    }
    Probe probe;
    probe.run(server.port, std::chrono::seconds(seconds));
    stop = true;
    if (attacker.joinable())
        attacker.join();
    std::printf("%-12s login  %s\n", name, probe.login.line().c_str());
    std::printf("%-12s read   %s\n", name, probe.read.line().c_str());
    std::printf("%-12s write  %s\n", name, probe.write.line().c_str());
    if (after)
        after();
    std::fflush(stdout);
}

// Resident memory once it stops moving (sampled every 200 ms, for at most 10 s).
long settledMb(int pid) {
    long last = residentMb(pid);
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(200ms);
        const long now = residentMb(pid);
        if (now == last)
            break;
        last = now;
    }
    return last;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    std::signal(SIGPIPE, SIG_IGN);

    Server server;
    std::printf("server pid %d, %d movements, resident %ld MB\n", server.pid, kMovements,
                residentMb(server.pid));

    runCase("baseline", server, seconds, {});

    runCase("bodies", server, seconds, [&](std::atomic<bool>& stop) {
        std::vector<std::thread> parts;
        const std::vector<std::string> from = {"127.0.0.40", "127.0.0.41", "127.0.0.42", "127.0.0.43"};
        parts.emplace_back([&] {
            holdConnections(server.port, from, 8,
                            "POST /x/photos HTTP/1.1\r\nHost: x\r\nContent-Length: 8388608\r\n\r\n", stop);
        });
        parts.emplace_back([&] {
            holdConnections(server.port, from, 8,
                            "POST /work-orders/1/photos HTTP/1.1\r\nHost: x\r\nContent-Length: 8388608\r\n\r\n",
                            stop);
        });
        parts.emplace_back([&] {
            holdConnections(server.port, from, 32,
                            "POST /auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 8000\r\n\r\n{", stop);
        });
        for (auto& t : parts)
            t.join();
    });

    runCase("connections", server, seconds, [&](std::atomic<bool>& stop) {
        std::vector<std::string> from;
        for (int i = 2; i < 35; ++i) // 33 addresses, the client's among them
            from.push_back("127.0.0." + std::to_string(i));
        holdConnections(server.port, from, 128, "GET /auth/me HTTP/1.1\r\nHost: x\r\nX-Slow: ", stop);
    });

    {
        kovra::bench::LoadResult flood;
        runCase(
            "open", server, seconds,
            [&](std::atomic<bool>&) {
                const std::string unknown(43, 'Q');
                kovra::bench::LoadPlan plan;
                plan.port = server.port;
                plan.connections = 256;
                plan.sourceAddresses = 8;
                plan.requests = {
                    "GET /t/" + unknown + " HTTP/1.1\r\nHost: x\r\n\r\n",
                    "GET /customers HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + unknown + "\r\n\r\n",
                    "GET /updates/windows/kovra-dunel-0.0.0.json HTTP/1.1\r\nHost: x\r\n\r\n",
                };
                // The client starts 2 s into the attack; the flood outlasts it.
                plan.duration = std::chrono::seconds(seconds + 3);
                flood = kovra::bench::runLoad(plan);
            },
            [&] {
                std::printf("open         flood answered %.0f requests/s (%lld timeouts)\n",
                            static_cast<double>(flood.answers + flood.errors) / std::max(flood.seconds, 1e-9),
                            static_cast<long long>(flood.timeouts));
            });
    }

    {
        const long before = settledMb(server.pid);
        std::vector<int> stalled;
        runCase(
            "downloads", server, seconds,
            [&](std::atomic<bool>&) {
                for (int i = 0; i < 20; ++i) {
                    const int fd = connectFrom(server.port, "127.0.0.50");
                    const int small = 4096;
                    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
                    const std::string request =
                        "GET /updates/windows/kovra-dunel-9.9.9.exe HTTP/1.1\r\nHost: x\r\n\r\n";
                    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
                    stalled.push_back(fd);
                }
            },
            [&] {
                const long during = settledMb(server.pid);
                std::printf("downloads    server resident: %ld MB before, %ld MB with 20 stalled (+%ld MB)\n",
                            before, during, during - before);
            });
        for (int fd : stalled)
            close(fd);
    }

    {
        const long start = settledMb(server.pid);
        std::atomic<long> peak{start};
        std::atomic<int> answered{0}, refused{0};
        std::atomic<bool> sampling{true};
        std::thread sampler([&] {
            while (sampling) {
                peak = std::max(peak.load(), residentMb(server.pid));
                std::this_thread::sleep_for(50ms);
            }
        });
        // 200,000 rows: movements 1 to 200,000 (the period's end is exclusive).
        const std::string period =
            "/reports/stock-movements?from_at=2010-01-01T00%3A00%3A00Z&to_at=2010-01-03T07%3A33%3A21Z";
        std::string token;
        {
            auto json = nlohmann::json::parse(
                exchange(server.port, "127.0.0.60", post("/auth/login", "", loginBody())).body, nullptr,
                false);
            token = json.value("access_token", "");
        }
        runCase("reports", server, seconds, [&](std::atomic<bool>& stop) {
            std::vector<std::thread> readers;
            for (int i = 0; i < 10; ++i)
                readers.emplace_back([&] {
                    while (!stop) {
                        Answer a = exchange(server.port, "127.0.0.60", get(period, token), 120s);
                        (a.status == 200 && a.body.size() > 40'000'000 ? answered : refused)++;
                    }
                });
            for (auto& t : readers)
                t.join();
        });
        sampling = false;
        sampler.join();
        const long after = settledMb(server.pid);
        std::printf("reports      %d answers of 200,000 rows, %d others; server resident: %ld MB at start, "
                    "%ld MB at peak, %ld MB after\n",
                    answered.load(), refused.load(), start, peak.load(), after);
    }
    return 0;
}
