/*
 * Keeps the data of a repair business in SQLite behind the Store interface: companies, users,
 * sessions, customers, equipment, services, products, stock, work orders and invoice imports. A
 * store method asks conn() for the calling thread's connection, gets a cached statement from
 * Conn::q as a Stmt, binds its values, steps through the rows and turns them into domain values
 * with the read helpers. Those helpers read columns by position, so each SELECT list and its
 * reader must change together. Methods that need several writes to succeed as one open a Tx and
 * commit at the end; leaving earlier, by return or exception, rolls back.
 */
#include "store/migrations.h"
#include "store/store.h"

#include "http/values.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <atomic>
#include <map>
#include <unordered_map>

namespace kovra::server {

namespace {

// Carries the SQLite result code so that callers can tell a constraint failure from other errors.
struct SqlError : std::runtime_error {
    int code;
    // sqlite3_errmsg describes the latest call on the connection, so the error has to be built
    // before anything else uses it.
    SqlError(sqlite3* db, int c) : std::runtime_error(sqlite3_errmsg(db)), code(c) {}
};

// A short-lived handle on a statement that Conn's cache owns. It binds parameters from left to
// right, steps and reads columns, and on destruction makes the statement ready for its next use.
// Two live handles on the same cached statement would disturb each other's bindings and position.
class Stmt {
public:
    Stmt(sqlite3* db, sqlite3_stmt* s) : db_(db), s_(s) {}
    Stmt(const Stmt&) = delete;
    // Clears the source, so only the last holder resets the statement.
    Stmt(Stmt&& o) noexcept : db_(o.db_), s_(o.s_), idx_(o.idx_) { o.s_ = nullptr; }
    ~Stmt() {
        if (s_) {
            // Resetting ends an unfinished read or write, so the statement no longer holds it
            // open. Reset alone keeps the old bindings, hence the separate clear, which also frees
            // the copied values.
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
    }

    // SQLite numbers parameters from 1, so the index is raised before use. The other bind
    // overloads and blob share the same counter, which makes the order of calls the order of the
    // parameters.
    Stmt& bind(int64_t v) {
        check(sqlite3_bind_int64(s_, ++idx_, v));
        return *this;
    }
    Stmt& bind(int v) { return bind(static_cast<int64_t>(v)); }
    Stmt& bind(bool v) { return bind(static_cast<int64_t>(v ? 1 : 0)); }
    Stmt& bind(const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once. This is needed because many
        // arguments are temporaries that are gone before the statement is stepped.
        check(sqlite3_bind_text(s_, ++idx_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // Without this overload a string literal would convert to bool and be stored as 1.
    Stmt& bind(const char* v) { return bind(std::string(v)); }
    Stmt& bind(std::nullopt_t) {
        check(sqlite3_bind_null(s_, ++idx_));
        return *this;
    }
    // An empty optional becomes NULL, which the COALESCE updates below read as "keep the stored
    // value".
    template <class T> Stmt& bind(const std::optional<T>& v) {
        if (v)
            return bind(*v);
        return bind(std::nullopt);
    }
    // Binds the same bytes as the string overload but with type BLOB. SQLite never treats a TEXT
    // and a BLOB as equal, so a column written through blob must also be compared through blob.
    Stmt& blob(const std::string& v) {
        check(sqlite3_bind_blob(s_, ++idx_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }

    // The comma fold binds strictly from left to right, and nothing is skipped: an empty optional
    // still uses up its parameter.
    template <class... A> Stmt& args(const A&... a) {
        (bind(a), ...);
        return *this;
    }

    // True while a row is available.
    bool step() {
        int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw SqlError(db_, rc);
    }
    // Steps until the statement is done and drops any rows. Used for writes whose result is not
    // read.
    void run() {
        while (step()) {
        }
    }

    int64_t i64(int c) const { return sqlite3_column_int64(s_, c); }
    bool flag(int c) const { return sqlite3_column_int64(s_, c) != 0; }
    bool null(int c) const { return sqlite3_column_type(s_, c) == SQLITE_NULL; }
    // Reads the raw bytes with their length, so zero bytes inside survive and the same method
    // serves blob columns. NULL and a zero-length value both give an empty string; optText keeps
    // NULL apart. The copy is needed because SQLite's pointer is only good until the next step or
    // reset.
    std::string text(int c) const {
        auto p = reinterpret_cast<const char*>(sqlite3_column_blob(s_, c));
        return p ? std::string(p, sqlite3_column_bytes(s_, c)) : std::string();
    }
    // Tests for NULL first, because i64 would read NULL as 0.
    std::optional<int64_t> optI64(int c) const { return null(c) ? std::nullopt : std::optional(i64(c)); }
    std::optional<std::string> optText(int c) const {
        return null(c) ? std::nullopt : std::optional(text(c));
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK)
            throw SqlError(db_, rc);
    }
    sqlite3* db_;
    sqlite3_stmt* s_;
    int idx_ = 0;
};

// One SQLite connection with its settings and its prepared statements. It is opened without
// SQLite's own mutex, so it must stay on one thread at a time; SqliteStore::conn() sees to that.
class Conn {
public:
    explicit Conn(const std::string& path) {
        int rc = sqlite3_open_v2(path.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            // The message belongs to the handle and is copied before the close. SQLite may hand
            // out a handle even when opening fails, and that handle still has to be closed.
            std::string message = db_ ? sqlite3_errmsg(db_) : "cannot open";
            sqlite3_close(db_);
            throw std::runtime_error("cannot open database " + path + ": " + message);
        }
        sqlite3_busy_timeout(db_, 10000);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        // SQLite keeps this setting per connection, so it has to be repeated for each one.
        exec("PRAGMA foreign_keys=ON");
    }
    // Statements go first, because sqlite3_close refuses to close a connection that still has
    // some.
    ~Conn() {
        for (auto& [sql, s] : cache_)
            sqlite3_finalize(s);
        sqlite3_close(db_);
    }

    // Prepares the statement on first use and reuses it afterwards. The text must be a string
    // literal: the cache compares addresses, so a buffer whose contents change would get the
    // statement of its earlier text. A failed prepare throws and leaves nothing in the cache.
    Stmt q(const char* sql) {
        auto it = cache_.find(sql);
        if (it == cache_.end()) {
            sqlite3_stmt* s = nullptr;
            int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
            if (rc != SQLITE_OK)
                throw SqlError(db_, rc);
            it = cache_.emplace(sql, s).first;
        }
        return Stmt(db_, it->second);
    }
    // Binds the arguments to the parameters from the first one on. The caller still has to run or
    // step the result.
    template <class... A> Stmt q(const char* sql, const A&... a) {
        Stmt s = q(sql);
        s.args(a...);
        return s;
    }

    // For statements without parameters or results. It throws a plain runtime_error, so handlers
    // for SqlError do not catch its failures.
    void exec(const char* sql) {
        char* error = nullptr;
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            // The text is allocated by SQLite, so it is copied and then released with
            // sqlite3_free.
            std::string message = error ? error : "";
            sqlite3_free(error);
            throw std::runtime_error("sqlite: " + message);
        }
    }
    // Holds the id of this connection's latest insert, so it has to be read before the next one.
    int64_t lastId() const { return sqlite3_last_insert_rowid(db_); }
    // Counts the rows matched by the latest finished insert, update or delete, including rows
    // whose values stayed the same. The update methods use it to learn whether the row exists.
    int changes() const { return sqlite3_changes(db_); }
    sqlite3* raw() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::map<const char*, sqlite3_stmt*>
        cache_; // keyed by the literal's address: each call site one statement
};

// Write transactions take the write lock at once, so two writers never deadlock on an upgrade.
class Tx {
public:
    // SQLite does not nest BEGIN, so a second Tx on the same connection would throw. Helpers
    // called inside a transaction therefore take the Conn and open none.
    explicit Tx(Conn& c) : c_(c) { c_.exec("BEGIN IMMEDIATE"); }
    ~Tx() {
        // Calls sqlite3_exec directly and ignores the result, because Conn::exec could throw out
        // of the destructor.
        if (!done_)
            sqlite3_exec(c_.raw(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        c_.exec("COMMIT");
        // Set only after COMMIT succeeded, so a failed commit is still rolled back by the
        // destructor.
        done_ = true;
    }

private:
    Conn& c_;
    bool done_ = false;
};

// An empty vector is stored as []. The JSON library throws on text that is not valid UTF-8, which
// happens before the statement runs.
std::string toJsonList(const std::vector<std::string>& v) {
    return nlohmann::json(v).dump();
}
// Reads leniently: parsing without exceptions turns malformed text into a value that is no array,
// and so into an empty list. Entries that are not strings are skipped, so ["a", 1, "b"] gives a
// and b.
std::vector<std::string> fromJsonList(const std::string& s) {
    auto j = nlohmann::json::parse(s, nullptr, false);
    std::vector<std::string> out;
    if (j.is_array())
        for (auto& e : j)
            if (e.is_string())
                out.push_back(e.get<std::string>());
    return out;
}

// Joins the parts that are not blank with single spaces: "Notebook", a blank brand and "X1" give
// "Notebook X1". With nothing to show the result is empty.
std::string equipmentLine(const std::string& kind, const std::string& brand, const std::string& model) {
    std::string out;
    for (const std::string* part : {&kind, &brand, &model}) {
        std::string t = trim(*part);
        if (t.empty())
            continue;
        if (!out.empty())
            out += ' ';
        out += t;
    }
    return out;
}

const char* const kUserCols = "id, company_id, username, role, active, modules, permissions, password_hash";

// Expects eight columns from offset o in this order: id, company, username, role, active, modules,
// permissions, password hash. The queries below spell out that list.
User readUser(const Stmt& s, int o = 0) {
    User u;
    u.id = s.i64(o + 0);
    u.companyId = s.i64(o + 1);
    u.username = s.text(o + 2);
    u.role = s.text(o + 3);
    u.active = s.flag(o + 4);
    u.modules = fromJsonList(s.text(o + 5));
    u.permissions = fromJsonList(s.text(o + 6));
    u.passwordHash = s.text(o + 7);
    return u;
}

// Fills the struct by position, so the order of the columns and the order of the members must both
// stay as they are.
Customer readCustomer(const Stmt& s) {
    return Customer{s.i64(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5)};
}

// Column 1 is the customer the equipment belongs to; the five texts after it follow the SELECT
// lists below.
Equipment readEquipment(const Stmt& s) {
    return Equipment{s.i64(0), s.i64(1), s.text(2), s.text(3), s.text(4), s.text(5), s.text(6)};
}

// Column 4 is the unit price and column 5 the active flag.
Service readService(const Stmt& s) {
    return Service{s.i64(0), s.text(1), s.text(2), s.text(3), s.i64(4), s.flag(5)};
}

// A macro and not a string object, so that it joins the text around it into one literal, as the
// cache in Conn::q requires. Its order is fixed by readProduct.
#define PRODUCT_COLS                                                                                         \
    "id, name, code, ean, brand, category, supplier_name, supplier_document, unit, ncm, cest, cfop, "        \
    "origin, "                                                                                               \
    "icms_cst, pis_cst, cofins_cst, ipi_cst, stock, min_stock, cost, price, icms_rate, pis_rate, "           \
    "cofins_rate, ipi_rate, active, in_test"

// Columns 1 to 16 are texts and are filled through a table of pointers; the numbers start at
// column 17. A text column added to the list shifts everything after it.
Product readProduct(const Stmt& s) {
    Product p;
    p.id = s.i64(0);
    std::string* texts[] = {
        &p.name, &p.code, &p.ean,  &p.brand,  &p.category, &p.supplierName, &p.supplierDocument, &p.unit,
        &p.ncm,  &p.cest, &p.cfop, &p.origin, &p.icmsCst,  &p.pisCst,       &p.cofinsCst,        &p.ipiCst};
    // Entry i belongs to column i + 1, since column 0 is the id: entry 7, the unit, comes from
    // column 8.
    for (int i = 0; i < 16; ++i)
        *texts[i] = s.text(1 + i);
    p.stock = s.i64(17);
    p.minStock = s.i64(18);
    p.cost = s.i64(19);
    p.price = s.i64(20);
    // The rates stay optional, so a rate that was not given is kept apart from a rate of 0.
    p.icmsRate = s.optI64(21);
    p.pisRate = s.optI64(22);
    p.cofinsRate = s.optI64(23);
    p.ipiRate = s.optI64(24);
    p.active = s.flag(25);
    p.inTest = s.flag(26);
    return p;
}

// Ends with a space so that a WHERE clause can follow directly. Equipment and assignee are outer
// joins because an order may have neither; with inner joins such orders would vanish from the
// results.
#define ORDER_SELECT                                                                                         \
    "SELECT w.id, w.number, w.status, w.customer_id, c.name, w.equipment_id, e.kind, e.brand, e.model, "     \
    "w.complaint, w.accompanied_items, w.observations, w.diagnosis, w.solution, w.due_date, w.created_at, "  \
    "w.created_by_user_id, w.assigned_user_id, u.username, w.equipment_password, "                           \
    "w.equipment_has_no_password, w.labor_cost "                                                             \
    "FROM work_orders w JOIN customers c ON c.id = w.customer_id "                                           \
    "LEFT JOIN equipment e ON e.id = w.equipment_id LEFT JOIN users u ON u.id = w.assigned_user_id "

// Fills everything but items and photos, which orders() and order() add from queries of their own.
WorkOrder readOrder(const Stmt& s) {
    WorkOrder o;
    o.id = s.i64(0);
    o.number = s.i64(1);
    o.status = s.text(2);
    o.customerId = s.i64(3);
    o.customerName = s.text(4);
    o.equipmentId = s.optI64(5);
    // Without equipment the joined columns 6 to 8 are NULL, so the line is only built when there
    // is an id.
    if (o.equipmentId)
        o.equipment = equipmentLine(s.text(6), s.text(7), s.text(8));
    o.complaint = s.text(9);
    o.accompaniedItems = s.text(10);
    o.observations = s.text(11);
    o.diagnosis = s.text(12);
    o.solution = s.text(13);
    o.dueDate = s.optText(14);
    o.createdAt = s.i64(15);
    o.createdByUserId = s.i64(16);
    o.assignedUserId = s.optI64(17);
    o.assignedUsername = s.optText(18);
    o.equipmentPassword = s.optText(19);
    o.equipmentHasNoPassword = s.flag(20);
    o.laborCost = s.i64(21);
    return o;
}

// The offset skips leading columns: orders() passes 1 because its column 0 is the order id, other
// callers pass 0.
OrderItem readItem(const Stmt& s, int o) {
    return OrderItem{s.i64(o), s.optI64(o + 1), s.optI64(o + 2), s.text(o + 3), s.i64(o + 4), s.i64(o + 5)};
}

// Gives each store its own number for the connection table in conn(). Numbers are not reused as an
// address could be, so a new store never picks up a connection left by an earlier one.
std::atomic<uint64_t> gNextStoreId{1};

// The store itself holds only its path and number; connections live per thread. Nearly all queries
// filter by company id, so an id of another company behaves like one that does not exist. The
// exceptions are the lookups by username, session token and tracking token, which find the company
// themselves.
class SqliteStore final : public Store {
public:
    explicit SqliteStore(std::string path) : path_(std::move(path)), storeId_(gNextStoreId++) {
        // Brings the schema up to date on this thread's connection before any other method can
        // run. conn() uses both members, so they must be set by then.
        applyMigrations(conn().raw());
    }

    bool isEmpty() override {
        auto s = conn().q("SELECT COUNT(*) FROM companies");
        // COUNT(*) gives a row even for an empty table, so step needs no check.
        s.step();
        return s.i64(0) == 0;
    }

    // Company and owner are stored together: if the username is taken, the ConflictError leaves
    // through Tx and the company is rolled back too.
    int64_t createCompany(const std::string& name, const User& owner) override {
        Conn& c = conn();
        Tx tx(c);
        c.q("INSERT INTO companies (name, created_at) VALUES (?, ?)", name, nowSeconds()).run();
        int64_t companyId = c.lastId();
        insertUser(c, companyId, owner);
        tx.commit();
        return companyId;
    }

    std::optional<Company> company(int64_t companyId) override {
        auto s =
            conn().q("SELECT id, name, require_product_price, require_product_fiscal_data FROM companies "
                     "WHERE id = ?",
                     companyId);
        if (!s.step())
            return std::nullopt;
        return Company{s.i64(0), s.text(1), s.flag(2), s.flag(3)};
    }

    Company updateProductSettings(int64_t companyId, std::optional<bool> price,
                                  std::optional<bool> fiscal) override {
        // Each setting changes only if it is given: price true with fiscal nullopt sets the first
        // column and keeps the second.
        conn()
            .q("UPDATE companies SET require_product_price = COALESCE(?, require_product_price), "
               "require_product_fiscal_data = COALESCE(?, require_product_fiscal_data) WHERE id = ?",
               price, fiscal, companyId)
            .run();
        return *company(companyId);
    }

    // Searches across all companies; the companyId of the user found tells where the account
    // belongs. Inactive users are returned too, so the caller has to check the flag.
    std::optional<User> userByName(const std::string& username) override {
        auto s =
            conn().q("SELECT id, company_id, username, role, active, modules, permissions, password_hash "
                     "FROM users WHERE username = ?",
                     username);
        if (!s.step())
            return std::nullopt;
        return readUser(s);
    }

    std::optional<User> user(int64_t companyId, int64_t userId) override {
        auto s =
            conn().q("SELECT id, company_id, username, role, active, modules, permissions, password_hash "
                     "FROM users WHERE company_id = ? AND id = ?",
                     companyId, userId);
        if (!s.step())
            return std::nullopt;
        return readUser(s);
    }

    std::vector<User> users(int64_t companyId) override {
        auto s =
            conn().q("SELECT id, company_id, username, role, active, modules, permissions, password_hash "
                     "FROM users WHERE company_id = ? ORDER BY id",
                     companyId);
        std::vector<User> out;
        while (s.step())
            out.push_back(readUser(s));
        return out;
    }

    int64_t createUser(int64_t companyId, const User& user) override {
        Conn& c = conn();
        Tx tx(c);
        int64_t id = insertUser(c, companyId, user);
        tx.commit();
        return id;
    }

    // The username cannot be changed here. A newHash of nullopt keeps the stored hash.
    void updateUser(int64_t companyId, const User& u, const std::optional<std::string>& newHash) override {
        Conn& c = conn();
        Tx tx(c);
        c.q("UPDATE users SET role = ?, active = ?, modules = ?, permissions = ?, "
            "password_hash = COALESCE(?, password_hash) WHERE company_id = ? AND id = ?",
            u.role, u.active, toJsonList(u.modules), toJsonList(u.permissions), newHash, companyId, u.id)
            .run();
        // Deactivating a user or changing the password ends all sessions of that user. Being in
        // the same transaction, the sessions cannot outlive the change.
        if (!u.active || newHash)
            c.q("DELETE FROM sessions WHERE user_id = ?", u.id).run();
        tx.commit();
    }

    void addSession(int64_t companyId, int64_t userId, const std::string& tokenHash,
                    int64_t expiresAt) override {
        Conn& c = conn();
        Tx tx(c);
        // Expired sessions are swept here so the table does not grow without bound.
        int64_t now = nowSeconds();
        c.q("DELETE FROM sessions WHERE user_id = ? AND expires_at <= ?", userId, now).run();
        auto s = c.q("INSERT INTO sessions (company_id, user_id, token_hash, created_at, expires_at) "
                     "VALUES (?, ?, ?, ?, ?)");
        // The hash goes in as a blob, and userForSession has to look it up the same way.
        s.bind(companyId).bind(userId).blob(tokenHash).bind(now).bind(expiresAt);
        s.run();
        tx.commit();
    }

    // Finds the user only while the session is unexpired and the account active. With expires_at
    // 1000 the session works at 999 and no longer at 1000, the same limit that addSession uses for
    // its sweep.
    std::optional<User> userForSession(const std::string& tokenHash, int64_t now) override {
        auto s =
            conn().q("SELECT u.id, u.company_id, u.username, u.role, u.active, u.modules, u.permissions, "
                     "u.password_hash FROM sessions s JOIN users u ON u.id = s.user_id "
                     "WHERE s.token_hash = ? AND s.expires_at > ? AND u.active = 1");
        // The hash must be bound as a blob, because a text parameter would never match the stored
        // value.
        s.blob(tokenHash).bind(now);
        if (!s.step())
            return std::nullopt;
        return readUser(s);
    }

    // Sorted by name without regard to case, which NOCASE does for ASCII letters only. The id
    // settles equal names, so the order is stable between calls.
    std::vector<Customer> customers(int64_t companyId) override {
        auto s =
            conn().q("SELECT id, name, document, phone, email, address FROM customers WHERE company_id = ? "
                     "ORDER BY name COLLATE NOCASE, id",
                     companyId);
        std::vector<Customer> out;
        while (s.step())
            out.push_back(readCustomer(s));
        return out;
    }

    std::optional<Customer> customer(int64_t companyId, int64_t id) override {
        auto s = conn().q("SELECT id, name, document, phone, email, address FROM customers "
                          "WHERE company_id = ? AND id = ?",
                          companyId, id);
        if (!s.step())
            return std::nullopt;
        return readCustomer(s);
    }

    // A single statement is its own transaction in SQLite, so no Tx is needed.
    int64_t createCustomer(int64_t companyId, const Customer& x) override {
        Conn& c = conn();
        c.q("INSERT INTO customers (company_id, name, document, phone, email, address, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            companyId, x.name, x.document, x.phone, x.email, x.address, nowSeconds())
            .run();
        return c.lastId();
    }

    // Returns false only if the company has no such customer; saving unchanged data still counts
    // as a match.
    bool updateCustomer(int64_t companyId, const Customer& x) override {
        Conn& c = conn();
        c.q("UPDATE customers SET name = ?, document = ?, phone = ?, email = ?, address = ? "
            "WHERE company_id = ? AND id = ?",
            x.name, x.document, x.phone, x.email, x.address, companyId, x.id)
            .run();
        return c.changes() > 0;
    }

    // Highest id first, which puts the latest additions on top.
    std::vector<Equipment> equipmentList(int64_t companyId) override {
        auto s = conn().q("SELECT id, customer_id, kind, brand, model, serial_number, notes FROM equipment "
                          "WHERE company_id = ? ORDER BY id DESC",
                          companyId);
        std::vector<Equipment> out;
        while (s.step())
            out.push_back(readEquipment(s));
        return out;
    }

    std::optional<Equipment> equipment(int64_t companyId, int64_t id) override {
        auto s = conn().q("SELECT id, customer_id, kind, brand, model, serial_number, notes FROM equipment "
                          "WHERE company_id = ? AND id = ?",
                          companyId, id);
        if (!s.step())
            return std::nullopt;
        return readEquipment(s);
    }

    int64_t createEquipment(int64_t companyId, const Equipment& e) override {
        Conn& c = conn();
        c.q("INSERT INTO equipment (company_id, customer_id, kind, brand, model, serial_number, notes, "
            "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            companyId, e.customerId, e.kind, e.brand, e.model, e.serialNumber, e.notes, nowSeconds())
            .run();
        return c.lastId();
    }

    // The customer is written as well, so equipment can be moved to another one.
    bool updateEquipment(int64_t companyId, const Equipment& e) override {
        Conn& c = conn();
        c.q("UPDATE equipment SET customer_id = ?, kind = ?, brand = ?, model = ?, serial_number = ?, notes "
            "= ? "
            "WHERE company_id = ? AND id = ?",
            e.customerId, e.kind, e.brand, e.model, e.serialNumber, e.notes, companyId, e.id)
            .run();
        return c.changes() > 0;
    }

    // Includes inactive services; the caller filters by the flag if it needs to.
    std::vector<Service> services(int64_t companyId) override {
        auto s = conn().q("SELECT id, name, description, category, unit_price, active FROM services "
                          "WHERE company_id = ? ORDER BY name COLLATE NOCASE, id",
                          companyId);
        std::vector<Service> out;
        while (s.step())
            out.push_back(readService(s));
        return out;
    }

    std::optional<Service> service(int64_t companyId, int64_t id) override {
        auto s = conn().q("SELECT id, name, description, category, unit_price, active FROM services "
                          "WHERE company_id = ? AND id = ?",
                          companyId, id);
        if (!s.step())
            return std::nullopt;
        return readService(s);
    }

    // The active flag comes from the caller, so a service can be created inactive.
    int64_t createService(int64_t companyId, const Service& x) override {
        Conn& c = conn();
        c.q("INSERT INTO services (company_id, name, description, category, unit_price, active, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            companyId, x.name, x.description, x.category, x.unitPrice, x.active, nowSeconds())
            .run();
        return c.lastId();
    }

    bool updateService(int64_t companyId, const Service& x) override {
        Conn& c = conn();
        c.q("UPDATE services SET name = ?, description = ?, category = ?, unit_price = ?, active = ? "
            "WHERE company_id = ? AND id = ?",
            x.name, x.description, x.category, x.unitPrice, x.active, companyId, x.id)
            .run();
        return c.changes() > 0;
    }

    // Lists inactive products and those in test as well, each with its flag.
    std::vector<Product> products(int64_t companyId) override {
        auto s = conn().q("SELECT " PRODUCT_COLS " FROM products WHERE company_id = ? ORDER BY name COLLATE "
                          "NOCASE, id",
                          companyId);
        std::vector<Product> out;
        while (s.step())
            out.push_back(readProduct(s));
        return out;
    }

    std::optional<Product> product(int64_t companyId, int64_t id) override {
        auto s =
            conn().q("SELECT " PRODUCT_COLS " FROM products WHERE company_id = ? AND id = ?", companyId, id);
        if (!s.step())
            return std::nullopt;
        return readProduct(s);
    }

    // The opening stock is written as given. After that, stock changes through recordMovement,
    // bookPart and removeItem, which also write a movement row.
    int64_t createProduct(int64_t companyId, const Product& p) override {
        Conn& c = conn();
        c.q("INSERT INTO products (company_id, name, code, ean, brand, category, supplier_name, "
            "supplier_document, unit, ncm, cest, cfop, origin, icms_cst, pis_cst, cofins_cst, ipi_cst, "
            "stock, "
            "min_stock, cost, price, icms_rate, pis_rate, cofins_rate, ipi_rate, active, in_test, "
            "created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            companyId, p.name, p.code, p.ean, p.brand, p.category, p.supplierName, p.supplierDocument, p.unit,
            p.ncm, p.cest, p.cfop, p.origin, p.icmsCst, p.pisCst, p.cofinsCst, p.ipiCst, p.stock, p.minStock,
            p.cost, p.price, p.icmsRate, p.pisRate, p.cofinsRate, p.ipiRate, p.active, p.inTest, nowSeconds())
            .run();
        return c.lastId();
    }

    // Leaves out stock and active on purpose of the split between methods: an edit based on an old
    // copy of the product cannot overwrite a newer balance, and setProductActive handles the flag.
    bool updateProduct(int64_t companyId, const Product& p) override {
        Conn& c = conn();
        c.q("UPDATE products SET name = ?, code = ?, ean = ?, brand = ?, category = ?, supplier_name = ?, "
            "supplier_document = ?, unit = ?, ncm = ?, cest = ?, cfop = ?, origin = ?, icms_cst = ?, "
            "pis_cst = ?, cofins_cst = ?, ipi_cst = ?, min_stock = ?, cost = ?, price = ?, icms_rate = ?, "
            "pis_rate = ?, cofins_rate = ?, ipi_rate = ?, in_test = ? WHERE company_id = ? AND id = ?",
            p.name, p.code, p.ean, p.brand, p.category, p.supplierName, p.supplierDocument, p.unit, p.ncm,
            p.cest, p.cfop, p.origin, p.icmsCst, p.pisCst, p.cofinsCst, p.ipiCst, p.minStock, p.cost, p.price,
            p.icmsRate, p.pisRate, p.cofinsRate, p.ipiRate, p.inTest, companyId, p.id)
            .run();
        return c.changes() > 0;
    }

    bool setProductActive(int64_t companyId, int64_t id, bool active) override {
        Conn& c = conn();
        c.q("UPDATE products SET active = ? WHERE company_id = ? AND id = ?", active, companyId, id).run();
        return c.changes() > 0;
    }

    // Reads the stock, computes the new balance, and writes balance and movement in one
    // transaction. The lock taken at the start keeps other writers out between the read and the
    // write, so the absolute balance is still right when it is stored.
    StockOutcome recordMovement(int64_t companyId, int64_t userId, int64_t productId, const std::string& kind,
                                int64_t quantity, const std::string& note) override {
        Conn& c = conn();
        Tx tx(c);
        StockOutcome out;
        int64_t stock = 0;
        {
            auto s =
                c.q("SELECT stock, unit FROM products WHERE company_id = ? AND id = ?", companyId, productId);
            if (!s.step()) {
                out.result = StockResult::NotFound;
                // Leaving without commit is the way out for every refusal here; nothing has been
                // written yet.
                return out;
            }
            stock = s.i64(0);
            out.unit = s.text(1);
        }
        // 'entrada' adds, 'saida' subtracts, and any other kind sets the stock to the quantity.
        // With a stock of 10 and a quantity of 4 the balances are 14, 6 and 4.
        int64_t balance = kind == "entrada" ? stock + quantity
                          : kind == "saida" ? stock - quantity
                                            : quantity;
        if (balance < 0) {
            out.result = StockResult::Insufficient;
            // On refusal the balance reports the unchanged stock, so the caller can say how much
            // there is.
            out.balance = stock;
            return out;
        }
        c.q("UPDATE products SET stock = ? WHERE id = ?", balance, productId).run();
        c.q("INSERT INTO stock_movements (company_id, product_id, kind, quantity, balance_after, note, "
            "user_id, "
            "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            companyId, productId, kind, quantity, balance, note, userId, nowSeconds())
            .run();
        // Read after the movement insert, so this is the movement's id.
        out.id = c.lastId();
        out.balance = balance;
        tx.commit();
        return out;
    }

    // Newest first. A productId of nullopt lists all products, because the IS NULL test then holds
    // for every row. SQLite treats a negative limit as no limit.
    std::vector<StockMovement> movements(int64_t companyId, std::optional<int64_t> productId,
                                         int limit) override {
        auto s = conn().q(
            "SELECT m.id, m.product_id, p.name, p.code, p.ean, p.unit, m.kind, m.quantity, "
            "m.balance_after, m.note, m.created_at, m.work_order_id, m.work_order_item_id, m.user_id "
            "FROM stock_movements m JOIN products p ON p.id = m.product_id "
            "WHERE m.company_id = ? AND (? IS NULL OR m.product_id = ?) ORDER BY m.id DESC LIMIT ?",
            companyId, productId, productId, limit);
        // The order, item and user ids are read as optional below, since a movement recorded by
        // hand has no order or item.
        std::vector<StockMovement> out;
        while (s.step()) {
            StockMovement m;
            m.id = s.i64(0);
            m.productId = s.i64(1);
            m.productName = s.text(2);
            m.productCode = s.text(3);
            m.ean = s.text(4);
            m.unit = s.text(5);
            m.kind = s.text(6);
            m.quantity = s.i64(7);
            m.balanceAfter = s.i64(8);
            m.note = s.text(9);
            m.createdAt = s.i64(10);
            m.workOrderId = s.optI64(11);
            m.workOrderItemId = s.optI64(12);
            m.userId = s.optI64(13);
            out.push_back(std::move(m));
        }
        return out;
    }

    // Loads the visible orders with three queries in total, however many there are: the orders,
    // then the company's items, then its photos. A map from order id to position attaches the
    // children to their orders.
    std::vector<WorkOrder> orders(int64_t companyId, const OrderScope& scope) override {
        Conn& c = conn();
        std::vector<WorkOrder> out;
        std::unordered_map<int64_t, size_t> index;
        {
            // An order is visible if the scope covers all, or covers assigned and queued orders
            // and this one is the user's or has no assignee, or covers created orders and the user
            // created it. ?5 appears twice but is bound once.
            auto s =
                c.q(ORDER_SELECT "WHERE w.company_id = ?1 AND (?2 OR (?3 AND (w.assigned_user_id = ?5 OR "
                                 "w.assigned_user_id IS NULL)) OR (?4 AND w.created_by_user_id = ?5)) "
                                 "ORDER BY w.id DESC",
                    companyId, scope.all, scope.assignedAndQueue, scope.createdByUser, scope.userId);
            while (s.step()) {
                // The size before push_back is the position the order is about to get. Positions
                // are stored and not pointers, because the vector may move its elements as it
                // grows.
                index.emplace(s.i64(0), out.size());
                out.push_back(readOrder(s));
            }
        }
        // Avoids two scans over the company's items and photos when there is nothing to attach
        // them to.
        if (out.empty())
            return out;
        {
            auto s =
                c.q("SELECT work_order_id, id, product_id, service_id, description, quantity, unit_price "
                    "FROM work_order_items WHERE company_id = ? ORDER BY id",
                    companyId);
            while (s.step()) {
                // The query covers all items of the company, so those of orders outside the scope
                // are skipped.
                auto it = index.find(s.i64(0));
                if (it != index.end())
                    out[it->second].items.push_back(readItem(s, 1));
            }
        }
        {
            auto s = c.q("SELECT work_order_id, id, filename, mime_type FROM work_order_photos "
                         "WHERE company_id = ? ORDER BY id",
                         companyId);
            while (s.step()) {
                auto it = index.find(s.i64(0));
                if (it != index.end())
                    out[it->second].photos.push_back(PhotoInfo{s.i64(1), s.text(2), s.text(3)});
            }
        }
        return out;
    }

    // Reads one order with its items and photos, the children in order of id. Each block ends its
    // statement before the next query starts.
    std::optional<WorkOrder> order(int64_t companyId, int64_t id) override {
        Conn& c = conn();
        std::optional<WorkOrder> o;
        {
            auto s = c.q(ORDER_SELECT "WHERE w.company_id = ? AND w.id = ?", companyId, id);
            if (!s.step())
                return std::nullopt;
            o = readOrder(s);
        }
        {
            auto s = c.q("SELECT id, product_id, service_id, description, quantity, unit_price "
                         "FROM work_order_items WHERE company_id = ? AND work_order_id = ? ORDER BY id",
                         companyId, id);
            while (s.step())
                o->items.push_back(readItem(s, 0));
        }
        {
            auto s = c.q("SELECT id, filename, mime_type FROM work_order_photos "
                         "WHERE company_id = ? AND work_order_id = ? ORDER BY id",
                         companyId, id);
            while (s.step())
                o->photos.push_back(PhotoInfo{s.i64(0), s.text(1), s.text(2)});
        }
        return o;
    }

    // Takes the next order number and inserts the order in one transaction, so a failed insert
    // also gives the number back and leaves no gap.
    int64_t createOrder(int64_t companyId, const NewOrder& o) override {
        Conn& c = conn();
        Tx tx(c);
        int64_t number = 0;
        {
            // RETURNING shows the counter after the update, hence the minus one: a stored 7
            // becomes 8 and this order gets 7. The block matters too, because SQLite refuses to
            // commit while a writing statement is unfinished, and this one is stepped only once.
            auto s = c.q("UPDATE companies SET next_order_number = next_order_number + 1 WHERE id = ? "
                         "RETURNING next_order_number - 1",
                         companyId);
            if (!s.step())
                throw std::runtime_error("company not found");
            number = s.i64(0);
        }
        c.q("INSERT INTO work_orders (company_id, number, status, customer_id, equipment_id, complaint, "
            "accompanied_items, due_date, created_at, created_by_user_id, equipment_password, "
            "equipment_has_no_password) VALUES (?, ?, 'Aberta', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            companyId, number, o.customerId, o.equipmentId, o.complaint, o.accompaniedItems, o.dueDate,
            o.createdAt.value_or(nowSeconds()), o.createdByUserId, o.equipmentPassword,
            o.equipmentHasNoPassword)
            .run();
        int64_t id = c.lastId();
        tx.commit();
        return id;
    }

    // Returns false only when the order is missing. An empty patch rewrites each column with its
    // own value and returns true.
    bool updateOrder(int64_t companyId, int64_t id, const OrderPatch& p) override {
        Conn& c = conn();
        // One statement; a flag per optional column says whether it is written.
        c.q("UPDATE work_orders SET "
            "complaint = CASE WHEN ?1 THEN ?2 ELSE complaint END, "
            "accompanied_items = CASE WHEN ?3 THEN ?4 ELSE accompanied_items END, "
            "observations = CASE WHEN ?5 THEN ?6 ELSE observations END, "
            "diagnosis = CASE WHEN ?7 THEN ?8 ELSE diagnosis END, "
            "solution = CASE WHEN ?9 THEN ?10 ELSE solution END, "
            "due_date = CASE WHEN ?11 THEN ?12 ELSE due_date END, "
            "equipment_password = CASE WHEN ?13 THEN ?14 ELSE equipment_password END, "
            "equipment_has_no_password = CASE WHEN ?15 THEN ?16 ELSE equipment_has_no_password END, "
            "labor_cost = CASE WHEN ?17 THEN ?18 ELSE labor_cost END "
            "WHERE company_id = ?19 AND id = ?20",
            p.complaint.has_value(), p.complaint, p.accompaniedItems.has_value(), p.accompaniedItems,
            p.observations.has_value(), p.observations, p.diagnosis.has_value(), p.diagnosis,
            p.solution.has_value(), p.solution, p.dueDate.has_value(), p.dueDate.value_or(std::nullopt),
            p.equipmentPassword.has_value(), p.equipmentPassword.value_or(std::nullopt),
            p.equipmentHasNoPassword.has_value(), p.equipmentHasNoPassword.value_or(false),
            p.laborCost.has_value(), p.laborCost.value_or(0), companyId, id)
            .run();
        return c.changes() > 0;
    }

    // Stores any status it is given; which changes are allowed is not checked here.
    bool setOrderStatus(int64_t companyId, int64_t id, const std::string& status) override {
        Conn& c = conn();
        c.q("UPDATE work_orders SET status = ? WHERE company_id = ? AND id = ?", status, companyId, id).run();
        return c.changes() > 0;
    }

    // The conditions sit inside the UPDATE, so checking and taking happen in one step. If two
    // users claim the same order, the second finds an assignee and gets false, as do claims on a
    // missing or cancelled order.
    bool claimOrder(int64_t companyId, int64_t id, int64_t userId) override {
        Conn& c = conn();
        c.q("UPDATE work_orders SET assigned_user_id = ? WHERE company_id = ? AND id = ? "
            "AND assigned_user_id IS NULL AND status <> 'Cancelada'",
            userId, companyId, id)
            .run();
        return c.changes() > 0;
    }

    // Unlike claimOrder, this replaces an existing assignee, and nullopt clears it.
    bool assignOrder(int64_t companyId, int64_t id, std::optional<int64_t> userId) override {
        Conn& c = conn();
        c.q("UPDATE work_orders SET assigned_user_id = ? WHERE company_id = ? AND id = ?", userId, companyId,
            id)
            .run();
        return c.changes() > 0;
    }

    // Uses a part on an order: lowers the stock, adds the item and records the movement, all or
    // nothing. The checks come first and return with a result code before anything is written. For
    // a stock of 10 and a quantity of 3, the stock, the movement's balance and the returned
    // balance are all 7.
    StockOutcome bookPart(int64_t companyId, int64_t orderId, int64_t productId, int64_t quantity,
                          int64_t userId) override {
        Conn& c = conn();
        Tx tx(c);
        StockOutcome out;
        int64_t number = 0;
        {
            auto s =
                c.q("SELECT number FROM work_orders WHERE company_id = ? AND id = ?", companyId, orderId);
            if (!s.step()) {
                out.result = StockResult::NotFound;
                return out;
            }
            number = s.i64(0);
        }
        std::string name;
        int64_t stock = 0, price = 0;
        {
            auto s =
                c.q("SELECT name, stock, unit, price, active FROM products WHERE company_id = ? AND id = ?",
                    companyId, productId);
            if (!s.step()) {
                out.result = StockResult::NotFound;
                return out;
            }
            name = s.text(0);
            stock = s.i64(1);
            out.unit = s.text(2);
            price = s.i64(3);
            // Checked before the quantity, so an inactive product is reported as such even when
            // its stock is too low.
            if (!s.flag(4)) {
                out.result = StockResult::Inactive;
                return out;
            }
        }
        if (stock < quantity) {
            out.result = StockResult::Insufficient;
            // Reports the stock that is there; nothing has been taken.
            out.balance = stock;
            return out;
        }
        int64_t now = nowSeconds();
        c.q("UPDATE products SET stock = stock - ? WHERE id = ?", quantity, productId).run();
        // Name and price are copied into the item, so later changes to the product do not alter
        // what the order shows.
        c.q("INSERT INTO work_order_items (company_id, work_order_id, product_id, description, quantity, "
            "unit_price, created_by_user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            companyId, orderId, productId, name, quantity, price, userId, now)
            .run();
        // Has to be read before the movement insert below, which replaces the connection's last
        // id. The movement needs it to point to its item.
        int64_t itemId = c.lastId();
        c.q("INSERT INTO stock_movements (company_id, product_id, kind, quantity, balance_after, note, "
            "work_order_id, work_order_item_id, user_id, created_at) VALUES (?, ?, 'saida', ?, ?, ?, ?, ?, "
            "?, ?)",
            companyId, productId, quantity, stock - quantity, "Peça usada na OS #" + std::to_string(number),
            orderId, itemId, userId, now)
            .run();
        tx.commit();
        out.id = itemId;
        out.balance = stock - quantity;
        return out;
    }

    // Services have no stock, so one insert is enough. The name is copied from the service, while
    // the price is the unitPrice argument and not the service's own.
    int64_t addServiceItem(int64_t companyId, int64_t orderId, const Service& s, int64_t quantity,
                           int64_t unitPrice, int64_t userId) override {
        Conn& c = conn();
        c.q("INSERT INTO work_order_items (company_id, work_order_id, service_id, description, quantity, "
            "unit_price, created_by_user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            companyId, orderId, s.id, s.name, quantity, unitPrice, userId, nowSeconds())
            .run();
        return c.lastId();
    }

    // The item must belong to the given order as well as to the company.
    std::optional<OrderItem> orderItem(int64_t companyId, int64_t orderId, int64_t itemId) override {
        auto s = conn().q("SELECT id, product_id, service_id, description, quantity, unit_price "
                          "FROM work_order_items WHERE company_id = ? AND work_order_id = ? AND id = ?",
                          companyId, orderId, itemId);
        if (!s.step())
            return std::nullopt;
        return readItem(s, 0);
    }

    // Undoes what bookPart did: returns the quantity to the stock, records an 'entrada' movement
    // and deletes the item in one transaction. The item is read first because its product and
    // quantity are needed after that. Returns false if the order has no such item.
    bool removeItem(int64_t companyId, int64_t orderId, int64_t itemId, int64_t userId) override {
        Conn& c = conn();
        Tx tx(c);
        std::optional<OrderItem> item;
        int64_t number = 0;
        {
            auto s = c.q("SELECT i.id, i.product_id, i.service_id, i.description, i.quantity, i.unit_price, "
                         "w.number FROM work_order_items i JOIN work_orders w ON w.id = i.work_order_id "
                         "WHERE i.company_id = ? AND i.work_order_id = ? AND i.id = ?",
                         companyId, orderId, itemId);
            if (!s.step())
                return false;
            item = readItem(s, 0);
            number = s.i64(6);
        }
        // Service items have no product, so they skip the stock and are only deleted.
        if (item->productId) {
            int64_t balance = 0;
            {
                // RETURNING gives the stock after the addition, which is the movement's balance: 7
                // in stock and 3 returned give 10. The block resets the statement, which is
                // stepped only once, before the commit.
                auto s = c.q(
                    "UPDATE products SET stock = stock + ? WHERE company_id = ? AND id = ? RETURNING stock",
                    item->quantity, companyId, *item->productId);
                if (s.step())
                    balance = s.i64(0);
            }
            c.q("INSERT INTO stock_movements (company_id, product_id, kind, quantity, balance_after, note, "
                "work_order_id, work_order_item_id, user_id, created_at) "
                "VALUES (?, ?, 'entrada', ?, ?, ?, ?, ?, ?, ?)",
                companyId, *item->productId, item->quantity, balance,
                "Peça removida da OS #" + std::to_string(number), orderId, itemId, userId, nowSeconds())
                .run();
        }
        c.q("DELETE FROM work_order_items WHERE id = ?", itemId).run();
        tx.commit();
        return true;
    }

    // Returns the new photo's id, or 0 when the order is full; ids that SQLite assigns normally
    // start at 1. Count and insert share one transaction, so two uploads at the same time cannot
    // both take the last place.
    int64_t addPhoto(int64_t companyId, int64_t orderId, const Photo& p, int maxPerOrder) override {
        Conn& c = conn();
        Tx tx(c);
        {
            auto count =
                c.q("SELECT COUNT(*) FROM work_order_photos WHERE company_id = ? AND work_order_id = ?",
                    companyId, orderId);
            count.step();
            // With a maximum of 5, the fifth photo is stored at a count of 4 and the sixth is
            // refused at a count of 5.
            if (count.i64(0) >= maxPerOrder)
                return 0;
        }
        auto s = c.q("INSERT INTO work_order_photos (company_id, work_order_id, filename, mime_type, data, "
                     "created_at) VALUES (?, ?, ?, ?, ?, ?)");
        s.bind(companyId).bind(orderId).bind(p.filename).bind(p.mimeType).blob(p.data).bind(nowSeconds());
        s.run();
        int64_t id = c.lastId();
        tx.commit();
        return id;
    }

    // The only photo query here that loads the image data; the lists carry just id, name and type.
    std::optional<Photo> photo(int64_t companyId, int64_t orderId, int64_t photoId) override {
        auto s = conn().q("SELECT id, filename, mime_type, data FROM work_order_photos "
                          "WHERE company_id = ? AND work_order_id = ? AND id = ?",
                          companyId, orderId, photoId);
        if (!s.step())
            return std::nullopt;
        Photo p;
        p.id = s.i64(0);
        p.filename = s.text(1);
        p.mimeType = s.text(2);
        // text() copies raw bytes with their length, so it is suitable for the binary data.
        p.data = s.text(3);
        return p;
    }

    // Creates the token on first use and returns the same one from then on: if 'abc' is stored, a
    // call with 'xyz' still gives 'abc'. The caller must use the returned value. A missing order
    // gives an empty string.
    std::string trackingToken(int64_t companyId, int64_t orderId, const std::string& fresh) override {
        auto s = conn().q("UPDATE work_orders SET tracking_token = COALESCE(tracking_token, ?) "
                          "WHERE company_id = ? AND id = ? RETURNING tracking_token",
                          fresh, companyId, orderId);
        if (!s.step())
            return {};
        return s.text(0);
    }

    // The token alone selects the order, with no company id or user. The view is limited to
    // company name, number, status, equipment and due date.
    std::optional<TrackingView> tracking(const std::string& token) override {
        auto s = conn().q("SELECT co.name, w.number, w.status, e.kind, e.brand, e.model, w.due_date "
                          "FROM work_orders w JOIN companies co ON co.id = w.company_id "
                          "LEFT JOIN equipment e ON e.id = w.equipment_id WHERE w.tracking_token = ?",
                          token);
        if (!s.step())
            return std::nullopt;
        TrackingView v;
        v.companyName = s.text(0);
        v.number = s.i64(1);
        v.status = s.text(2);
        // For an order without equipment the outer join yields NULLs, which text() reads as empty,
        // so the line is empty too.
        v.equipment = equipmentLine(s.text(3), s.text(4), s.text(5));
        v.dueDate = s.optText(6);
        return v;
    }

    // Lists the imports, newest first, with the number and names of their lines. The lines come
    // from a second query over the whole company and are matched through the id map, as in
    // orders(). The stored XML is not loaded.
    std::vector<NfeImport> nfeImports(int64_t companyId) override {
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
                // Must run before push_back, while the size still equals the position the import
                // will get.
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

private:
    // Shared by createCompany and createUser, which have already opened the transaction; opening
    // one here would fail.
    int64_t insertUser(Conn& c, int64_t companyId, const User& u) {
        try {
            c.q("INSERT INTO users (company_id, username, role, active, modules, permissions, password_hash, "
                "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                companyId, u.username, u.role, u.active, toJsonList(u.modules), toJsonList(u.permissions),
                u.passwordHash, nowSeconds())
                .run();
        } catch (const SqlError& e) {
            // The low byte of an extended SQLite code is its primary code: a unique violation,
            // 2067, masked with 0xff gives 19, which is SQLITE_CONSTRAINT. The test therefore
            // works with and without extended codes.
            if ((e.code & 0xff) == SQLITE_CONSTRAINT)
                throw ConflictError("username taken");
            throw;
        }
        return c.lastId();
    }

    // Opens the thread's connection on first use and returns the same one afterwards. All stores
    // share the thread's table, which is why the key is the store's number.
    Conn& conn() {
        // One connection per thread: SQLite connections are not shared between threads here.
        thread_local std::unordered_map<uint64_t, std::unique_ptr<Conn>> connections;
        auto& slot = connections[storeId_];
        // If opening throws, the slot stays empty and the next call tries again.
        if (!slot)
            slot = std::make_unique<Conn>(path_);
        return *slot;
    }

    // Each thread opens this path anew, so it has to name a database that separate connections can
    // share.
    std::string path_;
    uint64_t storeId_;
};

} // namespace

// Opening and migrating happen in the constructor, so their errors reach the caller from here.
std::unique_ptr<Store> openSqliteStore(const std::string& path) {
    return std::make_unique<SqliteStore>(path);
}

} // namespace kovra::server
