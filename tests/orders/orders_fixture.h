#pragma once

#include "orders/new_order.h"
#include "orders/new_order_form.h"
#include "orders/orders_controller.h"
#include "registry/registry_controller.h"
#include "support/session_fixture.h"

#include <QTest>

namespace kd::test {

// The session fixture with the orders controller, "today" fixed at 5 March 2025.
class OrdersFixture : public SessionFixture {
protected:
    static inline const QDate today{2025, 3, 5};

    void addControllers() override {
        controller = new OrdersController(*session);
        controller->setToday([] { return today; });
    }

    OrdersController* controller = nullptr;
};

// "Nova ordem" wired as the program wires it: photos picked and uploaded by the orders controller.
inline NewOrderController* addNewOrderController(HomeScreenState& session, RegistryController& registry,
                                                 OrdersController& orders) {
    auto* newOrder =
        new NewOrderController(session, registry,
                               {[&orders](int remaining) { return orders.selectOrderPhotos(remaining); },
                                [&orders](Json id, std::vector<PickedFile> files) {
                                    return orders.uploadOrderPhotos(id, std::move(files));
                                }});
    newOrder->registerAction();
    return newOrder;
}

// A user of the real server, signed in through the sign-in view, with the orders, registry and
// new-order controllers wired as the program wires them.
class ServerClient : public ClientStack {
public:
    ServerClient(const QString& origin, const QString& user, const QString& password) {
        startSession(BaseUrl{origin, {}});
        signInAs(user, password);
    }

    OrdersController* orders = nullptr;
    RegistryController* registry = nullptr;
    NewOrderController* newOrder = nullptr;

protected:
    void addControllers() override {
        orders = new OrdersController(*session);
        registry = new RegistryController(*session);
        registry->registerActions();
        newOrder = addNewOrderController(*session, *registry, *orders);
    }
};

// A step on the open new-order form.
inline ScriptedUi::Step onForm(std::function<void(NewOrderForm&)> change) {
    return edit<NewOrderForm>(std::move(change));
}
// Lets the operations started from the form finish (requests, reloads) before the next step.
inline ScriptedUi::Step settle() {
    return onForm(
        [](NewOrderForm& form) { ASSERT_TRUE(QTest::qWaitFor([&form] { return !form.busy(); }, 10000)); });
}

} // namespace kd::test
