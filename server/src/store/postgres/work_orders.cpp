#include "store/postgres/pg_store.h"

#include "store/rows.h"

#include <unordered_map>

namespace kovra::server::postgres {

std::vector<WorkOrder> PgStore::orders(int64_t companyId, const OrderScope& scope) {
    return read([&](Db& db) {
        std::vector<WorkOrder> out;
        std::unordered_map<int64_t, size_t> index;
        auto rows = db.q(KOVRA_ORDER_SELECT "WHERE w.company_id = $1 AND ($2::boolean OR ($3::boolean AND "
                                            "(w.assigned_user_id = $5 OR w.assigned_user_id IS NULL)) OR "
                                            "($4::boolean AND w.created_by_user_id = $5)) ORDER BY w.id DESC",
                         companyId, scope.all, scope.assignedAndQueue, scope.createdByUser, scope.userId);
        out.reserve(rows.size());
        for (const auto& r : rows) {
            index.emplace(i64(r[0]), out.size());
            out.push_back(readOrder(Row(r)));
        }
        if (out.empty())
            return out;
        for (const auto& r : db.q("SELECT work_order_id, id, product_id, service_id, description, quantity, "
                                  "unit_price FROM work_order_items WHERE company_id = $1 ORDER BY id",
                                  companyId)) {
            auto it = index.find(i64(r[0]));
            if (it != index.end())
                out[it->second].items.push_back(readItem(Row(r), 1));
        }
        for (const auto& r : db.q("SELECT work_order_id, id, filename, mime_type FROM work_order_photos "
                                  "WHERE company_id = $1 ORDER BY id",
                                  companyId)) {
            auto it = index.find(i64(r[0]));
            if (it != index.end())
                out[it->second].photos.push_back(PhotoInfo{i64(r[1]), text(r[2]), text(r[3])});
        }
        return out;
    });
}

std::optional<WorkOrder> PgStore::order(int64_t companyId, int64_t id) {
    return read([&](Db& db) -> std::optional<WorkOrder> {
        auto rows = db.q(KOVRA_ORDER_SELECT "WHERE w.company_id = $1 AND w.id = $2", companyId, id);
        if (rows.empty())
            return std::nullopt;
        WorkOrder o = readOrder(Row(rows[0]));
        for (const auto& r :
             db.q("SELECT id, product_id, service_id, description, quantity, unit_price "
                  "FROM work_order_items WHERE company_id = $1 AND work_order_id = $2 ORDER BY id",
                  companyId, id))
            o.items.push_back(readItem(Row(r), 0));
        for (const auto& r : db.q("SELECT id, filename, mime_type FROM work_order_photos "
                                  "WHERE company_id = $1 AND work_order_id = $2 ORDER BY id",
                                  companyId, id))
            o.photos.push_back(PhotoInfo{i64(r[0]), text(r[1]), text(r[2])});
        return o;
    });
}

std::optional<OrderItem> PgStore::orderItem(int64_t companyId, int64_t orderId, int64_t itemId) {
    return read([&](Db& db) -> std::optional<OrderItem> {
        auto r = db.q("SELECT id, product_id, service_id, description, quantity, unit_price "
                      "FROM work_order_items WHERE company_id = $1 AND work_order_id = $2 AND id = $3",
                      companyId, orderId, itemId);
        if (r.empty())
            return std::nullopt;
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
        p.data = pqxx::binarystring(r[0][3]).str();
        return p;
    });
}

std::optional<TrackingView> PgStore::tracking(const std::string& token) {
    return read([&](Db& db) -> std::optional<TrackingView> {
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
