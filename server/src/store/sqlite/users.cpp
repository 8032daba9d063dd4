/*
 * Finds users by name, by id within a company, or through a session, and lists a company's users.
 * The lookups by name and by session take no company id, so the caller learns the company from the
 * user found. All of them decode KOVRA_USER_COLUMNS with readUser, and that macro needs the users
 * table under the alias u.
 */
#include "store/sqlite/sqlite_store.h"

#include "store/rows.h"

namespace kovra::server::sqlite {

std::optional<User> SqliteStore::userByName(const std::string& username) {
    // Inactive users are returned too; only the session lookup tests the active flag.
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

std::optional<User> SqliteStore::userForSession(const std::string& tokenHash, int64_t now) {
    auto s = conn().q("SELECT " KOVRA_USER_COLUMNS " FROM sessions s JOIN users u ON u.id = s.user_id "
                      "WHERE s.token_hash = ? AND s.expires_at > ? AND u.active = 1");
    // The hash is bound as a blob because SQLite never finds a text value equal to a blob. The
    // calls fill the placeholders in turn, so the hash must come before now.
    s.blob(tokenHash).bind(now);
    // Expiry is strict: a session with expires_at 1000 is still found at 999 but not at 1000. One
    // whose user is inactive gives nullopt as well.
    if (!s.step())
        return std::nullopt;
    return readUser(s);
}

} // namespace kovra::server::sqlite
