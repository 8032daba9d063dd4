/*
 * Lists a company's stock movements with the newest id first, up to a limit, for one product or
 * for all of them.
 */
#include "store/sqlite/sqlite_store.h"

#include "store/rows.h"

namespace kovra::server::sqlite {

std::vector<StockMovement> SqliteStore::movements(int64_t companyId, std::optional<int64_t> productId,
                                                  int limit) {
    // productId is bound twice because each plain ? takes its own value; when unset, both are NULL
    // and the first test lets every product through. SQLite reads a negative limit as no limit.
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
