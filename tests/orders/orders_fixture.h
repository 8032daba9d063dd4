#pragma once

#include "api/api_client.h"
#include "app/home_screen_state.h"
#include "orders/orders_controller.h"
#include "support/async.h"
#include "support/fake_backend.h"
#include "support/scripted_ui.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kd::test {

// A profile as /auth/me answers it.
inline std::string profileJson(const std::string& role, int userId, const std::string& username,
                               const std::string& permissions = "",
                               const std::string& modules = R"("work_orders", "inventory")") {
    return R"({"company_name": "Oficina Demo", "username": ")" + username + R"(", "user_id": )" +
           std::to_string(userId) + R"(, "role": ")" + role + R"(", "modules": [)" + modules +
           R"(], "permissions": [)" + permissions + "]}";
}

inline const std::string ownerJson = profileJson("owner", 1, "dono");

// A signed-in session over a fake backend with the orders controller, "today" fixed at 5 March 2025.
class OrdersFixture : public ::testing::Test {
protected:
    static inline const QDate today{2025, 3, 5};

    void signIn(const std::string& profile, const std::string& orders, const std::string& customers = "[]") {
        backend.json("GET", "/auth/me", profile);
        backend.json("GET", "/work-orders", orders);
        backend.json("GET", "/customers", customers);
        for (const char* path : {"/equipment", "/products", "/services", "/nfe/imports"})
            backend.json("GET", path, "[]");
        vault.values.insert(QStringLiteral("session_token"), QStringLiteral("t"));
        session = std::make_unique<HomeScreenState>(
            new ApiClient(BaseUrl{backend.origin(), {}}, vault, preferences), ui);
        controller = new OrdersController(*session);
        controller->setToday([] { return today; });
        await(session->initialize());
        ASSERT_TRUE(session->profileLoaded());
        backend.clearRequests();
    }

    std::vector<std::string> requestLines() const {
        std::vector<std::string> lines;
        for (const auto& r : backend.requests())
            lines.push_back(r.method + " " + r.path + (r.body.empty() ? "" : " " + r.body));
        return lines;
    }

    FakeBackend backend;
    MemoryVault vault;
    MemoryPreferenceStore preferences;
    ScriptedUi ui;
    std::unique_ptr<HomeScreenState> session;
    OrdersController* controller = nullptr;
};

} // namespace kd::test
