/*
 * Supplies the rows from which orders and imports are put together, each method running one
 * statement on a borrowed connection. inRead builds the reader on the stack for the calling
 * thread, lends it to the callback and opens no transaction of its own. Single heads come back as
 * optionals, while lists are pushed row by row to a visitor. Child rows are handed over with their
 * parent's id when one read can span several parents, so that the receiver can attach them.
 */
#include "store/sqlite/sqlite_store.h"

#include "store/rows.h"

namespace kovra::server::sqlite {

namespace {

// The reads FlowStore assembles records from, each one statement.
class SqliteRecordRows final : public RecordRows {
public:
    explicit SqliteRecordRows(Conn& c) : c_(c) {}

    std::optional<WorkOrder> orderHead(int64_t companyId, int64_t orderId) override {
        auto s = c_.q(KOVRA_ORDER_SELECT "WHERE w.company_id = ? AND w.id = ?", companyId, orderId);
        if (!s.step())
            return std::nullopt;
        return readOrder(s);
    }

    void eachOrderHead(int64_t companyId, const OrderScope& scope,
                       const std::function<void(WorkOrder&&)>& visit) override {
        // The scope macro uses numbered parameters, so these five values must stay in this order;
        // userId comes last as ?5 and serves both the assigned and the created-by test.
        auto s = c_.q(KOVRA_ORDER_SELECT "WHERE " KOVRA_SQLITE_ORDER_SCOPE "ORDER BY w.id DESC", companyId,
                      scope.all, scope.assignedAndQueue, scope.createdByUser, scope.userId);
        // The cached statement is still open while visit runs. A visitor that called this method
        // again on the same thread would get that same statement, and binding to it in mid-read
        // fails with SqlError.
        while (s.step())
            visit(readOrder(s));
    }

    void eachItem(int64_t companyId, int64_t orderId,
                  const std::function<void(int64_t, OrderItem&&)>& visit) override {
        // An orderId of 0 reads the items of the whole company. Those come by item id, so orders
        // can interleave: items 1, 2 and 3 may belong to orders 5, 7 and 5, which is why visit
        // also gets the order id. Both queries are whole literals because Conn::q caches
        // statements by the literal's address.
        auto s = orderId ? c_.q("SELECT work_order_id, id, product_id, service_id, description, quantity, "
                                "unit_price FROM work_order_items WHERE company_id = ? AND work_order_id = ? "
                                "ORDER BY id",
                                companyId, orderId)
                         : c_.q("SELECT work_order_id, id, product_id, service_id, description, quantity, "
                                "unit_price FROM work_order_items WHERE company_id = ? ORDER BY id",
                                companyId);
        while (s.step())
            visit(s.i64(0), readItem(s, 1));
    }

    void eachPhoto(int64_t companyId, int64_t orderId,
                   const std::function<void(int64_t, PhotoInfo&&)>& visit) override {
        // Takes 0 as the whole company, like eachItem, and leaves the data column out, so listing
        // photos does not load their contents.
        auto s = orderId ? c_.q("SELECT work_order_id, id, filename, mime_type FROM work_order_photos "
                                "WHERE company_id = ? AND work_order_id = ? ORDER BY id",
                                companyId, orderId)
                         : c_.q("SELECT work_order_id, id, filename, mime_type FROM work_order_photos "
                                "WHERE company_id = ? ORDER BY id",
                                companyId);
        while (s.step())
            visit(s.i64(0), PhotoInfo{s.i64(1), s.text(2), s.text(3)});
    }

    std::optional<NfeImportDetail> nfeImportHead(int64_t companyId, int64_t importId) override {
        auto s = c_.q("SELECT " KOVRA_NFE_IMPORT_COLUMNS
                      ", xml_content FROM nfe_imports WHERE company_id = ? AND id = ?",
                      companyId, importId);
        if (!s.step())
            return std::nullopt;
        NfeImportDetail d;
        readNfeImport(s, d);
        // xml_content follows the shared columns, so index 8 is right only while
        // KOVRA_NFE_IMPORT_COLUMNS names eight of them (0 to 7). optText keeps a NULL apart from
        // an empty text.
        d.xmlContent = s.optText(8);
        return d;
    }

    void eachNfeImportHead(int64_t companyId, const std::function<void(NfeImport&&)>& visit) override {
        // The list leaves out xml_content, so no document bodies are read for it.
        auto s =
            c_.q("SELECT " KOVRA_NFE_IMPORT_COLUMNS " FROM nfe_imports WHERE company_id = ? ORDER BY id DESC",
                 companyId);
        while (s.step()) {
            // A new object for each row, because visit receives it as an rvalue and may move its
            // contents away.
            NfeImport n;
            readNfeImport(s, n);
            visit(std::move(n));
        }
    }

    void eachNfeLine(int64_t companyId, int64_t importId,
                     const std::function<void(NfeImportLine&&)>& visit) override {
        auto s = c_.q("SELECT " KOVRA_NFE_LINE_COLUMNS " FROM nfe_import_items "
                      "WHERE company_id = ? AND import_id = ? ORDER BY id",
                      companyId, importId);
        while (s.step())
            visit(readNfeLine(s));
    }

    void eachNfeLineName(int64_t companyId,
                         const std::function<void(int64_t, std::string&&)>& visit) override {
        // Covers the lines of all the company's imports in line id order, so import_id goes with
        // each; a NULL description arrives as an empty string.
        auto s =
            c_.q("SELECT import_id, COALESCE(description, '') FROM nfe_import_items WHERE company_id = ? "
                 "ORDER BY id",
                 companyId);
        while (s.step())
            visit(s.i64(0), s.text(1));
    }

private:
    // Borrowed, so the connection must outlive this object.
    Conn& c_;
};

} // namespace

void SqliteStore::inRead(const std::function<void(RecordRows&)>& work) {
    // The reader lives only for this call, so work must not keep a reference to it.
    SqliteRecordRows rows(conn());
    work(rows);
}

} // namespace kovra::server::sqlite
