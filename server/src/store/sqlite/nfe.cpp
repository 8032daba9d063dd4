/*
 * Finds the id of a company's import by its access key, giving the lowest id if several rows share
 * the key and nullopt if none has it.
 */
#include "store/sqlite/sqlite_store.h"

namespace kovra::server::sqlite {

std::optional<int64_t> SqliteStore::nfeImportByKey(int64_t companyId, const std::string& accessKey) {
    auto s =
        conn().q("SELECT id FROM nfe_imports WHERE company_id = ? AND access_key = ? ORDER BY id LIMIT 1",
                 companyId, accessKey);
    if (!s.step())
        return std::nullopt;
    return s.i64(0);
}

} // namespace kovra::server::sqlite
