#pragma once

// The work orders subsystem's C++ types as the QML module KovraDunel knows them (see qml/app_types.h).

#include "orders/new_order_form.h"
#include "orders/order_details_form.h"
#include "orders/order_forms.h"
#include "orders/order_item_forms.h"
#include "orders/order_rows.h"
#include "orders/order_status.h"
#include "orders/orders_controller.h"
#include "orders/orders_view_model.h"
#include "qml/app_types.h"

namespace kd {

// The tab's list and the operations on orders: Orders.list, Orders.startShowOrder(row), ...
struct OrdersForeign {
    Q_GADGET
    QML_FOREIGN(kd::OrdersController)
    QML_NAMED_ELEMENT(Orders)
    QML_SINGLETON
public:
    static OrdersController* create(QQmlEngine* engine, QJSEngine*) {
        return qmlsingleton::provided<OrdersController>(engine);
    }
};

struct OrdersViewModelForeign {
    Q_GADGET
    QML_FOREIGN(kd::OrdersViewModel)
    QML_NAMED_ELEMENT(OrdersViewModel)
    QML_UNCREATABLE("The work orders list belongs to its controller.")
};

struct OrderDetailsFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::OrderDetailsForm)
    QML_NAMED_ELEMENT(OrderDetailsForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct NewOrderFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::NewOrderForm)
    QML_NAMED_ELEMENT(NewOrderForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct CustomerPickerFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::CustomerPickerForm)
    QML_NAMED_ELEMENT(CustomerPickerForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct EquipmentPickerFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::EquipmentPickerForm)
    QML_NAMED_ELEMENT(EquipmentPickerForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct ChoiceFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::ChoiceForm)
    QML_NAMED_ELEMENT(ChoiceForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct PhotoFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::PhotoForm)
    QML_NAMED_ELEMENT(PhotoForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct OrderPartFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::OrderPartForm)
    QML_NAMED_ELEMENT(OrderPartForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct OrderServiceFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::OrderServiceForm)
    QML_NAMED_ELEMENT(OrderServiceForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct ItemRemovalFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::ItemRemovalForm)
    QML_NAMED_ELEMENT(ItemRemovalForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct WorkOrderPreviewFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::WorkOrderPreviewForm)
    QML_NAMED_ELEMENT(WorkOrderPreviewForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

// The statuses by name (OrderStatus.Cancelled), as the status menu hands them back.
namespace OrderStatusForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(kd::OrderStatus)
QML_NAMED_ELEMENT(OrderStatus)
} // namespace OrderStatusForeign

// An entry of a card's status menu: its label and the status it sets.
struct StatusChoiceForeign {
    Q_GADGET
    QML_FOREIGN(kd::StatusChoice)
    QML_VALUE_TYPE(statusChoice)
};

// A chip of the filter row.
struct OrderChipForeign {
    Q_GADGET
    QML_FOREIGN(kd::OrderChip)
    QML_VALUE_TYPE(orderChip)
};

// A photo in the details dialog.
struct OrderPhotoRowForeign {
    Q_GADGET
    QML_FOREIGN(kd::OrderPhotoRow)
    QML_VALUE_TYPE(orderPhotoRow)
};

// A part or service in the details dialog.
struct OrderItemRowForeign {
    Q_GADGET
    QML_FOREIGN(kd::OrderItemRow)
    QML_VALUE_TYPE(orderItemRow)
};

// A product offered by "Adicionar peça".
struct PartChoiceRowForeign {
    Q_GADGET
    QML_FOREIGN(kd::PartChoiceRow)
    QML_VALUE_TYPE(partChoiceRow)
};

// A service offered by "Adicionar serviço".
struct ServiceChoiceRowForeign {
    Q_GADGET
    QML_FOREIGN(kd::ServiceChoiceRow)
    QML_VALUE_TYPE(serviceChoiceRow)
};

} // namespace kd
