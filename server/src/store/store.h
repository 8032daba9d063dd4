#pragma once

#include "domain/stock.h"
#include "store/data_sets.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kovra::server {

// Amounts are fixed-point integers: money and rates in hundredths, quantities in thousandths.

struct Company {
    int64_t id = 0;
    std::string name;
    bool requireProductPrice = true;
    bool requireProductFiscalData = true;
};

struct User {
    int64_t id = 0;
    int64_t companyId = 0;
    std::string username;
    std::string role;
    bool active = true;
    std::vector<std::string> modules;
    std::vector<std::string> permissions;
    std::string passwordHash;
};

struct Customer {
    int64_t id = 0;
    std::string name, document, phone, email, address;
};

struct Equipment {
    int64_t id = 0;
    int64_t customerId = 0;
    std::string kind, brand, model, serialNumber, notes;
};

struct Service {
    int64_t id = 0;
    std::string name, description, category;
    int64_t unitPrice = 0;
    bool active = true;
};

struct Product {
    int64_t id = 0;
    std::string name, code, ean, brand, category, supplierName, supplierDocument, unit;
    // The supplier's own code of the product (cProd of its invoices): with the supplier's document it
    // finds the product of an invoice line without a bar code.
    std::string supplierCode;
    std::string ncm, cest, cfop, origin, icmsCst, pisCst, cofinsCst, ipiCst;
    int64_t stock = 0, minStock = 0, cost = 0, price = 0;
    std::optional<int64_t> icmsRate, pisRate, cofinsRate, ipiRate;
    bool active = true;
    bool inTest = false;
    // The fiscal fields its invoice left out ("ean", "ipi_cst", "icms_rate" …), kept from the import
    // that created it: they may stay empty while the company requires fiscal data. Empty for products
    // made by hand.
    std::vector<std::string> optionalFields;
};

struct StockMovement {
    int64_t id = 0;
    int64_t productId = 0;
    std::string productName, productCode, ean, unit;
    std::string kind; // entrada, saida, ajuste
    int64_t quantity = 0;
    int64_t balanceAfter = 0;
    std::string note;
    int64_t createdAt = 0;
    std::optional<int64_t> workOrderId, workOrderItemId, userId;
};

struct OrderItem {
    int64_t id = 0;
    std::optional<int64_t> productId, serviceId;
    std::string description;
    int64_t quantity = 0;
    int64_t unitPrice = 0;
};

struct PhotoInfo {
    int64_t id = 0;
    std::string filename;
    std::string mimeType;
};

struct Photo : PhotoInfo {
    std::string data;
};

struct WorkOrder {
    int64_t id = 0;
    int64_t number = 0;
    std::string status;
    int64_t customerId = 0;
    std::string customerName;
    std::optional<int64_t> equipmentId;
    std::string equipment; // kind, brand and model as one line
    std::string complaint, accompaniedItems, observations, diagnosis, solution;
    std::optional<std::string> dueDate;
    int64_t createdAt = 0;
    int64_t createdByUserId = 0;
    std::optional<int64_t> assignedUserId;
    std::optional<std::string> assignedUsername;
    std::optional<std::string> equipmentPassword;
    bool equipmentHasNoPassword = false;
    int64_t laborCost = 0;
    std::vector<OrderItem> items;
    std::vector<PhotoInfo> photos;
};

// Which orders a user receives: all of them, or the union of the enabled parts.
struct OrderScope {
    bool all = false;
    int64_t userId = 0;
    bool assignedAndQueue = false; // assigned to the user, or without technician
    bool createdByUser = false;
};

struct NewOrder {
    int64_t customerId = 0;
    std::optional<int64_t> equipmentId;
    std::string complaint, accompaniedItems;
    std::optional<std::string> dueDate;
    std::optional<std::string> equipmentPassword;
    bool equipmentHasNoPassword = false;
    int64_t createdByUserId = 0;
    std::optional<int64_t> createdAt; // now when not given
};

// Only the fields that are set are written.
struct OrderPatch {
    std::optional<std::string> complaint, accompaniedItems, observations, diagnosis, solution;
    std::optional<std::optional<std::string>> dueDate;
    std::optional<std::optional<std::string>> equipmentPassword;
    std::optional<bool> equipmentHasNoPassword;
    std::optional<int64_t> laborCost;
};

struct TrackingView {
    std::string companyName;
    int64_t number = 0;
    std::string status;
    std::string equipment;
    std::optional<std::string> dueDate;
};

struct NfeImport {
    int64_t id = 0;
    std::string invoiceNumber, series, issuerName, issuerDocument, issuedAt, invoiceTotal, accessKey;
    int64_t itemCount = 0;
    std::vector<std::string> itemNames;
};

// One kept line of an import; decimals as the invoice wrote them, the two data as JSON text.
struct NfeImportLine {
    int64_t id = 0;
    std::string description, productCode, ean, ncm, cest, cfop, quantity, unit, unitPrice, total;
    std::string productData, taxData;
    std::optional<int64_t> productId;
};

struct NfeImportDetail : NfeImport {
    std::optional<std::string> xmlContent;
    std::vector<NfeImportLine> lines;
};

// One stock entry of an import: into an existing product, or into the product created from
// `newProducts[newProduct]`. `line` indexes the record's lines, whose product it also sets.
struct NfeEntry {
    size_t line = 0;
    std::optional<int64_t> productId;
    std::optional<size_t> newProduct;
    int64_t quantity = 0;
};

struct NfeImportPlan {
    NfeImportDetail record; // id and counts unused
    std::vector<Product> newProducts;
    std::vector<NfeEntry> entries;
    std::string note; // of every stock movement
};

// Duplicate: the company already imported the access key. ProductGone: a matched product no longer
// exists. TooLarge: an entry would pass kMaxQuantity (`entry` and `unit` say which).
enum class NfeImportResult { Ok, Duplicate, ProductGone, TooLarge };

struct NfeImportOutcome {
    NfeImportResult result = NfeImportResult::Ok;
    int64_t importId = 0;
    size_t entry = 0;
    std::string unit;
    int64_t createdProducts = 0, matchedProducts = 0, stockMovements = 0;
};

enum class NfeRecoverResult { Ok, Complete, KeyTaken };

struct StockOutcome {
    StockResult result = StockResult::Ok;
    int64_t balance = 0; // the balance after the change, or the available one when insufficient
    std::string unit;
    int64_t id = 0; // the new movement or item
};

// Filters of the two period reports. Times are seconds since the epoch: `fromAt` inclusive, `toAt`
// exclusive; an unset member does not filter.
struct OrderReportFilter {
    std::optional<int64_t> fromAt, toAt;
    std::optional<std::string> status;
    std::optional<int64_t> customerId;
    std::optional<int64_t> number;
};

struct MovementReportFilter {
    std::optional<int64_t> fromAt, toAt;
    std::optional<std::string> kind;
    std::optional<int64_t> productId;
};

// A unique key was already taken (user names).
struct ConflictError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Login throttling kept in the database, shared by every server process on it. Times are wall-clock
// milliseconds; `outcome` is LoginThrottle::Outcome as an int. Same rules as LoginThrottle.
class SharedThrottle {
public:
    virtual ~SharedThrottle() = default;
    // 0 when the attempt may go on (then in progress until finish), else the seconds to wait.
    virtual int64_t begin(const std::string& key, int freeFailures, int64_t capMs, int64_t nowMs) = 0;
    virtual void finish(const std::string& key, int freeFailures, int64_t capMs, int64_t nowMs,
                        int outcome) = 0;
};

// Storage of every company's records. Each call is atomic; calls that change several rows run in one
// transaction. Every lookup is scoped by company, so an id of another company reads as missing.
class Store {
public:
    virtual ~Store() = default;

    virtual bool isEmpty() = 0;

    // Grows after every committed write made through this store, once the write is visible to new
    // reads: data read after a call that returned G is at least as new as generation G.
    virtual uint64_t writeGeneration() const = 0;
    // The same per data set: a set's generation grows after every committed write that touched it,
    // once the write is visible. A store that does not tell the sets apart gives every set its
    // overall generation.
    virtual Generations writeGenerations() const {
        Generations all;
        all.fill(writeGeneration());
        return all;
    }

    // The login throttle shared with other processes, or none when this process keeps its own.
    virtual SharedThrottle* sharedThrottle() { return nullptr; }

    // Companies and users.
    virtual int64_t createCompany(const std::string& name, const User& owner) = 0;
    virtual std::optional<Company> company(int64_t companyId) = 0;
    virtual Company updateProductSettings(int64_t companyId, std::optional<bool> requirePrice,
                                          std::optional<bool> requireFiscal) = 0;
    virtual std::optional<User> userByName(const std::string& username) = 0;
    virtual std::optional<User> user(int64_t companyId, int64_t userId) = 0;
    virtual std::vector<User> users(int64_t companyId) = 0;
    virtual int64_t createUser(int64_t companyId, const User& user) = 0;
    // Writes role, active, modules, permissions and, when given, a new hash. Sessions end when the user
    // is deactivated or the password changes.
    virtual void updateUser(int64_t companyId, const User& user,
                            const std::optional<std::string>& newHash) = 0;

    // Sessions: only the SHA-256 of a token is kept.
    virtual void addSession(int64_t companyId, int64_t userId, const std::string& tokenHash,
                            int64_t expiresAt) = 0;
    virtual std::optional<User> userForSession(const std::string& tokenHash, int64_t now) = 0;

    virtual std::vector<Customer> customers(int64_t companyId) = 0;
    virtual std::optional<Customer> customer(int64_t companyId, int64_t id) = 0;
    virtual int64_t createCustomer(int64_t companyId, const Customer& c) = 0;
    virtual bool updateCustomer(int64_t companyId, const Customer& c) = 0;

    virtual std::vector<Equipment> equipmentList(int64_t companyId) = 0;
    virtual std::optional<Equipment> equipment(int64_t companyId, int64_t id) = 0;
    virtual int64_t createEquipment(int64_t companyId, const Equipment& e) = 0;
    virtual bool updateEquipment(int64_t companyId, const Equipment& e) = 0;

    virtual std::vector<Service> services(int64_t companyId) = 0;
    virtual std::optional<Service> service(int64_t companyId, int64_t id) = 0;
    virtual int64_t createService(int64_t companyId, const Service& s) = 0;
    virtual bool updateService(int64_t companyId, const Service& s) = 0;

    virtual std::vector<Product> products(int64_t companyId) = 0;
    virtual std::optional<Product> product(int64_t companyId, int64_t id) = 0;
    virtual int64_t createProduct(int64_t companyId, const Product& p) = 0;
    // Writes everything but stock and active.
    virtual bool updateProduct(int64_t companyId, const Product& p) = 0;
    virtual bool setProductActive(int64_t companyId, int64_t id, bool active) = 0;

    // A manual movement; the balance never goes below zero.
    virtual StockOutcome recordMovement(int64_t companyId, int64_t userId, int64_t productId,
                                        const std::string& kind, int64_t quantity,
                                        const std::string& note) = 0;
    virtual std::vector<StockMovement> movements(int64_t companyId, std::optional<int64_t> productId,
                                                 int limit) = 0;

    virtual std::vector<WorkOrder> orders(int64_t companyId, const OrderScope& scope) = 0;
    // Calls `visit` with each order `orders` would return, in the same order, without holding the whole
    // list: the order passed is valid only during the call. The default reads the list first.
    virtual void eachOrder(int64_t companyId, const OrderScope& scope,
                           const std::function<void(const WorkOrder&)>& visit) {
        for (const auto& o : orders(companyId, scope))
            visit(o);
    }
    virtual std::optional<WorkOrder> order(int64_t companyId, int64_t id) = 0;
    virtual int64_t createOrder(int64_t companyId, const NewOrder& o) = 0;
    virtual bool updateOrder(int64_t companyId, int64_t id, const OrderPatch& p) = 0;
    virtual bool setOrderStatus(int64_t companyId, int64_t id, const std::string& status) = 0;
    // Takes an order without technician that is not cancelled; false when that no longer holds.
    virtual bool claimOrder(int64_t companyId, int64_t id, int64_t userId) = 0;
    virtual bool assignOrder(int64_t companyId, int64_t id, std::optional<int64_t> userId) = 0;

    // A part leaves stock with its movement, in one transaction with the item.
    virtual StockOutcome bookPart(int64_t companyId, int64_t orderId, int64_t productId, int64_t quantity,
                                  int64_t userId) = 0;
    virtual int64_t addServiceItem(int64_t companyId, int64_t orderId, const Service& s, int64_t quantity,
                                   int64_t unitPrice, int64_t userId) = 0;
    virtual std::optional<OrderItem> orderItem(int64_t companyId, int64_t orderId, int64_t itemId) = 0;
    // Removes a line; a part goes back to stock with a movement.
    // A part's quantity goes back to stock (TooLarge when the balance would pass its ceiling).
    virtual StockOutcome removeItem(int64_t companyId, int64_t orderId, int64_t itemId, int64_t userId) = 0;

    virtual int64_t addPhoto(int64_t companyId, int64_t orderId, const Photo& photo, int maxPerOrder) = 0;
    virtual std::optional<Photo> photo(int64_t companyId, int64_t orderId, int64_t photoId) = 0;

    // The order's tracking token, created on first use.
    virtual std::string trackingToken(int64_t companyId, int64_t orderId, const std::string& fresh) = 0;
    virtual std::optional<TrackingView> tracking(const std::string& token) = 0;

    virtual std::vector<NfeImport> nfeImports(int64_t companyId) = 0;
    virtual std::optional<NfeImportDetail> nfeImport(int64_t companyId, int64_t id) = 0;
    // The import of an access key by the company, if any.
    virtual std::optional<int64_t> nfeImportByKey(int64_t companyId, const std::string& accessKey) = 0;
    // In one transaction: the new products (stock 0), each entry as an "entrada" movement, and the import
    // record with its lines and XML. Nothing is written unless all of it is.
    virtual NfeImportOutcome importNfe(int64_t companyId, int64_t userId, const NfeImportPlan& plan) = 0;
    // Writes the lines of an import that has none, its XML when none was kept and `accessKey` when it
    // kept none; moves no stock. Complete: the import already has lines (or is gone). KeyTaken: the
    // import kept no key and another import of the company holds `accessKey`.
    virtual NfeRecoverResult recoverNfeLines(int64_t companyId, int64_t id,
                                             const std::vector<NfeImportLine>& lines, const std::string& xml,
                                             const std::string& accessKey) = 0;

    // Reports: the company's orders (with their items; no photos, no password) and stock movements
    // created inside the filter's period and matching its other members, oldest first. Each row goes
    // to `visit` as it is read, never the whole period at once (the row is valid only during the call);
    // reading stops when `visit` returns false.
    virtual void eachReportOrder(int64_t companyId, const OrderReportFilter& f,
                                 const std::function<bool(const WorkOrder&)>& visit) = 0;
    virtual void eachReportMovement(int64_t companyId, const MovementReportFilter& f,
                                    const std::function<bool(const StockMovement&)>& visit) = 0;
};

std::unique_ptr<Store> openSqliteStore(const std::string& path);
// `url` is postgresql://… or postgres://…; at most `maxConnections` connections at once.
std::unique_ptr<Store> openPostgresStore(const std::string& url, size_t maxConnections);
// PostgreSQL for a postgresql:// or postgres:// URL, else the SQLite file at that path.
bool isPostgresUrl(const std::string& db);

} // namespace kovra::server
