#include "store/postgres/pg_store.h"

#include "domain/values.h"
#include "store/json_list.h"
#include "store/rows.h"

namespace kovra::server::postgres {

// Names sort as SQLite's NOCASE does: ASCII letters folded, then byte order.

std::vector<Customer> PgStore::customers(int64_t companyId) {
    return read([&](Db& db) {
        std::vector<Customer> out;
        for (const auto& r : db.q("SELECT id, name, document, phone, email, address FROM customers "
                                  "WHERE company_id = $1 ORDER BY ascii_fold(name) COLLATE \"C\", id",
                                  companyId))
            out.push_back(readCustomer(Row(r)));
        return out;
    });
}

std::optional<Customer> PgStore::customer(int64_t companyId, int64_t id) {
    return read([&](Db& db) -> std::optional<Customer> {
        auto r = db.q("SELECT id, name, document, phone, email, address FROM customers "
                      "WHERE company_id = $1 AND id = $2",
                      companyId, id);
        if (r.empty())
            return std::nullopt;
        return readCustomer(Row(r[0]));
    });
}

int64_t PgStore::createCustomer(int64_t companyId, const Customer& x) {
    return write([&](Db& db) {
        int64_t id =
            i64(db.q("INSERT INTO customers (company_id, name, document, phone, email, address, "
                     "created_at) VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id",
                     companyId, x.name, x.document, x.phone, x.email, x.address, nowSeconds())[0][0]);
        db.commit();
        return id;
    });
}

bool PgStore::updateCustomer(int64_t companyId, const Customer& x) {
    return write([&](Db& db) {
        auto r = db.q("UPDATE customers SET name = $1, document = $2, phone = $3, email = $4, address = $5 "
                      "WHERE company_id = $6 AND id = $7",
                      x.name, x.document, x.phone, x.email, x.address, companyId, x.id);
        if (r.affected_rows() == 0)
            return false;
        db.commit();
        return true;
    });
}

std::vector<Equipment> PgStore::equipmentList(int64_t companyId) {
    return read([&](Db& db) {
        std::vector<Equipment> out;
        for (const auto& r :
             db.q("SELECT id, customer_id, kind, brand, model, serial_number, notes FROM equipment "
                  "WHERE company_id = $1 ORDER BY id DESC",
                  companyId))
            out.push_back(readEquipment(Row(r)));
        return out;
    });
}

std::optional<Equipment> PgStore::equipment(int64_t companyId, int64_t id) {
    return read([&](Db& db) -> std::optional<Equipment> {
        auto r = db.q("SELECT id, customer_id, kind, brand, model, serial_number, notes FROM equipment "
                      "WHERE company_id = $1 AND id = $2",
                      companyId, id);
        if (r.empty())
            return std::nullopt;
        return readEquipment(Row(r[0]));
    });
}

int64_t PgStore::createEquipment(int64_t companyId, const Equipment& e) {
    return write([&](Db& db) {
        int64_t id = i64(db.q(
            "INSERT INTO equipment (company_id, customer_id, kind, brand, model, serial_number, "
            "notes, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) RETURNING id",
            companyId, e.customerId, e.kind, e.brand, e.model, e.serialNumber, e.notes, nowSeconds())[0][0]);
        db.commit();
        return id;
    });
}

bool PgStore::updateEquipment(int64_t companyId, const Equipment& e) {
    return write([&](Db& db) {
        auto r = db.q("UPDATE equipment SET customer_id = $1, kind = $2, brand = $3, model = $4, "
                      "serial_number = $5, notes = $6 WHERE company_id = $7 AND id = $8",
                      e.customerId, e.kind, e.brand, e.model, e.serialNumber, e.notes, companyId, e.id);
        if (r.affected_rows() == 0)
            return false;
        db.commit();
        return true;
    });
}

std::vector<Service> PgStore::services(int64_t companyId) {
    return read([&](Db& db) {
        std::vector<Service> out;
        for (const auto& r : db.q("SELECT id, name, description, category, unit_price, active FROM services "
                                  "WHERE company_id = $1 ORDER BY ascii_fold(name) COLLATE \"C\", id",
                                  companyId))
            out.push_back(readService(Row(r)));
        return out;
    });
}

std::optional<Service> PgStore::service(int64_t companyId, int64_t id) {
    return read([&](Db& db) -> std::optional<Service> {
        auto r = db.q("SELECT id, name, description, category, unit_price, active FROM services "
                      "WHERE company_id = $1 AND id = $2",
                      companyId, id);
        if (r.empty())
            return std::nullopt;
        return readService(Row(r[0]));
    });
}

int64_t PgStore::createService(int64_t companyId, const Service& x) {
    return write([&](Db& db) {
        int64_t id = i64(
            db.q("INSERT INTO services (company_id, name, description, category, unit_price, active, "
                 "created_at) VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id",
                 companyId, x.name, x.description, x.category, x.unitPrice, x.active, nowSeconds())[0][0]);
        db.commit();
        return id;
    });
}

bool PgStore::updateService(int64_t companyId, const Service& x) {
    return write([&](Db& db) {
        auto r = db.q("UPDATE services SET name = $1, description = $2, category = $3, unit_price = $4, "
                      "active = $5 WHERE company_id = $6 AND id = $7",
                      x.name, x.description, x.category, x.unitPrice, x.active, companyId, x.id);
        if (r.affected_rows() == 0)
            return false;
        db.commit();
        return true;
    });
}

std::vector<Product> PgStore::products(int64_t companyId) {
    return read([&](Db& db) {
        std::vector<Product> out;
        for (const auto& r : db.q("SELECT " KOVRA_PRODUCT_COLUMNS " FROM products WHERE company_id = $1 "
                                  "ORDER BY ascii_fold(name) COLLATE \"C\", id",
                                  companyId))
            out.push_back(readProduct(Row(r)));
        return out;
    });
}

std::optional<Product> PgStore::product(int64_t companyId, int64_t id) {
    return read([&](Db& db) -> std::optional<Product> {
        auto r = db.q("SELECT " KOVRA_PRODUCT_COLUMNS " FROM products WHERE company_id = $1 AND id = $2",
                      companyId, id);
        if (r.empty())
            return std::nullopt;
        return readProduct(Row(r[0]));
    });
}

bool PgStore::updateProduct(int64_t companyId, const Product& p) {
    return write([&](Db& db) {
        auto r = db.q(
            "UPDATE products SET name = $1, code = $2, ean = $3, brand = $4, category = $5, "
            "supplier_name = $6, supplier_document = $7, unit = $8, ncm = $9, cest = $10, cfop = $11, "
            "origin = $12, icms_cst = $13, pis_cst = $14, cofins_cst = $15, ipi_cst = $16, "
            "min_stock = $17, cost = $18, price = $19, icms_rate = $20, pis_rate = $21, "
            "cofins_rate = $22, ipi_rate = $23, in_test = $24, supplier_code = $25, optional_fields = $26 "
            "WHERE company_id = $27 AND id = $28",
            p.name, p.code, p.ean, p.brand, p.category, p.supplierName, p.supplierDocument, p.unit, p.ncm,
            p.cest, p.cfop, p.origin, p.icmsCst, p.pisCst, p.cofinsCst, p.ipiCst, p.minStock, p.cost, p.price,
            p.icmsRate, p.pisRate, p.cofinsRate, p.ipiRate, p.inTest, p.supplierCode,
            toJsonList(p.optionalFields), companyId, p.id);
        if (r.affected_rows() == 0)
            return false;
        db.commit();
        return true;
    });
}

bool PgStore::setProductActive(int64_t companyId, int64_t id, bool active) {
    return write([&](Db& db) {
        auto r =
            db.q("UPDATE products SET active = $1 WHERE company_id = $2 AND id = $3", active, companyId, id);
        if (r.affected_rows() == 0)
            return false;
        db.commit();
        return true;
    });
}

} // namespace kovra::server::postgres
