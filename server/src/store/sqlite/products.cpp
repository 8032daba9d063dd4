#include "store/sqlite/sqlite_store.h"

#include "domain/values.h"
#include "store/json_list.h"
#include "store/rows.h"

namespace kovra::server::sqlite {

std::vector<Product> SqliteStore::products(int64_t companyId) {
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

int64_t SqliteStore::createProduct(int64_t companyId, const Product& p) {
    return insertProduct(conn(), companyId, p);
}

int64_t SqliteStore::insertProduct(Conn& c, int64_t companyId, const Product& p) {
    c.q("INSERT INTO products (company_id, name, code, ean, brand, category, supplier_name, "
        "supplier_document, unit, ncm, cest, cfop, origin, icms_cst, pis_cst, cofins_cst, ipi_cst, "
        "stock, "
        "min_stock, cost, price, icms_rate, pis_rate, cofins_rate, ipi_rate, active, in_test, "
        "supplier_code, optional_fields, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        companyId, p.name, p.code, p.ean, p.brand, p.category, p.supplierName, p.supplierDocument, p.unit,
        p.ncm, p.cest, p.cfop, p.origin, p.icmsCst, p.pisCst, p.cofinsCst, p.ipiCst, p.stock, p.minStock,
        p.cost, p.price, p.icmsRate, p.pisRate, p.cofinsRate, p.ipiRate, p.active, p.inTest, p.supplierCode,
        toJsonList(p.optionalFields), nowSeconds())
        .run();
    return c.lastId();
}

bool SqliteStore::updateProduct(int64_t companyId, const Product& p) {
    Conn& c = conn();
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
    c.q("UPDATE products SET active = ? WHERE company_id = ? AND id = ?", active, companyId, id).run();
    return c.changes() > 0;
}

} // namespace kovra::server::sqlite
