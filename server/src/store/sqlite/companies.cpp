/*
 * Reads one company's row and changes its two product requirement flags, both on the calling
 * thread's connection. The update returns the row as read back after the write, not the values
 * passed in.
 */
#include "store/sqlite/sqlite_store.h"

namespace kovra::server::sqlite {

std::optional<Company> SqliteStore::company(int64_t companyId) {
    auto s = conn().q("SELECT id, name, require_product_price, require_product_fiscal_data FROM companies "
                      "WHERE id = ?",
                      companyId);
    if (!s.step())
        return std::nullopt;
    return Company{s.i64(0), s.text(1), s.flag(2), s.flag(3)};
}

Company SqliteStore::updateProductSettings(int64_t companyId, std::optional<bool> price,
                                           std::optional<bool> fiscal) {
    // An unset argument binds as NULL, and COALESCE then keeps the stored flag: price = true with
    // fiscal unset changes require_product_price alone.
    conn()
        .q("UPDATE companies SET require_product_price = COALESCE(?, require_product_price), "
           "require_product_fiscal_data = COALESCE(?, require_product_fiscal_data) WHERE id = ?",
           price, fiscal, companyId)
        .run();
    return *company(companyId);
}

} // namespace kovra::server::sqlite
