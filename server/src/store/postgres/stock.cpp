#include "store/postgres/pg_store.h"

#include "domain/values.h"

namespace kovra::server::postgres {

StockOutcome PgStore::recordMovement(int64_t companyId, int64_t userId, int64_t productId,
                                     const std::string& kind, int64_t quantity, const std::string& note) {
    return write([&](Db& db) {
        StockOutcome out;
        // Locked until commit: a concurrent movement on the product waits and then reads this balance.
        auto r = db.q("SELECT stock, unit FROM products WHERE company_id = $1 AND id = $2 FOR UPDATE",
                      companyId, productId);
        if (r.empty()) {
            out.result = StockResult::NotFound;
            return out;
        }
        const int64_t stock = i64(r[0][0]);
        out.unit = text(r[0][1]);
        int64_t balance = quantity;
        bool overflow = false;
        if (kind == "entrada")
            overflow = __builtin_add_overflow(stock, quantity, &balance);
        else if (kind == "saida")
            overflow = __builtin_sub_overflow(stock, quantity, &balance);
        if (overflow || balance > kMaxQuantity) {
            out.result = StockResult::TooLarge;
            out.balance = stock;
            return out;
        }
        if (balance < 0) {
            out.result = StockResult::Insufficient;
            out.balance = stock;
            return out;
        }
        db.q("UPDATE products SET stock = $1 WHERE company_id = $2 AND id = $3", balance, companyId,
             productId);
        out.id =
            i64(db.q("INSERT INTO stock_movements (company_id, product_id, kind, quantity, balance_after, "
                     "note, user_id, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) RETURNING id",
                     companyId, productId, kind, quantity, balance, note, userId, nowSeconds())[0][0]);
        out.balance = balance;
        db.commit();
        return out;
    });
}

std::vector<StockMovement> PgStore::movements(int64_t companyId, std::optional<int64_t> productId,
                                              int limit) {
    return read([&](Db& db) {
        std::vector<StockMovement> out;
        for (const auto& r :
             db.q("SELECT m.id, m.product_id, p.name, p.code, p.ean, p.unit, m.kind, m.quantity, "
                  "m.balance_after, m.note, m.created_at, m.work_order_id, m.work_order_item_id, m.user_id "
                  "FROM stock_movements m JOIN products p ON p.id = m.product_id "
                  "WHERE m.company_id = $1 AND ($2::bigint IS NULL OR m.product_id = $2) ORDER BY m.id DESC "
                  "LIMIT $3",
                  companyId, productId, limit)) {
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
