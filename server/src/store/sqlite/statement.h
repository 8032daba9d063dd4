#pragma once

#include "store/data_sets.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kovra::server::sqlite {

struct SqlError : std::runtime_error {
    int code;
    SqlError(sqlite3* db, int c) : std::runtime_error(sqlite3_errmsg(db)), code(c) {}
    bool isConstraint() const { return (code & 0xff) == SQLITE_CONSTRAINT; }
};

// One use of a prepared statement: values are bound in order, rows are stepped through, and the
// statement is reset for its next use when this object goes away. Values only ever reach SQL as bound
// parameters.
class Stmt {
public:
    Stmt(sqlite3* db, sqlite3_stmt* s) : db_(db), s_(s) {}
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    Stmt(Stmt&& o) noexcept : db_(o.db_), s_(o.s_), idx_(o.idx_) { o.s_ = nullptr; }
    ~Stmt() {
        if (s_) {
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
    }

    Stmt& bind(int64_t v) {
        check(sqlite3_bind_int64(s_, ++idx_, v));
        return *this;
    }
    Stmt& bind(int v) { return bind(static_cast<int64_t>(v)); }
    Stmt& bind(bool v) { return bind(static_cast<int64_t>(v ? 1 : 0)); }
    Stmt& bind(const std::string& v) {
        check(sqlite3_bind_text(s_, ++idx_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Stmt& bind(const char* v) { return bind(std::string(v)); }
    Stmt& bind(std::nullopt_t) {
        check(sqlite3_bind_null(s_, ++idx_));
        return *this;
    }
    template <class T> Stmt& bind(const std::optional<T>& v) {
        if (v)
            return bind(*v);
        return bind(std::nullopt);
    }
    Stmt& blob(const std::string& v) {
        check(sqlite3_bind_blob(s_, ++idx_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }

    template <class... A> Stmt& args(const A&... a) {
        (bind(a), ...);
        return *this;
    }

    // True while a row is available.
    bool step() {
        int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw SqlError(db_, rc);
    }
    void run() {
        while (step()) {
        }
    }

    int64_t i64(int c) const { return sqlite3_column_int64(s_, c); }
    bool flag(int c) const { return sqlite3_column_int64(s_, c) != 0; }
    bool null(int c) const { return sqlite3_column_type(s_, c) == SQLITE_NULL; }
    std::string text(int c) const {
        auto p = reinterpret_cast<const char*>(sqlite3_column_blob(s_, c));
        return p ? std::string(p, sqlite3_column_bytes(s_, c)) : std::string();
    }
    // The column's bytes, valid until the next step.
    std::string_view view(int c) const {
        auto p = reinterpret_cast<const char*>(sqlite3_column_blob(s_, c));
        return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(s_, c))) : std::string_view();
    }
    std::optional<int64_t> optI64(int c) const { return null(c) ? std::nullopt : std::optional(i64(c)); }
    std::optional<std::string> optText(int c) const {
        return null(c) ? std::nullopt : std::optional(text(c));
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK)
            throw SqlError(db_, rc);
    }
    sqlite3* db_;
    sqlite3_stmt* s_;
    int idx_ = 0;
};

// The committed writes of one database: in all, and per data set.
struct WriteCounters {
    std::atomic<uint64_t> all{0};
    std::array<std::atomic<uint64_t>, kDataSetCount> sets{};
};

// One SQLite connection with its prepared statements, kept for the life of the connection.
class Conn {
public:
    // `writes` is counted up after each commit on this connection, once the commit is visible: in all,
    // and for each data set whose tables the transaction changed.
    explicit Conn(const std::string& path, std::shared_ptr<WriteCounters> writes = nullptr);
    ~Conn();
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    // The statement of a SQL literal; each call site prepares its text once per connection.
    Stmt q(const char* sql);
    template <class... A> Stmt q(const char* sql, const A&... a) {
        Stmt s = q(sql);
        s.args(a...);
        return s;
    }

    void exec(const char* sql);
    int64_t lastId() const { return sqlite3_last_insert_rowid(db_); }
    int changes() const { return sqlite3_changes(db_); }
    sqlite3* raw() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::map<const char*, sqlite3_stmt*> cache_; // keyed by the literal's address
    std::shared_ptr<WriteCounters> writes_;
    DataSets touched_ = 0; // by the open transaction's row changes

    static void onRowChange(void* conn, int operation, const char* schema, const char* table, sqlite3_int64);
    static void onRollback(void* conn);
    static int afterCommit(void* conn, sqlite3* db, const char* schema, int frames);
};

// Write transactions take the write lock at once, so two writers never deadlock on an upgrade.
// Rolled back unless committed.
class Tx {
public:
    explicit Tx(Conn& c) : c_(c) { c_.exec("BEGIN IMMEDIATE"); }
    ~Tx() {
        if (!done_)
            sqlite3_exec(c_.raw(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Tx(const Tx&) = delete;
    Tx& operator=(const Tx&) = delete;
    void commit() {
        c_.exec("COMMIT");
        done_ = true;
    }

private:
    Conn& c_;
    bool done_ = false;
};

} // namespace kovra::server::sqlite
