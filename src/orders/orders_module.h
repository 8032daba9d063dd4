#pragma once

namespace kd {

class CustomerDirectory;
class NewOrderController;
class OrdersController;
struct SubsystemSetup;

struct OrdersModule {
    OrdersController* orders;
    NewOrderController* newOrder;
};

// The work orders tab, its dialogs and the "Nova ordem" action; new orders register their customers
// and equipment through the directory (the registry's).
OrdersModule installOrders(SubsystemSetup& setup, CustomerDirectory& customers);

} // namespace kd
