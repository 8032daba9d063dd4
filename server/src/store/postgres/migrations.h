#pragma once

#include <pqxx/pqxx>

namespace kovra::server::postgres {

// Applies the numbered schema migrations that the database has not seen yet, each in its own
// transaction; processes starting at once apply each one once. SchemaTooNew when the database has
// migrations this program does not know.
void applyMigrations(pqxx::connection& c);

} // namespace kovra::server::postgres
