#include "store/postgres/connection.h"

namespace kovra::server::postgres {

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

namespace {
constexpr char kMark[] = "\xEF\xBF\xBE"; // U+FFFE
constexpr size_t kMarkSize = 3;
} // namespace

std::string escapeText(const std::string& s) {
    if (s.find('\0') == std::string::npos && s.find(kMark) == std::string::npos)
        return s;
    std::string out;
    out.reserve(s.size() + 8);
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '\0') {
            out.append(kMark, kMarkSize).push_back('0');
            ++i;
        } else if (s.compare(i, kMarkSize, kMark) == 0) {
            out.append(kMark, kMarkSize).append(kMark, kMarkSize);
            i += kMarkSize;
        } else {
            out.push_back(s[i++]);
        }
    }
    return out;
}

std::string unescapeText(const char* p, size_t n) {
    std::string s(p, n);
    if (s.find(kMark) == std::string::npos)
        return s;
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < s.size();) {
        if (s.compare(i, kMarkSize, kMark) == 0 && i + kMarkSize < s.size()) {
            if (s[i + kMarkSize] == '0') {
                out.push_back('\0');
                i += kMarkSize + 1;
                continue;
            }
            if (s.compare(i + kMarkSize, kMarkSize, kMark) == 0) {
                out.append(kMark, kMarkSize);
                i += 2 * kMarkSize;
                continue;
            }
        }
        out.push_back(s[i++]);
    }
    return out;
}

Conn::Conn(const std::string& url) : c_(url) {}

const std::string& Conn::prepared(const char* sql) {
    auto it = names_.find(sql);
    if (it == names_.end()) {
        std::string name = "s" + std::to_string(names_.size() + 1);
        c_.prepare(name, sql);
        it = names_.emplace(sql, std::move(name)).first;
    }
    return it->second;
}

Pool::Pool(std::string url, size_t maxConnections) : url_(std::move(url)), max_(maxConnections) {}

Pool::Lease::~Lease() {
    if (!pool_)
        return;
    if (c_)
        pool_->giveBack(std::move(c_));
    else
        pool_->giveBack(nullptr);
}

Pool::Lease Pool::acquire() {
    std::unique_lock lock(m_);
    freed_.wait(lock, [&] { return !idle_.empty() || open_ < max_; });
    if (!idle_.empty()) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(c));
    }
    ++open_;
    lock.unlock();
    try {
        return Lease(*this, std::make_unique<Conn>(url_));
    } catch (...) {
        lock.lock();
        --open_;
        freed_.notify_one();
        throw;
    }
}

void Pool::giveBack(std::unique_ptr<Conn> c) {
    {
        std::lock_guard lock(m_);
        if (c && c->raw().is_open())
            idle_.push_back(std::move(c));
        else
            --open_;
    }
    freed_.notify_one();
}

pqxx::result Db::run(const char* sql, const std::vector<Param>& ps) {
    return t_.exec_prepared(c_.prepared(sql), pqxx::prepare::make_dynamic_params(ps));
}

void Db::commit(bool bumpGeneration) {
    if (bumpGeneration)
        q("UPDATE write_generation SET value = value + 1 WHERE id = 1");
    t_.commit();
}

std::string redactedUrl(const std::string& url) {
    // postgresql://user:secret@host/db -> postgresql://user@host/db
    auto scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    auto at = url.find('@', scheme + 3);
    auto slash = url.find('/', scheme + 3);
    if (at == std::string::npos || (slash != std::string::npos && slash < at))
        return url;
    auto colon = url.find(':', scheme + 3);
    if (colon == std::string::npos || colon > at)
        return url;
    return url.substr(0, colon) + url.substr(at);
}

} // namespace kovra::server::postgres
