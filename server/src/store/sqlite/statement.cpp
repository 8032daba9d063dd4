#include "store/sqlite/statement.h"

namespace kovra::server::sqlite {

namespace {

// Frames in the write-ahead log before a commit checkpoints it, as SQLite's own automatic checkpoint
// does; a WAL hook of our own replaces that one.
constexpr int kCheckpointFrames = 1000;

int afterCommit(void* writes, sqlite3* db, const char* schema, int frames) {
    // SQLite calls this once the commit is in the log and its write lock is released.
    static_cast<std::atomic<uint64_t>*>(writes)->fetch_add(1, std::memory_order_release);
    if (frames >= kCheckpointFrames)
        sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

} // namespace

Conn::Conn(const std::string& path, std::shared_ptr<std::atomic<uint64_t>> writes)
    : writes_(std::move(writes)) {
    int rc = sqlite3_open_v2(path.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "cannot open";
        sqlite3_close(db_);
        throw std::runtime_error("cannot open database " + path + ": " + message);
    }
    sqlite3_busy_timeout(db_, 10000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
    if (writes_)
        sqlite3_wal_hook(db_, afterCommit, writes_.get());
}

Conn::~Conn() {
    for (auto& [sql, s] : cache_)
        sqlite3_finalize(s);
    sqlite3_close(db_);
}

Stmt Conn::q(const char* sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
        if (rc != SQLITE_OK)
            throw SqlError(db_, rc);
        it = cache_.emplace(sql, s).first;
    }
    return Stmt(db_, it->second);
}

void Conn::exec(const char* sql) {
    char* error = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : "";
        sqlite3_free(error);
        throw std::runtime_error("sqlite: " + message);
    }
}

} // namespace kovra::server::sqlite
