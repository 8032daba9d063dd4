#pragma once

#include "store/store.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace kovra::test {

using Json = nlohmann::json;

struct Reply {
    int status = 0;
    std::string body;
    std::string contentType;
    httplib::Headers headers;
    // A header's value, empty when absent; names compare without case.
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? "" : it->second;
    }
    Json json() const { return Json::parse(body, nullptr, false); }
    std::string detail() const {
        Json j = json();
        return j.is_object() && j.contains("detail") && j["detail"].is_string()
                   ? j["detail"].get<std::string>()
                   : "";
    }
};

// A temporary directory removed with the object.
struct TempDir {
    TempDir();
    ~TempDir();
    std::filesystem::path path;
};

// Which storage a ShopStore opens: SQLite, or the one the suite runs on (PostgreSQL when
// KOVRA_TEST_PG_URL names a cluster, see usingPostgres).
enum class StoreEngine { Sqlite, UnderTest };

// A store in a temporary directory holding one shop, "Oficina", whose owner is "dono" (modules
// work_orders and inventory): for tests that call the store itself.
struct ShopStore {
    explicit ShopStore(StoreEngine engine = StoreEngine::Sqlite);
    TempDir dir;
    std::unique_ptr<kovra::server::Store> store;
    kovra::server::User owner; // as stored: with its id and company
    int64_t company = 0;
};

// Runs the kovra-server binary with its arguments and standard input; returns the exit code and output.
struct RunResult {
    int exitCode = -1;
    std::string out;
};
RunResult runServerCommand(const std::vector<std::string>& args, const std::string& input = "");

// The real server process on a free loopback port with its own database.
class ServerProcess {
public:
    explicit ServerProcess(std::filesystem::path db, std::vector<std::string> extraArgs = {});
    ~ServerProcess();
    void start();
    void stop();  // SIGTERM and wait
    void crash(); // SIGKILL and wait
    int port() const { return port_; }
    int pid() const { return pid_; }
    // As the server announced it: "http://127.0.0.1:PORT" by default.
    const std::string& origin() const { return origin_; }
    std::string log() const;
    const std::filesystem::path& db() const { return db_; }

private:
    std::filesystem::path db_;
    std::filesystem::path logPath_;
    std::vector<std::string> extra_;
    int pid_ = -1;
    int port_ = 0;
    std::string origin_;
};

// A small client; each call opens its own connection so a refused body never spoils the next call.
class Api {
public:
    explicit Api(int port) : port_(port) {}
    Reply call(const std::string& method, const std::string& path, const std::string& token = "",
               const std::optional<std::string>& rawBody = std::nullopt,
               const httplib::Headers& extraHeaders = {}) const;
    Reply get(const std::string& path, const std::string& token = "",
              const httplib::Headers& extraHeaders = {}) const {
        return call("GET", path, token, std::nullopt, extraHeaders);
    }
    Reply post(const std::string& path, const Json& body, const std::string& token = "") const {
        return call("POST", path, token, body.dump());
    }
    Reply patch(const std::string& path, const Json& body, const std::string& token = "") const {
        return call("PATCH", path, token, body.dump());
    }
    Reply del(const std::string& path, const std::string& token = "") const {
        return call("DELETE", path, token);
    }
    // Logs in and returns the token; fails the test when the login is refused.
    std::string login(const std::string& username, const std::string& password) const;

private:
    int port_;
};

// A fresh self-signed certificate and key (P-256) for TLS tests.
void writeSelfSignedCertificate(const std::filesystem::path& cert, const std::filesystem::path& key);

// A seeded demo server shared by the tests of one executable, plus a second company.
struct DemoServer {
    DemoServer();
    TempDir dir;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<Api> api;
    std::string owner, technician, technician2, seller, stock, custom, otherOwner;
};

// True when the tests run against PostgreSQL (KOVRA_TEST_PG_URL names the cluster's administration
// database): every database path then stands for a fresh PostgreSQL database of its own.
bool usingPostgres();
// What `--db` receives for a database path: the path itself, or the URL of its PostgreSQL database.
std::string dbArg(const std::filesystem::path& db);

// Marks the session of a token as expired directly in the database.
void expireToken(const std::filesystem::path& db, const std::string& token);

// The bytes of a file of the NF-e fixtures (fixtures/nfe); a missing or empty file fails the test.
std::string nfeFixture(const std::string& name);

// One value from the database, for checks the API does not expose.
std::string sqlScalar(const std::filesystem::path& db, const std::string& sql);

// True when `text` has the form of `shape` character by character: '#' stands for a decimal digit,
// 'h' for a lowercase hexadecimal digit, anything else for itself ("####-##-##" for a date).
bool hasShape(std::string_view text, std::string_view shape);

} // namespace kovra::test
