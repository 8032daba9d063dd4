#pragma once

// The writes that read before they change (a stock movement, a part booked on an order, an import),
// written once over the primitives of an engine's write transaction. An engine implements WriteTx
// (a statement or two of its own SQL per primitive) and derives its store from FlowStore, which
// holds the flows; the engine keeps only its connections, its transactions and its plain reads and
// writes.

#include "store/store.h"

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace kovra::server {

// What a write reads of a product before it changes the product's stock.
struct ProductStock {
    std::string name, unit;
    int64_t stock = 0, price = 0;
    bool active = true;
};

// What a write reads of an order before it changes the order.
struct OrderState {
    int64_t number = 0;
    std::string status;
    std::optional<int64_t> assignedUserId;
};

// An item with the number of its order.
struct HeldItem {
    OrderItem item;
    int64_t orderNumber = 0;
};

// A stock movement as it is written.
struct MovementRow {
    int64_t productId = 0;
    std::string kind;
    int64_t quantity = 0, balanceAfter = 0;
    std::string note;
    std::optional<int64_t> workOrderId, workOrderItemId;
    int64_t userId = 0;
    int64_t createdAt = 0;
};

// An order's line as it is written: a part (productId) or a service (serviceId).
struct ItemRow {
    int64_t orderId = 0;
    std::optional<int64_t> productId, serviceId;
    std::string description;
    int64_t quantity = 0, unitPrice = 0;
    int64_t userId = 0, createdAt = 0;
};

// The parameters of an order's patch statement: for each column, whether it is written and its value,
// in the order complaint, accompanied_items, observations, diagnosis, solution, due_date,
// equipment_password, equipment_has_no_password, labor_cost.
inline auto orderPatchParams(const OrderPatch& p) {
    return std::make_tuple(p.complaint.has_value(), p.complaint, p.accompaniedItems.has_value(),
                           p.accompaniedItems, p.observations.has_value(), p.observations,
                           p.diagnosis.has_value(), p.diagnosis, p.solution.has_value(), p.solution,
                           p.dueDate.has_value(), p.dueDate.value_or(std::nullopt),
                           p.equipmentPassword.has_value(), p.equipmentPassword.value_or(std::nullopt),
                           p.equipmentHasNoPassword.has_value(), p.equipmentHasNoPassword.value_or(false),
                           p.laborCost.has_value(), p.laborCost.value_or(0));
}

// The primitives of one write transaction of an engine, each scoped by company like every Store call.
// A `lock…` read holds its row until the transaction ends (PostgreSQL's FOR UPDATE); SQLite's write
// transaction holds the whole database from its start, so there the same reads lock nothing more.
class WriteTx {
public:
    virtual ~WriteTx() = default;

    // Makes every write of the transaction visible at once, with the write generations.
    virtual void commit() = 0;

    virtual int64_t insertCompany(const std::string& name, int64_t createdAt) = 0;
    // A taken user name is a ConflictError.
    virtual int64_t insertUser(int64_t companyId, const User& u) = 0;
    // Role, active, modules, permissions and, when given, the new hash.
    virtual void writeUser(int64_t companyId, const User& u, const std::optional<std::string>& newHash) = 0;
    virtual void insertSession(int64_t companyId, int64_t userId, const std::string& tokenHash,
                               int64_t createdAt, int64_t expiresAt) = 0;
    // Every session of the user, or only those expired at `now`.
    virtual void deleteSessions(int64_t companyId, int64_t userId) = 0;
    virtual void deleteExpiredSessions(int64_t userId, int64_t now) = 0;

    // Holds the company's row: writes that check a key of the company (an import's access key) one
    // after the other.
    virtual void lockCompany(int64_t companyId) = 0;
    // Takes the company's next order number; the counter stays held until the transaction ends, so a
    // rolled-back creation gives its number back. None when the company does not exist.
    virtual std::optional<int64_t> nextOrderNumber(int64_t companyId) = 0;

    virtual std::optional<ProductStock> lockProduct(int64_t companyId, int64_t productId) = 0;
    virtual void setStock(int64_t companyId, int64_t productId, int64_t balance) = 0;
    virtual int64_t insertMovement(int64_t companyId, const MovementRow& m) = 0;
    virtual int64_t insertProduct(int64_t companyId, const Product& p) = 0;

    // The order's number without holding the order.
    virtual std::optional<int64_t> orderNumber(int64_t companyId, int64_t orderId) = 0;
    virtual std::optional<OrderState> lockOrder(int64_t companyId, int64_t orderId) = 0;
    virtual int64_t insertOrder(int64_t companyId, int64_t number, const NewOrder& o, int64_t createdAt) = 0;
    // The writes of an order below answer whether the order exists (a row changed).
    virtual bool patchOrder(int64_t companyId, int64_t orderId, const OrderPatch& p) = 0;
    virtual bool setOrderStatus(int64_t companyId, int64_t orderId, const std::string& status) = 0;
    virtual bool setAssignee(int64_t companyId, int64_t orderId, std::optional<int64_t> userId) = 0;
    // The order's tracking token, `fresh` when it had none; none when the order does not exist.
    virtual std::optional<std::string> keepTrackingToken(int64_t companyId, int64_t orderId,
                                                         const std::string& fresh) = 0;

    virtual int64_t insertItem(int64_t companyId, const ItemRow& i) = 0;
    virtual std::optional<HeldItem> lockItem(int64_t companyId, int64_t orderId, int64_t itemId) = 0;
    virtual void deleteItem(int64_t companyId, int64_t itemId) = 0;

    virtual int64_t countPhotos(int64_t companyId, int64_t orderId) = 0;
    virtual int64_t insertPhoto(int64_t companyId, int64_t orderId, const Photo& p, int64_t createdAt) = 0;

    // The company's first import of `accessKey` other than `exceptId` (0: any).
    virtual std::optional<int64_t> findNfeImport(int64_t companyId, const std::string& accessKey,
                                                 int64_t exceptId) = 0;
    // Holds an import; answers the access key it kept ("" for none).
    virtual std::optional<std::string> lockNfeImport(int64_t companyId, int64_t importId) = 0;
    virtual int64_t countNfeLines(int64_t companyId, int64_t importId) = 0;
    // The record's head and XML; its lines go with insertNfeLines.
    virtual int64_t insertNfeImport(int64_t companyId, const NfeImportDetail& r, int64_t createdAt) = 0;
    // Keeps `xml` when the import kept none and `accessKey` when it kept no key.
    virtual void completeNfeImport(int64_t companyId, int64_t importId, const std::string& xml,
                                   const std::string& accessKey) = 0;
    virtual void insertNfeLines(int64_t companyId, int64_t importId,
                                const std::vector<NfeImportLine>& lines) = 0;
};

// The reads of an engine that a record made of several tables is assembled from, on one connection.
// Each visits its rows in the order it names; a row passed to `visit` is the visitor's to keep.
class RecordRows {
public:
    virtual ~RecordRows() = default;

    // An order's columns of KOVRA_ORDER_SELECT (readOrder), without items and photos.
    virtual std::optional<WorkOrder> orderHead(int64_t companyId, int64_t orderId) = 0;
    // The same of every order the scope lets through, newest first.
    virtual void eachOrderHead(int64_t companyId, const OrderScope& scope,
                               const std::function<void(WorkOrder&&)>& visit) = 0;
    // The items and photos of one order, or of every order of the company when `orderId` is 0, with
    // their order's id; oldest first.
    virtual void eachItem(int64_t companyId, int64_t orderId,
                          const std::function<void(int64_t orderId, OrderItem&&)>& visit) = 0;
    virtual void eachPhoto(int64_t companyId, int64_t orderId,
                           const std::function<void(int64_t orderId, PhotoInfo&&)>& visit) = 0;

    // An import's head with its XML, without lines.
    virtual std::optional<NfeImportDetail> nfeImportHead(int64_t companyId, int64_t importId) = 0;
    // Every import's head without XML, newest first.
    virtual void eachNfeImportHead(int64_t companyId, const std::function<void(NfeImport&&)>& visit) = 0;
    // The lines of one import, oldest first.
    virtual void eachNfeLine(int64_t companyId, int64_t importId,
                             const std::function<void(NfeImportLine&&)>& visit) = 0;
    // The description of every line of the company's imports ("" for none), oldest first.
    virtual void eachNfeLineName(int64_t companyId,
                                 const std::function<void(int64_t importId, std::string&&)>& visit) = 0;
};

// The Store operations that are flows over WriteTx, and the records assembled from RecordRows, the
// same for every engine. An engine derives from it, implements `inWriteTx`, `inRead` and the remaining
// operations of Store.
class FlowStore : public Store {
public:
    int64_t createCompany(const std::string& name, const User& owner) final;
    int64_t createUser(int64_t companyId, const User& user) final;
    void updateUser(int64_t companyId, const User& user, const std::optional<std::string>& newHash) final;
    void addSession(int64_t companyId, int64_t userId, const std::string& tokenHash, int64_t expiresAt) final;

    int64_t createProduct(int64_t companyId, const Product& p) final;
    StockOutcome recordMovement(int64_t companyId, int64_t userId, int64_t productId, const std::string& kind,
                                int64_t quantity, const std::string& note) final;

    int64_t createOrder(int64_t companyId, const NewOrder& o) final;
    bool updateOrder(int64_t companyId, int64_t id, const OrderPatch& p) final;
    bool setOrderStatus(int64_t companyId, int64_t id, const std::string& status) final;
    bool claimOrder(int64_t companyId, int64_t id, int64_t userId) final;
    bool assignOrder(int64_t companyId, int64_t id, std::optional<int64_t> userId) final;
    StockOutcome bookPart(int64_t companyId, int64_t orderId, int64_t productId, int64_t quantity,
                          int64_t userId) final;
    int64_t addServiceItem(int64_t companyId, int64_t orderId, const Service& s, int64_t quantity,
                           int64_t unitPrice, int64_t userId) final;
    StockOutcome removeItem(int64_t companyId, int64_t orderId, int64_t itemId, int64_t userId) final;
    int64_t addPhoto(int64_t companyId, int64_t orderId, const Photo& photo, int maxPerOrder) final;
    std::string trackingToken(int64_t companyId, int64_t orderId, const std::string& fresh) final;

    std::vector<WorkOrder> orders(int64_t companyId, const OrderScope& scope) final;
    std::optional<WorkOrder> order(int64_t companyId, int64_t id) final;
    std::vector<NfeImport> nfeImports(int64_t companyId) final;
    std::optional<NfeImportDetail> nfeImport(int64_t companyId, int64_t id) final;

    NfeImportOutcome importNfe(int64_t companyId, int64_t userId, const NfeImportPlan& plan) final;
    NfeRecoverResult recoverNfeLines(int64_t companyId, int64_t id, const std::vector<NfeImportLine>& lines,
                                     const std::string& xml, const std::string& accessKey) final;

protected:
    // Runs `work` in one write transaction: it commits with `tx.commit()`, and returning (or throwing)
    // without it rolls everything back. An engine may run `work` again from the start when the
    // database aborted the transaction for a deadlock or a serialization failure, so `work` keeps its
    // state inside itself.
    virtual void inWriteTx(const std::function<void(WriteTx&)>& work) = 0;

    // Runs `work` on one connection, outside any write transaction: each read sees the writes
    // committed before it began.
    virtual void inRead(const std::function<void(RecordRows&)>& work) = 0;

private:
    template <class F> std::invoke_result_t<F&, RecordRows&> reading(F&& work) {
        std::optional<std::invoke_result_t<F&, RecordRows&>> answer;
        inRead([&](RecordRows& rows) { answer = work(rows); });
        return std::move(*answer);
    }
    // `work`'s answer, from the attempt that ended the transaction.
    template <class F> std::invoke_result_t<F&, WriteTx&> transact(F&& work) {
        std::optional<std::invoke_result_t<F&, WriteTx&>> answer;
        inWriteTx([&](WriteTx& tx) { answer = work(tx); });
        return std::move(*answer);
    }
};

} // namespace kovra::server
