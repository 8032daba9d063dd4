#pragma once

#include <sqlite3.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace kovra::server {

// The database was migrated by a newer program: this one must not touch it.
struct SchemaTooNew : std::runtime_error {
    SchemaTooNew(int found, int known)
        : std::runtime_error("the database schema is at version " + std::to_string(found) +
                             ", newer than this program knows (" + std::to_string(known) +
                             "); run a newer kovra-server"),
          found(found), known(known) {}
    int found, known;
};

// Every migration this program knows: the default of `last` below.
inline constexpr int kAllMigrations = std::numeric_limits<int>::max();

// Applies the numbered schema migrations that the database has not seen yet, up to `last`, each in its
// own transaction. SchemaTooNew when the database has migrations this program does not know. An older
// schema (a smaller `last`) is for tests of the migrations that follow it.
void applyMigrations(sqlite3* db, int last = kAllMigrations);

} // namespace kovra::server
