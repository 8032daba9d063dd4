/*
 * Stores a company's equipment and reads it back, singly or as a list with the newest id first.
 * Rows go through readEquipment by column position, so the list and the single read must select
 * the same columns in the same order. Writes report through the connection: the insert returns its
 * last row id, the update whether a row matched.
 */
#include "store/sqlite/sqlite_store.h"

#include "domain/values.h"
#include "store/rows.h"

namespace kovra::server::sqlite {

std::vector<Equipment> SqliteStore::equipmentList(int64_t companyId) {
    auto s = conn().q("SELECT id, customer_id, kind, brand, model, serial_number, notes FROM equipment "
                      "WHERE company_id = ? ORDER BY id DESC",
                      companyId);
    std::vector<Equipment> out;
    while (s.step())
        out.push_back(readEquipment(s));
    return out;
}

std::optional<Equipment> SqliteStore::equipment(int64_t companyId, int64_t id) {
    // The id is matched together with the company, so another company's equipment gives nullopt
    // just as a missing id does.
    auto s = conn().q("SELECT id, customer_id, kind, brand, model, serial_number, notes FROM equipment "
                      "WHERE company_id = ? AND id = ?",
                      companyId, id);
    if (!s.step())
        return std::nullopt;
    return readEquipment(s);
}

int64_t SqliteStore::createEquipment(int64_t companyId, const Equipment& e) {
    Conn& c = conn();
    // The creation time is set here from nowSeconds(), not taken from e, and the update below
    // leaves it as it is.
    c.q("INSERT INTO equipment (company_id, customer_id, kind, brand, model, serial_number, notes, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        companyId, e.customerId, e.kind, e.brand, e.model, e.serialNumber, e.notes, nowSeconds())
        .run();
    return c.lastId();
}

bool SqliteStore::updateEquipment(int64_t companyId, const Equipment& e) {
    Conn& c = conn();
    // Each listed column is overwritten, so the caller passes a full record; companyId and e.id
    // only select the row and come last, as their placeholders do.
    c.q("UPDATE equipment SET customer_id = ?, kind = ?, brand = ?, model = ?, serial_number = ?, notes "
        "= ? "
        "WHERE company_id = ? AND id = ?",
        e.customerId, e.kind, e.brand, e.model, e.serialNumber, e.notes, companyId, e.id)
        .run();
    return c.changes() > 0;
}

} // namespace kovra::server::sqlite
