/*
 * Builds the tab's two controllers and connects them to the program: one is handed to QML, the
 * other registers its own action, and the main screen gets the tab's view and dialogs.
 */
#include "orders/orders_module.h"

#include "app/subsystem.h"
#include "orders/new_order.h"
#include "orders/orders_controller.h"

namespace kd {

OrdersModule installOrders(SubsystemSetup& setup, CustomerDirectory& customers) {
    auto* orders = new OrdersController(setup.session);
    setup.provideToQml(orders);
    // Photo picking and upload for a new order run in the orders controller. The lambdas keep its
    // raw pointer, so it is created first and must outlive their calls.
    auto* newOrder = new NewOrderController(
        setup.session, customers,
        {[orders](int remaining) { return orders->selectOrderPhotos(remaining); },
         [orders](Json id, std::vector<PickedFile> files) { return orders->uploadOrderPhotos(id, std::move(files)); }});
    newOrder->registerAction();
    MainScreen& screen = setup.screen();
    screen.registerTabView(OrdersTab, QStringLiteral("OrdersView"));
    screen.registerDialogs({QStringLiteral("OrderDetailsDialog"), QStringLiteral("PhotoDialog"),
                            QStringLiteral("OrderPartDialog"), QStringLiteral("OrderServiceDialog"),
                            QStringLiteral("ItemRemovalDialog"), QStringLiteral("WorkOrderPreviewPage"),
                            QStringLiteral("NewOrderDialog"), QStringLiteral("CustomerPickerDialog"),
                            QStringLiteral("EquipmentPickerDialog")});
    return {orders, newOrder};
}

} // namespace kd
