#include "store/sqlite/sqlite_store.h"

#include "domain/values.h"
#include "store/json_list.h"
#include "store/rows.h"

namespace kovra::server::sqlite {

std::optional<User> SqliteStore::userByName(const std::string& username) {
    auto s = conn().q("SELECT " KOVRA_USER_COLUMNS " FROM users u WHERE u.username = ?", username);
    if (!s.step())
        return std::nullopt;
    return readUser(s);
}

std::optional<User> SqliteStore::user(int64_t companyId, int64_t userId) {
    auto s = conn().q("SELECT " KOVRA_USER_COLUMNS " FROM users u WHERE u.company_id = ? AND u.id = ?",
                      companyId, userId);
    if (!s.step())
        return std::nullopt;
    return readUser(s);
}

std::vector<User> SqliteStore::users(int64_t companyId) {
    auto s = conn().q("SELECT " KOVRA_USER_COLUMNS " FROM users u WHERE u.company_id = ? ORDER BY u.id",
                      companyId);
    std::vector<User> out;
    while (s.step())
        out.push_back(readUser(s));
    return out;
}

int64_t SqliteStore::createUser(int64_t companyId, const User& user) {
    Conn& c = conn();
    Tx tx(c);
    int64_t id = insertUser(c, companyId, user);
    tx.commit();
    return id;
}

void SqliteStore::updateUser(int64_t companyId, const User& u, const std::optional<std::string>& newHash) {
    Conn& c = conn();
    Tx tx(c);
    c.q("UPDATE users SET role = ?, active = ?, modules = ?, permissions = ?, "
        "password_hash = COALESCE(?, password_hash) WHERE company_id = ? AND id = ?",
        u.role, u.active, toJsonList(u.modules), toJsonList(u.permissions), newHash, companyId, u.id)
        .run();
    if (!u.active || newHash)
        c.q("DELETE FROM sessions WHERE user_id = ?", u.id).run();
    tx.commit();
}

void SqliteStore::addSession(int64_t companyId, int64_t userId, const std::string& tokenHash,
                             int64_t expiresAt) {
    Conn& c = conn();
    Tx tx(c);
    // Expired sessions are swept here so the table does not grow without bound.
    int64_t now = nowSeconds();
    c.q("DELETE FROM sessions WHERE user_id = ? AND expires_at <= ?", userId, now).run();
    auto s = c.q("INSERT INTO sessions (company_id, user_id, token_hash, created_at, expires_at) "
                 "VALUES (?, ?, ?, ?, ?)");
    s.bind(companyId).bind(userId).blob(tokenHash).bind(now).bind(expiresAt);
    s.run();
    tx.commit();
}

std::optional<User> SqliteStore::userForSession(const std::string& tokenHash, int64_t now) {
    auto s = conn().q("SELECT " KOVRA_USER_COLUMNS " FROM sessions s JOIN users u ON u.id = s.user_id "
                      "WHERE s.token_hash = ? AND s.expires_at > ? AND u.active = 1");
    s.blob(tokenHash).bind(now);
    if (!s.step())
        return std::nullopt;
    return readUser(s);
}

int64_t SqliteStore::insertUser(Conn& c, int64_t companyId, const User& u) {
    try {
        c.q("INSERT INTO users (company_id, username, role, active, modules, permissions, password_hash, "
            "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            companyId, u.username, u.role, u.active, toJsonList(u.modules), toJsonList(u.permissions),
            u.passwordHash, nowSeconds())
            .run();
    } catch (const SqlError& e) {
        if (e.isConstraint())
            throw ConflictError("username taken");
        throw;
    }
    return c.lastId();
}

} // namespace kovra::server::sqlite
