#include "store/postgres/pg_store.h"

#include "http/values.h"

#include <unordered_map>

namespace kovra::server::postgres {

namespace {

// The order's equipment as one line, as the order answers write it: kind, brand and model, blanks dropped.
std::string equipmentLine(const pqxx::row& r, int first) {
    std::string out;
    for (int c = first; c < first + 3; ++c) {
        std::string part = trim(text(r[c]));
        if (part.empty())
            continue;
        if (!out.empty())
            out += ' ';
        out += part;
    }
    return out;
}

// $1 company, $2 from, $3 to, $4 status, $5 customer, $6 number; a null filter lets every row through.
#define ORDER_REPORT_WHERE                                                                                   \
    "w.company_id = $1 AND ($2::bigint IS NULL OR w.created_at >= $2) AND ($3::bigint IS NULL OR "           \
    "w.created_at < $3) AND ($4::text IS NULL OR w.status = $4) AND ($5::bigint IS NULL OR w.customer_id = " \
    "$5) AND ($6::bigint IS NULL OR w.number = $6) "

} // namespace

std::vector<WorkOrder> PgStore::orderReport(int64_t companyId, const OrderReportFilter& f) {
    return read([&](Db& db) {
        std::vector<WorkOrder> out;
        std::unordered_map<int64_t, size_t> index;
        for (const auto& r :
             db.q("SELECT w.id, w.number, w.status, w.customer_id, c.name, w.equipment_id, e.kind, e.brand, "
                  "e.model, w.complaint, w.diagnosis, w.solution, w.created_at, w.labor_cost, "
                  "w.created_by_user_id, w.assigned_user_id "
                  "FROM work_orders w JOIN customers c ON c.id = w.customer_id "
                  "LEFT JOIN equipment e ON e.id = w.equipment_id "
                  "WHERE " ORDER_REPORT_WHERE "ORDER BY w.created_at, w.id",
                  companyId, f.fromAt, f.toAt, f.status, f.customerId, f.number)) {
            WorkOrder o;
            o.id = i64(r[0]);
            o.number = i64(r[1]);
            o.status = text(r[2]);
            o.customerId = i64(r[3]);
            o.customerName = text(r[4]);
            o.equipmentId = optI64(r[5]);
            if (o.equipmentId)
                o.equipment = equipmentLine(r, 6);
            o.complaint = text(r[9]);
            o.diagnosis = text(r[10]);
            o.solution = text(r[11]);
            o.createdAt = i64(r[12]);
            o.laborCost = i64(r[13]);
            o.createdByUserId = i64(r[14]);
            o.assignedUserId = optI64(r[15]);
            index.emplace(o.id, out.size());
            out.push_back(std::move(o));
        }
        if (out.empty())
            return out;
        for (const auto& r :
             db.q("SELECT i.work_order_id, i.id, i.product_id, i.service_id, i.description, i.quantity, "
                  "i.unit_price FROM work_order_items i JOIN work_orders w ON w.id = i.work_order_id "
                  "WHERE i.company_id = $1 AND " ORDER_REPORT_WHERE "ORDER BY i.id",
                  companyId, f.fromAt, f.toAt, f.status, f.customerId, f.number)) {
            auto it = index.find(i64(r[0]));
            if (it != index.end())
                out[it->second].items.push_back(
                    OrderItem{i64(r[1]), optI64(r[2]), optI64(r[3]), text(r[4]), i64(r[5]), i64(r[6])});
        }
        return out;
    });
}

std::vector<StockMovement> PgStore::movementReport(int64_t companyId, const MovementReportFilter& f) {
    return read([&](Db& db) {
        std::vector<StockMovement> out;
        for (const auto& r :
             db.q("SELECT m.id, m.product_id, p.name, p.code, p.ean, p.unit, m.kind, m.quantity, "
                  "m.balance_after, m.note, m.created_at, m.work_order_id, m.work_order_item_id, m.user_id "
                  "FROM stock_movements m JOIN products p ON p.id = m.product_id "
                  "WHERE m.company_id = $1 AND ($2::bigint IS NULL OR m.created_at >= $2) "
                  "AND ($3::bigint IS NULL OR m.created_at < $3) AND ($4::text IS NULL OR m.kind = $4) "
                  "AND ($5::bigint IS NULL OR m.product_id = $5) ORDER BY m.created_at, m.id",
                  companyId, f.fromAt, f.toAt, f.kind, f.productId)) {
            StockMovement m;
            m.id = i64(r[0]);
            m.productId = i64(r[1]);
            m.productName = text(r[2]);
            m.productCode = text(r[3]);
            m.ean = text(r[4]);
            m.unit = text(r[5]);
            m.kind = text(r[6]);
            m.quantity = i64(r[7]);
            m.balanceAfter = i64(r[8]);
            m.note = text(r[9]);
            m.createdAt = i64(r[10]);
            m.workOrderId = optI64(r[11]);
            m.workOrderItemId = optI64(r[12]);
            m.userId = optI64(r[13]);
            out.push_back(std::move(m));
        }
        return out;
    });
}

} // namespace kovra::server::postgres
