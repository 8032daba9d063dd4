/*
 * Runs each store operation inside one transaction: writers pass a lambda to transact or
 * inWriteTx, readers to reading. Where a write depends on stored data, the writer first locks or
 * reads those rows, lets a rule such as balanceAfter or canBeClaimed decide, then writes and
 * commits. A refusal returns before tx.commit(), so work done so far is not kept, and the returned
 * value tells the caller. Stock changes go through applyMovement, which keeps a product's balance
 * and its movements together.
 */
#include "store/flows.h"

#include "domain/orders.h"
#include "domain/stock.h"
#include "domain/values.h"

#include <algorithm>
#include <unordered_map>

namespace kovra::server {

namespace {

// Writes a movement whose balance the caller had balanceAfter accept, with the product's new stock.
int64_t applyMovement(WriteTx& tx, int64_t companyId, const MovementRow& m) {
    // The two writes belong to one transaction, so the stored stock and the balance of the latest
    // movement agree. Each caller calls lockProduct first; without that, two callers could start
    // from the same balance and one change would be lost.
    tx.setStock(companyId, m.productId, m.balanceAfter);
    return tx.insertMovement(companyId, m);
}

// A refused change: why, with the balance the product keeps.
StockOutcome refusedStockChange(StockResult result, int64_t stock, std::string unit) {
    StockOutcome out;
    out.result = result;
    out.balance = stock;
    out.unit = std::move(unit);
    return out;
}

StockOutcome missingRow() {
    StockOutcome out;
    out.result = StockResult::NotFound;
    return out;
}

} // namespace

int64_t FlowStore::createCompany(const std::string& name, const User& owner) {
    return transact([&](WriteTx& tx) {
        // Company and owner are stored together, so a failure on the user leaves no company
        // without an owner. insertUser's id is dropped; the caller gets the company's id.
        const int64_t companyId = tx.insertCompany(name, nowSeconds());
        tx.insertUser(companyId, owner);
        tx.commit();
        return companyId;
    });
}

int64_t FlowStore::createUser(int64_t companyId, const User& user) {
    return transact([&](WriteTx& tx) {
        const int64_t id = tx.insertUser(companyId, user);
        tx.commit();
        return id;
    });
}

void FlowStore::updateUser(int64_t companyId, const User& user, const std::optional<std::string>& newHash) {
    inWriteTx([&](WriteTx& tx) {
        tx.writeUser(companyId, user, newHash);
        // Deactivation or a new password ends the user's sessions in the same transaction, so the
        // change is not committed with old logins still stored. Other edits leave the sessions
        // alone.
        if (!user.active || newHash)
            tx.deleteSessions(companyId, user.id);
        tx.commit();
    });
}

void FlowStore::addSession(int64_t companyId, int64_t userId, const std::string& tokenHash,
                           int64_t expiresAt) {
    inWriteTx([&](WriteTx& tx) {
        // Expired sessions are swept here so the table does not grow without bound.
        const int64_t now = nowSeconds();
        tx.deleteExpiredSessions(userId, now);
        tx.insertSession(companyId, userId, tokenHash, now, expiresAt);
        tx.commit();
    });
}

int64_t FlowStore::createProduct(int64_t companyId, const Product& p) {
    return transact([&](WriteTx& tx) {
        const int64_t id = tx.insertProduct(companyId, p);
        tx.commit();
        return id;
    });
}

StockOutcome FlowStore::recordMovement(int64_t companyId, int64_t userId, int64_t productId,
                                       const std::string& kind, int64_t quantity, const std::string& note) {
    return transact([&](WriteTx& tx) {
        // Held until commit: a concurrent movement on the product waits and then reads this balance.
        const auto product = tx.lockProduct(companyId, productId);
        if (!product)
            return missingRow();
        // balanceAfter judges the kind, the quantity and the limits, and a refusal reports the
        // stock as it stands. From stock 0 an entrada of 8000 gives 8000, which goes into both the
        // product and the movement.
        const BalanceChange change = balanceAfter(kind, product->stock, quantity);
        if (change.result != StockResult::Ok)
            return refusedStockChange(change.result, product->stock, product->unit);
        StockOutcome out;
        out.unit = product->unit;
        out.balance = change.balance;
        out.id = applyMovement(tx, companyId,
                               MovementRow{productId, kind, quantity, change.balance, note, std::nullopt,
                                           std::nullopt, userId, nowSeconds()});
        tx.commit();
        return out;
    });
}

int64_t FlowStore::createOrder(int64_t companyId, const NewOrder& o) {
    return transact([&](WriteTx& tx) {
        // Concurrent creations take consecutive numbers.
        const auto number = tx.nextOrderNumber(companyId);
        if (!number)
            throw std::runtime_error("company not found");
        const int64_t id = tx.insertOrder(companyId, *number, o, o.createdAt.value_or(nowSeconds()));
        tx.commit();
        return id;
    });
}

bool FlowStore::updateOrder(int64_t companyId, int64_t id, const OrderPatch& p) {
    return transact([&](WriteTx& tx) {
        if (!tx.patchOrder(companyId, id, p))
            return false;
        tx.commit();
        return true;
    });
}

bool FlowStore::setOrderStatus(int64_t companyId, int64_t id, const std::string& status) {
    return transact([&](WriteTx& tx) {
        if (!tx.setOrderStatus(companyId, id, status))
            return false;
        tx.commit();
        return true;
    });
}

bool FlowStore::claimOrder(int64_t companyId, int64_t id, int64_t userId) {
    return transact([&](WriteTx& tx) {
        // Held: of two technicians claiming at once, the second reads the first one's claim.
        const auto order = tx.lockOrder(companyId, id);
        // A missing order and one that cannot be claimed both give false. The rule sees the status
        // and whether someone is assigned, both read under the lock, so the answer still holds
        // when the assignee is written.
        if (!order || !canBeClaimed(order->status, order->assignedUserId.has_value()))
            return false;
        tx.setAssignee(companyId, id, userId);
        tx.commit();
        return true;
    });
}

// Unlike claimOrder, this calls no lock and asks no rule: it replaces whoever has the order, and
// an empty userId leaves it with nobody.
bool FlowStore::assignOrder(int64_t companyId, int64_t id, std::optional<int64_t> userId) {
    return transact([&](WriteTx& tx) {
        if (!tx.setAssignee(companyId, id, userId))
            return false;
        tx.commit();
        return true;
    });
}

StockOutcome FlowStore::bookPart(int64_t companyId, int64_t orderId, int64_t productId, int64_t quantity,
                                 int64_t userId) {
    return transact([&](WriteTx& tx) {
        const auto number = tx.orderNumber(companyId, orderId);
        if (!number)
            return missingRow();
        const auto product = tx.lockProduct(companyId, productId);
        if (!product)
            return missingRow();
        if (!product->active)
            return refusedStockChange(StockResult::Inactive, 0, product->unit);
        const BalanceChange change = balanceAfter("saida", product->stock, quantity);
        if (change.result != StockResult::Ok)
            return refusedStockChange(change.result, product->stock, product->unit);
        const int64_t now = nowSeconds();
        StockOutcome out;
        out.unit = product->unit;
        out.balance = change.balance;
        // The line goes in first because the movement records its id. Name and price are written
        // into the line, so a later change to the product does not alter this order. out.id is the
        // item's id here, not the movement's as in recordMovement. With stock 8000 and quantity
        // 1000, line and movement both hold 1000 and the balance is 7000.
        out.id = tx.insertItem(companyId, ItemRow{orderId, productId, std::nullopt, product->name, quantity,
                                                  product->price, userId, now});
        applyMovement(tx, companyId,
                      MovementRow{productId, "saida", quantity, change.balance, partUsedNote(*number),
                                  orderId, out.id, userId, now});
        tx.commit();
        return out;
    });
}

// Touches no stock: the line has a service id and an empty product id, which is what makes
// removeItem skip the stock later. unitPrice is a separate argument, so the price charged may
// differ from s.unitPrice.
int64_t FlowStore::addServiceItem(int64_t companyId, int64_t orderId, const Service& s, int64_t quantity,
                                  int64_t unitPrice, int64_t userId) {
    return transact([&](WriteTx& tx) {
        const int64_t id = tx.insertItem(companyId, ItemRow{orderId, std::nullopt, s.id, s.name, quantity,
                                                            unitPrice, userId, nowSeconds()});
        tx.commit();
        return id;
    });
}

StockOutcome FlowStore::removeItem(int64_t companyId, int64_t orderId, int64_t itemId, int64_t userId) {
    return transact([&](WriteTx& tx) {
        // Held: two removals of one line return its quantity once.
        const auto held = tx.lockItem(companyId, orderId, itemId);
        if (!held)
            return missingRow();
        const OrderItem& item = held->item;
        StockOutcome out;
        if (item.productId) {
            std::optional<ProductStock> product = tx.lockProduct(companyId, *item.productId);
            const int64_t stock = product ? product->stock : 0;
            out.unit = product ? product->unit : std::string();
            // Undoes bookPart's saida with an entrada of the same quantity: stock 7000 and a line
            // of 1000 give 8000. A refusal returns before deleteItem, so the order keeps its line
            // and the stock its balance.
            const BalanceChange change = balanceAfter("entrada", stock, item.quantity);
            if (change.result != StockResult::Ok)
                return refusedStockChange(change.result, stock, out.unit);
            applyMovement(tx, companyId,
                          MovementRow{*item.productId, "entrada", item.quantity, change.balance,
                                      partRemovedNote(held->orderNumber), orderId, itemId, userId,
                                      nowSeconds()});
            out.balance = change.balance;
        }
        tx.deleteItem(companyId, itemId);
        tx.commit();
        out.id = itemId;
        return out;
    });
}

int64_t FlowStore::addPhoto(int64_t companyId, int64_t orderId, const Photo& photo, int maxPerOrder) {
    // The return type is spelled out because the lambda returns the int 0 as well as an int64_t,
    // which deduction would reject. The result 0 means a missing order or a full one: with
    // maxPerOrder 10, the tenth photo is stored and the eleventh is refused.
    return transact([&](WriteTx& tx) -> int64_t {
        // The order's row is the lock that keeps two uploads from both passing the count.
        if (!tx.lockOrder(companyId, orderId) || tx.countPhotos(companyId, orderId) >= maxPerOrder)
            return 0;
        const int64_t id = tx.insertPhoto(companyId, orderId, photo, nowSeconds());
        tx.commit();
        return id;
    });
}

std::string FlowStore::trackingToken(int64_t companyId, int64_t orderId, const std::string& fresh) {
    return transact([&](WriteTx& tx) -> std::string {
        // keepTrackingToken settles which token the order has, so callers must use the returned
        // one and not assume it is fresh. An empty string means that no token was kept.
        auto token = tx.keepTrackingToken(companyId, orderId, fresh);
        if (!token)
            return {};
        tx.commit();
        return std::move(*token);
    });
}

std::vector<WorkOrder> FlowStore::orders(int64_t companyId, const OrderScope& scope) {
    return reading([&](RecordRows& rows) {
        std::vector<WorkOrder> out;
        // Maps an order's id to its position in out. Positions stay right while the vector grows,
        // where pointers to its elements would not.
        std::unordered_map<int64_t, size_t> index;
        rows.eachOrderHead(companyId, scope, [&](WorkOrder&& o) {
            index.emplace(o.id, out.size());
            out.push_back(std::move(o));
        });
        if (out.empty())
            return out;
        // The company's items and photos, each kept by the order it belongs to when the user sees it.
        rows.eachItem(companyId, 0, [&](int64_t orderId, OrderItem&& item) {
            // An item whose order is not in the index lies outside the scope and is dropped. The 0
            // above asks for the whole company, where order() passes one id.
            if (auto it = index.find(orderId); it != index.end())
                out[it->second].items.push_back(std::move(item));
        });
        rows.eachPhoto(companyId, 0, [&](int64_t orderId, PhotoInfo&& photo) {
            if (auto it = index.find(orderId); it != index.end())
                out[it->second].photos.push_back(std::move(photo));
        });
        return out;
    });
}

std::optional<WorkOrder> FlowStore::order(int64_t companyId, int64_t id) {
    return reading([&](RecordRows& rows) {
        std::optional<WorkOrder> o = rows.orderHead(companyId, id);
        if (!o)
            return o;
        rows.eachItem(companyId, id, [&](int64_t, OrderItem&& item) { o->items.push_back(std::move(item)); });
        rows.eachPhoto(companyId, id,
                       [&](int64_t, PhotoInfo&& photo) { o->photos.push_back(std::move(photo)); });
        return o;
    });
}

std::vector<NfeImport> FlowStore::nfeImports(int64_t companyId) {
    return reading([&](RecordRows& rows) {
        std::vector<NfeImport> out;
        std::unordered_map<int64_t, size_t> index;
        rows.eachNfeImportHead(companyId, [&](NfeImport&& n) {
            index.emplace(n.id, out.size());
            out.push_back(std::move(n));
        });
        rows.eachNfeLineName(companyId, [&](int64_t importId, std::string&& name) {
            auto it = index.find(importId);
            if (it == index.end())
                return;
            out[it->second].itemCount++;
            out[it->second].itemNames.push_back(std::move(name));
        });
        return out;
    });
}

std::optional<NfeImportDetail> FlowStore::nfeImport(int64_t companyId, int64_t id) {
    return reading([&](RecordRows& rows) {
        std::optional<NfeImportDetail> d = rows.nfeImportHead(companyId, id);
        if (!d)
            return d;
        rows.eachNfeLine(companyId, id, [&](NfeImportLine&& line) {
            // The description is copied before the next statement moves the line away; in the
            // other order it would be read from a moved-from object.
            d->itemNames.push_back(line.description);
            d->lines.push_back(std::move(line));
        });
        d->itemCount = static_cast<int64_t>(d->lines.size());
        return d;
    });
}

NfeImportOutcome FlowStore::importNfe(int64_t companyId, int64_t userId, const NfeImportPlan& plan) {
    return transact([&](WriteTx& tx) {
        NfeImportOutcome out;
        const auto& r = plan.record;
        // Checked while the company is held: two imports of one key never both pass.
        tx.lockCompany(companyId);
        // The last argument is 0 here, while recoverNfeLines passes an import's own id so that it
        // does not find itself. A duplicate returns the id of the import already stored.
        if (const auto taken = tx.findNfeImport(companyId, r.accessKey, 0)) {
            out.result = NfeImportResult::Duplicate;
            out.importId = *taken;
            return out;
        }
        std::vector<int64_t> created;
        for (const auto& p : plan.newProducts)
            created.push_back(tx.insertProduct(companyId, p));

        std::vector<NfeImportLine> lines = r.lines;
        std::vector<int64_t> matched;
        const int64_t now = nowSeconds();
        for (size_t i = 0; i < plan.entries.size(); ++i) {
            const NfeEntry& e = plan.entries[i];
            // An entry with newProduct 1 takes the second id in created; at() throws if the
            // position is out of range. An entry with neither field passes 0 on to lockProduct.
            const int64_t productId = e.newProduct ? created.at(*e.newProduct) : e.productId.value_or(0);
            // When two entries name one product, the second reads the balance the first just
            // wrote: 8000 with entries of 2000 and 3000 ends at 13000.
            const auto product = tx.lockProduct(companyId, productId);
            // Returning here also drops the products and movements written for earlier entries, so
            // an import goes in whole or not at all. The entry field tells the caller which one
            // failed.
            if (!product) {
                out.result = NfeImportResult::ProductGone;
                out.entry = i;
                return out;
            }
            out.unit = product->unit;
            // An entry's quantity is above zero: only the ceiling can refuse it.
            const BalanceChange change = balanceAfter("entrada", product->stock, e.quantity);
            if (change.result != StockResult::Ok) {
                out.result = NfeImportResult::TooLarge;
                out.entry = i;
                return out;
            }
            applyMovement(tx, companyId,
                          MovementRow{productId, "entrada", e.quantity, change.balance, plan.note,
                                      std::nullopt, std::nullopt, userId, now});
            ++out.stockMovements;
            // Counts a known product once, however many entries it has: entries for products 5, 5
            // and 9 give three movements and two matched products.
            if (!e.newProduct && std::find(matched.begin(), matched.end(), productId) == matched.end())
                matched.push_back(productId);
            if (e.line < lines.size())
                lines[e.line].productId = productId;
        }
        out.unit.clear();
        out.importId = tx.insertNfeImport(companyId, r, now);
        tx.insertNfeLines(companyId, out.importId, lines);
        tx.commit();
        out.createdProducts = static_cast<int64_t>(created.size());
        out.matchedProducts = static_cast<int64_t>(matched.size());
        return out;
    });
}

NfeRecoverResult FlowStore::recoverNfeLines(int64_t companyId, int64_t id,
                                            const std::vector<NfeImportLine>& lines, const std::string& xml,
                                            const std::string& accessKey) {
    return transact([&](WriteTx& tx) {
        // The company is held as by an import, so a key given to an import that kept none is never
        // given to another at the same time; the import is held, so two recoveries never both write
        // lines.
        tx.lockCompany(companyId);
        const auto keptKey = tx.lockNfeImport(companyId, id);
        // A missing import and one that already has lines both return Complete, so lines are never
        // added twice.
        if (!keptKey || tx.countNfeLines(companyId, id) > 0)
            return NfeRecoverResult::Complete;
        // Asked only when the import has no key of its own. Its id is passed so that the search
        // leaves it out.
        if (keptKey->empty() && tx.findNfeImport(companyId, accessKey, id))
            return NfeRecoverResult::KeyTaken;
        tx.completeNfeImport(companyId, id, xml, accessKey);
        tx.insertNfeLines(companyId, id, lines);
        tx.commit();
        return NfeRecoverResult::Ok;
    });
}

} // namespace kovra::server
