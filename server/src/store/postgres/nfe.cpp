#include "store/postgres/pg_store.h"

#include "domain/values.h"
#include "store/rows.h"

#include <algorithm>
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

void PgStore::insertNfeLines(Db& db, int64_t companyId, int64_t importId,
                             const std::vector<NfeImportLine>& lines) {
    for (const auto& l : lines)
        db.q(
            "INSERT INTO nfe_import_items (company_id, import_id, description, product_code, ean, ncm, cest, "
            "cfop, quantity, unit, unit_price, total, product_data, tax_data, product_id) "
            "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15)",
            companyId, importId, l.description, l.productCode, l.ean, l.ncm, l.cest, l.cfop, l.quantity,
            l.unit, l.unitPrice, l.total, l.productData, l.taxData, l.productId);
}

NfeImportOutcome PgStore::importNfe(int64_t companyId, int64_t userId, const NfeImportPlan& plan) {
    return write([&](Db& db) {
        NfeImportOutcome out;
        const auto& r = plan.record;
        // The company's row is held for the transaction: two imports of one key never both pass the check.
        db.q("SELECT id FROM companies WHERE id = $1 FOR UPDATE", companyId);
        {
            auto s = db.q(
                "SELECT id FROM nfe_imports WHERE company_id = $1 AND access_key = $2 ORDER BY id LIMIT 1",
                companyId, r.accessKey);
            if (!s.empty()) {
                out.result = NfeImportResult::Duplicate;
                out.importId = i64(s[0][0]);
                return out;
            }
        }
        std::vector<int64_t> created;
        for (const auto& p : plan.newProducts)
            created.push_back(insertProduct(db, companyId, p));

        std::vector<NfeImportLine> lines = r.lines;
        std::vector<int64_t> matched;
        const int64_t now = nowSeconds();
        for (size_t i = 0; i < plan.entries.size(); ++i) {
            const NfeEntry& e = plan.entries[i];
            const int64_t productId = e.newProduct ? created.at(*e.newProduct) : e.productId.value_or(0);
            auto s = db.q("SELECT stock, unit FROM products WHERE company_id = $1 AND id = $2 FOR UPDATE",
                          companyId, productId);
            if (s.empty()) {
                out.result = NfeImportResult::ProductGone;
                out.entry = i;
                return out;
            }
            const int64_t stock = i64(s[0][0]);
            out.unit = text(s[0][1]);
            // An entry's quantity is above zero: only the ceiling can refuse it.
            const BalanceChange change = balanceAfter("entrada", stock, e.quantity);
            if (change.result != StockResult::Ok) {
                out.result = NfeImportResult::TooLarge;
                out.entry = i;
                return out;
            }
            const int64_t balance = change.balance;
            db.q("UPDATE products SET stock = $1 WHERE company_id = $2 AND id = $3", balance, companyId,
                 productId);
            db.q("INSERT INTO stock_movements (company_id, product_id, kind, quantity, balance_after, note, "
                 "user_id, created_at) VALUES ($1, $2, 'entrada', $3, $4, $5, $6, $7)",
                 companyId, productId, e.quantity, balance, plan.note, userId, now);
            ++out.stockMovements;
            if (!e.newProduct && std::find(matched.begin(), matched.end(), productId) == matched.end())
                matched.push_back(productId);
            if (e.line < lines.size())
                lines[e.line].productId = productId;
        }
        out.unit.clear();
        out.importId =
            i64(db.q("INSERT INTO nfe_imports (company_id, invoice_number, series, issuer_name, "
                     "issuer_document, issued_at, invoice_total, access_key, xml_content, created_at) "
                     "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) RETURNING id",
                     companyId, r.invoiceNumber, r.series, r.issuerName, r.issuerDocument, r.issuedAt,
                     r.invoiceTotal, r.accessKey, r.xmlContent, now)[0][0]);
        insertNfeLines(db, companyId, out.importId, lines);
        db.commit();
        out.createdProducts = static_cast<int64_t>(created.size());
        out.matchedProducts = static_cast<int64_t>(matched.size());
        return out;
    });
}

NfeRecoverResult PgStore::recoverNfeLines(int64_t companyId, int64_t id,
                                          const std::vector<NfeImportLine>& lines, const std::string& xml,
                                          const std::string& accessKey) {
    return write([&](Db& db) {
        // The company's row is held as by an import, so a key given to an import that kept none is
        // never given to another at the same time; the import's row is held, so two recoveries never
        // both write lines.
        db.q("SELECT id FROM companies WHERE id = $1 FOR UPDATE", companyId);
        auto r = db.q("SELECT access_key FROM nfe_imports WHERE company_id = $1 AND id = $2 FOR UPDATE",
                      companyId, id);
        if (r.empty())
            return NfeRecoverResult::Complete;
        auto s = db.q("SELECT COUNT(*) FROM nfe_import_items WHERE company_id = $1 AND import_id = $2",
                      companyId, id);
        if (i64(s[0][0]) > 0)
            return NfeRecoverResult::Complete;
        if (text(r[0][0]).empty() &&
            !db.q("SELECT id FROM nfe_imports WHERE company_id = $1 AND access_key = $2 AND id <> $3 LIMIT 1",
                  companyId, accessKey, id)
                 .empty())
            return NfeRecoverResult::KeyTaken;
        db.q("UPDATE nfe_imports SET xml_content = COALESCE(xml_content, $1), "
             "access_key = CASE WHEN access_key = '' THEN $2 ELSE access_key END "
             "WHERE company_id = $3 AND id = $4",
             xml, accessKey, companyId, id);
        insertNfeLines(db, companyId, id, lines);
        db.commit();
        return NfeRecoverResult::Ok;
    });
}

} // namespace kovra::server::postgres
