/*
 * Lists, reads and updates the products of one company. Both reads select KOVRA_PRODUCT_COLUMNS
 * and decode with readProduct, so the macro and that reader have to change together. General edits
 * and the active flag are written by separate statements, and each write returns whether a row
 * matched.
 */
#include "store/sqlite/sqlite_store.h"

#include "store/json_list.h"
#include "store/rows.h"

namespace kovra::server::sqlite {

std::vector<Product> SqliteStore::products(int64_t companyId) {
    // There is no filter on active, so products switched off by setProductActive are still listed.
    auto s =
        conn().q("SELECT " KOVRA_PRODUCT_COLUMNS " FROM products WHERE company_id = ? ORDER BY name COLLATE "
                 "NOCASE, id",
                 companyId);
    std::vector<Product> out;
    while (s.step())
        out.push_back(readProduct(s));
    return out;
}

std::optional<Product> SqliteStore::product(int64_t companyId, int64_t id) {
    auto s = conn().q("SELECT " KOVRA_PRODUCT_COLUMNS " FROM products WHERE company_id = ? AND id = ?",
                      companyId, id);
    if (!s.step())
        return std::nullopt;
    return readProduct(s);
}

bool SqliteStore::updateProduct(int64_t companyId, const Product& p) {
    Conn& c = conn();
    // Values are bound purely by position, so a column added to the SET list needs its argument at
    // the same place, before companyId and p.id. A slip between two text columns would raise no
    // error and store the values swapped. The active flag is not in the list, so saving an edited
    // product cannot switch it on or off, whatever p holds.
    c.q("UPDATE products SET name = ?, code = ?, ean = ?, brand = ?, category = ?, supplier_name = ?, "
        "supplier_document = ?, unit = ?, ncm = ?, cest = ?, cfop = ?, origin = ?, icms_cst = ?, "
        "pis_cst = ?, cofins_cst = ?, ipi_cst = ?, min_stock = ?, cost = ?, price = ?, icms_rate = ?, "
        "pis_rate = ?, cofins_rate = ?, ipi_rate = ?, in_test = ?, supplier_code = ?, optional_fields = ? "
        "WHERE company_id = ? AND id = ?",
        p.name, p.code, p.ean, p.brand, p.category, p.supplierName, p.supplierDocument, p.unit, p.ncm, p.cest,
        p.cfop, p.origin, p.icmsCst, p.pisCst, p.cofinsCst, p.ipiCst, p.minStock, p.cost, p.price, p.icmsRate,
        p.pisRate, p.cofinsRate, p.ipiRate, p.inTest, p.supplierCode, toJsonList(p.optionalFields), companyId,
        p.id)
        .run();
    return c.changes() > 0;
}

bool SqliteStore::setProductActive(int64_t companyId, int64_t id, bool active) {
    Conn& c = conn();
    // Only the flag changes; the row stays, so product() still finds it by id.
    c.q("UPDATE products SET active = ? WHERE company_id = ? AND id = ?", active, companyId, id).run();
    return c.changes() > 0;
}

} // namespace kovra::server::sqlite
