/*
 * Reads work orders with their items and photos, and serves single items, photos and the tracking
 * view. eachOrder loads the company's items and photos first, then walks the orders in the same
 * descending id order and merges the three in one pass. The single reads need the whole chain of
 * ids to match, except tracking, which goes by its token alone.
 */
#include "store/sqlite/sqlite_store.h"

#include "store/rows.h"

#include <algorithm>

namespace kovra::server::sqlite {

void SqliteStore::eachOrder(int64_t companyId, const OrderScope& scope,
                            const std::function<void(const WorkOrder&)>& visit) {
    Conn& c = conn();
    // One snapshot for the three reads, so every item and photo belongs to an order as it was read.
    c.exec("BEGIN");
    // Ends the transaction on every way out, also when a read or visit throws. It is declared
    // before the order statement, so that one is reset before the COMMIT. Since visit runs inside
    // the transaction, it must not begin another on this thread's connection: SQLite does not nest
    // BEGIN.
    struct End {
        Conn& c;
        ~End() { sqlite3_exec(c.raw(), "COMMIT", nullptr, nullptr, nullptr); }
    } end{c};
    // Items and photos newest first, as the orders come, so each order takes its own from the front; read
    // backwards along their index (no sort), so each order's own come last first and are turned round.
    std::vector<std::pair<int64_t, OrderItem>> items;
    {
        // The inner block resets this statement as soon as its rows are copied.
        auto s = c.q("SELECT work_order_id, id, product_id, service_id, description, quantity, unit_price "
                     "FROM work_order_items WHERE company_id = ? ORDER BY work_order_id DESC, id DESC",
                     companyId);
        while (s.step())
            items.emplace_back(s.i64(0), readItem(s, 1));
    }
    std::vector<std::pair<int64_t, PhotoInfo>> photos;
    {
        auto s = c.q("SELECT work_order_id, id, filename, mime_type FROM work_order_photos "
                     "WHERE company_id = ? ORDER BY work_order_id DESC, id DESC",
                     companyId);
        while (s.step())
            photos.emplace_back(s.i64(0), PhotoInfo{s.i64(1), s.text(2), s.text(3)});
    }
    auto s = c.q(KOVRA_ORDER_SELECT "WHERE " KOVRA_SQLITE_ORDER_SCOPE "ORDER BY w.id DESC", companyId,
                 scope.all, scope.assignedAndQueue, scope.createdByUser, scope.userId);
    // One object serves all rows, so visit's reference holds this order only during the call. Both
    // lists are emptied for each order, or the previous order's entries would stay in them.
    WorkOrder o;
    // Positions only move forward, which works because all three reads sort by order id
    // descending. With items (order 9: 30, 28), (order 8: 25), (order 7: 20) and only orders 9 and
    // 7 in scope, order 9 takes 30 and 28 and turns them to 28, 30; order 7 then skips 25 and
    // takes 20.
    size_t item = 0, photo = 0;
    while (s.step()) {
        readOrder(s, o);
        o.items.clear();
        while (item < items.size() && items[item].first > o.id)
            ++item; // an order the user does not see
        for (; item < items.size() && items[item].first == o.id; ++item)
            o.items.push_back(items[item].second);
        std::reverse(o.items.begin(), o.items.end());
        o.photos.clear();
        // Photos advance on their own position, since an order may have items but no photos, or
        // the reverse.
        while (photo < photos.size() && photos[photo].first > o.id)
            ++photo;
        for (; photo < photos.size() && photos[photo].first == o.id; ++photo)
            o.photos.push_back(photos[photo].second);
        std::reverse(o.photos.begin(), o.photos.end());
        visit(o);
    }
}

std::optional<OrderItem> SqliteStore::orderItem(int64_t companyId, int64_t orderId, int64_t itemId) {
    auto s = conn().q("SELECT id, product_id, service_id, description, quantity, unit_price "
                      "FROM work_order_items WHERE company_id = ? AND work_order_id = ? AND id = ?",
                      companyId, orderId, itemId);
    if (!s.step())
        return std::nullopt;
    // This SELECT has no leading order id, so the item starts at column 0, not at 1 as in
    // eachOrder.
    return readItem(s, 0);
}

std::optional<Photo> SqliteStore::photo(int64_t companyId, int64_t orderId, int64_t photoId) {
    auto s = conn().q("SELECT id, filename, mime_type, data FROM work_order_photos "
                      "WHERE company_id = ? AND work_order_id = ? AND id = ?",
                      companyId, orderId, photoId);
    if (!s.step())
        return std::nullopt;
    Photo p;
    p.id = s.i64(0);
    p.filename = s.text(1);
    p.mimeType = s.text(2);
    // text() copies by byte count, so zero bytes in the photo data are kept.
    p.data = s.text(3);
    return p;
}

std::optional<TrackingView> SqliteStore::tracking(const std::string& token) {
    // The LEFT JOIN keeps an order that has no equipment; its kind, brand and model are then NULL,
    // and equipmentLine gets three empty strings.
    auto s = conn().q("SELECT co.name, w.number, w.status, e.kind, e.brand, e.model, w.due_date "
                      "FROM work_orders w JOIN companies co ON co.id = w.company_id "
                      "LEFT JOIN equipment e ON e.id = w.equipment_id WHERE w.tracking_token = ?",
                      token);
    if (!s.step())
        return std::nullopt;
    TrackingView v;
    v.companyName = s.text(0);
    v.number = s.i64(1);
    v.status = s.text(2);
    v.equipment = equipmentLine(s.text(3), s.text(4), s.text(5));
    // A NULL due date stays unset, while the text() columns above turn NULL into an empty string.
    v.dueDate = s.optText(6);
    return v;
}

} // namespace kovra::server::sqlite
