#include "store/sqlite/sqlite_store.h"

#include "domain/values.h"


namespace kovra::server::sqlite {

namespace {

// The order's equipment as one line, as the order answers write it: kind, brand and model, blanks dropped.
std::string equipmentLine(const Stmt& s, int first) {
    std::string out;
    for (int c = first; c < first + 3; ++c) {
        std::string part = trim(s.text(c));
        if (part.empty())
            continue;
        if (!out.empty())
            out += ' ';
        out += part;
    }
    return out;
}

// ?1 company, ?2 from, ?3 to, ?4 status, ?5 customer, ?6 number; a null filter lets every row through.
#define SQLITE_ORDER_REPORT_WHERE                                                                            \
    "w.company_id = ?1 AND (?2 IS NULL OR w.created_at >= ?2) AND (?3 IS NULL OR w.created_at < ?3) "        \
    "AND (?4 IS NULL OR w.status = ?4) AND (?5 IS NULL OR w.customer_id = ?5) "                              \
    "AND (?6 IS NULL OR w.number = ?6) "

} // namespace

// The orders and their items are read by two statements in the same order (period, then order id),
// so each order's items come right after the items of the order before it: one order is held at a time.
void SqliteStore::eachReportOrder(int64_t companyId, const OrderReportFilter& f,
                                  const std::function<bool(const WorkOrder&)>& visit) {
    Conn& c = conn();
    auto s = c.q("SELECT w.id, w.number, w.status, w.customer_id, c.name, w.equipment_id, e.kind, e.brand, "
                 "e.model, w.complaint, w.diagnosis, w.solution, w.created_at, w.labor_cost, "
                 "w.created_by_user_id, w.assigned_user_id "
                 "FROM work_orders w JOIN customers c ON c.id = w.customer_id "
                 "LEFT JOIN equipment e ON e.id = w.equipment_id "
                 "WHERE " SQLITE_ORDER_REPORT_WHERE "ORDER BY w.created_at, w.id",
                 companyId, f.fromAt, f.toAt, f.status, f.customerId, f.number);
    auto items = c.q("SELECT i.work_order_id, i.id, i.product_id, i.service_id, i.description, i.quantity, "
                     "i.unit_price, w.created_at FROM work_order_items i JOIN work_orders w ON w.id = "
                     "i.work_order_id WHERE i.company_id = ?1 AND " SQLITE_ORDER_REPORT_WHERE
                     "ORDER BY w.created_at, w.id, i.id",
                     companyId, f.fromAt, f.toAt, f.status, f.customerId, f.number);
    bool haveItem = items.step();
    WorkOrder o;
    while (s.step()) {
        o = WorkOrder{};
        o.id = s.i64(0);
        o.number = s.i64(1);
        o.status = s.text(2);
        o.customerId = s.i64(3);
        o.customerName = s.text(4);
        o.equipmentId = s.optI64(5);
        if (o.equipmentId)
            o.equipment = equipmentLine(s, 6);
        o.complaint = s.text(9);
        o.diagnosis = s.text(10);
        o.solution = s.text(11);
        o.createdAt = s.i64(12);
        o.laborCost = s.i64(13);
        o.createdByUserId = s.i64(14);
        o.assignedUserId = s.optI64(15);
        // Items of orders that sort before this one (none unless a write came between the two reads).
        while (haveItem && (items.i64(7) < o.createdAt || (items.i64(7) == o.createdAt && items.i64(0) < o.id)))
            haveItem = items.step();
        while (haveItem && items.i64(0) == o.id) {
            o.items.push_back(OrderItem{items.i64(1), items.optI64(2), items.optI64(3), items.text(4),
                                        items.i64(5), items.i64(6)});
            haveItem = items.step();
        }
        if (!visit(o))
            return;
    }
}

void SqliteStore::eachReportMovement(int64_t companyId, const MovementReportFilter& f,
                                     const std::function<bool(const StockMovement&)>& visit) {
    auto s =
        conn().q("SELECT m.id, m.product_id, p.name, p.code, p.ean, p.unit, m.kind, m.quantity, "
                 "m.balance_after, m.note, m.created_at, m.work_order_id, m.work_order_item_id, m.user_id "
                 "FROM stock_movements m JOIN products p ON p.id = m.product_id "
                 "WHERE m.company_id = ?1 AND (?2 IS NULL OR m.created_at >= ?2) "
                 "AND (?3 IS NULL OR m.created_at < ?3) AND (?4 IS NULL OR m.kind = ?4) "
                 "AND (?5 IS NULL OR m.product_id = ?5) ORDER BY m.created_at, m.id",
                 companyId, f.fromAt, f.toAt, f.kind, f.productId);
    StockMovement m;
    while (s.step()) {
        m.id = s.i64(0);
        m.productId = s.i64(1);
        m.productName = s.text(2);
        m.productCode = s.text(3);
        m.ean = s.text(4);
        m.unit = s.text(5);
        m.kind = s.text(6);
        m.quantity = s.i64(7);
        m.balanceAfter = s.i64(8);
        m.note = s.text(9);
        m.createdAt = s.i64(10);
        m.workOrderId = s.optI64(11);
        m.workOrderItemId = s.optI64(12);
        m.userId = s.optI64(13);
        if (!visit(m))
            return;
    }
}

} // namespace kovra::server::sqlite
