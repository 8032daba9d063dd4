/*
 * Opens the store and gives each thread its own connection, made on first use and kept in
 * thread-local storage under the store's id. The constructor applies migrations through that same
 * path, before a caller can use the store. Connections share the store's write counters, which
 * they raise after commits and writeGenerations reads.
 */
#include "store/sqlite/sqlite_store.h"

#include "store/migrations.h"

#include <atomic>
#include <memory>
#include <unordered_map>

namespace kovra::server {

namespace sqlite {

namespace {
// Ids are not reused, so a thread that still holds a closed store's connection cannot pick it up
// for a new store, as it could if the key were the store's address.
std::atomic<uint64_t> gNextStoreId{1};
} // namespace

SqliteStore::SqliteStore(std::string path) : path_(std::move(path)), storeId_(gNextStoreId++) {
    applyMigrations(conn().raw());
}

Conn& SqliteStore::conn() {
    // One connection per thread: SQLite connections are not shared between threads here.
    thread_local std::unordered_map<uint64_t, std::unique_ptr<Conn>> connections;
    // A thread's first call for this store finds an empty slot; later calls return the same
    // connection with its prepared statements.
    auto& slot = connections[storeId_];
    if (!slot)
        slot = std::make_unique<Conn>(path_, writes_);
    return *slot;
}

Generations SqliteStore::writeGenerations() const {
    Generations g;
    // The acquire load pairs with the release in afterCommit. The counters are loaded one by one,
    // so a commit in between may show in later sets only.
    for (size_t i = 0; i < kDataSetCount; ++i)
        g[i] = writes_->sets[i].load(std::memory_order_acquire);
    return g;
}

bool SqliteStore::isEmpty() {
    auto s = conn().q("SELECT COUNT(*) FROM companies");
    // COUNT(*) without GROUP BY yields exactly one row, even on an empty table, so the result of
    // step needs no test.
    s.step();
    return s.i64(0) == 0;
}

} // namespace sqlite

std::unique_ptr<Store> openSqliteStore(const std::string& path) {
    return std::make_unique<sqlite::SqliteStore>(path);
}

} // namespace kovra::server
