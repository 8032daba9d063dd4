#include "store/postgres/pg_store.h"

#include "store/rows.h"

namespace kovra::server::postgres {

namespace {

// The reads FlowStore assembles records from, each one statement.
class PgRecordRows final : public RecordRows {
public:
    explicit PgRecordRows(Db& db) : db_(db) {}

    std::optional<WorkOrder> orderHead(int64_t companyId, int64_t orderId) override {
        auto r = db_.q(KOVRA_ORDER_SELECT "WHERE w.company_id = $1 AND w.id = $2", companyId, orderId);
        if (r.empty())
            return std::nullopt;
        return readOrder(Row(r[0]));
    }

    void eachOrderHead(int64_t companyId, const OrderScope& scope,
                       const std::function<void(WorkOrder&&)>& visit) override {
        for (const auto& r :
             db_.q(KOVRA_ORDER_SELECT "WHERE w.company_id = $1 AND ($2::boolean OR ($3::boolean AND "
                                      "(w.assigned_user_id = $5 OR w.assigned_user_id IS NULL)) OR "
                                      "($4::boolean AND w.created_by_user_id = $5)) ORDER BY w.id DESC",
                   companyId, scope.all, scope.assignedAndQueue, scope.createdByUser, scope.userId))
            visit(readOrder(Row(r)));
    }

    void eachItem(int64_t companyId, int64_t orderId,
                  const std::function<void(int64_t, OrderItem&&)>& visit) override {
        const auto rows = orderId ? db_.q("SELECT work_order_id, id, product_id, service_id, description, "
                                          "quantity, unit_price FROM work_order_items "
                                          "WHERE company_id = $1 AND work_order_id = $2 ORDER BY id",
                                          companyId, orderId)
                                  : db_.q("SELECT work_order_id, id, product_id, service_id, description, "
                                          "quantity, unit_price FROM work_order_items WHERE company_id = $1 "
                                          "ORDER BY id",
                                          companyId);
        for (const auto& r : rows)
            visit(i64(r[0]), readItem(Row(r), 1));
    }

    void eachPhoto(int64_t companyId, int64_t orderId,
                   const std::function<void(int64_t, PhotoInfo&&)>& visit) override {
        const auto rows = orderId
                              ? db_.q("SELECT work_order_id, id, filename, mime_type FROM work_order_photos "
                                      "WHERE company_id = $1 AND work_order_id = $2 ORDER BY id",
                                      companyId, orderId)
                              : db_.q("SELECT work_order_id, id, filename, mime_type FROM work_order_photos "
                                      "WHERE company_id = $1 ORDER BY id",
                                      companyId);
        for (const auto& r : rows)
            visit(i64(r[0]), PhotoInfo{i64(r[1]), text(r[2]), text(r[3])});
    }

    std::optional<NfeImportDetail> nfeImportHead(int64_t companyId, int64_t importId) override {
        auto r = db_.q("SELECT " KOVRA_NFE_IMPORT_COLUMNS
                       ", xml_content FROM nfe_imports WHERE company_id = $1 AND id = $2",
                       companyId, importId);
        if (r.empty())
            return std::nullopt;
        NfeImportDetail d;
        readNfeImport(Row(r[0]), d);
        d.xmlContent = optText(r[0][8]);
        return d;
    }

    void eachNfeImportHead(int64_t companyId, const std::function<void(NfeImport&&)>& visit) override {
        for (const auto& r : db_.q("SELECT " KOVRA_NFE_IMPORT_COLUMNS
                                   " FROM nfe_imports WHERE company_id = $1 ORDER BY id DESC",
                                   companyId)) {
            NfeImport n;
            readNfeImport(Row(r), n);
            visit(std::move(n));
        }
    }

    void eachNfeLine(int64_t companyId, int64_t importId,
                     const std::function<void(NfeImportLine&&)>& visit) override {
        for (const auto& r : db_.q("SELECT " KOVRA_NFE_LINE_COLUMNS " FROM nfe_import_items "
                                   "WHERE company_id = $1 AND import_id = $2 ORDER BY id",
                                   companyId, importId))
            visit(readNfeLine(Row(r)));
    }

    void eachNfeLineName(int64_t companyId,
                         const std::function<void(int64_t, std::string&&)>& visit) override {
        for (const auto& r : db_.q("SELECT import_id, COALESCE(description, '') FROM nfe_import_items "
                                   "WHERE company_id = $1 ORDER BY id",
                                   companyId))
            visit(i64(r[0]), text(r[1]));
    }

private:
    Db& db_;
};

} // namespace

void PgStore::inRead(const std::function<void(RecordRows&)>& work) {
    read([&](Db& db) {
        PgRecordRows rows(db);
        work(rows);
        return 0;
    });
}

} // namespace kovra::server::postgres
