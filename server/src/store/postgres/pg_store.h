#pragma once

#include "store/flows.h"
#include "store/postgres/connection.h"

#include <functional>

namespace kovra::server::postgres {

// The PostgreSQL store, which several server processes may share. The flows are FlowStore's, over the
// primitives of write_tx.cpp and the reads of record_rows.cpp; the other calls are defined by resource
// like the SQLite store's: companies.cpp (companies, users, sessions, login throttle), registries.cpp,
// stock.cpp, work_orders.cpp, nfe.cpp and reports.cpp.
//
// Every write runs in one transaction that also bumps the shared write generation, so a reader in
// any process sees the generation move exactly when the write becomes visible. Rows whose values a
// write reads before changing them (a product's stock, a company's order counter) are locked for the
// transaction, as SQLite's single writer would.
class PgStore final : public FlowStore {
public:
    // Connects, applies the migrations; throws when the database cannot be reached.
    PgStore(const std::string& url, size_t maxConnections);

    bool isEmpty() override;
    uint64_t writeGeneration() const override;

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

    std::optional<OrderItem> orderItem(int64_t companyId, int64_t orderId, int64_t itemId) override;
    std::optional<Photo> photo(int64_t companyId, int64_t orderId, int64_t photoId) override;
    std::optional<TrackingView> tracking(const std::string& token) override;

    std::optional<int64_t> nfeImportByKey(int64_t companyId, const std::string& accessKey) override;

    void eachReportOrder(int64_t companyId, const OrderReportFilter& f,
                         const std::function<bool(const WorkOrder&)>& visit) override;
    void eachReportMovement(int64_t companyId, const MovementReportFilter& f,
                            const std::function<bool(const StockMovement&)>& visit) override;

    SharedThrottle* sharedThrottle() override { return &throttle_; }

private:
    class Throttle final : public SharedThrottle {
    public:
        explicit Throttle(PgStore& s) : s_(s) {}
        int64_t begin(const std::string& key, int freeFailures, int64_t capMs, int64_t nowMs) override;
        void finish(const std::string& key, int freeFailures, int64_t capMs, int64_t nowMs,
                    int outcome) override;

    private:
        PgStore& s_;
    };

    // A read outside any transaction, each statement seeing the latest commits.
    template <class F> auto read(F&& f) const -> decltype(f(std::declval<Db&>()));
    // A write transaction: `f` commits with `db.commit()`; returning without it rolls everything back.
    // Retried from the start when PostgreSQL aborts it for a deadlock or a serialization failure.
    template <class F> auto write(F&& f) -> decltype(f(std::declval<Db&>()));

    void inWriteTx(const std::function<void(WriteTx&)>& work) override;
    void inRead(const std::function<void(RecordRows&)>& work) override;

    mutable Pool pool_;
    Throttle throttle_{*this};
};

template <class F> auto PgStore::read(F&& f) const -> decltype(f(std::declval<Db&>())) {
    auto lease = pool_.acquire();
    try {
        pqxx::nontransaction t(lease->raw());
        Db db(*lease, t);
        return f(db);
    } catch (const pqxx::broken_connection&) {
        lease.discard();
        throw;
    }
}

template <class F> auto PgStore::write(F&& f) -> decltype(f(std::declval<Db&>())) {
    for (int attempt = 1;; ++attempt) {
        auto lease = pool_.acquire();
        try {
            pqxx::work t(lease->raw());
            Db db(*lease, t);
            return f(db);
        } catch (const pqxx::broken_connection&) {
            lease.discard();
            throw;
        } catch (const pqxx::deadlock_detected&) {
            if (attempt >= 5)
                throw;
        } catch (const pqxx::serialization_failure&) {
            if (attempt >= 5)
                throw;
        }
    }
}

} // namespace kovra::server::postgres
