#pragma once

#include <sqlite3.h>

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

// Applies the numbered schema migrations that the database has not seen yet, each in its own
// transaction. SchemaTooNew when the database has migrations this program does not know.
void applyMigrations(sqlite3* db);

} // namespace kovra::server
