#include "store/sqlite/statement.h"

namespace kovra::server::sqlite {

namespace {

// Frames in the write-ahead log before a commit checkpoints it, as SQLite's own automatic checkpoint
// does; a WAL hook of our own replaces that one.
constexpr int kCheckpointFrames = 1000;

} // namespace

void Conn::onRowChange(void* conn, int, const char*, const char* table, sqlite3_int64) {
    static_cast<Conn*>(conn)->touched_ |= dataSetsOfTable(table);
}

void Conn::onRollback(void* conn) {
    static_cast<Conn*>(conn)->touched_ = 0;
}

int Conn::afterCommit(void* conn, sqlite3* db, const char* schema, int frames) {
    // SQLite calls this once the commit is in the log and its write lock is released. A commit whose
    // row changes were not reported (a schema change, say) counts for every set.
    auto* self = static_cast<Conn*>(conn);
    const DataSets touched = self->touched_ ? self->touched_ : kAllDataSets;
    self->touched_ = 0;
    for (size_t i = 0; i < kDataSetCount; ++i)
        if (touched & (DataSets{1} << i))
            self->writes_->sets[i].fetch_add(1, std::memory_order_release);
    self->writes_->all.fetch_add(1, std::memory_order_release);
    if (frames >= kCheckpointFrames)
        sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

Conn::Conn(const std::string& path, std::shared_ptr<WriteCounters> writes)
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
    if (writes_) {
        sqlite3_update_hook(db_, onRowChange, this);
        sqlite3_rollback_hook(db_, onRollback, this);
        sqlite3_wal_hook(db_, afterCommit, this);
    }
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
