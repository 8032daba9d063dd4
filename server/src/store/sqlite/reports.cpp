#include "store/sqlite/sqlite_store.h"

#include "store/rows.h"

namespace kovra::server::sqlite {

namespace {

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
    auto s = c.q(KOVRA_REPORT_ORDER_SELECT "WHERE " SQLITE_ORDER_REPORT_WHERE "ORDER BY w.created_at, w.id",
                 companyId, f.fromAt, f.toAt, f.status, f.customerId, f.number);
    auto items = c.q("SELECT i.work_order_id, i.id, i.product_id, i.service_id, i.description, i.quantity, "
                     "i.unit_price, w.created_at FROM work_order_items i JOIN work_orders w ON w.id = "
                     "i.work_order_id WHERE i.company_id = ?1 AND " SQLITE_ORDER_REPORT_WHERE
                     "ORDER BY w.created_at, w.id, i.id",
                     companyId, f.fromAt, f.toAt, f.status, f.customerId, f.number);
    bool haveItem = items.step();
    WorkOrder o;
    while (s.step()) {
        o = readReportOrder(s);
        // Items of orders that sort before this one (none unless a write came between the two reads).
        while (haveItem && (items.i64(7) < o.createdAt || (items.i64(7) == o.createdAt && items.i64(0) < o.id)))
            haveItem = items.step();
        while (haveItem && items.i64(0) == o.id) {
            o.items.push_back(readItem(items, 1));
            haveItem = items.step();
        }
        if (!visit(o))
            return;
    }
}

void SqliteStore::eachReportMovement(int64_t companyId, const MovementReportFilter& f,
                                     const std::function<bool(const StockMovement&)>& visit) {
    auto s = conn().q(KOVRA_MOVEMENT_SELECT
                      "WHERE m.company_id = ?1 AND (?2 IS NULL OR m.created_at >= ?2) "
                      "AND (?3 IS NULL OR m.created_at < ?3) AND (?4 IS NULL OR m.kind = ?4) "
                      "AND (?5 IS NULL OR m.product_id = ?5) ORDER BY m.created_at, m.id",
                      companyId, f.fromAt, f.toAt, f.kind, f.productId);
    StockMovement m;
    while (s.step()) {
        readMovement(s, m);
        if (!visit(m))
            return;
    }
}

} // namespace kovra::server::sqlite
