#include "store/postgres/pg_store.h"

namespace kovra::server::postgres {

std::optional<int64_t> PgStore::nfeImportByKey(int64_t companyId, const std::string& accessKey) {
    return read([&](Db& db) -> std::optional<int64_t> {
        auto r =
            db.q("SELECT id FROM nfe_imports WHERE company_id = $1 AND access_key = $2 ORDER BY id LIMIT 1",
                 companyId, accessKey);
        if (r.empty())
            return std::nullopt;
        return i64(r[0][0]);
    });
}

} // namespace kovra::server::postgres
