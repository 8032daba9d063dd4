/*
 * Keeps the services of each company: a list by name, a read by id, an insert and a full update.
 * The reads share one column order because readService decodes by position. The active flag is an
 * ordinary column here, written by both the insert and the update.
 */
#include "store/sqlite/sqlite_store.h"

#include "domain/values.h"
#include "store/rows.h"

namespace kovra::server::sqlite {

std::vector<Service> SqliteStore::services(int64_t companyId) {
    // Inactive services are included, with their flag among the columns, so a caller that wants
    // only active ones must filter the list.
    auto s = conn().q("SELECT id, name, description, category, unit_price, active FROM services "
                      "WHERE company_id = ? ORDER BY name COLLATE NOCASE, id",
                      companyId);
    std::vector<Service> out;
    while (s.step())
        out.push_back(readService(s));
    return out;
}

std::optional<Service> SqliteStore::service(int64_t companyId, int64_t id) {
    auto s = conn().q("SELECT id, name, description, category, unit_price, active FROM services "
                      "WHERE company_id = ? AND id = ?",
                      companyId, id);
    if (!s.step())
        return std::nullopt;
    return readService(s);
}

int64_t SqliteStore::createService(int64_t companyId, const Service& x) {
    Conn& c = conn();
    // The id in x is not used; SQLite assigns one, and lastId returns it from this thread's
    // connection.
    c.q("INSERT INTO services (company_id, name, description, category, unit_price, active, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        companyId, x.name, x.description, x.category, x.unitPrice, x.active, nowSeconds())
        .run();
    return c.lastId();
}

bool SqliteStore::updateService(int64_t companyId, const Service& x) {
    Conn& c = conn();
    // x.active is written with the rest, so a caller that changes only the name must still pass
    // the current flag, or it is overwritten.
    c.q("UPDATE services SET name = ?, description = ?, category = ?, unit_price = ?, active = ? "
        "WHERE company_id = ? AND id = ?",
        x.name, x.description, x.category, x.unitPrice, x.active, companyId, x.id)
        .run();
    // False means no row matched both id and company; saving unchanged values still counts as a
    // match and gives true.
    return c.changes() > 0;
}

} // namespace kovra::server::sqlite
