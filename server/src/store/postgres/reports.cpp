#include "store/postgres/pg_store.h"

#include "domain/values.h"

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
#define PG_ORDER_REPORT_WHERE                                                                                \
    "w.company_id = $1 AND ($2::bigint IS NULL OR w.created_at >= $2) AND ($3::bigint IS NULL OR "           \
    "w.created_at < $3) AND ($4::text IS NULL OR w.status = $4) AND ($5::bigint IS NULL OR w.customer_id = " \
    "$5) AND ($6::bigint IS NULL OR w.number = $6) "

} // namespace

namespace {
// Rows fetched per query: a report is read in batches after the last row of the one before, so no
// result holds the whole period (a batch of movements is a few megabytes). Each batch sorts what is
// left of the period again, so batches are large: ten of them for the longest report.
constexpr int kBatch = 20'000;
} // namespace

void PgStore::eachReportOrder(int64_t companyId, const OrderReportFilter& f,
                              const std::function<bool(const WorkOrder&)>& visit) {
    read([&](Db& db) {
        std::optional<int64_t> afterAt, afterId;
        for (;;) {
            std::vector<WorkOrder> batch;
            std::unordered_map<int64_t, size_t> index;
            std::string ids = "{";
            for (const auto& r :
                 db.q("SELECT w.id, w.number, w.status, w.customer_id, c.name, w.equipment_id, e.kind, "
                      "e.brand, e.model, w.complaint, w.diagnosis, w.solution, w.created_at, w.labor_cost, "
                      "w.created_by_user_id, w.assigned_user_id "
                      "FROM work_orders w JOIN customers c ON c.id = w.customer_id "
                      "LEFT JOIN equipment e ON e.id = w.equipment_id "
                      "WHERE " PG_ORDER_REPORT_WHERE
                      "AND ($7::bigint IS NULL OR (w.created_at, w.id) > ($7::bigint, $8::bigint)) "
                      "ORDER BY w.created_at, w.id LIMIT $9",
                      companyId, f.fromAt, f.toAt, f.status, f.customerId, f.number, afterAt, afterId,
                      kBatch)) {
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
                ids += (batch.empty() ? "" : ",") + std::to_string(o.id);
                index.emplace(o.id, batch.size());
                batch.push_back(std::move(o));
            }
            if (batch.empty())
                return;
            ids += "}";
            for (const auto& r :
                 db.q("SELECT i.work_order_id, i.id, i.product_id, i.service_id, i.description, i.quantity, "
                      "i.unit_price FROM work_order_items i WHERE i.company_id = $1 "
                      "AND i.work_order_id = ANY($2::bigint[]) ORDER BY i.id",
                      companyId, ids)) {
                auto it = index.find(i64(r[0]));
                if (it != index.end())
                    batch[it->second].items.push_back(
                        OrderItem{i64(r[1]), optI64(r[2]), optI64(r[3]), text(r[4]), i64(r[5]), i64(r[6])});
            }
            for (const auto& o : batch)
                if (!visit(o))
                    return;
            if (batch.size() < static_cast<size_t>(kBatch))
                return;
            afterAt = batch.back().createdAt;
            afterId = batch.back().id;
        }
    });
}

void PgStore::eachReportMovement(int64_t companyId, const MovementReportFilter& f,
                                 const std::function<bool(const StockMovement&)>& visit) {
    read([&](Db& db) {
        std::optional<int64_t> afterAt, afterId;
        for (;;) {
            auto rows = db.q(
                "SELECT m.id, m.product_id, p.name, p.code, p.ean, p.unit, m.kind, m.quantity, "
                "m.balance_after, m.note, m.created_at, m.work_order_id, m.work_order_item_id, m.user_id "
                "FROM stock_movements m JOIN products p ON p.id = m.product_id "
                "WHERE m.company_id = $1 AND ($2::bigint IS NULL OR m.created_at >= $2) "
                "AND ($3::bigint IS NULL OR m.created_at < $3) AND ($4::text IS NULL OR m.kind = $4) "
                "AND ($5::bigint IS NULL OR m.product_id = $5) "
                "AND ($6::bigint IS NULL OR (m.created_at, m.id) > ($6::bigint, $7::bigint)) "
                "ORDER BY m.created_at, m.id LIMIT $8",
                companyId, f.fromAt, f.toAt, f.kind, f.productId, afterAt, afterId, kBatch);
            StockMovement m;
            for (const auto& r : rows) {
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
                if (!visit(m))
                    return;
            }
            if (static_cast<int>(rows.size()) < kBatch)
                return;
            afterAt = m.createdAt;
            afterId = m.id;
        }
    });
}

} // namespace kovra::server::postgres
