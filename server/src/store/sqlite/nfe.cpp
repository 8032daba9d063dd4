#include "store/sqlite/sqlite_store.h"

#include "domain/values.h"
#include "store/rows.h"

#include <algorithm>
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

void SqliteStore::insertNfeLines(Conn& c, int64_t companyId, int64_t importId,
                                 const std::vector<NfeImportLine>& lines) {
    for (const auto& l : lines)
        c.q("INSERT INTO nfe_import_items (company_id, import_id, description, product_code, ean, ncm, "
            "cest, cfop, quantity, unit, unit_price, total, product_data, tax_data, product_id) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            companyId, importId, l.description, l.productCode, l.ean, l.ncm, l.cest, l.cfop, l.quantity,
            l.unit, l.unitPrice, l.total, l.productData, l.taxData, l.productId)
            .run();
}

NfeImportOutcome SqliteStore::importNfe(int64_t companyId, int64_t userId, const NfeImportPlan& plan) {
    Conn& c = conn();
    Tx tx(c);
    NfeImportOutcome out;
    const auto& r = plan.record;
    // Checked inside the write transaction, so two imports of one key never both pass.
    {
        auto s = c.q("SELECT id FROM nfe_imports WHERE company_id = ? AND access_key = ? LIMIT 1", companyId,
                     r.accessKey);
        if (s.step()) {
            out.result = NfeImportResult::Duplicate;
            out.importId = s.i64(0);
            return out;
        }
    }
    std::vector<int64_t> created;
    for (const auto& p : plan.newProducts)
        created.push_back(insertProduct(c, companyId, p));

    std::vector<NfeImportLine> lines = r.lines;
    std::vector<int64_t> matched;
    const int64_t now = nowSeconds();
    for (size_t i = 0; i < plan.entries.size(); ++i) {
        const NfeEntry& e = plan.entries[i];
        const int64_t productId = e.newProduct ? created.at(*e.newProduct) : e.productId.value_or(0);
        int64_t stock = 0;
        {
            auto s =
                c.q("SELECT stock, unit FROM products WHERE company_id = ? AND id = ?", companyId, productId);
            if (!s.step()) {
                out.result = NfeImportResult::ProductGone;
                out.entry = i;
                return out;
            }
            stock = s.i64(0);
            out.unit = s.text(1);
        }
        // An entry's quantity is above zero: only the ceiling can refuse it.
        const BalanceChange change = balanceAfter("entrada", stock, e.quantity);
        if (change.result != StockResult::Ok) {
            out.result = NfeImportResult::TooLarge;
            out.entry = i;
            return out;
        }
        const int64_t balance = change.balance;
        c.q("UPDATE products SET stock = ? WHERE id = ?", balance, productId).run();
        c.q("INSERT INTO stock_movements (company_id, product_id, kind, quantity, balance_after, note, "
            "user_id, created_at) VALUES (?, ?, 'entrada', ?, ?, ?, ?, ?)",
            companyId, productId, e.quantity, balance, plan.note, userId, now)
            .run();
        ++out.stockMovements;
        if (!e.newProduct && std::find(matched.begin(), matched.end(), productId) == matched.end())
            matched.push_back(productId);
        if (e.line < lines.size())
            lines[e.line].productId = productId;
    }
    out.unit.clear();
    c.q("INSERT INTO nfe_imports (company_id, invoice_number, series, issuer_name, issuer_document, "
        "issued_at, invoice_total, access_key, xml_content, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        companyId, r.invoiceNumber, r.series, r.issuerName, r.issuerDocument, r.issuedAt, r.invoiceTotal,
        r.accessKey, r.xmlContent, now)
        .run();
    out.importId = c.lastId();
    insertNfeLines(c, companyId, out.importId, lines);
    tx.commit();
    out.createdProducts = static_cast<int64_t>(created.size());
    out.matchedProducts = static_cast<int64_t>(matched.size());
    return out;
}

NfeRecoverResult SqliteStore::recoverNfeLines(int64_t companyId, int64_t id,
                                              const std::vector<NfeImportLine>& lines, const std::string& xml,
                                              const std::string& accessKey) {
    Conn& c = conn();
    Tx tx(c);
    {
        auto s = c.q("SELECT COUNT(*) FROM nfe_import_items WHERE company_id = ? AND import_id = ?",
                     companyId, id);
        s.step();
        if (s.i64(0) > 0)
            return NfeRecoverResult::Complete;
    }
    std::string keptKey;
    {
        auto s = c.q("SELECT access_key FROM nfe_imports WHERE company_id = ? AND id = ?", companyId, id);
        if (!s.step())
            return NfeRecoverResult::Complete;
        keptKey = s.text(0);
    }
    if (keptKey.empty()) {
        auto s = c.q("SELECT id FROM nfe_imports WHERE company_id = ? AND access_key = ? AND id <> ? LIMIT 1",
                     companyId, accessKey, id);
        if (s.step())
            return NfeRecoverResult::KeyTaken;
    }
    c.q("UPDATE nfe_imports SET xml_content = COALESCE(xml_content, ?), "
        "access_key = CASE WHEN access_key = '' THEN ? ELSE access_key END WHERE company_id = ? AND id = ?",
        xml, accessKey, companyId, id)
        .run();
    insertNfeLines(c, companyId, id, lines);
    tx.commit();
    return NfeRecoverResult::Ok;
}

} // namespace kovra::server::sqlite
