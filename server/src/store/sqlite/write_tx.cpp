/*
 * Carries out the database steps of a write flow in SQLite, one method per step, all inside a
 * single transaction. A caller hands inWriteTx a function; it receives a SqliteWriteTx that has
 * already begun its transaction on the store's connection, calls the steps it needs and ends with
 * commit(). The steps keep no state between them except the connection and the transaction, so
 * values such as a new id, an order number or a stock balance travel through the caller. Steps
 * that can miss their row report it with nullopt or false, and the caller decides what a miss
 * means.
 */
#include "store/sqlite/sqlite_store.h"

#include "domain/values.h"
#include "store/json_list.h"
#include "store/rows.h"

#include <tuple>

namespace kovra::server::sqlite {

namespace {

// The flows' primitives in SQLite. The transaction takes the write lock when it begins (Tx), so every
// read inside it already holds what it reads: a `lock…` read is a plain read here.
class SqliteWriteTx final : public WriteTx {
public:
    // The transaction begins in this constructor, so its lifetime is that of the object.
    explicit SqliteWriteTx(Conn& c) : c_(c), tx_(c) {}

    // Has to be called by the flow itself, because inWriteTx returns without committing.
    void commit() override { tx_.commit(); }

    // The new id is read from the connection straight after the insert; another insert in between
    // would replace it. The other insert methods here rely on the same order.
    int64_t insertCompany(const std::string& name, int64_t createdAt) override {
        c_.q("INSERT INTO companies (name, created_at) VALUES (?, ?)", name, createdAt).run();
        return c_.lastId();
    }

    // Tries the insert and lets the database detect a duplicate, which avoids a separate lookup.
    // The creation time is taken here, while insertCompany gets it from its caller.
    int64_t insertUser(int64_t companyId, const User& u) override {
        try {
            c_.q("INSERT INTO users (company_id, username, role, active, modules, permissions, "
                 "password_hash, "
                 "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                 companyId, u.username, u.role, u.active, toJsonList(u.modules), toJsonList(u.permissions),
                 u.passwordHash, nowSeconds())
                .run();
        } catch (const SqlError& e) {
            // A constraint failure becomes the ConflictError that callers can handle; any other
            // SQL error goes on unchanged.
            if (e.isConstraint())
                throw ConflictError("username taken");
            throw;
        }
        return c_.lastId();
    }

    // Leaves the username alone. A newHash of nullopt binds NULL, and COALESCE then keeps the
    // stored password hash. Sessions are not touched, so a flow that must end them calls
    // deleteSessions in the same transaction.
    void writeUser(int64_t companyId, const User& u, const std::optional<std::string>& newHash) override {
        c_.q("UPDATE users SET role = ?, active = ?, modules = ?, permissions = ?, "
             "password_hash = COALESCE(?, password_hash) WHERE company_id = ? AND id = ?",
             u.role, u.active, toJsonList(u.modules), toJsonList(u.permissions), newHash, companyId, u.id)
            .run();
    }

    // The values are bound one by one because the token hash is raw bytes and has to go in as a
    // blob; the order of the calls must follow the column list.
    void insertSession(int64_t companyId, int64_t userId, const std::string& tokenHash, int64_t createdAt,
                       int64_t expiresAt) override {
        auto s = c_.q("INSERT INTO sessions (company_id, user_id, token_hash, created_at, expires_at) "
                      "VALUES (?, ?, ?, ?, ?)");
        s.bind(companyId).bind(userId).blob(tokenHash).bind(createdAt).bind(expiresAt);
        s.run();
    }

    // Ends every session of the user, expired or not.
    void deleteSessions(int64_t companyId, int64_t userId) override {
        c_.q("DELETE FROM sessions WHERE user_id = ? AND company_id = ?", userId, companyId).run();
    }

    // A session counts as expired in the very second of expires_at: with expires_at 1000 it
    // survives a call with now 999 and is removed at now 1000.
    void deleteExpiredSessions(int64_t userId, int64_t now) override {
        c_.q("DELETE FROM sessions WHERE user_id = ? AND expires_at <= ?", userId, now).run();
    }

    // Empty because the write lock already keeps other writers away from the company's row.
    void lockCompany(int64_t) override {}

    // Takes a number and advances the counter in one statement. RETURNING sees the row after the
    // update, so one is subtracted: a stored 42 becomes 43 and the caller gets 42. The result is
    // nullopt when the company does not exist.
    std::optional<int64_t> nextOrderNumber(int64_t companyId) override {
        auto s = c_.q("UPDATE companies SET next_order_number = next_order_number + 1 WHERE id = ? "
                      "RETURNING next_order_number - 1",
                      companyId);
        if (!s.step())
            return std::nullopt;
        return s.i64(0);
    }

    // The result stays valid until the transaction ends, so a caller can compute a new balance
    // from this stock and pass it to setStock. An inactive product is still returned, with its
    // flag, and the caller has to check it.
    std::optional<ProductStock> lockProduct(int64_t companyId, int64_t productId) override {
        auto s = c_.q("SELECT name, unit, stock, price, active FROM products WHERE company_id = ? AND id = ?",
                      companyId, productId);
        if (!s.step())
            return std::nullopt;
        return ProductStock{s.text(0), s.text(1), s.i64(2), s.i64(3), s.flag(4)};
    }

    // Writes an absolute balance, not a difference: to take 3 from a stock of 10 the caller passes
    // 7. It adds no movement row; insertMovement does that.
    void setStock(int64_t companyId, int64_t productId, int64_t balance) override {
        c_.q("UPDATE products SET stock = ? WHERE company_id = ? AND id = ?", balance, companyId, productId)
            .run();
    }

    // Only records the movement. balanceAfter is stored as given, so it must be the same value the
    // caller passes to setStock.
    int64_t insertMovement(int64_t companyId, const MovementRow& m) override {
        c_.q("INSERT INTO stock_movements (company_id, product_id, kind, quantity, balance_after, note, "
             "work_order_id, work_order_item_id, user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             companyId, m.productId, m.kind, m.quantity, m.balanceAfter, m.note, m.workOrderId,
             m.workOrderItemId, m.userId, m.createdAt)
            .run();
        return c_.lastId();
    }

    // The placeholders are filled by position, so a new column needs the same place in the column
    // list and in the arguments, plus one more question mark. Optional fields are stored as a JSON
    // list in one column.
    int64_t insertProduct(int64_t companyId, const Product& p) override {
        c_.q("INSERT INTO products (company_id, name, code, ean, brand, category, supplier_name, "
             "supplier_document, unit, ncm, cest, cfop, origin, icms_cst, pis_cst, cofins_cst, ipi_cst, "
             "stock, min_stock, cost, price, icms_rate, pis_rate, cofins_rate, ipi_rate, active, in_test, "
             "supplier_code, optional_fields, created_at) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
             "?)",
             companyId, p.name, p.code, p.ean, p.brand, p.category, p.supplierName, p.supplierDocument,
             p.unit, p.ncm, p.cest, p.cfop, p.origin, p.icmsCst, p.pisCst, p.cofinsCst, p.ipiCst, p.stock,
             p.minStock, p.cost, p.price, p.icmsRate, p.pisRate, p.cofinsRate, p.ipiRate, p.active, p.inTest,
             p.supplierCode, toJsonList(p.optionalFields), nowSeconds())
            .run();
        return c_.lastId();
    }

    // Fetches just the number, for flows that do not need the status or the assignee that
    // lockOrder also reads.
    std::optional<int64_t> orderNumber(int64_t companyId, int64_t orderId) override {
        auto s = c_.q("SELECT number FROM work_orders WHERE company_id = ? AND id = ?", companyId, orderId);
        if (!s.step())
            return std::nullopt;
        return s.i64(0);
    }

    // The assignee stays optional, so an order without one can be told apart from a missing order,
    // which gives nullopt for the whole result.
    std::optional<OrderState> lockOrder(int64_t companyId, int64_t orderId) override {
        auto s =
            c_.q("SELECT number, status, assigned_user_id FROM work_orders WHERE company_id = ? AND id = ?",
                 companyId, orderId);
        if (!s.step())
            return std::nullopt;
        return OrderState{s.i64(0), s.text(1), s.optI64(2)};
    }

    // Each new order starts in the status 'Aberta'. The number is stored as given; nextOrderNumber
    // hands one out, and using both in one transaction ties the counter's advance to the order.
    int64_t insertOrder(int64_t companyId, int64_t number, const NewOrder& o, int64_t createdAt) override {
        c_.q("INSERT INTO work_orders (company_id, number, status, customer_id, equipment_id, complaint, "
             "accompanied_items, due_date, created_at, created_by_user_id, equipment_password, "
             "equipment_has_no_password) VALUES (?, ?, 'Aberta', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             companyId, number, o.customerId, o.equipmentId, o.complaint, o.accompaniedItems, o.dueDate,
             createdAt, o.createdByUserId, o.equipmentPassword, o.equipmentHasNoPassword)
            .run();
        return c_.lastId();
    }

    // Returns false only when the company has no such order; a patch with no field set still
    // matches the row and returns true.
    bool patchOrder(int64_t companyId, int64_t orderId, const OrderPatch& p) override {
        // One statement; a flag per optional column says whether it is written (orderPatchParams).
        auto s =
            c_.q("UPDATE work_orders SET "
                 "complaint = CASE WHEN ?1 THEN ?2 ELSE complaint END, "
                 "accompanied_items = CASE WHEN ?3 THEN ?4 ELSE accompanied_items END, "
                 "observations = CASE WHEN ?5 THEN ?6 ELSE observations END, "
                 "diagnosis = CASE WHEN ?7 THEN ?8 ELSE diagnosis END, "
                 "solution = CASE WHEN ?9 THEN ?10 ELSE solution END, "
                 "due_date = CASE WHEN ?11 THEN ?12 ELSE due_date END, "
                 "equipment_password = CASE WHEN ?13 THEN ?14 ELSE equipment_password END, "
                 "equipment_has_no_password = CASE WHEN ?15 THEN ?16 ELSE equipment_has_no_password END, "
                 "labor_cost = CASE WHEN ?17 THEN ?18 ELSE labor_cost END "
                 "WHERE company_id = ?19 AND id = ?20");
        // Spreads the tuple into parameters ?1 to ?18, as pairs of flag and value. The tuple must
        // keep the order of the SET list, since a shifted pair would write one field into another.
        std::apply([&](const auto&... a) { s.args(a...); }, orderPatchParams(p));
        // Must come after the patch values, because these two fill ?19 and ?20.
        s.args(companyId, orderId);
        s.run();
        return c_.changes() > 0;
    }

    // SQLite counts a matched row as changed even if the value is the same, so setting the current
    // status again returns true. No rule about which status may follow which is applied here.
    bool setOrderStatus(int64_t companyId, int64_t orderId, const std::string& status) override {
        c_.q("UPDATE work_orders SET status = ? WHERE company_id = ? AND id = ?", status, companyId, orderId)
            .run();
        return c_.changes() > 0;
    }

    // A userId of nullopt binds NULL and so removes the assignee. An existing assignee is replaced
    // without a check.
    bool setAssignee(int64_t companyId, int64_t orderId, std::optional<int64_t> userId) override {
        c_.q("UPDATE work_orders SET assigned_user_id = ? WHERE company_id = ? AND id = ?", userId, companyId,
             orderId)
            .run();
        return c_.changes() > 0;
    }

    // The first token stored for an order stays. If 'abc' is stored and fresh is 'xyz', COALESCE
    // keeps 'abc' and RETURNING hands it back, so the caller must use the result and not fresh.
    std::optional<std::string> keepTrackingToken(int64_t companyId, int64_t orderId,
                                                 const std::string& fresh) override {
        auto s = c_.q("UPDATE work_orders SET tracking_token = COALESCE(tracking_token, ?) "
                      "WHERE company_id = ? AND id = ? RETURNING tracking_token",
                      fresh, companyId, orderId);
        if (!s.step())
            return std::nullopt;
        return s.text(0);
    }

    // An item refers to a product or a service through its two id fields, both written as given.
    // Stock is not changed here.
    int64_t insertItem(int64_t companyId, const ItemRow& i) override {
        c_.q("INSERT INTO work_order_items (company_id, work_order_id, product_id, service_id, description, "
             "quantity, unit_price, created_by_user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
             companyId, i.orderId, i.productId, i.serviceId, i.description, i.quantity, i.unitPrice, i.userId,
             i.createdAt)
            .run();
        return c_.lastId();
    }

    // Matches on company, order and item together, so an item id from another order gives nullopt.
    std::optional<HeldItem> lockItem(int64_t companyId, int64_t orderId, int64_t itemId) override {
        auto s = c_.q("SELECT i.id, i.product_id, i.service_id, i.description, i.quantity, i.unit_price, "
                      "w.number FROM work_order_items i JOIN work_orders w ON w.id = i.work_order_id "
                      "WHERE i.company_id = ? AND i.work_order_id = ? AND i.id = ?",
                      companyId, orderId, itemId);
        if (!s.step())
            return std::nullopt;
        // readItem takes columns 0 to 5, which leaves the order number from the join in column 6.
        return HeldItem{readItem(s, 0), s.i64(6)};
    }

    // Removes the row only. For a part, the caller returns the quantity with setStock and
    // insertMovement, and needs the data from lockItem before this call.
    void deleteItem(int64_t companyId, int64_t itemId) override {
        c_.q("DELETE FROM work_order_items WHERE company_id = ? AND id = ?", companyId, itemId).run();
    }

    // The count enforces no limit; a flow compares it with its maximum before insertPhoto.
    int64_t countPhotos(int64_t companyId, int64_t orderId) override {
        auto s = c_.q("SELECT COUNT(*) FROM work_order_photos WHERE company_id = ? AND work_order_id = ?",
                      companyId, orderId);
        // COUNT(*) yields one row even when nothing matches, so the result of step needs no check.
        s.step();
        return s.i64(0);
    }

    // The image bytes are bound as a blob, the rest as ordinary values in column order.
    int64_t insertPhoto(int64_t companyId, int64_t orderId, const Photo& p, int64_t createdAt) override {
        auto s = c_.q("INSERT INTO work_order_photos (company_id, work_order_id, filename, mime_type, data, "
                      "created_at) VALUES (?, ?, ?, ?, ?, ?)");
        s.bind(companyId).bind(orderId).bind(p.filename).bind(p.mimeType).blob(p.data).bind(createdAt);
        s.run();
        return c_.lastId();
    }

    // Looks for another import with the same access key. exceptId leaves out the import being
    // worked on: if 3 and 8 share the key, exceptId 3 finds 8. Among several matches the lowest id
    // wins.
    std::optional<int64_t> findNfeImport(int64_t companyId, const std::string& accessKey,
                                         int64_t exceptId) override {
        auto s = c_.q("SELECT id FROM nfe_imports WHERE company_id = ? AND access_key = ? AND id <> ? "
                      "ORDER BY id LIMIT 1",
                      companyId, accessKey, exceptId);
        if (!s.step())
            return std::nullopt;
        return s.i64(0);
    }

    // Returns the stored access key, while nullopt means that the company has no such import.
    std::optional<std::string> lockNfeImport(int64_t companyId, int64_t importId) override {
        auto s =
            c_.q("SELECT access_key FROM nfe_imports WHERE company_id = ? AND id = ?", companyId, importId);
        if (!s.step())
            return std::nullopt;
        return s.text(0);
    }

    // Zero can mean an import without lines or an import that does not exist; lockNfeImport tells
    // the two apart.
    int64_t countNfeLines(int64_t companyId, int64_t importId) override {
        auto s = c_.q("SELECT COUNT(*) FROM nfe_import_items WHERE company_id = ? AND import_id = ?",
                      companyId, importId);
        s.step();
        return s.i64(0);
    }

    // Writes the header row only. The id returned here is what insertNfeLines needs.
    int64_t insertNfeImport(int64_t companyId, const NfeImportDetail& r, int64_t createdAt) override {
        c_.q("INSERT INTO nfe_imports (company_id, invoice_number, series, issuer_name, issuer_document, "
             "issued_at, invoice_total, access_key, xml_content, created_at) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             companyId, r.invoiceNumber, r.series, r.issuerName, r.issuerDocument, r.issuedAt, r.invoiceTotal,
             r.accessKey, r.xmlContent, createdAt)
            .run();
        return c_.lastId();
    }

    // Fills gaps in an existing import: COALESCE keeps XML that is already stored. The access key
    // has a CASE of its own, so either column can be filled without the other.
    void completeNfeImport(int64_t companyId, int64_t importId, const std::string& xml,
                           const std::string& accessKey) override {
        c_.q("UPDATE nfe_imports SET xml_content = COALESCE(xml_content, ?), "
             "access_key = CASE WHEN access_key = '' THEN ? ELSE access_key END WHERE company_id = ? AND id "
             "= ?",
             xml, accessKey, companyId, importId)
            .run();
    }

    // Inserts one row per line in vector order, so ascending ids follow that order. An empty
    // vector writes nothing, and existing lines are not replaced.
    void insertNfeLines(int64_t companyId, int64_t importId,
                        const std::vector<NfeImportLine>& lines) override {
        for (const auto& l : lines)
            c_.q("INSERT INTO nfe_import_items (company_id, import_id, description, product_code, ean, ncm, "
                 "cest, cfop, quantity, unit, unit_price, total, product_data, tax_data, product_id) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 companyId, importId, l.description, l.productCode, l.ean, l.ncm, l.cest, l.cfop, l.quantity,
                 l.unit, l.unitPrice, l.total, l.productData, l.taxData, l.productId)
                .run();
    }

private:
    // Borrowed, not owned; the connection must outlive this object.
    Conn& c_;
    Tx tx_;
};

} // namespace

// Runs work once. An exception from work passes through to the caller and destroys the transaction
// object on the way.
void SqliteStore::inWriteTx(const std::function<void(WriteTx&)>& work) {
    SqliteWriteTx tx(conn());
    work(tx);
}

} // namespace kovra::server::sqlite
