#include "store/sqlite/sqlite_store.h"

#include "domain/values.h"
#include "store/rows.h"

namespace kovra::server::sqlite {

StockOutcome SqliteStore::recordMovement(int64_t companyId, int64_t userId, int64_t productId,
                                         const std::string& kind, int64_t quantity, const std::string& note) {
    Conn& c = conn();
    Tx tx(c);
    StockOutcome out;
    int64_t stock = 0;
    {
        auto s =
            c.q("SELECT stock, unit FROM products WHERE company_id = ? AND id = ?", companyId, productId);
        if (!s.step()) {
            out.result = StockResult::NotFound;
            return out;
        }
        stock = s.i64(0);
        out.unit = s.text(1);
    }
    const BalanceChange change = balanceAfter(kind, stock, quantity);
    if (change.result != StockResult::Ok) {
        out.result = change.result;
        out.balance = stock;
        return out;
    }
    const int64_t balance = change.balance;
    c.q("UPDATE products SET stock = ? WHERE id = ?", balance, productId).run();
    c.q("INSERT INTO stock_movements (company_id, product_id, kind, quantity, balance_after, note, "
        "user_id, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        companyId, productId, kind, quantity, balance, note, userId, nowSeconds())
        .run();
    out.id = c.lastId();
    out.balance = balance;
    tx.commit();
    return out;
}

std::vector<StockMovement> SqliteStore::movements(int64_t companyId, std::optional<int64_t> productId,
                                                  int limit) {
    auto s = conn().q(KOVRA_MOVEMENT_SELECT
                      "WHERE m.company_id = ? AND (? IS NULL OR m.product_id = ?) ORDER BY m.id DESC LIMIT ?",
                      companyId, productId, productId, limit);
    std::vector<StockMovement> out;
    while (s.step()) {
        StockMovement m;
        readMovement(s, m);
        out.push_back(std::move(m));
    }
    return out;
}

} // namespace kovra::server::sqlite
