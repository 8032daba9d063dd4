#include "store/postgres/pg_store.h"

#include "domain/values.h"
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

int64_t PgStore::createOrder(int64_t companyId, const NewOrder& o) {
    return write([&](Db& db) {
        // The counter row stays locked until commit, so concurrent creations in any process take
        // consecutive numbers, and a rolled-back creation gives its number back.
        auto r = db.q("UPDATE companies SET next_order_number = next_order_number + 1 WHERE id = $1 "
                      "RETURNING next_order_number - 1",
                      companyId);
        if (r.empty())
            throw std::runtime_error("company not found");
        const int64_t number = i64(r[0][0]);
        int64_t id =
            i64(db.q("INSERT INTO work_orders (company_id, number, status, customer_id, equipment_id, "
                     "complaint, accompanied_items, due_date, created_at, created_by_user_id, "
                     "equipment_password, equipment_has_no_password) "
                     "VALUES ($1, $2, 'Aberta', $3, $4, $5, $6, $7, $8, $9, $10, $11) RETURNING id",
                     companyId, number, o.customerId, o.equipmentId, o.complaint, o.accompaniedItems,
                     o.dueDate, o.createdAt.value_or(nowSeconds()), o.createdByUserId, o.equipmentPassword,
                     o.equipmentHasNoPassword)[0][0]);
        db.commit();
        return id;
    });
}

bool PgStore::updateOrder(int64_t companyId, int64_t id, const OrderPatch& p) {
    return write([&](Db& db) {
        // One statement; a flag per optional column says whether it is written.
        auto r =
            db.q("UPDATE work_orders SET "
                 "complaint = CASE WHEN $1::boolean THEN $2 ELSE complaint END, "
                 "accompanied_items = CASE WHEN $3::boolean THEN $4 ELSE accompanied_items END, "
                 "observations = CASE WHEN $5::boolean THEN $6 ELSE observations END, "
                 "diagnosis = CASE WHEN $7::boolean THEN $8 ELSE diagnosis END, "
                 "solution = CASE WHEN $9::boolean THEN $10 ELSE solution END, "
                 "due_date = CASE WHEN $11::boolean THEN $12 ELSE due_date END, "
                 "equipment_password = CASE WHEN $13::boolean THEN $14 ELSE equipment_password END, "
                 "equipment_has_no_password = CASE WHEN $15::boolean THEN $16::boolean "
                 "ELSE equipment_has_no_password END, "
                 "labor_cost = CASE WHEN $17::boolean THEN $18::bigint ELSE labor_cost END "
                 "WHERE company_id = $19 AND id = $20",
                 p.complaint.has_value(), p.complaint, p.accompaniedItems.has_value(), p.accompaniedItems,
                 p.observations.has_value(), p.observations, p.diagnosis.has_value(), p.diagnosis,
                 p.solution.has_value(), p.solution, p.dueDate.has_value(), p.dueDate.value_or(std::nullopt),
                 p.equipmentPassword.has_value(), p.equipmentPassword.value_or(std::nullopt),
                 p.equipmentHasNoPassword.has_value(), p.equipmentHasNoPassword.value_or(false),
                 p.laborCost.has_value(), p.laborCost.value_or(0), companyId, id);
        if (r.affected_rows() == 0)
            return false;
        db.commit();
        return true;
    });
}

bool PgStore::setOrderStatus(int64_t companyId, int64_t id, const std::string& status) {
    return write([&](Db& db) {
        auto r = db.q("UPDATE work_orders SET status = $1 WHERE company_id = $2 AND id = $3", status,
                      companyId, id);
        if (r.affected_rows() == 0)
            return false;
        db.commit();
        return true;
    });
}

bool PgStore::claimOrder(int64_t companyId, int64_t id, int64_t userId) {
    return write([&](Db& db) {
        auto r = db.q("UPDATE work_orders SET assigned_user_id = $1 WHERE company_id = $2 AND id = $3 "
                      "AND assigned_user_id IS NULL AND status <> 'Cancelada'",
                      userId, companyId, id);
        if (r.affected_rows() == 0)
            return false;
        db.commit();
        return true;
    });
}

bool PgStore::assignOrder(int64_t companyId, int64_t id, std::optional<int64_t> userId) {
    return write([&](Db& db) {
        auto r = db.q("UPDATE work_orders SET assigned_user_id = $1 WHERE company_id = $2 AND id = $3",
                      userId, companyId, id);
        if (r.affected_rows() == 0)
            return false;
        db.commit();
        return true;
    });
}

StockOutcome PgStore::bookPart(int64_t companyId, int64_t orderId, int64_t productId, int64_t quantity,
                               int64_t userId) {
    return write([&](Db& db) {
        StockOutcome out;
        auto order =
            db.q("SELECT number FROM work_orders WHERE company_id = $1 AND id = $2", companyId, orderId);
        if (order.empty()) {
            out.result = StockResult::NotFound;
            return out;
        }
        const int64_t number = i64(order[0][0]);
        auto r =
            db.q("SELECT name, stock, unit, price, active FROM products WHERE company_id = $1 AND id = $2 "
                 "FOR UPDATE",
                 companyId, productId);
        if (r.empty()) {
            out.result = StockResult::NotFound;
            return out;
        }
        const std::string name = text(r[0][0]);
        const int64_t stock = i64(r[0][1]), price = i64(r[0][3]);
        out.unit = text(r[0][2]);
        if (!flag(r[0][4])) {
            out.result = StockResult::Inactive;
            return out;
        }
        const BalanceChange change = balanceAfter("saida", stock, quantity);
        if (change.result != StockResult::Ok) {
            out.result = change.result;
            out.balance = stock;
            return out;
        }
        const int64_t now = nowSeconds();
        db.q("UPDATE products SET stock = stock - $1 WHERE company_id = $2 AND id = $3", quantity, companyId,
             productId);
        const int64_t itemId = i64(db.q(
            "INSERT INTO work_order_items (company_id, work_order_id, product_id, description, quantity, "
            "unit_price, created_by_user_id, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) "
            "RETURNING id",
            companyId, orderId, productId, name, quantity, price, userId, now)[0][0]);
        db.q("INSERT INTO stock_movements (company_id, product_id, kind, quantity, balance_after, note, "
             "work_order_id, work_order_item_id, user_id, created_at) "
             "VALUES ($1, $2, 'saida', $3, $4, $5, $6, $7, $8, $9)",
             companyId, productId, quantity, change.balance, partUsedNote(number), orderId, itemId, userId,
             now);
        db.commit();
        out.id = itemId;
        out.balance = change.balance;
        return out;
    });
}

int64_t PgStore::addServiceItem(int64_t companyId, int64_t orderId, const Service& s, int64_t quantity,
                                int64_t unitPrice, int64_t userId) {
    return write([&](Db& db) {
        int64_t id =
            i64(db.q("INSERT INTO work_order_items (company_id, work_order_id, service_id, description, "
                     "quantity, unit_price, created_by_user_id, created_at) "
                     "VALUES ($1, $2, $3, $4, $5, $6, $7, $8) RETURNING id",
                     companyId, orderId, s.id, s.name, quantity, unitPrice, userId, nowSeconds())[0][0]);
        db.commit();
        return id;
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

StockOutcome PgStore::removeItem(int64_t companyId, int64_t orderId, int64_t itemId, int64_t userId) {
    return write([&](Db& db) {
        StockOutcome out;
        // The item stays locked, so two removals of one line return its quantity once.
        auto r = db.q("SELECT i.id, i.product_id, i.service_id, i.description, i.quantity, i.unit_price, "
                      "w.number FROM work_order_items i JOIN work_orders w ON w.id = i.work_order_id "
                      "WHERE i.company_id = $1 AND i.work_order_id = $2 AND i.id = $3 FOR UPDATE OF i",
                      companyId, orderId, itemId);
        if (r.empty()) {
            out.result = StockResult::NotFound;
            return out;
        }
        const OrderItem item = readItem(Row(r[0]), 0);
        const int64_t number = i64(r[0][6]);
        if (item.productId) {
            int64_t stock = 0;
            auto p = db.q("SELECT stock, unit FROM products WHERE company_id = $1 AND id = $2 FOR UPDATE",
                          companyId, *item.productId);
            if (!p.empty()) {
                stock = i64(p[0][0]);
                out.unit = text(p[0][1]);
            }
            const BalanceChange change = balanceAfter("entrada", stock, item.quantity);
            if (change.result != StockResult::Ok) {
                out.result = change.result;
                out.balance = stock;
                return out;
            }
            const int64_t balance = change.balance;
            db.q("UPDATE products SET stock = $1 WHERE company_id = $2 AND id = $3", balance, companyId,
                 *item.productId);
            db.q("INSERT INTO stock_movements (company_id, product_id, kind, quantity, balance_after, note, "
                 "work_order_id, work_order_item_id, user_id, created_at) "
                 "VALUES ($1, $2, 'entrada', $3, $4, $5, $6, $7, $8, $9)",
                 companyId, *item.productId, item.quantity, balance, partRemovedNote(number), orderId, itemId,
                 userId, nowSeconds());
            out.balance = balance;
        }
        db.q("DELETE FROM work_order_items WHERE company_id = $1 AND id = $2", companyId, itemId);
        db.commit();
        out.id = itemId;
        return out;
    });
}

int64_t PgStore::addPhoto(int64_t companyId, int64_t orderId, const Photo& p, int maxPerOrder) {
    return write([&](Db& db) -> int64_t {
        // The order's row is the lock that keeps two uploads from both passing the count.
        if (db.q("SELECT id FROM work_orders WHERE company_id = $1 AND id = $2 FOR UPDATE", companyId,
                 orderId)
                .empty())
            return 0;
        auto count =
            db.q("SELECT COUNT(*) FROM work_order_photos WHERE company_id = $1 AND work_order_id = $2",
                 companyId, orderId);
        if (i64(count[0][0]) >= maxPerOrder)
            return 0;
        int64_t id =
            i64(db.q("INSERT INTO work_order_photos (company_id, work_order_id, filename, mime_type, data, "
                     "created_at) VALUES ($1, $2, $3, $4, decode($5, 'hex'), $6) RETURNING id",
                     companyId, orderId, p.filename, p.mimeType, hex(p.data), nowSeconds())[0][0]);
        db.commit();
        return id;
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

std::string PgStore::trackingToken(int64_t companyId, int64_t orderId, const std::string& fresh) {
    return write([&](Db& db) -> std::string {
        auto r = db.q("UPDATE work_orders SET tracking_token = COALESCE(tracking_token, $1) "
                      "WHERE company_id = $2 AND id = $3 RETURNING tracking_token",
                      fresh, companyId, orderId);
        if (r.empty())
            return {};
        std::string token = text(r[0][0]);
        db.commit();
        return token;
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
