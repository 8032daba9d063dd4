#pragma once

#include <sqlite3.h>

namespace kovra::server {

// Applies the numbered schema migrations that the database has not seen yet, each in its own
// transaction.
void applyMigrations(sqlite3* db);

} // namespace kovra::server
