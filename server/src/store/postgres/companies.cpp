/*
 * Answers the company, user and session reads of the PostgreSQL store and keeps the login throttle
 * in a table, where processes sharing the database see the same counts. Reads turn the row they
 * find into a struct, or give nullopt when none matches. The throttle works in pairs: begin admits
 * an attempt and counts it as in progress, or returns the seconds to wait, and finish settles an
 * admitted one. Both lock the key's row before they calculate, so attempts on one key are weighed
 * one after the other.
 */
#include "store/postgres/pg_store.h"

#include "store/postgres/migrations.h"
#include "store/rows.h"

#include <algorithm>

namespace kovra::server {

namespace postgres {

// Migrates before the constructor returns, so no store call meets an older schema; a failed
// migration means no store.
PgStore::PgStore(const std::string& url, size_t maxConnections) : pool_(url, maxConnections) {
    auto lease = pool_.acquire();
    applyMigrations(lease->raw());
}

bool PgStore::isEmpty() {
    return read([](Db& db) { return i64(db.q("SELECT COUNT(*) FROM companies")[0][0]) == 0; });
}

uint64_t PgStore::writeGeneration() const {
    return read([](Db& db) {
        return static_cast<uint64_t>(i64(db.q("SELECT value FROM write_generation WHERE id = 1")[0][0]));
    });
}

std::optional<Company> PgStore::company(int64_t companyId) {
    return read([&](Db& db) -> std::optional<Company> {
        auto r = db.q("SELECT id, name, require_product_price, require_product_fiscal_data FROM companies "
                      "WHERE id = $1",
                      companyId);
        if (r.empty())
            return std::nullopt;
        return Company{i64(r[0][0]), text(r[0][1]), flag(r[0][2]), flag(r[0][3])};
    });
}

Company PgStore::updateProductSettings(int64_t companyId, std::optional<bool> price,
                                       std::optional<bool> fiscal) {
    write([&](Db& db) {
        // An absent setting arrives as NULL and COALESCE keeps the column's value; the casts give
        // such a NULL its type.
        db.q("UPDATE companies SET require_product_price = COALESCE($1::boolean, require_product_price), "
             "require_product_fiscal_data = COALESCE($2::boolean, require_product_fiscal_data) WHERE id = $3",
             price, fiscal, companyId);
        db.commit();
        return 0;
    });
    // Read after the commit, so the answer holds the stored values of both settings, including the
    // one not passed. The company must exist.
    return *company(companyId);
}

std::optional<User> PgStore::userByName(const std::string& username) {
    return read([&](Db& db) -> std::optional<User> {
        auto r = db.q("SELECT " KOVRA_USER_COLUMNS " FROM users u WHERE u.username = $1", username);
        if (r.empty())
            return std::nullopt;
        return readUser(Row(r[0]));
    });
}

std::optional<User> PgStore::user(int64_t companyId, int64_t userId) {
    return read([&](Db& db) -> std::optional<User> {
        auto r = db.q("SELECT " KOVRA_USER_COLUMNS " FROM users u WHERE u.company_id = $1 AND u.id = $2",
                      companyId, userId);
        if (r.empty())
            return std::nullopt;
        return readUser(Row(r[0]));
    });
}

std::vector<User> PgStore::users(int64_t companyId) {
    return read([&](Db& db) {
        std::vector<User> out;
        for (const auto& row :
             db.q("SELECT " KOVRA_USER_COLUMNS " FROM users u WHERE u.company_id = $1 ORDER BY u.id",
                  companyId))
            out.push_back(readUser(Row(row)));
        return out;
    });
}

std::optional<User> PgStore::userForSession(const std::string& tokenHash, int64_t now) {
    return read([&](Db& db) -> std::optional<User> {
        // The hash is raw bytes, so it travels as hex text and is decoded for the comparison. A
        // session that expires exactly at `now` no longer counts, and deactivating a user cuts off
        // their sessions at once.
        auto r = db.q("SELECT " KOVRA_USER_COLUMNS " FROM sessions s JOIN users u ON u.id = s.user_id "
                      "WHERE s.token_hash = decode($1, 'hex') AND s.expires_at > $2 AND u.active",
                      hex(tokenHash), now);
        if (r.empty())
            return std::nullopt;
        return readUser(Row(r[0]));
    });
}

// The same rules as LoginThrottle, on a row locked for the transaction.
int64_t PgStore::Throttle::begin(const std::string& key, int freeFailures, int64_t capMs, int64_t nowMs) {
    // Returns 0 when the attempt may go ahead, and the caller then owes one finish. After a
    // refusal finish must not be called, as it would release another attempt's place.
    return s_.write([&](Db& db) -> int64_t {
        db.q("INSERT INTO login_throttle (key) VALUES ($1) ON CONFLICT (key) DO NOTHING", key);
        auto r = db.q("SELECT failures, in_progress, blocked_until_ms, last_failure_ms, began_ms "
                      "FROM login_throttle WHERE key = $1 FOR UPDATE",
                      key);
        int64_t failures = i64(r[0][0]), inProgress = i64(r[0][1]);
        const int64_t blockedUntil = i64(r[0][2]), lastFailure = i64(r[0][3]), began = i64(r[0][4]);
        // A quiet period as long as the cap forgives the earlier failures.
        if (failures > 0 && nowMs - lastFailure > capMs)
            failures = 0;
        // Attempts of a process that stopped midway stop counting once no attempt began for a minute.
        if (inProgress > 0 && nowMs - began > 60000)
            inProgress = 0;
        // Attempts in progress count as possible failures: with 3 free and 2 failed, one may run
        // but a second waits. With none in progress, one is let through once the block is over. A
        // block with 400 ms left divides to 0 and is raised to 1, since 0 means go ahead.
        int64_t wait = 0;
        if (blockedUntil > nowMs)
            wait = std::max<int64_t>(1, (blockedUntil - nowMs) / 1000);
        else if (inProgress > 0 && failures + inProgress > freeFailures)
            wait = 1;
        else
            ++inProgress;
        // began_ms moves only for an admitted attempt, so refused retries do not prolong the
        // minute after which abandoned ones are dropped.
        db.q("UPDATE login_throttle SET failures = $1, in_progress = $2, began_ms = CASE WHEN $3::boolean "
             "THEN $4 "
             "ELSE began_ms END WHERE key = $5",
             failures, inProgress, wait == 0, nowMs, key);
        db.commit(false);
        return wait;
    });
}

void PgStore::Throttle::finish(const std::string& key, int freeFailures, int64_t capMs, int64_t nowMs,
                               int outcome) {
    s_.write([&](Db& db) {
        auto r = db.q("SELECT failures, in_progress, blocked_until_ms, last_failure_ms FROM login_throttle "
                      "WHERE key = $1 FOR UPDATE",
                      key);
        if (r.empty()) {
            db.commit(false);
            return 0;
        }
        // Floored at 0 because begin may have dropped this attempt from the count already.
        int64_t failures = i64(r[0][0]), inProgress = std::max<int64_t>(0, i64(r[0][1]) - 1);
        int64_t blockedUntil = i64(r[0][2]), lastFailure = i64(r[0][3]);
        // An outcome other than 0 or 1 just releases the attempt's place and leaves failures and
        // block as they were.
        if (outcome == 0) { // failed
            if (failures > 0 && nowMs - lastFailure > capMs)
                failures = 0;
            ++failures;
            lastFailure = nowMs;
            if (failures > freeFailures) {
                // The wait doubles from one second: with 3 free failures the 4th blocks for 1 s,
                // the 5th for 2 s and the 6th for 4 s, up to capMs. Stopping the exponent at 20
                // keeps the shift within 64 bits.
                int64_t extra = std::min<int64_t>(failures - freeFailures - 1, 20);
                blockedUntil = nowMs + std::min<int64_t>((int64_t{1} << extra) * 1000, capMs);
            }
        } else if (outcome == 1) { // succeeded
            failures = 0;
            blockedUntil = 0;
            lastFailure = 0;
        }
        // A success while another attempt still runs keeps the row, because that attempt's finish
        // has to find its count.
        if (failures == 0 && inProgress == 0)
            db.q("DELETE FROM login_throttle WHERE key = $1", key);
        else
            db.q("UPDATE login_throttle SET failures = $1, in_progress = $2, blocked_until_ms = $3, "
                 "last_failure_ms = $4 WHERE key = $5",
                 failures, inProgress, blockedUntil, lastFailure, key);
        db.commit(false);
        return 0;
    });
}

} // namespace postgres

// rfind from position 0 can match only at the start, and the comparison is case-sensitive.
bool isPostgresUrl(const std::string& db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Store> openPostgresStore(const std::string& url, size_t maxConnections) {
    return std::make_unique<postgres::PgStore>(url, maxConnections);
}

} // namespace kovra::server
