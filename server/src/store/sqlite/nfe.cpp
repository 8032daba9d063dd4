#include "store/sqlite/sqlite_store.h"

#include <unordered_map>

namespace kovra::server::sqlite {

std::vector<NfeImport> SqliteStore::nfeImports(int64_t companyId) {
    Conn& c = conn();
    std::vector<NfeImport> out;
    std::unordered_map<int64_t, size_t> index;
    {
        auto s = c.q("SELECT id, invoice_number, series, issuer_name, issuer_document, issued_at, "
                     "invoice_total, access_key FROM nfe_imports WHERE company_id = ? ORDER BY id DESC",
                     companyId);
        while (s.step()) {
            NfeImport n;
            n.id = s.i64(0);
            n.invoiceNumber = s.text(1);
            n.series = s.text(2);
            n.issuerName = s.text(3);
            n.issuerDocument = s.text(4);
            n.issuedAt = s.text(5);
            n.invoiceTotal = s.text(6);
            n.accessKey = s.text(7);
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

} // namespace kovra::server::sqlite
