/*
 * Streams a company's orders or stock movements to a visitor one record at a time, oldest first.
 * Rows come in batches by keyset: each query starts strictly after the (created_at, id) pair of
 * the last row of the batch before. Each report runs its batches inside one read() call and stops
 * as soon as the visitor returns false. Orders need a second query per batch, which fetches the
 * items of all its orders together.
 */
#include "store/postgres/pg_store.h"

#include "store/rows.h"

#include <unordered_map>

namespace kovra::server::postgres {

namespace {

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
        // Empty on the first pass, so the $7 IS NULL test lets the batch begin at the start of the
        // period.
        std::optional<int64_t> afterAt, afterId;
        for (;;) {
            std::vector<WorkOrder> batch;
            std::unordered_map<int64_t, size_t> index;
            // Built as a PostgreSQL array literal, such as {7,9,12}, so the item query takes one
            // parameter however many orders there are.
            std::string ids = "{";
            for (const auto& r :
                 db.q(KOVRA_REPORT_ORDER_SELECT
                      "WHERE " PG_ORDER_REPORT_WHERE
                      "AND ($7::bigint IS NULL OR (w.created_at, w.id) > ($7::bigint, $8::bigint)) "
                      "ORDER BY w.created_at, w.id LIMIT $9",
                      companyId, f.fromAt, f.toAt, f.status, f.customerId, f.number, afterAt, afterId,
                      kBatch)) {
                WorkOrder o = readReportOrder(Row(r));
                ids += (batch.empty() ? "" : ",") + std::to_string(o.id);
                index.emplace(o.id, batch.size());
                batch.push_back(std::move(o));
            }
            // Reached by an empty period and by an exact multiple of kBatch: 40,000 orders give
            // two full batches, then this empty one.
            if (batch.empty())
                return;
            ids += "}";
            for (const auto& r :
                 db.q("SELECT i.work_order_id, i.id, i.product_id, i.service_id, i.description, i.quantity, "
                      "i.unit_price FROM work_order_items i WHERE i.company_id = $1 "
                      "AND i.work_order_id = ANY($2::bigint[]) ORDER BY i.id",
                      companyId, ids)) {
                auto it = index.find(i64(r[0]));
                // Column 0 is the order's id, so the item's own columns start at 1.
                if (it != index.end())
                    batch[it->second].items.push_back(readItem(Row(r), 1));
            }
            // Orders are handed out only once their items are attached.
            for (const auto& o : batch)
                if (!visit(o))
                    return;
            if (batch.size() < static_cast<size_t>(kBatch))
                return;
            // Orders may share a created_at, so the id breaks the tie: after (100, 7) the next
            // batch can start at (100, 9).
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
            auto rows =
                db.q(KOVRA_MOVEMENT_SELECT
                     "WHERE m.company_id = $1 AND ($2::bigint IS NULL OR m.created_at >= $2) "
                     "AND ($3::bigint IS NULL OR m.created_at < $3) AND ($4::text IS NULL OR m.kind = $4) "
                     "AND ($5::bigint IS NULL OR m.product_id = $5) "
                     "AND ($6::bigint IS NULL OR (m.created_at, m.id) > ($6::bigint, $7::bigint)) "
                     "ORDER BY m.created_at, m.id LIMIT $8",
                     companyId, f.fromAt, f.toAt, f.kind, f.productId, afterAt, afterId, kBatch);
            // Declared outside the loop because its last value becomes the cursor below.
            StockMovement m;
            for (const auto& r : rows) {
                readMovement(Row(r), m);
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
