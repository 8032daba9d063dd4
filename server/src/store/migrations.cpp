/*
 * Brings a SQLite database up to the schema this program expects by running, in ascending order,
 * the numbered SQL scripts it has not run yet. A script's number is its place in the array counted
 * from 1, and the highest number in schema_migrations tells how far a database has come, so moving
 * or removing an entry would make existing databases skip or repeat work. applyMigrations reads
 * that number, refuses a database that is ahead, then commits each missing script together with
 * its number. Later scripts build on earlier ones: 3 alters products and reads the invoice tables,
 * which 1 creates.
 */
#include "store/migrations.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kovra::server {

namespace {

// Append only: a released migration never changes.
const char* const kMigrations[] = {
    // 1: the first schema.
    R"sql(
CREATE TABLE companies (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    require_product_price INTEGER NOT NULL DEFAULT 1,
    require_product_fiscal_data INTEGER NOT NULL DEFAULT 1,
    next_order_number INTEGER NOT NULL DEFAULT 1,
    created_at INTEGER NOT NULL
);
CREATE TABLE users (
    id INTEGER PRIMARY KEY,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    username TEXT NOT NULL UNIQUE,
    role TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1,
    modules TEXT NOT NULL DEFAULT '[]',
    permissions TEXT NOT NULL DEFAULT '[]',
    password_hash TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE INDEX users_company ON users(company_id);
CREATE TABLE sessions (
    id INTEGER PRIMARY KEY,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    user_id INTEGER NOT NULL REFERENCES users(id),
    token_hash BLOB NOT NULL UNIQUE,
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE customers (
    id INTEGER PRIMARY KEY,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    name TEXT NOT NULL,
    document TEXT NOT NULL DEFAULT '',
    phone TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT '',
    address TEXT NOT NULL DEFAULT '',
    created_at INTEGER NOT NULL
);
CREATE INDEX customers_company ON customers(company_id);
CREATE TABLE equipment (
    id INTEGER PRIMARY KEY,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    customer_id INTEGER NOT NULL REFERENCES customers(id),
    kind TEXT NOT NULL DEFAULT '',
    brand TEXT NOT NULL DEFAULT '',
    model TEXT NOT NULL DEFAULT '',
    serial_number TEXT NOT NULL DEFAULT '',
    notes TEXT NOT NULL DEFAULT '',
    created_at INTEGER NOT NULL
);
CREATE INDEX equipment_company ON equipment(company_id);
CREATE TABLE services (
    id INTEGER PRIMARY KEY,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    name TEXT NOT NULL,
    description TEXT NOT NULL DEFAULT '',
    category TEXT NOT NULL DEFAULT '',
    unit_price INTEGER NOT NULL DEFAULT 0,
    active INTEGER NOT NULL DEFAULT 1,
    created_at INTEGER NOT NULL
);
CREATE INDEX services_company ON services(company_id);
CREATE TABLE products (
    id INTEGER PRIMARY KEY,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    name TEXT NOT NULL,
    code TEXT NOT NULL DEFAULT '',
    ean TEXT NOT NULL DEFAULT '',
    brand TEXT NOT NULL DEFAULT '',
    category TEXT NOT NULL DEFAULT '',
    supplier_name TEXT NOT NULL DEFAULT '',
    supplier_document TEXT NOT NULL DEFAULT '',
    unit TEXT NOT NULL DEFAULT 'UN',
    stock INTEGER NOT NULL DEFAULT 0 CHECK (stock >= 0),
    min_stock INTEGER NOT NULL DEFAULT 0,
    cost INTEGER NOT NULL DEFAULT 0,
    price INTEGER NOT NULL DEFAULT 0,
    ncm TEXT NOT NULL DEFAULT '',
    cest TEXT NOT NULL DEFAULT '',
    cfop TEXT NOT NULL DEFAULT '',
    origin TEXT NOT NULL DEFAULT '',
    icms_cst TEXT NOT NULL DEFAULT '',
    pis_cst TEXT NOT NULL DEFAULT '',
    cofins_cst TEXT NOT NULL DEFAULT '',
    ipi_cst TEXT NOT NULL DEFAULT '',
    icms_rate INTEGER,
    pis_rate INTEGER,
    cofins_rate INTEGER,
    ipi_rate INTEGER,
    active INTEGER NOT NULL DEFAULT 1,
    in_test INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
);
CREATE INDEX products_company ON products(company_id);
CREATE TABLE work_orders (
    id INTEGER PRIMARY KEY,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    number INTEGER NOT NULL,
    status TEXT NOT NULL,
    customer_id INTEGER NOT NULL REFERENCES customers(id),
    equipment_id INTEGER REFERENCES equipment(id),
    complaint TEXT NOT NULL DEFAULT '',
    accompanied_items TEXT NOT NULL DEFAULT '',
    observations TEXT NOT NULL DEFAULT '',
    diagnosis TEXT NOT NULL DEFAULT '',
    solution TEXT NOT NULL DEFAULT '',
    due_date TEXT,
    created_at INTEGER NOT NULL,
    created_by_user_id INTEGER NOT NULL REFERENCES users(id),
    assigned_user_id INTEGER REFERENCES users(id),
    equipment_password TEXT,
    equipment_has_no_password INTEGER NOT NULL DEFAULT 0,
    labor_cost INTEGER NOT NULL DEFAULT 0,
    tracking_token TEXT UNIQUE,
    UNIQUE (company_id, number)
);
CREATE INDEX work_orders_assigned ON work_orders(company_id, assigned_user_id);
CREATE INDEX work_orders_creator ON work_orders(company_id, created_by_user_id);
CREATE TABLE work_order_items (
    id INTEGER PRIMARY KEY,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    work_order_id INTEGER NOT NULL REFERENCES work_orders(id),
    product_id INTEGER REFERENCES products(id),
    service_id INTEGER REFERENCES services(id),
    description TEXT NOT NULL,
    quantity INTEGER NOT NULL,
    unit_price INTEGER NOT NULL,
    created_by_user_id INTEGER REFERENCES users(id),
    created_at INTEGER NOT NULL
);
CREATE INDEX work_order_items_order ON work_order_items(company_id, work_order_id);
CREATE TABLE work_order_photos (
    id INTEGER PRIMARY KEY,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    work_order_id INTEGER NOT NULL REFERENCES work_orders(id),
    filename TEXT NOT NULL,
    mime_type TEXT NOT NULL,
    data BLOB NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE INDEX work_order_photos_order ON work_order_photos(company_id, work_order_id);
CREATE TABLE stock_movements (
    id INTEGER PRIMARY KEY,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    product_id INTEGER NOT NULL REFERENCES products(id),
    kind TEXT NOT NULL,
    quantity INTEGER NOT NULL,
    balance_after INTEGER NOT NULL,
    note TEXT NOT NULL DEFAULT '',
    work_order_id INTEGER REFERENCES work_orders(id),
    work_order_item_id INTEGER,
    user_id INTEGER REFERENCES users(id),
    created_at INTEGER NOT NULL
);
CREATE INDEX stock_movements_product ON stock_movements(company_id, product_id);
CREATE TABLE nfe_imports (
    id INTEGER PRIMARY KEY,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    invoice_number TEXT NOT NULL DEFAULT '',
    series TEXT NOT NULL DEFAULT '',
    issuer_name TEXT NOT NULL DEFAULT '',
    issuer_document TEXT NOT NULL DEFAULT '',
    issued_at TEXT NOT NULL DEFAULT '',
    invoice_total TEXT NOT NULL DEFAULT '0.00',
    access_key TEXT NOT NULL DEFAULT '',
    xml_content TEXT,
    created_at INTEGER NOT NULL
);
CREATE INDEX nfe_imports_company ON nfe_imports(company_id);
CREATE TABLE nfe_import_items (
    id INTEGER PRIMARY KEY,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    import_id INTEGER NOT NULL REFERENCES nfe_imports(id),
    description TEXT,
    product_code TEXT,
    ean TEXT,
    ncm TEXT,
    cest TEXT,
    cfop TEXT,
    quantity TEXT,
    unit TEXT,
    unit_price TEXT,
    total TEXT,
    product_data TEXT,
    tax_data TEXT,
    product_id INTEGER REFERENCES products(id)
);
CREATE INDEX nfe_import_items_import ON nfe_import_items(company_id, import_id);
)sql",
    // 2: a company's orders newest first straight from an index, without sorting whole rows.
    R"sql(
CREATE INDEX work_orders_company ON work_orders(company_id, id);
)sql",
    // 3: the supplier's code of a product (cProd), which finds the product of an invoice line without a
    // bar code; products that earlier imports created or stocked take the code of the supplier's line.
    R"sql(
ALTER TABLE products ADD COLUMN supplier_code TEXT NOT NULL DEFAULT '';
UPDATE products SET supplier_code = COALESCE((
    SELECT i.product_code FROM nfe_import_items i
    JOIN nfe_imports n ON n.id = i.import_id AND n.company_id = i.company_id
    WHERE i.company_id = products.company_id AND i.product_id = products.id
      AND n.issuer_document = products.supplier_document AND n.issuer_document <> ''
      AND COALESCE(i.product_code, '') <> ''
    ORDER BY i.id LIMIT 1), '');
)sql",
    // 4: the fiscal fields that a product's invoice left out (a JSON array of the product's keys, as the
    // NF-e preview lists them per line): they may stay empty while the company requires fiscal data.
    // Products made by hand, and those of earlier imports, have none.
    R"sql(
ALTER TABLE products ADD COLUMN optional_fields TEXT NOT NULL DEFAULT '[]';
)sql",
};

// Runs the statements of `sql` in order and stops at the first that fails. The ones before it keep
// their effect unless a surrounding transaction is rolled back, so a failure throws and lets the
// caller undo a half-run script. Result rows are dropped, which is why the version query below is
// prepared and stepped instead.
void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // SQLite allocates the message, so it is copied before sqlite3_free releases it, and
        // released before the throw, which would otherwise leak it.
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("migration failed: " + message);
    }
}

} // namespace

// With four scripts known, a database at version 2 and the default `last`, versions 3 and 4 run; a
// new database with `last` 2 gets 1 and 2. A `last` at or below the stored version runs no script,
// as there is no way down. When a script fails, those before it stay committed and the next call
// resumes with the failed one. The connection must not be in a transaction on entry, because
// SQLite does not nest BEGIN.
void applyMigrations(sqlite3* db, int last) {
    // Has to come before the version query, which could not be prepared without the table. The
    // primary key makes a second insert of the same version fail, which rolls its script back too.
    exec(db,
         "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at INTEGER)");
    exec(db, "BEGIN IMMEDIATE");
    int current = 0;
    sqlite3_stmt* stmt = nullptr;
    // MAX over an empty table still yields one row, holding NULL, which COALESCE turns into 0, so
    // a new database starts with script 1.
    sqlite3_prepare_v2(db, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations", -1, &stmt, nullptr);
    if (sqlite3_step(stmt) == SQLITE_ROW)
        current = sqlite3_column_int(stmt, 0);
    // After a single step the statement still stands on its row. Finalizing it ends that read, so
    // the COMMIT can let go of the database's locks.
    sqlite3_finalize(stmt);
    exec(db, "COMMIT");

    const int total = static_cast<int>(sizeof kMigrations / sizeof kMigrations[0]);
    // Equal versions pass: with 4 known, a database at 4 has nothing to run and one at 5 is
    // refused. The check follows the COMMIT, so the throw leaves no transaction open, and precedes
    // the scripts, so the newer schema stays as it is.
    if (current > total)
        throw SchemaTooNew(current, total);
    // std::min brings the default, the largest int, down to the number of scripts, which keeps
    // version - 1 inside the array and ++version from overflowing.
    for (int version = current + 1; version <= std::min(last, total); ++version) {
        // Stays outside the try, since a BEGIN that fails leaves nothing to roll back.
        exec(db, "BEGIN IMMEDIATE");
        try {
            // A script may hold statements that depend on each other, as 3 adds supplier_code and
            // then fills it from past invoice lines. Schema changes are transactional in SQLite,
            // so an error in that UPDATE takes the new column back as well.
            exec(db, kMigrations[version - 1]);
            std::string mark = "INSERT INTO schema_migrations (version, applied_at) VALUES (" +
                               std::to_string(version) + ", strftime('%s','now'))";
            // Shares the script's transaction: a script without its number would run again on the
            // next call and fail on tables or columns it had already made.
            exec(db, mark.c_str());
            exec(db, "COMMIT");
        } catch (...) {
            // The result is ignored on purpose: after some errors SQLite has already rolled back
            // by itself and ROLLBACK fails, and throwing for that would hide the error rethrown
            // below.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
}

} // namespace kovra::server
