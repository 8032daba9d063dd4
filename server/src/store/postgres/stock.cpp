#include "store/postgres/pg_store.h"

#include "domain/values.h"
#include "store/rows.h"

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
        const BalanceChange change = balanceAfter(kind, stock, quantity);
        if (change.result != StockResult::Ok) {
            out.result = change.result;
            out.balance = stock;
            return out;
        }
        const int64_t balance = change.balance;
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
        for (const auto& r : db.q(KOVRA_MOVEMENT_SELECT
                                  "WHERE m.company_id = $1 AND ($2::bigint IS NULL OR m.product_id = $2) "
                                  "ORDER BY m.id DESC LIMIT $3",
                                  companyId, productId, limit)) {
            StockMovement m;
            readMovement(Row(r), m);
            out.push_back(std::move(m));
        }
        return out;
    });
}

} // namespace kovra::server::postgres
