// Each data set counts the committed writes that touched it, so a list answer kept for one set stays
// current while writes to the others go on. A set missed here would let the server serve a stale list;
// a set bumped needlessly only costs a rebuild.
#include "store/store.h"
#include "support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace kovra::server;

namespace {

// Indexed by the numeric value of DataSet, the same index Generations uses, so the names must
// follow the enum's order and number kDataSetCount. A set added to the enum needs its name here at
// the same position, or the loop in grown() reads past the end.
const char* const kSetNames[] = {"companies", "users",  "customers", "equipment", "services",
                                 "products",  "orders", "nfe_imports", "other"};

// The sets whose generation grew from `before` to `after`, by name.
std::string grown(const Generations& before, const Generations& after) {
    std::string out;
    for (size_t i = 0; i < kDataSetCount; ++i) {
        // A counter that went back would otherwise look merely unchanged, as only growth is
        // collected below. The check does not stop the loop, so the remaining sets are still
        // compared.
        EXPECT_GE(after[i], before[i]) << kSetNames[i] << " went back";
        if (after[i] > before[i])
            out += std::string(out.empty() ? "" : " ") + kSetNames[i];
    }
    // Names come out in index order with one space between them: growth at indexes 0 and 6 gives
    // "companies orders". Nothing grown gives an empty string.
    return out;
}

TEST(WriteGenerations, EachWriteGrowsExactlyTheSetsItTouches) {
    kovra::test::ShopStore opened;
    auto& store = opened.store;
    const User& owner = opened.owner;
    const int64_t shop = opened.company;
    const int64_t ownerId = owner.id;
    // The records made from here to firstOrder are written before the first snapshot, so the
    // generations they raise count against no entry of the table.
    const int64_t customer = store->createCustomer(shop, Customer{0, "Ana", "", "", "", ""});
    Product cable;
    cable.name = "Cabo";
    cable.unit = "UN";
    const int64_t product = store->createProduct(shop, cable);
    Service cleaning{0, "Limpeza", "", "", 3000, true};
    cleaning.id = store->createService(shop, cleaning);
    NewOrder order;
    order.customerId = customer;
    order.complaint = "Não liga";
    order.createdByUserId = ownerId;
    const int64_t firstOrder = store->createOrder(shop, order);

    // The lambdas capture the locals above by reference and run only in the loop below, while
    // those locals are still alive.
    const struct {
        const char* what;
        std::function<void()> write;
        // Compared as a whole string with the result of grown(), so the names must stand in
        // kSetNames order: "products other", not "other products". Empty means that no set may
        // grow.
        std::string sets;
    } writes[] = {
        {"new customer", [&] { store->createCustomer(shop, Customer{0, "Bruno", "", "", "", ""}); }, "customers"},
        {"customer renamed",
         [&] { store->updateCustomer(shop, Customer{customer, "Ana Maria", "", "", "", ""}); },
         "customers"},
        {"new equipment",
         [&] {
             Equipment e;
             e.customerId = customer;
             e.kind = "Tablet";
             store->createEquipment(shop, e);
         },
         "equipment"},
        {"new service", [&] { store->createService(shop, Service{0, "Troca", "", "", 100, true}); }, "services"},
        {"product deactivated", [&] { store->setProductActive(shop, product, false); }, "products"},
        {"stock movement",
         [&] { store->recordMovement(shop, ownerId, product, "entrada", 5000, ""); },
         "products other"},
        {"new order", [&] { store->createOrder(shop, order); }, "companies orders"},
        {"order status", [&] { store->setOrderStatus(shop, firstOrder, "Em andamento"); }, "orders"},
        {"service on the order",
         [&] { store->addServiceItem(shop, firstOrder, cleaning, 1000, 3000, ownerId); },
         "orders"},
        {"sign-in", [&] { store->addSession(shop, ownerId, "hash-of-a-token", 4'000'000'000); }, "other"},
        {"user's rights changed",
         [&] {
             User u = *store->userByName("dono");
             u.modules = {"work_orders"};
             store->updateUser(shop, u, std::nullopt);
         },
         "users"},
        {"refused write (a taken user name)",
         [&] {
             // A copy of the owner carries a name already in use. The expected exception is caught
             // here, so the loop goes on to check that the refused write moved no generation.
             User again = owner;
             EXPECT_ANY_THROW(store->createUser(shop, again));
         },
         ""},
        {"status of an order of no one", [&] { store->setOrderStatus(shop, 999'999, "Concluída"); }, ""},
    };
    // The entries share one store and run in order, so the stock movement acts on a product
    // already deactivated. A fresh snapshot before each write keeps earlier growth out of the
    // comparison.
    for (const auto& w : writes) {
        const Generations before = store->writeGenerations();
        const uint64_t overallBefore = store->writeGeneration();
        w.write();
        EXPECT_EQ(grown(before, store->writeGenerations()), w.sets) << w.what;
        if (!w.sets.empty())
            EXPECT_GT(store->writeGeneration(), overallBefore) << w.what;
    }
}

TEST(WriteGenerations, GenerationOfSeveralSetsGrowsWithAnyOfThem) {
    Generations g{};
    const DataSets orders = bit(DataSet::Orders) | bit(DataSet::Customers) | bit(DataSet::Users);
    const uint64_t start = generationOf(g, orders);
    ++g[static_cast<size_t>(DataSet::Products)];
    EXPECT_EQ(generationOf(g, orders), start) << "a set the list does not read";
    // The combined value is read again on each pass, so every set must raise it by itself. A plain
    // maximum would fail on the second pass: Orders is already 1, and Customers going from 0 to 1
    // would leave it at 1.
    for (const DataSet set : {DataSet::Orders, DataSet::Customers, DataSet::Users}) {
        const uint64_t was = generationOf(g, orders);
        ++g[static_cast<size_t>(set)];
        EXPECT_GT(generationOf(g, orders), was);
    }
    EXPECT_EQ(dataSetsOfTable("work_order_photos"), bit(DataSet::Orders));
    EXPECT_EQ(dataSetsOfTable("a_table_added_later"), kAllDataSets) << "an unknown table stales everything";
}

} // namespace
