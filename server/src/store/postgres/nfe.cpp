#include "store/postgres/pg_store.h"

#include "store/rows.h"

#include <unordered_map>

namespace kovra::server::postgres {

std::vector<NfeImport> PgStore::nfeImports(int64_t companyId) {
    return read([&](Db& db) {
        std::vector<NfeImport> out;
        std::unordered_map<int64_t, size_t> index;
        for (const auto& r : db.q("SELECT " KOVRA_NFE_IMPORT_COLUMNS
                                  " FROM nfe_imports WHERE company_id = $1 ORDER BY id DESC",
                                  companyId)) {
            NfeImport n;
            readNfeImport(Row(r), n);
            index.emplace(n.id, out.size());
            out.push_back(std::move(n));
        }
        for (const auto& r : db.q("SELECT import_id, COALESCE(description, '') FROM nfe_import_items "
                                  "WHERE company_id = $1 ORDER BY id",
                                  companyId)) {
            auto it = index.find(i64(r[0]));
            if (it == index.end())
                continue;
            out[it->second].itemCount++;
            out[it->second].itemNames.push_back(text(r[1]));
        }
        return out;
    });
}

std::optional<NfeImportDetail> PgStore::nfeImport(int64_t companyId, int64_t id) {
    return read([&](Db& db) -> std::optional<NfeImportDetail> {
        NfeImportDetail d;
        auto head = db.q("SELECT " KOVRA_NFE_IMPORT_COLUMNS
                         ", xml_content FROM nfe_imports WHERE company_id = $1 AND id = $2",
                         companyId, id);
        if (head.empty())
            return std::nullopt;
        readNfeImport(Row(head[0]), d);
        d.xmlContent = optText(head[0][8]);
        for (const auto& r : db.q("SELECT " KOVRA_NFE_LINE_COLUMNS " FROM nfe_import_items "
                                  "WHERE company_id = $1 AND import_id = $2 ORDER BY id",
                                  companyId, id)) {
            NfeImportLine l = readNfeLine(Row(r));
            d.itemNames.push_back(l.description);
            d.lines.push_back(std::move(l));
        }
        d.itemCount = static_cast<int64_t>(d.lines.size());
        return d;
    });
}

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
