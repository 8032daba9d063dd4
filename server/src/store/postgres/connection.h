#pragma once

#include <pqxx/pqxx>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kovra::server::postgres {

// A statement parameter in PostgreSQL's text form; none is SQL NULL.
using Param = std::optional<std::string>;

// PostgreSQL text cannot hold a NUL character, which the records may: it is kept as U+FFFE followed
// by "0", and a U+FFFE of the text as two of them. Text without either passes unchanged.
std::string escapeText(const std::string& s);
std::string unescapeText(const char* p, size_t n);

inline Param param(int64_t v) {
    return std::to_string(v);
}
inline Param param(int v) {
    return std::to_string(v);
}
inline Param param(bool v) {
    return std::string(v ? "true" : "false");
}
inline Param param(const std::string& v) {
    return escapeText(v);
}
inline Param param(const char* v) {
    return escapeText(v);
}
inline Param param(std::nullopt_t) {
    return std::nullopt;
}
template <class T> Param param(const std::optional<T>& v) {
    return v ? param(*v) : Param();
}

// Bytes as a parameter for decode($n, 'hex').
std::string hex(const std::string& bytes);

// One server connection with the statements it has prepared, kept for the life of the connection.
class Conn {
public:
    explicit Conn(const std::string& url);
    pqxx::connection& raw() { return c_; }
    // The name of a SQL literal's prepared statement; each call site prepares its text once per connection.
    const std::string& prepared(const char* sql);

private:
    pqxx::connection c_;
    std::map<const char*, std::string> names_; // keyed by the literal's address
};

// Connections opened on demand up to a ceiling; a caller past it waits for one to come back.
class Pool {
public:
    Pool(std::string url, size_t maxConnections);

    class Lease {
    public:
        Lease(Pool& p, std::unique_ptr<Conn> c) : pool_(&p), c_(std::move(c)) {}
        Lease(Lease&& o) noexcept : pool_(o.pool_), c_(std::move(o.c_)) { o.pool_ = nullptr; }
        Lease(const Lease&) = delete;
        ~Lease();
        Conn& operator*() { return *c_; }
        Conn* operator->() { return c_.get(); }
        // A connection that failed is closed instead of going back to the pool.
        void discard() { c_.reset(); }

    private:
        Pool* pool_;
        std::unique_ptr<Conn> c_;
    };

    Lease acquire();
    const std::string& url() const { return url_; }

private:
    void giveBack(std::unique_ptr<Conn> c);

    std::string url_;
    size_t max_;
    std::mutex m_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<Conn>> idle_;
    size_t open_ = 0;
};

// One use of a connection inside a transaction (or none, for single reads): statements with bound
// parameters only.
class Db {
public:
    Db(Conn& c, pqxx::transaction_base& t) : c_(c), t_(t) {}

    template <class... A> pqxx::result q(const char* sql, const A&... a) {
        std::vector<Param> ps{param(a)...};
        return run(sql, ps);
    }
    pqxx::result run(const char* sql, const std::vector<Param>& ps);
    // Bumps the shared write generation, then commits: the new generation and the write become
    // visible to other connections at the same instant. Book-keeping that no answer shows (the login
    // throttle) commits without a bump.
    void commit(bool bumpGeneration = true);

private:
    Conn& c_;
    pqxx::transaction_base& t_;
};

// Values of a result row.
inline int64_t i64(const pqxx::field& f) {
    return f.as<int64_t>();
}
inline bool flag(const pqxx::field& f) {
    return f.as<bool>();
}
inline std::string text(const pqxx::field& f) {
    return f.is_null() ? std::string() : unescapeText(f.c_str(), f.size());
}
inline std::optional<int64_t> optI64(const pqxx::field& f) {
    return f.is_null() ? std::nullopt : std::optional(f.as<int64_t>());
}
inline std::optional<std::string> optText(const pqxx::field& f) {
    return f.is_null() ? std::nullopt : std::optional(text(f));
}

// A result row as the shared readers of store/rows.h take it.
class Row {
public:
    explicit Row(const pqxx::row& r) : r_(r) {}
    int64_t i64(int c) const { return postgres::i64(r_[c]); }
    bool flag(int c) const { return postgres::flag(r_[c]); }
    std::string text(int c) const { return postgres::text(r_[c]); }
    std::optional<int64_t> optI64(int c) const { return postgres::optI64(r_[c]); }
    std::optional<std::string> optText(int c) const { return postgres::optText(r_[c]); }

private:
    const pqxx::row& r_;
};

// A PostgreSQL URL without its password, for messages.
std::string redactedUrl(const std::string& url);

} // namespace kovra::server::postgres
