/*
 * Gives the server tests their working parts: temporary directories, a store opened in-process,
 * the server binary run as a child, an HTTP client and direct database access. Child processes go
 * through spawn, either run to the end with their output captured or left serving until stopped.
 * Tests name a database by a file path; dbArg turns it into a PostgreSQL URL when
 * KOVRA_TEST_PG_URL is set, so the server and the direct queries reach the same database.
 * DemoServer joins these parts: commands fill the database first, then the server starts and the
 * users log in over HTTP.
 */
#include "support.h"

#include "auth/tokens.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <pqxx/pqxx>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kovra::test {

namespace fs = std::filesystem;

namespace {
// A server may close the connection on a refused body while the test still writes it.
const bool kIgnoreSigpipe = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();
} // namespace

namespace {

std::unique_ptr<kovra::server::Store> openShopStore(StoreEngine engine, const fs::path& db) {
    if (engine == StoreEngine::UnderTest && usingPostgres())
        return kovra::server::openPostgresStore(dbArg(db), 4);
    return kovra::server::openSqliteStore(db.string());
}

} // namespace

// dir is declared before store, so the directory exists when the store is opened in it and is
// removed only after the store is destroyed.
ShopStore::ShopStore(StoreEngine engine) : store(openShopStore(engine, dir.path / "shop.db")) {
    kovra::server::User u;
    u.username = "dono";
    u.role = "owner";
    u.modules = {"work_orders", "inventory"};
    u.passwordHash = "x";
    company = store->createCompany("Oficina", u);
    owner = *store->userByName("dono");
    owner.companyId = company;
}

TempDir::TempDir() {
    // mkdtemp replaces the six X in this buffer and returns a pointer into it, so path has to copy
    // the name before templ goes out of scope.
    std::string templ = (fs::temp_directory_path() / "kovra-server-test-XXXXXX").string();
    char* made = mkdtemp(templ.data());
    if (!made)
        throw std::runtime_error("mkdtemp failed");
    path = made;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
}

namespace {

pid_t spawn(const std::vector<std::string>& args, int stdinFd, int stdoutFd, int stderrFd) {
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // The server dies with the test program, also when it crashes or ctest kills it on a timeout.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between fork and prctl, no death signal will come any more. The
        // changed parent id reveals that, and the child leaves.
        if (getppid() != parent)
            _exit(127);
        if (stdinFd >= 0)
            dup2(stdinFd, 0);
        if (stdoutFd >= 0)
            dup2(stdoutFd, 1);
        if (stderrFd >= 0)
            dup2(stderrFd, 2);
        // execv wants writable char pointers, so these point into bin and copy, which must stay
        // unchanged until the call.
        std::vector<char*> argv;
        std::string bin = KOVRA_SERVER_BIN;
        argv.push_back(bin.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the test program, and runServerCommand reports 127 as the exit code.
        _exit(127);
    }
    return pid;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

namespace {

const char* adminUrl() {
    const char* url = std::getenv("KOVRA_TEST_PG_URL");
    return url && *url ? url : nullptr;
}

// The admin URL with another database name.
std::string urlOfDatabase(const std::string& admin, const std::string& name) {
    auto authority = admin.find("://");
    auto slash = admin.find('/', authority + 3);
    auto query = admin.find('?', authority + 3);
    std::string head = admin.substr(0, std::min(slash, query));
    std::string tail = query == std::string::npos ? "" : admin.substr(query);
    return head + "/" + name + tail;
}

} // namespace

bool usingPostgres() {
    return adminUrl() != nullptr;
}

std::string dbArg(const fs::path& db) {
    const char* admin = adminUrl();
    if (!admin || db.string().rfind("postgres", 0) == 0)
        return db.string();
    // Temporary paths are unique, so their hash names a database no other test uses.
    char name[32];
    // The prefix and 16 hexadecimal digits make 19 characters, within the 32 of the buffer. The
    // same path gives the same name on each call, which lets the server and the tests' own queries
    // meet in one database.
    std::snprintf(name, sizeof name, "kt_%016zx", std::hash<std::string>{}(db.string()));
    static std::mutex m;
    static std::set<std::string> created;
    // Held through the creation, so two threads asking for the same path cannot both find it
    // missing and both create it.
    std::lock_guard lock(m);
    if (!created.count(name)) {
        pqxx::connection c(admin);
        // PostgreSQL refuses CREATE DATABASE inside a transaction block, hence nontransaction.
        pqxx::nontransaction t(c);
        if (t.exec_params("SELECT 1 FROM pg_database WHERE datname = $1", std::string(name)).empty())
            t.exec(std::string("CREATE DATABASE ") + name); // a generated identifier, never input
        created.insert(name);
    }
    return urlOfDatabase(admin, name);
}

RunResult runServerCommand(const std::vector<std::string>& argsIn, const std::string& input) {
    std::vector<std::string> args = argsIn;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--db")
            args[i + 1] = dbArg(args[i + 1]);
    TempDir dir;
    fs::path inPath = dir.path / "in", outPath = dir.path / "out";
    // The temporary stream is destroyed at the end of this statement, which flushes the input
    // before the file is opened for reading. With files instead of pipes the child cannot block on
    // a full pipe.
    std::ofstream(inPath, std::ios::binary) << input;
    int in = open(inPath.c_str(), O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = spawn(args, in, out, out);
    close(in);
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
    // A process ended by a signal has no exit status and yields -1. The output is read here,
    // before dir goes out of scope and deletes it.
    return RunResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(outPath)};
}

ServerProcess::ServerProcess(fs::path db, std::vector<std::string> extraArgs)
    : db_(std::move(db)), logPath_(db_.string() + ".log"), extra_(std::move(extraArgs)) {
    start();
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0)
        stop();
}

void ServerProcess::start() {
    // A second start would lose the first process, which then outlives the tests.
    if (pid_ > 0)
        throw std::logic_error("ServerProcess::start: the server is already running");
    // Truncating matters on a restart: an announcement left by the earlier run would be taken for
    // the new one and give a stale port.
    int logFd = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {"serve", "--db", dbArg(db_)};
    if (std::find(extra_.begin(), extra_.end(), "--listen") == extra_.end())
        args.insert(args.end(), {"--listen", "127.0.0.1:0"});
    args.insert(args.end(), extra_.begin(), extra_.end());
    pid_ = spawn(args, -1, logFd, logFd);
    close(logFd);
    const std::string marker = "listening on ";
    for (int i = 0; i < 200; ++i) {
        std::string text = readFile(logPath_);
        auto at = text.find(marker);
        // The line counts only once its newline is there, since a half-written one could end in a
        // truncated port number.
        auto end = at == std::string::npos ? at : text.find('\n', at);
        if (end != std::string::npos) {
            origin_ = text.substr(at + marker.size(), end - at - marker.size());
            port_ = std::atoi(origin_.c_str() + origin_.rfind(':') + 1);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    throw std::runtime_error("server did not start: " + readFile(logPath_));
}

void ServerProcess::stop() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting reaps the child, and pid_ = -1 then makes a second stop do nothing and lets start
    // run again.
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

void ServerProcess::crash() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string ServerProcess::log() const {
    return readFile(logPath_);
}

Reply Api::call(const std::string& method, const std::string& path, const std::string& token,
                const std::optional<std::string>& rawBody, const httplib::Headers& extraHeaders) const {
    httplib::Client cli("127.0.0.1", port_);
    cli.set_read_timeout(30);
    cli.set_write_timeout(30);
    httplib::Headers headers = extraHeaders;
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    const std::string body = rawBody.value_or("");
    const char* type = "application/json";
    httplib::Result r = [&] {
        if (method == "POST")
            return cli.Post(path, headers, body, type);
        if (method == "PATCH")
            return cli.Patch(path, headers, body, type);
        if (method == "DELETE")
            return cli.Delete(path, headers);
        return cli.Get(path, headers);
    }();
    // Without an HTTP answer the status is 0, which no real reply carries, and the body holds the
    // reason.
    if (!r)
        return Reply{0, "transport error " + httplib::to_string(r.error()), ""};
    return Reply{r->status, r->body, r->get_header_value("Content-Type"), r->headers};
}

std::string Api::login(const std::string& username, const std::string& password) const {
    Reply r = post("/auth/login", Json{{"username", username}, {"password", password}});
    // ASSERT_EQ cannot be used in a function that returns a value. A refused login therefore
    // records a failure and goes on to return an empty token, which call sends as no Authorization
    // header.
    EXPECT_EQ(r.status, 200) << username << ": " << r.body;
    Json j = r.json();
    return j.is_object() && j.contains("access_token") ? j["access_token"].get<std::string>() : "";
}

// Both commands finish before the server opens the database, and the logins need its port, so they
// come last. Members are destroyed in reverse: the server stops before its directory is removed.
DemoServer::DemoServer() {
    fs::path db = dir.path / "demo.db";
    RunResult seeded = runServerCommand({"seed-demo", "--db", db.string()});
    if (seeded.exitCode != 0)
        throw std::runtime_error("seed-demo failed: " + seeded.out);
    RunResult other = runServerCommand({"create-company", "--db", db.string(), "Outra Oficina", "outro"},
                                       "outro-senha-123\n");
    if (other.exitCode != 0)
        throw std::runtime_error("create-company failed: " + other.out);
    server = std::make_unique<ServerProcess>(db);
    api = std::make_unique<Api>(server->port());
    owner = api->login("dono", "dono1234");
    technician = api->login("tecnico", "tecnico1234");
    technician2 = api->login("tecnico2", "tecnico1234");
    seller = api->login("vendedor", "vendedor1234");
    stock = api->login("estoque", "estoque1234");
    custom = api->login("personalizado", "personalizado1234");
    otherOwner = api->login("outro", "outro-senha-123");
}

namespace {
sqlite3* openDb(const fs::path& db) {
    sqlite3* h = nullptr;
    if (sqlite3_open(db.c_str(), &h) != SQLITE_OK)
        throw std::runtime_error("cannot open " + db.string());
    // The server may hold a lock on the same file; SQLite then retries for up to 5 s before
    // reporting it busy.
    sqlite3_busy_timeout(h, 5000);
    return h;
}
} // namespace

void expireToken(const fs::path& db, const std::string& token) {
    if (usingPostgres()) {
        pqxx::connection c(dbArg(db));
        pqxx::work t(c);
        // The sessions table is matched by the token's hash, not the token. The raw bytes go to
        // PostgreSQL as hexadecimal text, high half first: byte 175 becomes "af".
        std::string hash = server::tokenHash(token);
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (unsigned char b : hash)
            hex += {digits[b >> 4], digits[b & 15]};
        auto r =
            t.exec_params("UPDATE sessions SET expires_at = 1 WHERE token_hash = decode($1, 'hex')", hex);
        if (r.affected_rows() != 1)
            throw std::runtime_error("token to expire not found");
        t.commit();
        return;
    }
    sqlite3* h = openDb(db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(h, "UPDATE sessions SET expires_at = 1 WHERE token_hash = ?", -1, &s, nullptr);
    std::string hash = server::tokenHash(token);
    sqlite3_bind_blob(s, 1, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(s);
    int changed = sqlite3_changes(h);
    sqlite3_finalize(s);
    sqlite3_close(h);
    if (rc != SQLITE_DONE || changed != 1)
        throw std::runtime_error("token to expire not found");
}

std::string nfeFixture(const std::string& name) {
    std::ifstream in(std::string(KOVRA_NFE_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_FALSE(s.str().empty()) << name;
    return s.str();
}

std::string sqlScalar(const fs::path& db, const std::string& sql) {
    if (usingPostgres()) {
        pqxx::connection c(dbArg(db));
        pqxx::nontransaction t(c);
        auto r = t.exec(sql);
        if (r.empty() || r[0][0].is_null())
            return "";
        // Booleans read as SQLite stores them.
        std::string v = r[0][0].c_str();
        // PostgreSQL writes a boolean as t or f; mapped to 1 and 0, one expected value serves both
        // engines.
        if (r[0][0].type() == 16)
            return v == "t" ? "1" : "0";
        return v;
    }
    sqlite3* h = openDb(db);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        std::string e = sqlite3_errmsg(h);
        sqlite3_close(h);
        throw std::runtime_error(e);
    }
    std::string out;
    if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0))
        out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(h);
    return out;
}

} // namespace kovra::test

namespace kovra::test {

void writeSelfSignedCertificate(const fs::path& certPath, const fs::path& keyPath) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // Versions are stored counting from zero, so 2 means X.509 v3.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                               -1, -1, 0);
    // Issuer equal to subject, signed with the matching key, is what makes it self-signed. The
    // signature covers the fields above, so signing comes last.
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    FILE* f = fopen(certPath.c_str(), "w");
    PEM_write_X509(f, cert);
    fclose(f);
    f = fopen(keyPath.c_str(), "w");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    fclose(f);
    X509_free(cert);
    EVP_PKEY_free(key);
}

// Lengths must agree first, which keeps shape[i] in range. For example "12:3f" fits "##:#h", while
// "12:3F" fails at the last character because capitals are not accepted. A literal # or h cannot
// be asked for.
bool hasShape(std::string_view text, std::string_view shape) {
    if (text.size() != shape.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        const bool fits = shape[i] == '#'   ? digit
                          : shape[i] == 'h' ? digit || (c >= 'a' && c <= 'f')
                                            : c == shape[i];
        if (!fits)
            return false;
    }
    return true;
}

} // namespace kovra::test
