/*
 * Lists, reads, inserts and updates customers on the calling thread's connection. Both reads pass
 * their rows to readCustomer, which can reach columns only by position, so the two SELECT lists
 * must stay alike. The company id is part of each statement, so an id that belongs to another
 * company reads as absent and updates nothing.
 */
#include "store/sqlite/sqlite_store.h"

#include "domain/values.h"
#include "store/rows.h"

namespace kovra::server::sqlite {

std::vector<Customer> SqliteStore::customers(int64_t companyId) {
    // NOCASE treats names that differ only in ASCII case as equal, so the id settles their order
    // and keeps the list stable.
    auto s = conn().q("SELECT id, name, document, phone, email, address FROM customers WHERE company_id = ? "
                      "ORDER BY name COLLATE NOCASE, id",
                      companyId);
    std::vector<Customer> out;
    while (s.step())
        out.push_back(readCustomer(s));
    return out;
}

std::optional<Customer> SqliteStore::customer(int64_t companyId, int64_t id) {
    auto s = conn().q("SELECT id, name, document, phone, email, address FROM customers "
                      "WHERE company_id = ? AND id = ?",
                      companyId, id);
    if (!s.step())
        return std::nullopt;
    return readCustomer(s);
}

int64_t SqliteStore::createCustomer(int64_t companyId, const Customer& x) {
    Conn& c = conn();
    c.q("INSERT INTO customers (company_id, name, document, phone, email, address, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        companyId, x.name, x.document, x.phone, x.email, x.address, nowSeconds())
        .run();
    // The last insert id belongs to the connection, and this connection is the thread's own, so an
    // insert on another thread cannot replace it before this read.
    return c.lastId();
}

bool SqliteStore::updateCustomer(int64_t companyId, const Customer& x) {
    Conn& c = conn();
    c.q("UPDATE customers SET name = ?, document = ?, phone = ?, email = ?, address = ? "
        "WHERE company_id = ? AND id = ?",
        x.name, x.document, x.phone, x.email, x.address, companyId, x.id)
        .run();
    // SQLite counts matched rows even when the new values equal the old ones, so false means that
    // the company has no customer with x.id.
    return c.changes() > 0;
}

} // namespace kovra::server::sqlite
