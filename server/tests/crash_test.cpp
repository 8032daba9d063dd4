// kill -9 in the middle of a stream of bookings: after a restart the database is intact and every
// booked part has exactly its stock movement, with the balance matching the history. And the other
// way round: a test program killed in the middle takes its servers with it.
#include "support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kovra::test;

TEST(Crash, KilledDuringBookingsLeavesConsistentStock) {
    TempDir dir;
    auto db = dir.path / "crash.db";
    ASSERT_EQ(
        runServerCommand({"create-company", "--db", db.string(), "Oficina", "dono.crash"}, "senha-123\n")
            .exitCode,
        0);
    ServerProcess server(db);
    Api api(server.port());
    std::string owner = api.login("dono.crash", "senha-123");
    ASSERT_EQ(
        api.patch("/company/product-settings", Json{{"require_product_fiscal_data", false}}, owner).status,
        200);
    int64_t customer = api.post("/customers", Json{{"name", "C"}}, owner).json()["id"];
    int64_t order = api.post("/work-orders", Json{{"customer_id", customer}}, owner).json()["id"];
    std::vector<int64_t> products;
    for (int i = 0; i < 3; ++i) {
        int64_t p = api.post("/products", Json{{"name", "P" + std::to_string(i)}, {"price", "1.00"}}, owner)
                        .json()["id"];
        ASSERT_EQ(api.post("/stock/movements",
                           Json{{"product_id", p}, {"kind", "entrada"}, {"quantity", "100000"}}, owner)
                      .status,
                  201);
        products.push_back(p);
    }
    const std::string items = "/work-orders/" + std::to_string(order) + "/items";

    std::atomic<bool> stop{false};
    std::atomic<int> ok{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; !stop; ++i) {
                Reply r =
                    api.post(items, Json{{"product_id", products[(t + i) % 3]}, {"quantity", "0.5"}}, owner);
                if (r.status == 201)
                    ++ok;
            }
        });
    while (ok < 150)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    server.crash();
    stop = true;
    for (auto& w : writers)
        w.join();

    if (!usingPostgres())
        EXPECT_EQ(sqlScalar(db, "PRAGMA integrity_check"), "ok");
    server.start();
    Api again(server.port());
    std::string token = again.login("dono.crash", "senha-123");
    Json booked = again.get("/work-orders/" + std::to_string(order), token).json()["items"];
    EXPECT_GE(booked.size(), 150u) << "every answered booking survived";

    EXPECT_EQ(sqlScalar(db, "SELECT COUNT(*) FROM work_order_items i WHERE i.product_id IS NOT NULL AND "
                            "(SELECT COUNT(*) FROM stock_movements m WHERE m.work_order_item_id = i.id AND "
                            "m.kind = 'saida' AND m.quantity = i.quantity) <> 1"),
              "0");
    EXPECT_EQ(sqlScalar(db, "SELECT COUNT(*) FROM stock_movements m WHERE m.kind = 'saida' AND NOT EXISTS "
                            "(SELECT 1 FROM work_order_items i WHERE i.id = m.work_order_item_id)"),
              "0");
    for (int64_t p : products) {
        std::string id = std::to_string(p);
        EXPECT_EQ(sqlScalar(db, "SELECT stock FROM products WHERE id = " + id),
                  sqlScalar(db, "SELECT SUM(CASE kind WHEN 'entrada' THEN quantity ELSE -quantity END) "
                                "FROM stock_movements WHERE product_id = " +
                                    id))
            << "balance equals its history for product " << p;
    }
    EXPECT_EQ(std::to_string(booked.size()), sqlScalar(db, "SELECT COUNT(*) FROM work_order_items"));
}

namespace {
// True once the process is gone or only a zombie waiting for its new parent to reap it.
bool processGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    auto close = line.rfind(')');
    return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}
} // namespace

// A test program that dies without running its destructors (a crash, or ctest's kill on a timeout)
// takes its server with it, so no server outlives the suite.
TEST(TestServers, DieWithTheProgramThatStartedThem) {
    TempDir dir;
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t program = fork();
    if (program == 0) {
        close(pipeFds[0]);
        auto* server = new ServerProcess(dir.path / "orphan.db"); // never destroyed
        pid_t pid = server->pid();
        (void)!write(pipeFds[1], &pid, sizeof pid);
        _exit(0);
    }
    close(pipeFds[1]);
    pid_t server = -1;
    ASSERT_EQ(read(pipeFds[0], &server, sizeof server), static_cast<ssize_t>(sizeof server));
    close(pipeFds[0]);
    int status = 0;
    waitpid(program, &status, 0);
    ASSERT_GT(server, 0);
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = processGone(server);
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!gone)
        kill(server, SIGKILL);
    EXPECT_TRUE(gone) << "the server of a dead test program is still running";
}
