#pragma once

// The registry subsystem's C++ types as the QML module KovraDunel knows them (see qml/app_types.h).

#include "qml/app_types.h"
#include "registry/registry_controller.h"
#include "registry/registry_forms.h"

namespace kd {

// The customers, equipment and services tabs: Registry.customersView, Registry.openCustomer(row), ...
struct RegistryForeign {
    Q_GADGET
    QML_FOREIGN(kd::RegistryController)
    QML_NAMED_ELEMENT(Registry)
    QML_SINGLETON
public:
    static RegistryController* create(QQmlEngine* engine, QJSEngine*) {
        return qmlsingleton::provided<RegistryController>(engine);
    }
};

struct CustomerFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::CustomerForm)
    QML_NAMED_ELEMENT(CustomerForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct EquipmentFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::EquipmentForm)
    QML_NAMED_ELEMENT(EquipmentForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct ServiceFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::ServiceForm)
    QML_NAMED_ELEMENT(ServiceForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct ServiceDeactivationFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::ServiceDeactivationForm)
    QML_NAMED_ELEMENT(ServiceDeactivationForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

// An order in the customer dialog.
struct CustomerOrderRowForeign {
    Q_GADGET
    QML_FOREIGN(kd::CustomerOrderRow)
    QML_VALUE_TYPE(customerOrderRow)
};

} // namespace kd
