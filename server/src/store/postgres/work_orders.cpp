/*
 * Reads single records around a work order: an item or a photo by company, order and id together,
 * and the tracking view by its token. Each gives nullopt when no row matches, so an item or photo
 * under another order looks the same as a missing one.
 */
#include "store/postgres/pg_store.h"

#include "store/rows.h"

namespace kovra::server::postgres {

std::optional<OrderItem> PgStore::orderItem(int64_t companyId, int64_t orderId, int64_t itemId) {
    return read([&](Db& db) -> std::optional<OrderItem> {
        auto r = db.q("SELECT id, product_id, service_id, description, quantity, unit_price "
                      "FROM work_order_items WHERE company_id = $1 AND work_order_id = $2 AND id = $3",
                      companyId, orderId, itemId);
        if (r.empty())
            return std::nullopt;
        // This select begins with the item's id, so the columns start at 0, not at 1 as in the
        // order report.
        return readItem(Row(r[0]), 0);
    });
}

std::optional<Photo> PgStore::photo(int64_t companyId, int64_t orderId, int64_t photoId) {
    return read([&](Db& db) -> std::optional<Photo> {
        auto r = db.q("SELECT id, filename, mime_type, data FROM work_order_photos "
                      "WHERE company_id = $1 AND work_order_id = $2 AND id = $3",
                      companyId, orderId, photoId);
        if (r.empty())
            return std::nullopt;
        Photo p;
        p.id = i64(r[0][0]);
        p.filename = text(r[0][1]);
        p.mimeType = text(r[0][2]);
        // A bytea column arrives in escaped text form; binarystring turns it back into the raw
        // bytes.
        p.data = pqxx::binarystring(r[0][3]).str();
        return p;
    });
}

std::optional<TrackingView> PgStore::tracking(const std::string& token) {
    return read([&](Db& db) -> std::optional<TrackingView> {
        // The LEFT JOIN keeps an order that has no equipment; its kind, brand and model are then
        // NULL.
        auto r = db.q("SELECT co.name, w.number, w.status, e.kind, e.brand, e.model, w.due_date "
                      "FROM work_orders w JOIN companies co ON co.id = w.company_id "
                      "LEFT JOIN equipment e ON e.id = w.equipment_id WHERE w.tracking_token = $1",
                      token);
        if (r.empty())
            return std::nullopt;
        TrackingView v;
        v.companyName = text(r[0][0]);
        v.number = i64(r[0][1]);
        v.status = text(r[0][2]);
        v.equipment = equipmentLine(text(r[0][3]), text(r[0][4]), text(r[0][5]));
        v.dueDate = optText(r[0][6]);
        return v;
    });
}

} // namespace kovra::server::postgres
