/*
 * Carries out the write steps that larger flows are built from, as parameterised SQL on one
 * PostgreSQL transaction. inWriteTx wraps the Db it gets from write() in a PgWriteTx and hands
 * that to the callback, so the callback's steps share one transaction and its row locks. A flow
 * that depends on current values takes the lock first, decides from what the lock read returned,
 * writes, and calls commit() last. inWriteTx itself makes no commit call.
 */
#include "store/postgres/pg_store.h"

#include "domain/values.h"
#include "store/json_list.h"
#include "store/rows.h"

#include <tuple>

namespace kovra::server::postgres {

namespace {

// The flows' primitives in PostgreSQL. A `lock…` read takes its rows FOR UPDATE: a concurrent writer
// of the same row, in any process, waits for this transaction and then reads what it wrote.
class PgWriteTx final : public WriteTx {
public:
    explicit PgWriteTx(Db& db) : db_(db) {}

    // Ends the transaction and with it the row locks, so values from earlier `lock…` reads can go
    // stale from here on.
    void commit() override { db_.commit(); }

    int64_t insertCompany(const std::string& name, int64_t createdAt) override {
        return i64(db_.q("INSERT INTO companies (name, created_at) VALUES ($1, $2) RETURNING id", name,
                         createdAt)[0][0]);
    }

    // Stamps created_at with its own clock reading, unlike the order, item and photo inserts,
    // which take the time from the caller.
    int64_t insertUser(int64_t companyId, const User& u) override {
        try {
            return i64(
                db_.q("INSERT INTO users (company_id, username, role, active, modules, permissions, "
                      "password_hash, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) RETURNING id",
                      companyId, u.username, u.role, u.active, toJsonList(u.modules),
                      toJsonList(u.permissions), u.passwordHash, nowSeconds())[0][0]);
        } catch (const pqxx::unique_violation&) {
            // PostgreSQL marks a transaction as aborted after a failed statement, so let this
            // exception end the flow instead of catching it and writing on.
            throw ConflictError("username taken");
        }
    }

    // Without a newHash, $5 is NULL and COALESCE keeps the stored hash. The username is not among
    // the columns written, and a user that does not exist changes nothing and raises no error.
    void writeUser(int64_t companyId, const User& u, const std::optional<std::string>& newHash) override {
        db_.q("UPDATE users SET role = $1, active = $2, modules = $3, permissions = $4, "
              "password_hash = COALESCE($5, password_hash) WHERE company_id = $6 AND id = $7",
              u.role, u.active, toJsonList(u.modules), toJsonList(u.permissions), newHash, companyId, u.id);
    }

    void insertSession(int64_t companyId, int64_t userId, const std::string& tokenHash, int64_t createdAt,
                       int64_t expiresAt) override {
        // The hash travels as hex text and decode() restores the bytes: 0x0A 0xFF goes over as
        // 0aff. Code that looks a session up must compare with the bytes, not the hex.
        db_.q("INSERT INTO sessions (company_id, user_id, token_hash, created_at, expires_at) "
              "VALUES ($1, $2, decode($3, 'hex'), $4, $5)",
              companyId, userId, hex(tokenHash), createdAt, expiresAt);
    }

    void deleteSessions(int64_t companyId, int64_t userId) override {
        db_.q("DELETE FROM sessions WHERE user_id = $1 AND company_id = $2", userId, companyId);
    }

    // The bound is inclusive: at now = 1000 a session that expires at 1000 goes and one that
    // expires at 1001 stays.
    void deleteExpiredSessions(int64_t userId, int64_t now) override {
        db_.q("DELETE FROM sessions WHERE user_id = $1 AND expires_at <= $2", userId, now);
    }

    // The row read is dropped, since the lock is the whole purpose: flows that begin here run one
    // after another for the same company. An unknown id locks nothing and is not reported.
    void lockCompany(int64_t companyId) override {
        db_.q("SELECT id FROM companies WHERE id = $1 FOR UPDATE", companyId);
    }

    // RETURNING sees the row after the update, hence the minus one: a stored 7 becomes 8 and the
    // caller gets 7. The UPDATE also holds the company's row until the transaction ends, so a
    // concurrent caller waits and gets 8, and a rollback gives the number back.
    std::optional<int64_t> nextOrderNumber(int64_t companyId) override {
        auto r = db_.q("UPDATE companies SET next_order_number = next_order_number + 1 WHERE id = $1 "
                       "RETURNING next_order_number - 1",
                       companyId);
        if (r.empty())
            return std::nullopt;
        return i64(r[0][0]);
    }

    // Call this before setStock, and compute the new balance from the stock returned here. An
    // inactive product is returned too, with its flag, so the caller decides whether it may be
    // used.
    std::optional<ProductStock> lockProduct(int64_t companyId, int64_t productId) override {
        auto r =
            db_.q("SELECT name, unit, stock, price, active FROM products WHERE company_id = $1 AND id = $2 "
                  "FOR UPDATE",
                  companyId, productId);
        if (r.empty())
            return std::nullopt;
        return ProductStock{text(r[0][0]), text(r[0][1]), i64(r[0][2]), i64(r[0][3]), flag(r[0][4])};
    }

    // Writes an absolute balance, not a difference. Without the lock from lockProduct, two flows
    // that both read 10 and each take 3 would both store 7, where 4 is right.
    void setStock(int64_t companyId, int64_t productId, int64_t balance) override {
        db_.q("UPDATE products SET stock = $1 WHERE company_id = $2 AND id = $3", balance, companyId,
              productId);
    }

    // Only records the movement; products.stock is left alone. The flow must pass the same balance
    // here as balanceAfter and to setStock, or the history and the product disagree.
    int64_t insertMovement(int64_t companyId, const MovementRow& m) override {
        return i64(
            db_.q("INSERT INTO stock_movements (company_id, product_id, kind, quantity, balance_after, "
                  "note, work_order_id, work_order_item_id, user_id, created_at) "
                  "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) RETURNING id",
                  companyId, m.productId, m.kind, m.quantity, m.balanceAfter, m.note, m.workOrderId,
                  m.workOrderItemId, m.userId, m.createdAt)[0][0]);
    }

    // The arguments are matched to the columns by position alone: $1 is the company, $18 the
    // stock, $19 the minimum stock, $30 the creation time. Neighbours often share a type, so a
    // swapped pair would be stored without an error. The opening stock is written as given, with
    // no movement row.
    int64_t insertProduct(int64_t companyId, const Product& p) override {
        return i64(db_.q(
            "INSERT INTO products (company_id, name, code, ean, brand, category, supplier_name, "
            "supplier_document, unit, ncm, cest, cfop, origin, icms_cst, pis_cst, cofins_cst, ipi_cst, "
            "stock, min_stock, cost, price, icms_rate, pis_rate, cofins_rate, ipi_rate, active, in_test, "
            "supplier_code, optional_fields, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, "
            "$11, $12, $13, $14, $15, $16, $17, $18, $19, $20, $21, $22, $23, $24, $25, $26, $27, $28, $29, "
            "$30) RETURNING id",
            companyId, p.name, p.code, p.ean, p.brand, p.category, p.supplierName, p.supplierDocument, p.unit,
            p.ncm, p.cest, p.cfop, p.origin, p.icmsCst, p.pisCst, p.cofinsCst, p.ipiCst, p.stock, p.minStock,
            p.cost, p.price, p.icmsRate, p.pisRate, p.cofinsRate, p.ipiRate, p.active, p.inTest,
            p.supplierCode, toJsonList(p.optionalFields), nowSeconds())[0][0]);
    }

    // Takes no lock, which is enough for the number: no method of this class changes it after
    // insertOrder.
    std::optional<int64_t> orderNumber(int64_t companyId, int64_t orderId) override {
        auto r =
            db_.q("SELECT number FROM work_orders WHERE company_id = $1 AND id = $2", companyId, orderId);
        if (r.empty())
            return std::nullopt;
        return i64(r[0][0]);
    }

    // Status and assignee stay as returned until the transaction ends, so a check made on them
    // still holds when the write follows. A NULL assignee comes back as an empty optional.
    std::optional<OrderState> lockOrder(int64_t companyId, int64_t orderId) override {
        auto r = db_.q(
            "SELECT number, status, assigned_user_id FROM work_orders WHERE company_id = $1 AND id = $2 "
            "FOR UPDATE",
            companyId, orderId);
        if (r.empty())
            return std::nullopt;
        return OrderState{i64(r[0][0]), text(r[0][1]), optI64(r[0][2])};
    }

    // A new order starts as 'Aberta' whatever the caller holds. The number is taken as given;
    // drawing it from nextOrderNumber in the same transaction means a failed insert does not use
    // it up.
    int64_t insertOrder(int64_t companyId, int64_t number, const NewOrder& o, int64_t createdAt) override {
        return i64(db_.q("INSERT INTO work_orders (company_id, number, status, customer_id, equipment_id, "
                         "complaint, accompanied_items, due_date, created_at, created_by_user_id, "
                         "equipment_password, equipment_has_no_password) "
                         "VALUES ($1, $2, 'Aberta', $3, $4, $5, $6, $7, $8, $9, $10, $11) RETURNING id",
                         companyId, number, o.customerId, o.equipmentId, o.complaint, o.accompaniedItems,
                         o.dueDate, createdAt, o.createdByUserId, o.equipmentPassword,
                         o.equipmentHasNoPassword)[0][0]);
    }

    bool patchOrder(int64_t companyId, int64_t orderId, const OrderPatch& p) override {
        // One statement; a flag per optional column says whether it is written (orderPatchParams).
        auto r = std::apply(
            [&](const auto&... a) {
                // Odd parameters up to $17 are flags, each followed by its value, so the tuple
                // must hold exactly these 18 in this order before the two ids. The flag tells
                // "leave" from "clear": with $11 false due_date stays, with $11 true and $12 NULL
                // it is emptied, which COALESCE could not express.
                return db_.q(
                    "UPDATE work_orders SET "
                    "complaint = CASE WHEN $1::boolean THEN $2 ELSE complaint END, "
                    "accompanied_items = CASE WHEN $3::boolean THEN $4 ELSE accompanied_items END, "
                    "observations = CASE WHEN $5::boolean THEN $6 ELSE observations END, "
                    "diagnosis = CASE WHEN $7::boolean THEN $8 ELSE diagnosis END, "
                    "solution = CASE WHEN $9::boolean THEN $10 ELSE solution END, "
                    "due_date = CASE WHEN $11::boolean THEN $12 ELSE due_date END, "
                    "equipment_password = CASE WHEN $13::boolean THEN $14 ELSE equipment_password END, "
                    "equipment_has_no_password = CASE WHEN $15::boolean THEN $16::boolean "
                    "ELSE equipment_has_no_password END, "
                    "labor_cost = CASE WHEN $17::boolean THEN $18::bigint ELSE labor_cost END "
                    "WHERE company_id = $19 AND id = $20",
                    a..., companyId, orderId);
            },
            orderPatchParams(p));
        // PostgreSQL counts matched rows even when no value changes, so a patch with all flags off
        // still gives true for an existing order; false means there is no such order.
        return r.affected_rows() > 0;
    }

    // Stores whatever status it is given; a flow that depends on the current one reads it through
    // lockOrder first.
    bool setOrderStatus(int64_t companyId, int64_t orderId, const std::string& status) override {
        return db_.q("UPDATE work_orders SET status = $1 WHERE company_id = $2 AND id = $3", status,
                     companyId, orderId)
                   .affected_rows() > 0;
    }

    // An empty userId writes NULL and so takes the assignment away.
    bool setAssignee(int64_t companyId, int64_t orderId, std::optional<int64_t> userId) override {
        return db_.q("UPDATE work_orders SET assigned_user_id = $1 WHERE company_id = $2 AND id = $3", userId,
                     companyId, orderId)
                   .affected_rows() > 0;
    }

    // The first token wins: if "a" is stored and `fresh` is "b", "a" stays and is returned.
    // Callers must use the returned token, not the one they passed. The update locks the row, so
    // two concurrent calls end up with the same token.
    std::optional<std::string> keepTrackingToken(int64_t companyId, int64_t orderId,
                                                 const std::string& fresh) override {
        auto r = db_.q("UPDATE work_orders SET tracking_token = COALESCE(tracking_token, $1) "
                       "WHERE company_id = $2 AND id = $3 RETURNING tracking_token",
                       fresh, companyId, orderId);
        if (r.empty())
            return std::nullopt;
        return text(r[0][0]);
    }

    // Adds the row alone. For a product, the flow changes the stock itself through lockProduct,
    // setStock and insertMovement.
    int64_t insertItem(int64_t companyId, const ItemRow& i) override {
        return i64(db_.q("INSERT INTO work_order_items (company_id, work_order_id, product_id, service_id, "
                         "description, quantity, unit_price, created_by_user_id, created_at) "
                         "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) RETURNING id",
                         companyId, i.orderId, i.productId, i.serviceId, i.description, i.quantity,
                         i.unitPrice, i.userId, i.createdAt)[0][0]);
    }

    // The join is there only to fetch the order's number. FOR UPDATE OF i locks the item and
    // leaves the order's row free, so a flow that also relies on the order's state needs lockOrder
    // as well.
    std::optional<HeldItem> lockItem(int64_t companyId, int64_t orderId, int64_t itemId) override {
        auto r = db_.q("SELECT i.id, i.product_id, i.service_id, i.description, i.quantity, i.unit_price, "
                       "w.number FROM work_order_items i JOIN work_orders w ON w.id = i.work_order_id "
                       "WHERE i.company_id = $1 AND i.work_order_id = $2 AND i.id = $3 FOR UPDATE OF i",
                       companyId, orderId, itemId);
        if (r.empty())
            return std::nullopt;
        // Columns 0 to 5 are the item as readItem expects it; 6 is the order's number.
        return HeldItem{readItem(Row(r[0]), 0), i64(r[0][6])};
    }

    // Takes no order id, so it is lockItem that ties the item to its order beforehand. Stock is
    // not given back here.
    void deleteItem(int64_t companyId, int64_t itemId) override {
        db_.q("DELETE FROM work_order_items WHERE company_id = $1 AND id = $2", companyId, itemId);
    }

    // COUNT returns a row even for zero photos, so [0][0] exists. It locks nothing: to enforce a
    // limit, take lockOrder first, or two uploads can both see the same count and both insert.
    int64_t countPhotos(int64_t companyId, int64_t orderId) override {
        return i64(
            db_.q("SELECT COUNT(*) FROM work_order_photos WHERE company_id = $1 AND work_order_id = $2",
                  companyId, orderId)[0][0]);
    }

    // Hex doubles the size on the way: a 3 MB photo is sent as 6 MB of text, then stored as bytes
    // again.
    int64_t insertPhoto(int64_t companyId, int64_t orderId, const Photo& p, int64_t createdAt) override {
        return i64(
            db_.q("INSERT INTO work_order_photos (company_id, work_order_id, filename, mime_type, data, "
                  "created_at) VALUES ($1, $2, $3, $4, decode($5, 'hex'), $6) RETURNING id",
                  companyId, orderId, p.filename, p.mimeType, hex(p.data), createdAt)[0][0]);
    }

    // exceptId keeps an import from being found as its own duplicate. If several others share the
    // key, the lowest id is returned.
    std::optional<int64_t> findNfeImport(int64_t companyId, const std::string& accessKey,
                                         int64_t exceptId) override {
        auto r = db_.q("SELECT id FROM nfe_imports WHERE company_id = $1 AND access_key = $2 AND id <> $3 "
                       "ORDER BY id LIMIT 1",
                       companyId, accessKey, exceptId);
        if (r.empty())
            return std::nullopt;
        return i64(r[0][0]);
    }

    // nullopt means the import does not exist. The lock keeps the key as returned until
    // completeNfeImport has run in the same transaction.
    std::optional<std::string> lockNfeImport(int64_t companyId, int64_t importId) override {
        auto r = db_.q("SELECT access_key FROM nfe_imports WHERE company_id = $1 AND id = $2 FOR UPDATE",
                       companyId, importId);
        if (r.empty())
            return std::nullopt;
        return text(r[0][0]);
    }

    // Gives zero both for an import without lines and for one that does not exist.
    int64_t countNfeLines(int64_t companyId, int64_t importId) override {
        return i64(db_.q("SELECT COUNT(*) FROM nfe_import_items WHERE company_id = $1 AND import_id = $2",
                         companyId, importId)[0][0]);
    }

    int64_t insertNfeImport(int64_t companyId, const NfeImportDetail& r, int64_t createdAt) override {
        return i64(db_.q("INSERT INTO nfe_imports (company_id, invoice_number, series, issuer_name, "
                         "issuer_document, issued_at, invoice_total, access_key, xml_content, created_at) "
                         "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) RETURNING id",
                         companyId, r.invoiceNumber, r.series, r.issuerName, r.issuerDocument, r.issuedAt,
                         r.invoiceTotal, r.accessKey, r.xmlContent, createdAt)[0][0]);
    }

    // Fills gaps and does not replace XML already kept: COALESCE writes $1 only over NULL, so a
    // second call with other XML leaves that column as it was.
    void completeNfeImport(int64_t companyId, int64_t importId, const std::string& xml,
                           const std::string& accessKey) override {
        db_.q("UPDATE nfe_imports SET xml_content = COALESCE(xml_content, $1), "
              "access_key = CASE WHEN access_key = '' THEN $2 ELSE access_key END "
              "WHERE company_id = $3 AND id = $4",
              xml, accessKey, companyId, importId);
    }

    // Runs one INSERT per line, and none for an empty list. If a line fails, the ones before it
    // are undone only by rolling back the whole transaction.
    void insertNfeLines(int64_t companyId, int64_t importId,
                        const std::vector<NfeImportLine>& lines) override {
        for (const auto& l : lines)
            db_.q("INSERT INTO nfe_import_items (company_id, import_id, description, product_code, ean, ncm, "
                  "cest, cfop, quantity, unit, unit_price, total, product_data, tax_data, product_id) "
                  "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15)",
                  companyId, importId, l.description, l.productCode, l.ean, l.ncm, l.cest, l.cfop, l.quantity,
                  l.unit, l.unitPrice, l.total, l.productData, l.taxData, l.productId);
    }

private:
    // Borrowed from write(), not owned; it has to outlive this object.
    Db& db_;
};

} // namespace

// The PgWriteTx lives on the stack of this call, so `work` must not keep a reference to it. An
// exception from `work` passes through to write() uncaught.
void PgStore::inWriteTx(const std::function<void(WriteTx&)>& work) {
    write([&](Db& db) {
        PgWriteTx tx(db);
        work(tx);
        // `work` has no result; the 0 only gives the lambda a value to return.
        return 0;
    });
}

} // namespace kovra::server::postgres
