/*
 * Runs the server's command line: it serves HTTP or HTTPS, creates a company with its owner, or
 * fills an empty database with demo data. The main function starts libsodium, splits the arguments
 * into options and positionals and hands them to one command, which opens its store through
 * openStore. Exceptions end up in main as one error line. Serving depends on its order: signals
 * are blocked before the store and app are built, the port is bound before the public URL is set,
 * and both come before the server runs.
 */
#include "app.h"
#include "auth/passwords.h"
#include "domain/values.h"
#include "routes/update_routes.h"
#include "seed/seed.h"
#include "store/migrations.h"
#include "store/postgres/connection.h"

#include <sodium.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <thread>

using namespace kovra::server;

namespace {

// Exit status 2 stands for a wrong command line or setting, 1 for a failure while carrying the
// command out.
int usage() {
    std::fprintf(
        stderr, "usage:\n"
                "  (--db is a SQLite file, or postgresql://USER@HOST[:PORT]/DBNAME for PostgreSQL)\n"
                "  kovra-server serve --db PATH --listen HOST:PORT [--tls-cert FILE --tls-key FILE] "
                "[--public-url URL]\n"
                "        [--updates-dir DIR]   (serves DIR/windows/<file> at /updates/windows/<file>)\n"
                "        [--request-timeout SECONDS] [--idle-timeout SECONDS] "
                "[--max-connections N] [--max-connections-per-address N]\n"
                "  kovra-server create-company --db PATH NAME OWNER_USERNAME   (password on standard input)\n"
                "  kovra-server seed-demo --db PATH\n");
    return 2;
}

// Splits "--key value" options from positional arguments.
bool parseArgs(int argc, char** argv, int from, std::map<std::string, std::string>& options,
               std::vector<std::string>& positional) {
    for (int i = from; i < argc; ++i) {
        std::string a = argv[i];
        // An option takes the next argument as its value whatever that looks like, so one standing
        // last makes the parse fail. A repeated option keeps its last value.
        if (a.rfind("--", 0) == 0) {
            if (i + 1 >= argc)
                return false;
            options[a] = argv[++i];
        } else {
            positional.push_back(a);
        }
    }
    return true;
}

// Seconds with up to three decimals, above zero.
std::optional<std::chrono::milliseconds> readSeconds(const std::string& text) {
    // Three decimals of a second are milliseconds, so "1.5" becomes 1500 and no floating point is
    // involved.
    auto ms = parseDecimalText(text, 3);
    if (!ms || *ms <= 0)
        return std::nullopt;
    return std::chrono::milliseconds(*ms);
}

// Options not given leave the defaults of HttpLimits in place. On false the message is already
// printed and limits may be partly changed, so the caller must not go on with it.
bool readLimits(std::map<std::string, std::string>& opt, HttpLimits& limits) {
    for (auto [key, target] : {std::pair{"--request-timeout", &limits.requestTimeout},
                               std::pair{"--idle-timeout", &limits.idleTimeout}}) {
        if (!opt.count(key))
            continue;
        auto v = readSeconds(opt[key]);
        if (!v) {
            std::fprintf(stderr, "invalid %s: %s\n", key, opt[key].c_str());
            return false;
        }
        *target = *v;
    }
    for (auto [key, target] : {std::pair{"--max-connections", &limits.maxConnections},
                               std::pair{"--max-connections-per-address", &limits.maxConnectionsPerAddress}}) {
        if (!opt.count(key))
            continue;
        auto n = parseDecimalText(opt[key], 0);
        if (!n || *n < 1 || *n > 1000000) {
            std::fprintf(stderr, "invalid %s\n", key);
            return false;
        }
        *target = static_cast<size_t>(*n);
    }
    return true;
}

// The store named by --db: a postgresql:// URL, or the path of a SQLite file. One database connection
// per worker that may use it at once, so no request waits for a connection.
std::unique_ptr<Store> openStore(const std::string& db, const HttpLimits& limits = {}) {
    if (!isPostgresUrl(db))
        return openSqliteStore(db);
    // The sum covers the four groups of threads: with 4, 2, 1 and 1 of them, the pool gets 8
    // connections.
    const size_t connections =
        static_cast<size_t>(limits.workers + limits.hashWorkers + limits.reportWorkers + limits.ioThreads);
    try {
        return openPostgresStore(db, connections);
    } catch (const SchemaTooNew&) {
        // Passed on unchanged, so that a schema problem is not reported as a failed connection.
        throw;
    } catch (const std::exception& e) {
        std::string reason = e.what();
        // Messages from libpq end in a line break, which would split the error line that main
        // prints.
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
            reason.pop_back();
        throw std::runtime_error("cannot connect to the database " + postgres::redactedUrl(db) + ": " +
                                 reason);
    }
}

int serve(std::map<std::string, std::string>& opt) {
    if (!opt.count("--db") || !opt.count("--listen"))
        return usage();
    auto listen = parseListen(opt["--listen"]);
    if (!listen) {
        std::fprintf(stderr, "invalid --listen address: %s\n", opt["--listen"].c_str());
        return 2;
    }
    // Either option alone counts as asking for TLS, so half a pair is reported as an error and
    // never falls back to plain HTTP.
    const bool tls = opt.count("--tls-cert") || opt.count("--tls-key");
    if (tls && (!opt.count("--tls-cert") || !opt.count("--tls-key"))) {
        std::fprintf(stderr, "--tls-cert and --tls-key go together\n");
        return 2;
    }
    if (!tls && !isLoopback(listen->host)) {
        std::fprintf(stderr,
                     "refusing plain HTTP on %s: outside loopback a token would travel in clear; "
                     "serve TLS with --tls-cert and --tls-key\n",
                     listen->host.c_str());
        return 2;
    }

    // Signals are taken by one thread with sigwait, so the stop happens outside a signal handler.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // New threads inherit this mask, so it must be set before any are started. A thread with these
    // signals unblocked could take one, and its default action would end the process without an
    // orderly stop.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a socket the client has closed raises SIGPIPE, which by default ends the process;
    // ignored, the write just returns an error.
    std::signal(SIGPIPE, SIG_IGN);

    HttpLimits limits;
    if (!readLimits(opt, limits))
        return 2;
    // Declared before app so that it is destroyed after it: the router holds a reference to this
    // store.
    std::unique_ptr<Store> store = openStore(opt["--db"], limits);
    App app = buildApp(*store, ServerConfig{}, limits);
    if (opt.count("--updates-dir")) {
        // The overload with an error code gives false for a path that cannot be examined, where
        // the other would throw.
        std::error_code error;
        if (!std::filesystem::is_directory(opt["--updates-dir"], error)) {
            std::fprintf(stderr, "--updates-dir is not a folder: %s\n", opt["--updates-dir"].c_str());
            return 2;
        }
        registerUpdateRoutes(*app.router, opt["--updates-dir"]);
    }
    if (tls && !app.server->useTls(opt["--tls-cert"], opt["--tls-key"])) {
        std::fprintf(stderr, "cannot load the TLS certificate or key\n");
        return 1;
    }
    // The origin below uses the port returned here, not the one asked for; a negative value means
    // the bind failed.
    int port = app.server->bind(listen->host, listen->port);
    if (port < 0) {
        std::fprintf(stderr, "cannot listen on %s\n", opt["--listen"].c_str());
        return 1;
    }
    std::string hostText =
        listen->host.find(':') != std::string::npos ? "[" + listen->host + "]" : listen->host;
    std::string origin = std::string(tls ? "https://" : "http://") + hostText + ":" + std::to_string(port);
    std::string publicUrl = opt.count("--public-url") ? opt["--public-url"] : origin;
    while (!publicUrl.empty() && publicUrl.back() == '/')
        publicUrl.pop_back();
    app.router->setPublicUrl(publicUrl);

    // The thread refers to signals and app on this stack frame, so it must be joined before serve
    // returns.
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        app.server->stop();
    });
    std::fprintf(stderr, "listening on %s\n", origin.c_str());
    std::fflush(stderr);
    bool ok = app.server->run();
    // Wake the signal thread if the server ended on its own.
    if (stopper.joinable()) {
        // Aimed at this thread alone, the signal ends its sigwait, after which it calls stop on a
        // server that has already finished. If a real signal woke it earlier, this one stays
        // blocked and changes nothing.
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
    }
    std::fprintf(stderr, "stopped\n");
    return ok ? 0 : 1;
}

// Capitals are refused, so callers lower the name first, as createCompany does. Only ASCII passes,
// which makes the byte count the character count.
bool validUsername(const std::string& u) {
    if (u.size() < 3 || u.size() > 64)
        return false;
    for (char c : u)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' ||
              c == '@'))
            return false;
    return true;
}

int createCompany(std::map<std::string, std::string>& opt, const std::vector<std::string>& pos) {
    if (!opt.count("--db") || pos.size() != 2)
        return usage();
    std::string name = trim(pos[0]);
    std::string username = asciiLower(trim(pos[1]));
    // The limit of 200 is on the length utf8Length gives, not on bytes; text for which it gives
    // none is refused.
    if (name.empty() || !utf8Length(name) || *utf8Length(name) > 200) {
        std::fprintf(stderr, "invalid company name\n");
        return 2;
    }
    if (!validUsername(username)) {
        std::fprintf(stderr, "invalid user name: use 3 to 64 of a-z 0-9 . _ - @\n");
        return 2;
    }
    // Read from standard input because command arguments can be seen in the system's process list.
    std::string password;
    if (!std::getline(std::cin, password)) {
        std::fprintf(stderr, "expected the owner's password on standard input\n");
        return 2;
    }
    // getline removes only the line feed; input with Windows line ends would otherwise leave a
    // carriage return in the password.
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    if (utf8Length(password).value_or(0) < 8) {
        std::fprintf(stderr, "the password needs at least 8 characters\n");
        return 2;
    }
    auto store = openStore(opt["--db"]);
    // Looked up before hashing, with the lowered name that will be stored.
    if (store->userByName(username)) {
        std::fprintf(stderr, "user name already in use: %s\n", username.c_str());
        return 1;
    }
    User owner;
    owner.username = username;
    owner.role = "owner";
    owner.modules = {"work_orders", "inventory", "nfe_cupom"};
    owner.passwordHash = hashPassword(password);
    int64_t id = store->createCompany(name, owner);
    std::printf("created company %lld \"%s\" with owner %s\n", static_cast<long long>(id), name.c_str(),
                username.c_str());
    return 0;
}

int seed(std::map<std::string, std::string>& opt) {
    if (!opt.count("--db"))
        return usage();
    auto store = openStore(opt["--db"]);
    if (!seedDemo(*store, std::cout)) {
        std::fprintf(stderr, "the database already has data; seed-demo only fills an empty database\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    // Must come before any other libsodium use. It returns 1 when already started, so only a
    // negative value is a failure.
    if (sodium_init() < 0) {
        std::fprintf(stderr, "libsodium failed to start\n");
        return 1;
    }
    std::map<std::string, std::string> opt;
    std::vector<std::string> pos;
    if (!parseArgs(argc, argv, 2, opt, pos))
        return usage();
    std::string command = argv[1];
    try {
        // Stray positional arguments make serve and seed-demo fall through to the usage text;
        // create-company counts its own.
        if (command == "serve" && pos.empty())
            return serve(opt);
        if (command == "create-company")
            return createCompany(opt, pos);
        if (command == "seed-demo" && pos.empty())
            return seed(opt);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return usage();
}
