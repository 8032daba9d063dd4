#include "store/sqlite/sqlite_store.h"

#include "domain/values.h"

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
    auto s =
        conn().q("SELECT m.id, m.product_id, p.name, p.code, p.ean, p.unit, m.kind, m.quantity, "
                 "m.balance_after, m.note, m.created_at, m.work_order_id, m.work_order_item_id, m.user_id "
                 "FROM stock_movements m JOIN products p ON p.id = m.product_id "
                 "WHERE m.company_id = ? AND (? IS NULL OR m.product_id = ?) ORDER BY m.id DESC LIMIT ?",
                 companyId, productId, productId, limit);
    std::vector<StockMovement> out;
    while (s.step()) {
        StockMovement m;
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
        out.push_back(std::move(m));
    }
    return out;
}

} // namespace kovra::server::sqlite
