// The store's writes that read before they change (stock, parts on orders, claims, photos, numbers,
// tracking tokens, imports), called on the store itself: on SQLite, and on PostgreSQL when the suite
// runs there (scripts/with-postgres.sh).
#include "support.h"

#include "domain/stock.h"
#include "domain/values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

using namespace kovra::server;
using kovra::test::ShopStore;
using kovra::test::StoreEngine;

namespace {

// The tests share one store and two companies, so each test makes its own orders and products
// instead of relying on what another left. Some checks do count whole lists or numbers of a
// company, such as the imports or the first order of the second company; a new test that adds such
// records changes what those checks see.
class StoreFlows : public ::testing::Test {
protected:
    // GoogleTest runs this once before the first test of the suite. The second company exists so
    // that tests can ask for one company's record under the other's id and expect a refusal.
    static void SetUpTestSuite() {
        shop = new ShopStore(StoreEngine::UnderTest);
        User other;
        other.username = "outro.dono";
        other.role = "owner";
        other.passwordHash = "x";
        otherCompany = shop->store->createCompany("Outra oficina", other);
        customer = shop->store->createCustomer(shop->company, Customer{0, "Cliente", "", "", "", ""});
    }
    // The suite owns the store through a raw pointer, so it is freed here, after the last test,
    // and the pointer is cleared so that nothing keeps the old address.
    static void TearDownTestSuite() {
        delete shop;
        shop = nullptr;
    }

    static Store& store() { return *shop->store; }
    static int64_t company() { return shop->company; }
    static int64_t owner() { return shop->owner.id; }

    // Quantities are in thousandths of a unit: a stock of 5'000 serves five bookings of 1'000. A
    // companyId of 0 stands for the shop's own company, and the counter gives each product a
    // different name.
    static int64_t product(int64_t stock, bool active = true, int64_t companyId = 0) {
        Product p;
        p.name = "Tela " + std::to_string(++made);
        p.unit = "UN";
        p.stock = stock;
        p.price = 15'000;
        p.active = active;
        return store().createProduct(companyId ? companyId : company(), p);
    }
    static int64_t order() {
        NewOrder o;
        o.customerId = customer;
        o.complaint = "Não liga";
        o.createdByUserId = owner();
        return store().createOrder(company(), o);
    }
    // Looks only in the shop's own company and dereferences the result at once, so the product
    // must exist there. For the other company's products, ask the store directly.
    static int64_t stockOf(int64_t productId) { return store().product(company(), productId)->stock; }
    static std::vector<StockMovement> movementsOf(int64_t productId) {
        return store().movements(company(), productId, 100);
    }

    static inline ShopStore* shop = nullptr;
    static inline int64_t otherCompany = 0, customer = 0;
    static inline int made = 0;
};

// Each case gets a fresh product with the given opening stock, makes one movement and then
// compares the answer, the stored stock and the movement list, so an answer that disagrees with
// what was written fails.
TEST_F(StoreFlows, AManualMovementKeepsTheBalanceBetweenZeroAndTheCeiling) {
    struct Case {
        const char* name;
        int64_t stock;
        const char* kind;
        int64_t quantity;
        StockResult result;
        int64_t balance; // answered: the new one, or the one kept when refused
        bool otherCompany = false;
    };
    // An entrada adds, a saida subtracts and an ajuste replaces: 5'000 with an ajuste of 10 ends
    // at 10, not 5'010. Both limits are tested on each side: from kMaxQuantity - 1, adding 1 is
    // accepted and adding 2 is refused.
    const Case cases[] = {
        {"entrada", 5'000, "entrada", 2'000, StockResult::Ok, 7'000},
        {"saida down to zero", 5'000, "saida", 5'000, StockResult::Ok, 0},
        {"ajuste sets the balance", 5'000, "ajuste", 10, StockResult::Ok, 10},
        {"entrada up to the ceiling", kMaxQuantity - 1, "entrada", 1, StockResult::Ok, kMaxQuantity},
        {"saida past the balance", 5'000, "saida", 5'001, StockResult::Insufficient, 5'000},
        {"entrada past the ceiling", kMaxQuantity - 1, "entrada", 2, StockResult::TooLarge, kMaxQuantity - 1},
        {"ajuste past the ceiling", 0, "ajuste", kMaxQuantity + 1, StockResult::TooLarge, 0},
        {"product of another company", 5'000, "entrada", 1, StockResult::NotFound, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the last case the product belongs to the other company while the movement below is
        // still asked for under the shop's, so it must be answered as not found.
        const int64_t id = product(c.stock, true, c.otherCompany ? otherCompany : company());
        const StockOutcome out =
            store().recordMovement(company(), owner(), id, c.kind, c.quantity, "Conferência");
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.balance, c.balance);
        // Checked before the common part because stockOf and movementsOf look in the shop's
        // company, where this product does not exist.
        if (c.otherCompany) {
            EXPECT_EQ(store().product(otherCompany, id)->stock, c.stock);
            continue;
        }
        EXPECT_EQ(out.unit, "UN");
        const auto moves = movementsOf(id);
        // A refused movement leaves neither a new balance nor a history entry. The empty list also
        // shows that the opening stock given at creation is not recorded as a movement, which is
        // why an accepted case expects exactly one.
        if (c.result != StockResult::Ok) {
            EXPECT_EQ(stockOf(id), c.stock);
            EXPECT_TRUE(moves.empty());
            continue;
        }
        EXPECT_EQ(stockOf(id), c.balance);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0].id, out.id);
        EXPECT_EQ(moves[0].kind, c.kind);
        EXPECT_EQ(moves[0].quantity, c.quantity);
        EXPECT_EQ(moves[0].balanceAfter, c.balance);
        EXPECT_EQ(moves[0].note, "Conferência");
        EXPECT_EQ(moves[0].userId, owner());
        // A movement entered by hand belongs to no order, unlike the ones that bookPart writes.
        EXPECT_FALSE(moves[0].workOrderId);
    }
}

TEST_F(StoreFlows, APartBookedOnAnOrderLeavesStockWithItsItemAndMovement) {
    struct Case {
        const char* name;
        int64_t stock;
        bool active;
        bool orderExists;
        int64_t quantity;
        StockResult result;
        int64_t balance;
    };
    // The balance in the answer differs by refusal: too little stock reports what is there, 1'000,
    // while an inactive product or an unknown order reports 0 although 5'000 are in stock.
    const Case cases[] = {
        {"booked", 5'000, true, true, 2'000, StockResult::Ok, 3'000},
        {"the whole balance", 2'000, true, true, 2'000, StockResult::Ok, 0},
        {"more than the balance", 1'000, true, true, 2'000, StockResult::Insufficient, 1'000},
        {"inactive product", 5'000, false, true, 1'000, StockResult::Inactive, 0},
        {"unknown order", 5'000, true, false, 1'000, StockResult::NotFound, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t p = product(c.stock, c.active);
        // The id 999'999 is taken to be far above the ids this suite creates, so it stands for an
        // order that does not exist.
        const int64_t o = c.orderExists ? order() : 999'999;
        const StockOutcome out = store().bookPart(company(), o, p, c.quantity, owner());
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.balance, c.balance);
        const auto moves = movementsOf(p);
        if (c.result != StockResult::Ok) {
            // Compared with the opening stock and not with c.balance, because some refusals answer
            // 0 while the stored stock stays at 5'000.
            EXPECT_EQ(stockOf(p), c.stock);
            EXPECT_TRUE(moves.empty());
            if (c.orderExists)
                EXPECT_TRUE(store().order(company(), o)->items.empty());
            continue;
        }
        EXPECT_EQ(stockOf(p), c.balance);
        // Read again after the booking, so the items come from the store and the number can be
        // used to build the expected note.
        const WorkOrder w = *store().order(company(), o);
        ASSERT_EQ(w.items.size(), 1u);
        EXPECT_EQ(w.items[0].id, out.id);
        EXPECT_EQ(w.items[0].productId, p);
        // The item takes its description and its price of 15'000 from the product, since bookPart
        // is given neither.
        EXPECT_EQ(w.items[0].description, store().product(company(), p)->name);
        EXPECT_EQ(w.items[0].quantity, c.quantity);
        EXPECT_EQ(w.items[0].unitPrice, 15'000);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0].kind, "saida");
        EXPECT_EQ(moves[0].balanceAfter, c.balance);
        EXPECT_EQ(moves[0].note, partUsedNote(w.number));
        // The movement points at both the order and the item; with these links, a history entry
        // can be traced to the line that caused it.
        EXPECT_EQ(moves[0].workOrderId, o);
        EXPECT_EQ(moves[0].workOrderItemId, out.id);
    }
}

TEST_F(StoreFlows, ARemovedPartGoesBackToStockOnceAndNeverPastTheCeiling) {
    const int64_t o = order();
    const int64_t number = store().order(company(), o)->number;

    // Back to stock, with its movement; a second removal finds nothing.
    const int64_t p = product(5'000);
    // Booking takes the stock from 5'000 to 3'000, and the removal must bring it back to 5'000.
    const int64_t item = store().bookPart(company(), o, p, 2'000, owner()).id;
    const StockOutcome back = store().removeItem(company(), o, item, owner());
    EXPECT_EQ(back.result, StockResult::Ok);
    EXPECT_EQ(back.balance, 5'000);
    EXPECT_EQ(back.unit, "UN");
    EXPECT_EQ(stockOf(p), 5'000);
    // Movements come newest first: index 0 is the return and index 1 the booking. The booking
    // stays in the history, so a removal adds an entry instead of erasing one.
    auto moves = movementsOf(p);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].kind, "entrada");
    EXPECT_EQ(moves[0].quantity, 2'000);
    EXPECT_EQ(moves[0].note, partRemovedNote(number));
    EXPECT_EQ(moves[0].workOrderItemId, item);
    // The item is gone after the first removal, so the second has nothing to return. If it were
    // accepted, the stock would rise to 7'000 with parts that do not exist.
    EXPECT_EQ(store().removeItem(company(), o, item, owner()).result, StockResult::NotFound);
    EXPECT_EQ(stockOf(p), 5'000);
    EXPECT_EQ(movementsOf(p).size(), 2u);

    // A balance raised to the ceiling meanwhile: the part stays on the order.
    const int64_t full = product(1'000);
    const int64_t kept = store().bookPart(company(), o, full, 1'000, owner()).id;
    ASSERT_EQ(store().recordMovement(company(), owner(), full, "ajuste", kMaxQuantity, "").result,
              StockResult::Ok);
    const StockOutcome refused = store().removeItem(company(), o, kept, owner());
    EXPECT_EQ(refused.result, StockResult::TooLarge);
    EXPECT_EQ(refused.balance, kMaxQuantity);
    EXPECT_EQ(stockOf(full), kMaxQuantity);
    EXPECT_TRUE(store().orderItem(company(), o, kept));

    // A service moves no stock.
    Service s{0, "Limpeza", "", "", 8'000, true};
    // The id has to be filled in before the next call, because addServiceItem receives the service
    // itself and not just its id.
    s.id = store().createService(company(), s);
    const int64_t service = store().addServiceItem(company(), o, s, 1'000, 8'000, owner());
    const StockOutcome gone = store().removeItem(company(), o, service, owner());
    EXPECT_EQ(gone.result, StockResult::Ok);
    // For a removal, the id in the answer is that of the removed item.
    EXPECT_EQ(gone.id, service);
    EXPECT_FALSE(store().orderItem(company(), o, service));
}

// The claim is made by the owner while the taken order belongs to the technician, so a claim that
// wrongly went through would show as a changed assignment.
TEST_F(StoreFlows, OnlyAnOrderWithoutTechnicianThatIsNotCancelledCanBeClaimed) {
    const int64_t tech =
        store().createUser(company(), User{0, 0, "tec.flows", "technician", true, {}, {}, "x"});
    struct Case {
        const char* name;
        std::optional<int64_t> assigned;
        const char* status;
        bool claimed;
    };
    // Any status here other than the cancelled one leaves the order open to claims; what decides
    // otherwise is whether somebody already holds it.
    const Case cases[] = {
        {"free", std::nullopt, "Aberta", true},
        {"waiting for a part", std::nullopt, "Aguardando peça", true},
        {"taken", tech, "Aberta", false},
        {"cancelled", std::nullopt, "Cancelada", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t o = order();
        ASSERT_TRUE(store().setOrderStatus(company(), o, c.status));
        if (c.assigned)
            ASSERT_TRUE(store().assignOrder(company(), o, c.assigned));
        EXPECT_EQ(store().claimOrder(company(), o, owner()), c.claimed);
        // A refused claim must leave the assignment as it was: the technician for the taken order,
        // nobody for the cancelled one.
        EXPECT_EQ(store().order(company(), o)->assignedUserId,
                  c.claimed ? std::optional(owner()) : c.assigned);
    }
    // This order is open and unassigned, so the company mismatch is the only reason left for the
    // refusal.
    const int64_t o = order();
    EXPECT_FALSE(store().claimOrder(otherCompany, o, owner())) << "another company's order";
    EXPECT_FALSE(store().order(company(), o)->assignedUserId);
    EXPECT_FALSE(store().claimOrder(company(), 999'999, owner()));
    EXPECT_FALSE(store().setOrderStatus(company(), 999'999, "Aberta"));
    EXPECT_FALSE(store().assignOrder(otherCompany, o, owner()));
}

// Writers racing for one row, each on its own thread (and connection): the row is held by the first
// one, so the next reads what it wrote.
TEST_F(StoreFlows, WritersRacingForOneRowTakeTurns) {
    // Eight threads are more than the highest number of winners, five, so every race has losers
    // and an extra winner can show up.
    constexpr int kThreads = 8;
    std::vector<int64_t> techs;
    for (int t = 0; t < kThreads; ++t)
        techs.push_back(store().createUser(
            company(), User{0, 0, "corrida." + std::to_string(t), "technician", true, {}, {}, "x"}));
    // Used by two races: the first assigns it to a technician, the last books parts on it. The
    // final checks therefore read both the assignment and the items from this one order.
    const int64_t claimed = order();
    const int64_t withPart = order();
    const int64_t part = product(1'000);
    // The booking empties the stock of this part, so a single return gives 1'000 and a double one
    // would give 2'000.
    const int64_t item = store().bookPart(company(), withPart, part, 1'000, owner()).id;
    const int64_t withPhotos = order();
    const Photo photo{{0, "a.png", "image/png"}, "png"};
    const int64_t stocked = product(5'000);

    struct Race {
        const char* name;
        std::function<bool(int)> attempt; // by thread number; true when it won
        int winners;
    };
    // The expected winners follow from the data: one free order, one item to remove, a cap of
    // three photos, and a stock of 5'000 taken 1'000 at a time, which is enough for five. The
    // lambdas capture by reference and only read the ids, which are all set before any thread
    // starts.
    const Race races[] = {
        {"claims of one order", [&](int t) { return store().claimOrder(company(), claimed, techs[t]); }, 1},
        {"removals of one part",
         [&](int) {
             return store().removeItem(company(), withPart, item, owner()).result == StockResult::Ok;
         },
         1},
        {"photos past a cap of three",
         [&](int) { return store().addPhoto(company(), withPhotos, photo, 3) > 0; }, 3},
        {"units out of a stock of five",
         [&](int) {
             return store().bookPart(company(), claimed, stocked, 1'000, owner()).result == StockResult::Ok;
         },
         5},
    };
    for (const auto& race : races) {
        SCOPED_TRACE(race.name);
        // Atomic because several threads may add to it at the same moment; with a plain int, wins
        // could be lost from the count.
        std::atomic<int> winners{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // The thread number is captured by value, since the loop goes on changing its
                // variable while the thread runs. The race and the counter are captured by
                // reference, which holds because the threads are joined before either goes away.
                if (race.attempt(t))
                    ++winners;
            });
        // The count is final only when every thread has finished. A std::thread destroyed while
        // still joinable would also end the whole program.
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(winners.load(), race.winners);
    }
    // The winner counts come from what the calls answered; from here on the stored rows must tell
    // the same story.
    const WorkOrder w = *store().order(company(), claimed);
    ASSERT_TRUE(w.assignedUserId);
    EXPECT_NE(std::find(techs.begin(), techs.end(), *w.assignedUserId), techs.end());
    EXPECT_EQ(stockOf(part), 1'000) << "the part came back once";
    // One movement for the booking and one for the single return that won; the losing removals
    // wrote none.
    EXPECT_EQ(movementsOf(part).size(), 2u);
    EXPECT_EQ(store().order(company(), withPhotos)->photos.size(), 3u);
    EXPECT_EQ(stockOf(stocked), 0);
    EXPECT_EQ(w.items.size(), 5u);
}

TEST_F(StoreFlows, OrdersTakeTheCompanysNextNumber) {
    // The two orders are created one right after the other, so their numbers must be neighbours
    // whatever the earlier tests have created.
    const int64_t a = order(), b = order();
    EXPECT_EQ(store().order(company(), b)->number, store().order(company(), a)->number + 1);
    NewOrder o;
    o.customerId = store().createCustomer(otherCompany, Customer{0, "Outro", "", "", "", ""});
    o.createdByUserId = owner();
    const int64_t first = store().createOrder(otherCompany, o), second = store().createOrder(otherCompany, o);
    // Numbering is separate for each company, so this one starts at 1. That holds as long as no
    // other test creates an order in the second company.
    EXPECT_EQ(store().order(otherCompany, first)->number, 1);
    EXPECT_EQ(store().order(otherCompany, second)->number, 2);
    EXPECT_THROW(store().createOrder(999'999, o), std::exception);
}

TEST_F(StoreFlows, AnOrderTakesPhotosUpToItsCap) {
    const int64_t o = order();
    // The length is given because the data contains a zero byte: without it the string would end
    // after two bytes. Comparing the data read back then also catches a store that stops at the
    // zero.
    const Photo photo{{0, "a.jpg", "image/jpeg"}, std::string("\xff\xd8\0\x01", 4)};
    // The cap comes with each call. A stored photo answers its id, above zero, and a refused one
    // answers 0, so the third call under a cap of 2 gets 0.
    const int64_t first = store().addPhoto(company(), o, photo, 2);
    EXPECT_GT(first, 0);
    EXPECT_GT(store().addPhoto(company(), o, photo, 2), first);
    EXPECT_EQ(store().addPhoto(company(), o, photo, 2), 0);
    EXPECT_EQ(store().order(company(), o)->photos.size(), 2u);
    EXPECT_EQ(store().photo(company(), o, first)->data, photo.data);
    // The order list carries the photos too, so it is checked apart from the single order read
    // above.
    const auto listed = store().orders(company(), OrderScope{true});
    const auto it = std::find_if(listed.begin(), listed.end(), [&](const WorkOrder& w) { return w.id == o; });
    ASSERT_NE(it, listed.end());
    ASSERT_EQ(it->photos.size(), 2u);
    EXPECT_EQ(it->photos[0].id, first);
    EXPECT_EQ(it->photos[0].mimeType, "image/jpeg");
    EXPECT_EQ(store().addPhoto(company(), 999'999, photo, 2), 0);
    EXPECT_EQ(store().addPhoto(otherCompany, o, photo, 2), 0);
}

// The caller offers a token and must use the one that comes back: an order that already has one
// keeps it, so "segundo" is dropped and links already handed out go on working.
TEST_F(StoreFlows, ATrackingTokenIsKeptFromItsFirstUse) {
    const int64_t o = order();
    EXPECT_EQ(store().trackingToken(company(), o, "primeiro"), "primeiro");
    EXPECT_EQ(store().trackingToken(company(), o, "segundo"), "primeiro");
    EXPECT_EQ(store().tracking("primeiro")->number, store().order(company(), o)->number);
    EXPECT_EQ(store().trackingToken(otherCompany, o, "terceiro"), "");
    // The refused call must not leave its token behind, so looking it up finds no order.
    EXPECT_FALSE(store().tracking("terceiro"));
}

// Two patches run one after the other on the same order. What the first wrote and the second does
// not mention must survive, and the complaint, which neither mentions, stays as created.
TEST_F(StoreFlows, AnOrderPatchWritesOnlyItsFields) {
    const int64_t o = order();
    OrderPatch p;
    p.diagnosis = "Fonte queimada";
    p.dueDate = std::optional<std::string>("2026-01-10");
    p.laborCost = 12'000;
    ASSERT_TRUE(store().updateOrder(company(), o, p));
    WorkOrder w = *store().order(company(), o);
    EXPECT_EQ(w.diagnosis, "Fonte queimada");
    EXPECT_EQ(w.dueDate, "2026-01-10");
    EXPECT_EQ(w.laborCost, 12'000);
    EXPECT_EQ(w.complaint, "Não liga");

    OrderPatch clear;
    // The empty optional is itself the value to write: it clears the date, whereas diagnosis and
    // laborCost, not set in this patch, keep what the first one stored.
    clear.dueDate = std::optional<std::string>();
    clear.equipmentHasNoPassword = true;
    ASSERT_TRUE(store().updateOrder(company(), o, clear));
    w = *store().order(company(), o);
    EXPECT_FALSE(w.dueDate);
    EXPECT_TRUE(w.equipmentHasNoPassword);
    EXPECT_EQ(w.diagnosis, "Fonte queimada");
    EXPECT_EQ(w.laborCost, 12'000);
    EXPECT_FALSE(store().updateOrder(otherCompany, o, p));
}

TEST_F(StoreFlows, AUserKeepsItsSessionsUnlessDeactivatedOrGivenANewPassword) {
    struct Case {
        const char* name;
        bool active;
        std::optional<std::string> newHash;
        bool kept;
    };
    const Case cases[] = {
        {"role changed", true, std::nullopt, true},
        {"new password", true, "novo", false},
        {"deactivated", false, std::nullopt, false},
    };
    // One moment is used for the expiry and for both lookups, so the sessions, valid for another
    // 3600 seconds, cannot run out during the test.
    const int64_t now = nowSeconds();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        User u{0, 0, std::string("sessao.") + c.name, "technician", true, {}, {}, "x"};
        u.id = store().createUser(company(), u);
        const std::string token = sha256(c.name);
        store().addSession(company(), u.id, token, now + 3600);
        // Proves that the session works beforehand; otherwise the cases that expect it to be gone
        // would pass without testing anything.
        ASSERT_TRUE(store().userForSession(token, now));

        // The role changes in every case, so the two cases that lose the session lose it because
        // of the password or the deactivation.
        u.role = "seller";
        u.active = c.active;
        store().updateUser(company(), u, c.newHash);
        // Active again, so only the session itself decides.
        u.active = true;
        store().updateUser(company(), u, std::nullopt);
        const auto signedIn = store().userForSession(token, now);
        EXPECT_EQ(signedIn.has_value(), c.kept);
        EXPECT_EQ(store().user(company(), u.id)->role, "seller");
        // Without a new hash the old "x" must remain, even after the second update, which passes
        // none.
        EXPECT_EQ(store().user(company(), u.id)->passwordHash, c.newHash.value_or("x"));
    }
    // The first case already created this username in the shop's company. Usernames are unique
    // across companies, so the other company cannot use it either.
    User taken{0, 0, "sessao.role changed", "technician", true, {}, {}, "x"};
    EXPECT_THROW(store().createUser(otherCompany, taken), ConflictError);
}

TEST_F(StoreFlows, AnImportMovesStockOnceAndItsLinesAreRecoveredOnce) {
    const int64_t matched = product(1'000);
    NfeImportPlan plan;
    plan.record.invoiceNumber = "101";
    plan.record.accessKey = "35250100000000000000550010000001011000000101";
    plan.record.lines.resize(2);
    plan.record.lines[0].description = "Tela";
    plan.record.lines[1].description = "Bateria";
    Product fresh;
    fresh.name = "Bateria";
    fresh.unit = "UN";
    plan.newProducts = {fresh};
    // Each entry gives the line it belongs to, then either an existing product or an index into
    // newProducts, then the quantity. The first adds 2'000 to the 1'000 in stock, making 3'000;
    // the second puts 3'000 into the product created from newProducts[0].
    plan.entries = {{0, matched, std::nullopt, 2'000}, {1, std::nullopt, 0, 3'000}};
    plan.note = "NF-e 101";

    const NfeImportOutcome done = store().importNfe(company(), owner(), plan);
    ASSERT_EQ(done.result, NfeImportResult::Ok);
    EXPECT_EQ(done.createdProducts, 1);
    EXPECT_EQ(done.matchedProducts, 1);
    EXPECT_EQ(done.stockMovements, 2);
    EXPECT_EQ(stockOf(matched), 3'000);
    const NfeImportDetail kept = *store().nfeImport(company(), done.importId);
    ASSERT_EQ(kept.lines.size(), 2u);
    EXPECT_EQ(kept.lines[0].productId, matched);
    // The plan could not name this id, since the product did not exist yet; the import has to
    // write it into the line itself.
    ASSERT_TRUE(kept.lines[1].productId);
    EXPECT_EQ(stockOf(*kept.lines[1].productId), 3'000);
    EXPECT_EQ(movementsOf(matched).at(0).note, "NF-e 101");

    // The same key again writes nothing.
    const NfeImportOutcome again = store().importNfe(company(), owner(), plan);
    EXPECT_EQ(again.result, NfeImportResult::Duplicate);
    EXPECT_EQ(again.importId, done.importId);
    EXPECT_EQ(stockOf(matched), 3'000);

    // An entry past the ceiling refuses the whole import.
    NfeImportPlan tooLarge = plan;
    // A new key is needed, or the plan would be answered as a duplicate before its quantities
    // mattered.
    tooLarge.record.accessKey = "35250100000000000000550010000001021000000102";
    // The first entry alone would fit, taking 3'000 to 4'000; the second goes past the ceiling.
    // The stock must still read 3'000 afterwards, so the first entry may not stay applied, and the
    // answer names index 1 as the one at fault.
    tooLarge.entries = {{0, matched, std::nullopt, 1'000}, {1, matched, std::nullopt, kMaxQuantity}};
    const NfeImportOutcome refused = store().importNfe(company(), owner(), tooLarge);
    EXPECT_EQ(refused.result, NfeImportResult::TooLarge);
    EXPECT_EQ(refused.entry, 1u);
    EXPECT_EQ(refused.unit, "UN");
    EXPECT_EQ(stockOf(matched), 3'000);
    EXPECT_FALSE(store().nfeImportByKey(company(), tooLarge.record.accessKey));

    // Lines are recovered only into an import that has none; a key another import holds is refused.
    NfeImportPlan bare;
    bare.record.invoiceNumber = "7";
    const int64_t bareId = store().importNfe(company(), owner(), bare).importId;
    // The import could take the lines, so the refusal comes from the key, which the first import
    // already holds.
    EXPECT_EQ(store().recoverNfeLines(company(), bareId, kept.lines, "<nfe/>", plan.record.accessKey),
              NfeRecoverResult::KeyTaken);
    // The key is this import's own, so it is no conflict; the answer is Complete because the lines
    // are already there.
    EXPECT_EQ(store().recoverNfeLines(company(), done.importId, kept.lines, "<nfe/>", plan.record.accessKey),
              NfeRecoverResult::Complete);
    const std::string key = "35250100000000000000550010000001031000000103";
    EXPECT_EQ(store().recoverNfeLines(company(), bareId, kept.lines, "<nfe/>", key), NfeRecoverResult::Ok);
    const NfeImportDetail recovered = *store().nfeImport(company(), bareId);
    EXPECT_EQ(recovered.accessKey, key);
    EXPECT_EQ(recovered.xmlContent, "<nfe/>");
    EXPECT_EQ(recovered.lines.size(), 2u);
    EXPECT_EQ(store().recoverNfeLines(company(), bareId, kept.lines, "<nfe/>", key),
              NfeRecoverResult::Complete);
    // Another company gets the same answer as for an import already filled in, not a separate one
    // for a missing import.
    EXPECT_EQ(store().recoverNfeLines(otherCompany, bareId, kept.lines, "<nfe/>", key),
              NfeRecoverResult::Complete);
    // Recovering lines fills in the record only: the lines name the matched product, yet its stock
    // does not move.
    EXPECT_EQ(stockOf(matched), 3'000);

    // The list names each import's lines, newest import first.
    const auto listed = store().nfeImports(company());
    // Exactly two, because the duplicate and the refused import left no record and no other test
    // in this suite imports anything.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, bareId);
    EXPECT_EQ(listed[1].id, done.importId);
    for (const auto& n : listed) {
        EXPECT_EQ(n.itemCount, 2);
        // For the bare import these names can only come from the recovered lines, so the list must
        // reflect them as well.
        EXPECT_EQ(n.itemNames, (std::vector<std::string>{"Tela", "Bateria"}));
    }
    EXPECT_TRUE(store().nfeImports(otherCompany).empty());
}

} // namespace
