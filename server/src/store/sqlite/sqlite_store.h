#pragma once

#include "store/flows.h"
#include "store/sqlite/statement.h"

#include <memory>

namespace kovra::server::sqlite {

// ?1 company, ?2 all, ?3 assigned to ?5 or without technician, ?4 created by ?5: the orders an
// OrderScope lets through.
#define KOVRA_SQLITE_ORDER_SCOPE                                                                             \
    "w.company_id = ?1 AND (?2 OR (?3 AND (w.assigned_user_id = ?5 OR w.assigned_user_id IS NULL)) OR "      \
    "(?4 AND w.created_by_user_id = ?5)) "

// The SQLite store. The flows are FlowStore's, over the primitives of write_tx.cpp and the reads of
// record_rows.cpp; the other calls are defined by resource, one file each, over the statement helper:
// companies.cpp, users.cpp, customers.cpp, equipment.cpp, services.cpp, products.cpp, stock.cpp,
// work_orders.cpp, nfe.cpp and reports.cpp.
class SqliteStore final : public FlowStore {
public:
    explicit SqliteStore(std::string path);

    bool isEmpty() override;
    uint64_t writeGeneration() const override { return writes_->all.load(std::memory_order_acquire); }
    Generations writeGenerations() const override;

    std::optional<Company> company(int64_t companyId) override;
    Company updateProductSettings(int64_t companyId, std::optional<bool> requirePrice,
                                  std::optional<bool> requireFiscal) override;

    std::optional<User> userByName(const std::string& username) override;
    std::optional<User> user(int64_t companyId, int64_t userId) override;
    std::vector<User> users(int64_t companyId) override;
    std::optional<User> userForSession(const std::string& tokenHash, int64_t now) override;

    std::vector<Customer> customers(int64_t companyId) override;
    std::optional<Customer> customer(int64_t companyId, int64_t id) override;
    int64_t createCustomer(int64_t companyId, const Customer& c) override;
    bool updateCustomer(int64_t companyId, const Customer& c) override;

    std::vector<Equipment> equipmentList(int64_t companyId) override;
    std::optional<Equipment> equipment(int64_t companyId, int64_t id) override;
    int64_t createEquipment(int64_t companyId, const Equipment& e) override;
    bool updateEquipment(int64_t companyId, const Equipment& e) override;

    std::vector<Service> services(int64_t companyId) override;
    std::optional<Service> service(int64_t companyId, int64_t id) override;
    int64_t createService(int64_t companyId, const Service& s) override;
    bool updateService(int64_t companyId, const Service& s) override;

    std::vector<Product> products(int64_t companyId) override;
    std::optional<Product> product(int64_t companyId, int64_t id) override;
    bool updateProduct(int64_t companyId, const Product& p) override;
    bool setProductActive(int64_t companyId, int64_t id, bool active) override;

    std::vector<StockMovement> movements(int64_t companyId, std::optional<int64_t> productId,
                                         int limit) override;

    void eachOrder(int64_t companyId, const OrderScope& scope,
                   const std::function<void(const WorkOrder&)>& visit) override;
    std::optional<OrderItem> orderItem(int64_t companyId, int64_t orderId, int64_t itemId) override;
    std::optional<Photo> photo(int64_t companyId, int64_t orderId, int64_t photoId) override;
    std::optional<TrackingView> tracking(const std::string& token) override;

    std::optional<int64_t> nfeImportByKey(int64_t companyId, const std::string& accessKey) override;

    void eachReportOrder(int64_t companyId, const OrderReportFilter& f,
                         const std::function<bool(const WorkOrder&)>& visit) override;
    void eachReportMovement(int64_t companyId, const MovementReportFilter& f,
                            const std::function<bool(const StockMovement&)>& visit) override;

private:
    // The calling thread's connection to this store's database.
    Conn& conn();
    void inWriteTx(const std::function<void(WriteTx&)>& work) override;
    void inRead(const std::function<void(RecordRows&)>& work) override;

    std::string path_;
    uint64_t storeId_;
    // Shared with the connections, which outlive the store on their threads.
    std::shared_ptr<WriteCounters> writes_ = std::make_shared<WriteCounters>();
};

} // namespace kovra::server::sqlite
