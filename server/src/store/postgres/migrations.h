#pragma once

#include "store/migrations.h"

#include <pqxx/pqxx>

namespace kovra::server::postgres {

// Applies the numbered schema migrations that the database has not seen yet, up to `last`, each in its
// own transaction; processes starting at once apply each one once. SchemaTooNew when the database has
// migrations this program does not know. An older schema (a smaller `last`) is for tests of the
// migrations that follow it.
void applyMigrations(pqxx::connection& c, int last = kAllMigrations);

} // namespace kovra::server::postgres
