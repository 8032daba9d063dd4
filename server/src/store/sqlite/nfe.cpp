#include "store/sqlite/sqlite_store.h"

#include "store/rows.h"

#include <unordered_map>

namespace kovra::server::sqlite {

std::vector<NfeImport> SqliteStore::nfeImports(int64_t companyId) {
    Conn& c = conn();
    std::vector<NfeImport> out;
    std::unordered_map<int64_t, size_t> index;
    {
        auto s =
            c.q("SELECT " KOVRA_NFE_IMPORT_COLUMNS " FROM nfe_imports WHERE company_id = ? ORDER BY id DESC",
                companyId);
        while (s.step()) {
            NfeImport n;
            readNfeImport(s, n);
            index.emplace(n.id, out.size());
            out.push_back(std::move(n));
        }
    }
    auto s = c.q("SELECT import_id, COALESCE(description, '') FROM nfe_import_items WHERE company_id = ? "
                 "ORDER BY id",
                 companyId);
    while (s.step()) {
        auto it = index.find(s.i64(0));
        if (it == index.end())
            continue;
        out[it->second].itemCount++;
        out[it->second].itemNames.push_back(s.text(1));
    }
    return out;
}

std::optional<NfeImportDetail> SqliteStore::nfeImport(int64_t companyId, int64_t id) {
    Conn& c = conn();
    NfeImportDetail d;
    {
        auto s = c.q("SELECT " KOVRA_NFE_IMPORT_COLUMNS
                     ", xml_content FROM nfe_imports WHERE company_id = ? AND id = ?",
                     companyId, id);
        if (!s.step())
            return std::nullopt;
        readNfeImport(s, d);
        d.xmlContent = s.optText(8);
    }
    auto s = c.q("SELECT " KOVRA_NFE_LINE_COLUMNS " FROM nfe_import_items "
                 "WHERE company_id = ? AND import_id = ? ORDER BY id",
                 companyId, id);
    while (s.step()) {
        NfeImportLine l = readNfeLine(s);
        d.itemNames.push_back(l.description);
        d.lines.push_back(std::move(l));
    }
    d.itemCount = static_cast<int64_t>(d.lines.size());
    return d;
}

std::optional<int64_t> SqliteStore::nfeImportByKey(int64_t companyId, const std::string& accessKey) {
    auto s =
        conn().q("SELECT id FROM nfe_imports WHERE company_id = ? AND access_key = ? ORDER BY id LIMIT 1",
                 companyId, accessKey);
    if (!s.step())
        return std::nullopt;
    return s.i64(0);
}

} // namespace kovra::server::sqlite
