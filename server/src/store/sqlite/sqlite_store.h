#pragma once

#include "store/sqlite/statement.h"
#include "store/store.h"

#include <memory>

namespace kovra::server::sqlite {

// The SQLite store. Its calls are defined by resource, one file each, over the statement helper:
// companies.cpp, users.cpp, customers.cpp, equipment.cpp, services.cpp, products.cpp, stock.cpp,
// work_orders.cpp and nfe.cpp.
class SqliteStore final : public Store {
public:
    explicit SqliteStore(std::string path);

    bool isEmpty() override;
    uint64_t writeGeneration() const override { return writes_->all.load(std::memory_order_acquire); }
    Generations writeGenerations() const override;

    int64_t createCompany(const std::string& name, const User& owner) override;
    std::optional<Company> company(int64_t companyId) override;
    Company updateProductSettings(int64_t companyId, std::optional<bool> requirePrice,
                                  std::optional<bool> requireFiscal) override;

    std::optional<User> userByName(const std::string& username) override;
    std::optional<User> user(int64_t companyId, int64_t userId) override;
    std::vector<User> users(int64_t companyId) override;
    int64_t createUser(int64_t companyId, const User& user) override;
    void updateUser(int64_t companyId, const User& user, const std::optional<std::string>& newHash) override;
    void addSession(int64_t companyId, int64_t userId, const std::string& tokenHash,
                    int64_t expiresAt) override;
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
    int64_t createProduct(int64_t companyId, const Product& p) override;
    bool updateProduct(int64_t companyId, const Product& p) override;
    bool setProductActive(int64_t companyId, int64_t id, bool active) override;

    StockOutcome recordMovement(int64_t companyId, int64_t userId, int64_t productId, const std::string& kind,
                                int64_t quantity, const std::string& note) override;
    std::vector<StockMovement> movements(int64_t companyId, std::optional<int64_t> productId,
                                         int limit) override;

    std::vector<WorkOrder> orders(int64_t companyId, const OrderScope& scope) override;
    void eachOrder(int64_t companyId, const OrderScope& scope,
                   const std::function<void(const WorkOrder&)>& visit) override;
    std::optional<WorkOrder> order(int64_t companyId, int64_t id) override;
    int64_t createOrder(int64_t companyId, const NewOrder& o) override;
    bool updateOrder(int64_t companyId, int64_t id, const OrderPatch& p) override;
    bool setOrderStatus(int64_t companyId, int64_t id, const std::string& status) override;
    bool claimOrder(int64_t companyId, int64_t id, int64_t userId) override;
    bool assignOrder(int64_t companyId, int64_t id, std::optional<int64_t> userId) override;
    StockOutcome bookPart(int64_t companyId, int64_t orderId, int64_t productId, int64_t quantity,
                          int64_t userId) override;
    int64_t addServiceItem(int64_t companyId, int64_t orderId, const Service& s, int64_t quantity,
                           int64_t unitPrice, int64_t userId) override;
    std::optional<OrderItem> orderItem(int64_t companyId, int64_t orderId, int64_t itemId) override;
    StockOutcome removeItem(int64_t companyId, int64_t orderId, int64_t itemId, int64_t userId) override;
    int64_t addPhoto(int64_t companyId, int64_t orderId, const Photo& photo, int maxPerOrder) override;
    std::optional<Photo> photo(int64_t companyId, int64_t orderId, int64_t photoId) override;
    std::string trackingToken(int64_t companyId, int64_t orderId, const std::string& fresh) override;
    std::optional<TrackingView> tracking(const std::string& token) override;

    std::vector<NfeImport> nfeImports(int64_t companyId) override;
    std::optional<NfeImportDetail> nfeImport(int64_t companyId, int64_t id) override;
    std::optional<int64_t> nfeImportByKey(int64_t companyId, const std::string& accessKey) override;
    NfeImportOutcome importNfe(int64_t companyId, int64_t userId, const NfeImportPlan& plan) override;
    NfeRecoverResult recoverNfeLines(int64_t companyId, int64_t id, const std::vector<NfeImportLine>& lines,
                                     const std::string& xml, const std::string& accessKey) override;

    void eachReportOrder(int64_t companyId, const OrderReportFilter& f,
                         const std::function<bool(const WorkOrder&)>& visit) override;
    void eachReportMovement(int64_t companyId, const MovementReportFilter& f,
                            const std::function<bool(const StockMovement&)>& visit) override;

private:
    // The calling thread's connection to this store's database.
    Conn& conn();
    // Inside the caller's transaction; a taken user name is a ConflictError.
    int64_t insertUser(Conn& c, int64_t companyId, const User& u);
    // Inside the caller's transaction.
    int64_t insertProduct(Conn& c, int64_t companyId, const Product& p);
    void insertNfeLines(Conn& c, int64_t companyId, int64_t importId,
                        const std::vector<NfeImportLine>& lines);

    std::string path_;
    uint64_t storeId_;
    // Shared with the connections, which outlive the store on their threads.
    std::shared_ptr<WriteCounters> writes_ = std::make_shared<WriteCounters>();
};

} // namespace kovra::server::sqlite
