/*
 * Lists a company's stock movements by descending id, at most `limit` of them; without a productId
 * the $2 test holds for each row, so one statement serves both one product and the whole company.
 */
#include "store/postgres/pg_store.h"

#include "store/rows.h"

namespace kovra::server::postgres {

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
