#include "store/sqlite/sqlite_store.h"

#include "domain/values.h"
#include "store/rows.h"

#include <algorithm>
#include <unordered_map>

namespace kovra::server::sqlite {

namespace {

void setText(std::optional<std::string>& to, const Stmt& s, int c) {
    if (s.null(c)) {
        to.reset();
        return;
    }
    if (!to)
        to.emplace();
    to->assign(s.view(c));
}

// readOrder into an order whose strings are reused from row to row.
void fillOrder(const Stmt& s, WorkOrder& o) {
    o.id = s.i64(0);
    o.number = s.i64(1);
    o.status.assign(s.view(2));
    o.customerId = s.i64(3);
    o.customerName.assign(s.view(4));
    o.equipmentId = s.optI64(5);
    if (o.equipmentId)
        setEquipmentLine(o.equipment, s.view(6), s.view(7), s.view(8));
    else
        o.equipment.clear();
    o.complaint.assign(s.view(9));
    o.accompaniedItems.assign(s.view(10));
    o.observations.assign(s.view(11));
    o.diagnosis.assign(s.view(12));
    o.solution.assign(s.view(13));
    setText(o.dueDate, s, 14);
    o.createdAt = s.i64(15);
    o.createdByUserId = s.i64(16);
    o.assignedUserId = s.optI64(17);
    setText(o.assignedUsername, s, 18);
    setText(o.equipmentPassword, s, 19);
    o.equipmentHasNoPassword = s.flag(20);
    o.laborCost = s.i64(21);
}

} // namespace

std::vector<WorkOrder> SqliteStore::orders(int64_t companyId, const OrderScope& scope) {
    Conn& c = conn();
    std::vector<WorkOrder> out;
    std::unordered_map<int64_t, size_t> index;
    {
        auto s =
            c.q(KOVRA_ORDER_SELECT "WHERE w.company_id = ?1 AND (?2 OR (?3 AND (w.assigned_user_id = ?5 OR "
                                   "w.assigned_user_id IS NULL)) OR (?4 AND w.created_by_user_id = ?5)) "
                                   "ORDER BY w.id DESC",
                companyId, scope.all, scope.assignedAndQueue, scope.createdByUser, scope.userId);
        while (s.step()) {
            index.emplace(s.i64(0), out.size());
            out.push_back(readOrder(s));
        }
    }
    if (out.empty())
        return out;
    {
        auto s = c.q("SELECT work_order_id, id, product_id, service_id, description, quantity, unit_price "
                     "FROM work_order_items WHERE company_id = ? ORDER BY id",
                     companyId);
        while (s.step()) {
            auto it = index.find(s.i64(0));
            if (it != index.end())
                out[it->second].items.push_back(readItem(s, 1));
        }
    }
    {
        auto s = c.q("SELECT work_order_id, id, filename, mime_type FROM work_order_photos "
                     "WHERE company_id = ? ORDER BY id",
                     companyId);
        while (s.step()) {
            auto it = index.find(s.i64(0));
            if (it != index.end())
                out[it->second].photos.push_back(PhotoInfo{s.i64(1), s.text(2), s.text(3)});
        }
    }
    return out;
}

void SqliteStore::eachOrder(int64_t companyId, const OrderScope& scope,
                            const std::function<void(const WorkOrder&)>& visit) {
    Conn& c = conn();
    // One snapshot for the three reads, so every item and photo belongs to an order as it was read.
    c.exec("BEGIN");
    struct End {
        Conn& c;
        ~End() { sqlite3_exec(c.raw(), "COMMIT", nullptr, nullptr, nullptr); }
    } end{c};
    // Items and photos newest first, as the orders come, so each order takes its own from the front; read
    // backwards along their index (no sort), so each order's own come last first and are turned round.
    std::vector<std::pair<int64_t, OrderItem>> items;
    {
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
    auto s = c.q(KOVRA_ORDER_SELECT "WHERE w.company_id = ?1 AND (?2 OR (?3 AND (w.assigned_user_id = ?5 OR "
                                    "w.assigned_user_id IS NULL)) OR (?4 AND w.created_by_user_id = ?5)) "
                                    "ORDER BY w.id DESC",
                 companyId, scope.all, scope.assignedAndQueue, scope.createdByUser, scope.userId);
    WorkOrder o;
    size_t item = 0, photo = 0;
    while (s.step()) {
        fillOrder(s, o);
        o.items.clear();
        while (item < items.size() && items[item].first > o.id)
            ++item; // an order the user does not see
        for (; item < items.size() && items[item].first == o.id; ++item)
            o.items.push_back(items[item].second);
        std::reverse(o.items.begin(), o.items.end());
        o.photos.clear();
        while (photo < photos.size() && photos[photo].first > o.id)
            ++photo;
        for (; photo < photos.size() && photos[photo].first == o.id; ++photo)
            o.photos.push_back(photos[photo].second);
        std::reverse(o.photos.begin(), o.photos.end());
        visit(o);
    }
}

std::optional<WorkOrder> SqliteStore::order(int64_t companyId, int64_t id) {
    Conn& c = conn();
    std::optional<WorkOrder> o;
    {
        auto s = c.q(KOVRA_ORDER_SELECT "WHERE w.company_id = ? AND w.id = ?", companyId, id);
        if (!s.step())
            return std::nullopt;
        o = readOrder(s);
    }
    {
        auto s = c.q("SELECT id, product_id, service_id, description, quantity, unit_price "
                     "FROM work_order_items WHERE company_id = ? AND work_order_id = ? ORDER BY id",
                     companyId, id);
        while (s.step())
            o->items.push_back(readItem(s, 0));
    }
    {
        auto s = c.q("SELECT id, filename, mime_type FROM work_order_photos "
                     "WHERE company_id = ? AND work_order_id = ? ORDER BY id",
                     companyId, id);
        while (s.step())
            o->photos.push_back(PhotoInfo{s.i64(0), s.text(1), s.text(2)});
    }
    return o;
}

int64_t SqliteStore::createOrder(int64_t companyId, const NewOrder& o) {
    Conn& c = conn();
    Tx tx(c);
    int64_t number = 0;
    {
        auto s = c.q("UPDATE companies SET next_order_number = next_order_number + 1 WHERE id = ? "
                     "RETURNING next_order_number - 1",
                     companyId);
        if (!s.step())
            throw std::runtime_error("company not found");
        number = s.i64(0);
    }
    c.q("INSERT INTO work_orders (company_id, number, status, customer_id, equipment_id, complaint, "
        "accompanied_items, due_date, created_at, created_by_user_id, equipment_password, "
        "equipment_has_no_password) VALUES (?, ?, 'Aberta', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        companyId, number, o.customerId, o.equipmentId, o.complaint, o.accompaniedItems, o.dueDate,
        o.createdAt.value_or(nowSeconds()), o.createdByUserId, o.equipmentPassword, o.equipmentHasNoPassword)
        .run();
    int64_t id = c.lastId();
    tx.commit();
    return id;
}

bool SqliteStore::updateOrder(int64_t companyId, int64_t id, const OrderPatch& p) {
    Conn& c = conn();
    // One statement; a flag per optional column says whether it is written.
    c.q("UPDATE work_orders SET "
        "complaint = CASE WHEN ?1 THEN ?2 ELSE complaint END, "
        "accompanied_items = CASE WHEN ?3 THEN ?4 ELSE accompanied_items END, "
        "observations = CASE WHEN ?5 THEN ?6 ELSE observations END, "
        "diagnosis = CASE WHEN ?7 THEN ?8 ELSE diagnosis END, "
        "solution = CASE WHEN ?9 THEN ?10 ELSE solution END, "
        "due_date = CASE WHEN ?11 THEN ?12 ELSE due_date END, "
        "equipment_password = CASE WHEN ?13 THEN ?14 ELSE equipment_password END, "
        "equipment_has_no_password = CASE WHEN ?15 THEN ?16 ELSE equipment_has_no_password END, "
        "labor_cost = CASE WHEN ?17 THEN ?18 ELSE labor_cost END "
        "WHERE company_id = ?19 AND id = ?20",
        p.complaint.has_value(), p.complaint, p.accompaniedItems.has_value(), p.accompaniedItems,
        p.observations.has_value(), p.observations, p.diagnosis.has_value(), p.diagnosis,
        p.solution.has_value(), p.solution, p.dueDate.has_value(), p.dueDate.value_or(std::nullopt),
        p.equipmentPassword.has_value(), p.equipmentPassword.value_or(std::nullopt),
        p.equipmentHasNoPassword.has_value(), p.equipmentHasNoPassword.value_or(false),
        p.laborCost.has_value(), p.laborCost.value_or(0), companyId, id)
        .run();
    return c.changes() > 0;
}

bool SqliteStore::setOrderStatus(int64_t companyId, int64_t id, const std::string& status) {
    Conn& c = conn();
    c.q("UPDATE work_orders SET status = ? WHERE company_id = ? AND id = ?", status, companyId, id).run();
    return c.changes() > 0;
}

bool SqliteStore::claimOrder(int64_t companyId, int64_t id, int64_t userId) {
    Conn& c = conn();
    c.q("UPDATE work_orders SET assigned_user_id = ? WHERE company_id = ? AND id = ? "
        "AND assigned_user_id IS NULL AND status <> 'Cancelada'",
        userId, companyId, id)
        .run();
    return c.changes() > 0;
}

bool SqliteStore::assignOrder(int64_t companyId, int64_t id, std::optional<int64_t> userId) {
    Conn& c = conn();
    c.q("UPDATE work_orders SET assigned_user_id = ? WHERE company_id = ? AND id = ?", userId, companyId, id)
        .run();
    return c.changes() > 0;
}

StockOutcome SqliteStore::bookPart(int64_t companyId, int64_t orderId, int64_t productId, int64_t quantity,
                                   int64_t userId) {
    Conn& c = conn();
    Tx tx(c);
    StockOutcome out;
    int64_t number = 0;
    {
        auto s = c.q("SELECT number FROM work_orders WHERE company_id = ? AND id = ?", companyId, orderId);
        if (!s.step()) {
            out.result = StockResult::NotFound;
            return out;
        }
        number = s.i64(0);
    }
    std::string name;
    int64_t stock = 0, price = 0;
    {
        auto s = c.q("SELECT name, stock, unit, price, active FROM products WHERE company_id = ? AND id = ?",
                     companyId, productId);
        if (!s.step()) {
            out.result = StockResult::NotFound;
            return out;
        }
        name = s.text(0);
        stock = s.i64(1);
        out.unit = s.text(2);
        price = s.i64(3);
        if (!s.flag(4)) {
            out.result = StockResult::Inactive;
            return out;
        }
    }
    const BalanceChange change = balanceAfter("saida", stock, quantity);
    if (change.result != StockResult::Ok) {
        out.result = change.result;
        out.balance = stock;
        return out;
    }
    int64_t now = nowSeconds();
    c.q("UPDATE products SET stock = stock - ? WHERE id = ?", quantity, productId).run();
    c.q("INSERT INTO work_order_items (company_id, work_order_id, product_id, description, quantity, "
        "unit_price, created_by_user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        companyId, orderId, productId, name, quantity, price, userId, now)
        .run();
    int64_t itemId = c.lastId();
    c.q("INSERT INTO stock_movements (company_id, product_id, kind, quantity, balance_after, note, "
        "work_order_id, work_order_item_id, user_id, created_at) VALUES (?, ?, 'saida', ?, ?, ?, ?, ?, "
        "?, ?)",
        companyId, productId, quantity, change.balance, partUsedNote(number), orderId, itemId, userId, now)
        .run();
    tx.commit();
    out.id = itemId;
    out.balance = change.balance;
    return out;
}

int64_t SqliteStore::addServiceItem(int64_t companyId, int64_t orderId, const Service& s, int64_t quantity,
                                    int64_t unitPrice, int64_t userId) {
    Conn& c = conn();
    c.q("INSERT INTO work_order_items (company_id, work_order_id, service_id, description, quantity, "
        "unit_price, created_by_user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        companyId, orderId, s.id, s.name, quantity, unitPrice, userId, nowSeconds())
        .run();
    return c.lastId();
}

std::optional<OrderItem> SqliteStore::orderItem(int64_t companyId, int64_t orderId, int64_t itemId) {
    auto s = conn().q("SELECT id, product_id, service_id, description, quantity, unit_price "
                      "FROM work_order_items WHERE company_id = ? AND work_order_id = ? AND id = ?",
                      companyId, orderId, itemId);
    if (!s.step())
        return std::nullopt;
    return readItem(s, 0);
}

StockOutcome SqliteStore::removeItem(int64_t companyId, int64_t orderId, int64_t itemId, int64_t userId) {
    Conn& c = conn();
    Tx tx(c);
    StockOutcome out;
    std::optional<OrderItem> item;
    int64_t number = 0;
    {
        auto s = c.q("SELECT i.id, i.product_id, i.service_id, i.description, i.quantity, i.unit_price, "
                     "w.number FROM work_order_items i JOIN work_orders w ON w.id = i.work_order_id "
                     "WHERE i.company_id = ? AND i.work_order_id = ? AND i.id = ?",
                     companyId, orderId, itemId);
        if (!s.step()) {
            out.result = StockResult::NotFound;
            return out;
        }
        item = readItem(s, 0);
        number = s.i64(6);
    }
    if (item->productId) {
        int64_t stock = 0;
        {
            auto s = c.q("SELECT stock, unit FROM products WHERE company_id = ? AND id = ?", companyId,
                         *item->productId);
            if (s.step()) {
                stock = s.i64(0);
                out.unit = s.text(1);
            }
        }
        const BalanceChange change = balanceAfter("entrada", stock, item->quantity);
        if (change.result != StockResult::Ok) {
            out.result = change.result;
            out.balance = stock;
            return out;
        }
        const int64_t balance = change.balance;
        c.q("UPDATE products SET stock = ? WHERE company_id = ? AND id = ?", balance, companyId,
            *item->productId)
            .run();
        c.q("INSERT INTO stock_movements (company_id, product_id, kind, quantity, balance_after, note, "
            "work_order_id, work_order_item_id, user_id, created_at) "
            "VALUES (?, ?, 'entrada', ?, ?, ?, ?, ?, ?, ?)",
            companyId, *item->productId, item->quantity, balance, partRemovedNote(number), orderId, itemId,
            userId, nowSeconds())
            .run();
        out.balance = balance;
    }
    c.q("DELETE FROM work_order_items WHERE id = ?", itemId).run();
    tx.commit();
    out.id = itemId;
    return out;
}

int64_t SqliteStore::addPhoto(int64_t companyId, int64_t orderId, const Photo& p, int maxPerOrder) {
    Conn& c = conn();
    Tx tx(c);
    {
        auto count = c.q("SELECT COUNT(*) FROM work_order_photos WHERE company_id = ? AND work_order_id = ?",
                         companyId, orderId);
        count.step();
        if (count.i64(0) >= maxPerOrder)
            return 0;
    }
    auto s = c.q("INSERT INTO work_order_photos (company_id, work_order_id, filename, mime_type, data, "
                 "created_at) VALUES (?, ?, ?, ?, ?, ?)");
    s.bind(companyId).bind(orderId).bind(p.filename).bind(p.mimeType).blob(p.data).bind(nowSeconds());
    s.run();
    int64_t id = c.lastId();
    tx.commit();
    return id;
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
    p.data = s.text(3);
    return p;
}

std::string SqliteStore::trackingToken(int64_t companyId, int64_t orderId, const std::string& fresh) {
    auto s = conn().q("UPDATE work_orders SET tracking_token = COALESCE(tracking_token, ?) "
                      "WHERE company_id = ? AND id = ? RETURNING tracking_token",
                      fresh, companyId, orderId);
    if (!s.step())
        return {};
    return s.text(0);
}

std::optional<TrackingView> SqliteStore::tracking(const std::string& token) {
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
    v.dueDate = s.optText(6);
    return v;
}

} // namespace kovra::server::sqlite
