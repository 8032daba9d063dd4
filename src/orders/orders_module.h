#pragma once

namespace kd {

class NewOrderController;
class OrdersController;
class RegistryController;
struct SubsystemSetup;

struct OrdersModule {
    OrdersController* orders;
    NewOrderController* newOrder;
};

// The work orders tab, its dialogs and the "Nova ordem" action; new orders register their customers
// and equipment through the registry.
OrdersModule installOrders(SubsystemSetup& setup, RegistryController& registry);

} // namespace kd
