// Two server processes on one PostgreSQL database, written through at once by 8 clients: order numbers
// stay one gap-free sequence per company, every stock balance is the sum of its movements and never
// below zero, and a list read through one process right after a write through the other shows it.
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

using namespace kovra::test;

namespace {

// What the test keeps of a company it set up: its owner's token, a customer and stocked products.
struct SetUpCompany {
    std::string owner;
    int64_t customer = 0;
    std::vector<int64_t> products;
};

// A reply that is no JSON object or has no id gives 0, so a failed creation does not end a client
// thread with an exception.
int64_t idOf(const Reply& r) {
    Json j = r.json();
    return j.is_object() && j.contains("id") ? j["id"].get<int64_t>() : 0;
}

// Sets up a company whose owner books parts of a few stocked products.
SetUpCompany prepare(const Api& api, const std::string& owner) {
    SetUpCompany c;
    c.owner = owner;
    // The products created below carry only a name, so the shop's demands for a price and fiscal
    // data are switched off first.
    EXPECT_EQ(api.patch("/company/product-settings",
                        Json{{"require_product_price", false}, {"require_product_fiscal_data", false}}, owner)
                  .status,
              200);
    c.customer = idOf(api.post("/customers", Json{{"name", "Cliente"}}, owner));
    // Each product gets 3000 in stock and is booked 1.5 at a time, so 2000 bookings that are not
    // returned use it up.
    for (int i = 0; i < 3; ++i) {
        int64_t p = idOf(api.post("/products", Json{{"name", "Peça " + std::to_string(i)}}, owner));
        EXPECT_EQ(api.post("/stock/movements",
                           Json{{"product_id", p}, {"kind", "entrada"}, {"quantity", "3000"}}, owner)
                      .status,
                  201);
        c.products.push_back(p);
    }
    return c;
}

// Whole numbers avoid rounding when balances are summed. The text must carry exactly three
// decimals: "2998.500" gives 2998 * 1000 + 500 = 2998500, whereas "1.5" would read as 1005.
int64_t thousandths(const Json& v) {
    std::string s = v.get<std::string>();
    auto dot = s.find('.');
    return std::stoll(s.substr(0, dot)) * 1000 + std::stoll(s.substr(dot + 1));
}

} // namespace

// Eight threads load both processes for about 30 seconds while the main thread checks list
// freshness. Once they have joined, the stored orders are compared with the clients' counts and
// the movements with the stock.
TEST(TwoProcesses, ConcurrentOrdersAndBookingsStayConsistent) {
    if (!usingPostgres())
        GTEST_SKIP() << "runs with KOVRA_TEST_PG_URL (scripts/with-postgres.sh)";
    TempDir dir;
    auto db = dir.path / "shared.db";
    ASSERT_EQ(
        runServerCommand({"create-company", "--db", db.string(), "Oficina Um", "dono.um"}, "senha-123\n")
            .exitCode,
        0);
    ASSERT_EQ(
        runServerCommand({"create-company", "--db", db.string(), "Oficina Dois", "dono.dois"}, "senha-456\n")
            .exitCode,
        0);
    // The same path gives both processes the same database name in dbArg.
    ServerProcess a(db), b(db);
    const Api apiA(a.port()), apiB(b.port());
    // Each company signs in through a different process; a token works on both.
    std::vector<SetUpCompany> companies = {prepare(apiA, apiA.login("dono.um", "senha-123")),
                                      prepare(apiB, apiB.login("dono.dois", "senha-456"))};
    // Company 0 signed in through A; its token has to work on B, because half of its clients use
    // that process.
    ASSERT_EQ(apiB.get("/auth/me", companies[0].owner).status, 200);

    std::atomic<bool> stop{false};
    std::atomic<int> created{0}, booked{0}, refused{0}, removed{0};
    std::mutex m;
    std::vector<std::string> errors;
    std::map<int, int> createdPerCompany;
    // Client threads collect failures under the mutex, and the main thread reports them after the
    // join.
    auto failed = [&](const std::string& what, const Reply& r) {
        std::lock_guard lock(m);
        errors.push_back(what + ": " + std::to_string(r.status) + " " + r.body);
    };

    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t)
        clients.emplace_back([&, t] {
            // Odd t talks to B and even t to A, while t / 2 picks the company: 0, 1, 4 and 5 work
            // for company 0, and 2, 3, 6 and 7 for company 1. That gives each company two clients
            // on each process.
            const Api& api = t % 2 ? apiB : apiA;
            const SetUpCompany& c = companies[(t / 2) % 2];
            // stop is read only between rounds, so a round under way finishes and its counts match
            // what the server stored.
            for (int i = 0; !stop; ++i) {
                Reply order = api.post("/work-orders", Json{{"customer_id", c.customer}}, c.owner);
                if (order.status != 201) {
                    failed("create order", order);
                    continue;
                }
                ++created;
                {
                    std::lock_guard lock(m);
                    createdPerCompany[(t / 2) % 2]++;
                }
                const std::string items = "/work-orders/" + std::to_string(idOf(order)) + "/items";
                // Bookings on both processes race for the same products' stock.
                Reply item =
                    api.post(items, Json{{"product_id", c.products[i % 3]}, {"quantity", "1.5"}}, c.owner);
                if (item.status == 201) {
                    ++booked;
                    // Rounds 0, 4, 8 and so on give the part back through the other process, which
                    // must already see an item its peer has just booked.
                    if (i % 4 == 0) {
                        Reply back =
                            (t % 2 ? apiA : apiB).del(items + "/" + std::to_string(idOf(item)), c.owner);
                        if (back.status != 204 && back.status != 200)
                            failed("remove item", back);
                        else
                            ++removed;
                    }
                } else if (item.status == 422 && item.detail().rfind("Saldo insuficiente", 0) == 0) {
                    // Running out of stock is an expected outcome here, recognised by the status
                    // and the start of the message; other refusals count as errors.
                    ++refused;
                } else {
                    failed("book part", item);
                }
            }
        });

    // Meanwhile: a customer written through A is in B's list at once, and the other way round.
    int freshnessChecks = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        const Api& writer = i % 2 ? apiB : apiA;
        const Api& reader = i % 2 ? apiA : apiB;
        const std::string& owner = companies[0].owner;
        ASSERT_EQ(reader.get("/customers", owner).status, 200); // the reader keeps an answer first
        // A new name each round, so a match cannot come from an earlier write.
        const std::string name = "Novo " + std::to_string(i);
        ASSERT_EQ(writer.post("/customers", Json{{"name", name}}, owner).status, 201);
        Json list = reader.get("/customers", owner).json();
        ASSERT_TRUE(list.is_array());
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const Json& x) { return x["name"] == name; }))
            << name << " written through one process is missing from the other's list";
        ++freshnessChecks;
    }
    // After the joins no client runs any more, so the lines below read errors and the map without
    // the lock.
    stop = true;
    for (auto& c : clients)
        c.join();

    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(errors.empty()) << errors.size() << " errors, first: " << errors.front();
    EXPECT_GT(booked.load(), 0);
    std::printf("orders created %d (companies %d + %d), parts booked %d, returned %d, refused for stock %d, "
                "list freshness checks %d\n",
                created.load(), createdPerCompany[0], createdPerCompany[1], booked.load(), removed.load(),
                refused.load(), freshnessChecks);

    for (size_t k = 0; k < companies.size(); ++k) {
        const SetUpCompany& c = companies[k];
        Json orders = apiA.get("/work-orders", c.owner).json();
        ASSERT_TRUE(orders.is_array());
        std::vector<int64_t> numbers;
        for (const auto& o : orders)
            numbers.push_back(o["number"].get<int64_t>());
        std::sort(numbers.begin(), numbers.end());
        ASSERT_EQ(numbers.size(), static_cast<size_t>(createdPerCompany[static_cast<int>(k)]));
        // Sorted numbers equal to 1, 2, 3 and so on rule out gaps and duplicates at once: 1, 2, 2,
        // 4 fails at i = 2, where 3 is expected.
        for (size_t i = 0; i < numbers.size(); ++i)
            ASSERT_EQ(numbers[i], static_cast<int64_t>(i + 1))
                << "company " << k << ": numbers unique and consecutive";

        for (int64_t p : c.products) {
            Json product = apiB.get("/products/" + std::to_string(p), c.owner).json();
            const int64_t stock = thousandths(product["stock"]);
            EXPECT_GE(stock, 0);
            Json moves =
                apiA.get("/stock/movements?product_id=" + std::to_string(p) + "&limit=10000", c.owner).json();
            ASSERT_TRUE(moves.is_array());
            // Oldest first: each balance follows from the one before, and the last is the stock.
            std::reverse(moves.begin(), moves.end());
            // In thousandths, the entry of 3000 brings the balance to 3000000 and a first booking
            // of 1.5 to 2998500. A kind other than entrada subtracts.
            int64_t balance = 0;
            for (const auto& mv : moves) {
                const int64_t q = thousandths(mv["quantity"]);
                balance += mv["kind"] == "entrada" ? q : -q;
                ASSERT_EQ(thousandths(mv["balance_after"]), balance) << "movement " << mv.dump();
                ASSERT_GE(balance, 0);
            }
            EXPECT_EQ(balance, stock) << "product " << p;
        }
    }
}

TEST(TwoProcesses, LoginFailuresCountAcrossProcesses) {
    if (!usingPostgres())
        GTEST_SKIP() << "runs with KOVRA_TEST_PG_URL (scripts/with-postgres.sh)";
    TempDir dir;
    auto db = dir.path / "throttle.db";
    ASSERT_EQ(runServerCommand({"create-company", "--db", db.string(), "Oficina", "dono.alvo"}, "senha-123\n")
                  .exitCode,
              0);
    ServerProcess a(db), b(db);
    const Api apis[] = {Api(a.port()), Api(b.port())};
    const Json wrong{{"username", "dono.alvo"}, {"password", "errada-123"}};
    // Six failures split between the processes: three each, under the free five of either alone.
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(apis[i % 2].post("/auth/login", wrong).status, 401) << "attempt " << i + 1;
    // Both processes have to refuse. A count kept inside each process would stand at three and let
    // the right password through.
    for (const Api& api : apis) {
        Reply r = api.post("/auth/login", Json{{"username", "dono.alvo"}, {"password", "senha-123"}});
        EXPECT_EQ(r.status, 429) << "even the right password waits: " << r.body;
        EXPECT_NE(r.detail().find("Muitas tentativas de acesso"), std::string::npos) << r.body;
    }
}
