/*
 * Names the items of the customers, equipment and services tabs, of their dialogs and of the two
 * pickers, so that tests can refer to them by constant instead of by loose string. Each group's
 * all() returns its names as a list built anew on every call. A new constant has to be added to
 * all() by hand, as nothing ties the two together at compile time.
 */
#pragma once

// The customers, equipment and services tabs (src/registry/qml) and their dialogs, with the pickers
// the new-order form opens.

#include "selector.h"

namespace kd::test {

struct RegistryScreen {
    struct CustomersTab {
        static constexpr Selector view{"customersView"};
        static constexpr Selector card{"customerCard"};
        static constexpr Selector editButton{"editCustomerButton"};
        static QStringList all() { return selectorNames({view, card, editButton}); }
    };

    struct EquipmentTab {
        static constexpr Selector view{"equipmentView"};
        static constexpr Selector editButton{"editEquipmentButton"};
        static QStringList all() { return selectorNames({view, editButton}); }
    };

    struct ServicesTab {
        static constexpr Selector view{"servicesView"};
        static constexpr Selector list{"serviceList"};
        static constexpr Selector editButton{"editServiceButton"};
        static constexpr Selector deactivateButton{"deactivateServiceButton"};
        static QStringList all() { return selectorNames({view, list, editButton, deactivateButton}); }
    };

    // A card of the customers, equipment or services list.
    struct Card {
        // The same string as OrdersScreen::Card::title, and shared by the three registry lists.
        // Which list a title belongs to has to come from the view around it, such as
        // "customersView".
        static constexpr Selector title{"cardTitle"};
        static QStringList all() { return selectorNames({title}); }
    };

    struct CustomerDialog {
        static constexpr Selector dialog{"customerDialog"};
        static constexpr Selector saveButton{"saveCustomerButton"};
        static QStringList all() { return selectorNames({dialog, saveButton}); }
    };

    struct EquipmentDialog {
        static constexpr Selector dialog{"equipmentDialog"};
        // The customer chosen in a drop-down, or shown fixed when the dialog was opened for one.
        static constexpr Selector customerSelector{"customerSelector"};
        static constexpr Selector lockedCustomer{"lockedCustomer"};
        // Lists both ways of showing the customer, though they are alternatives. Expecting each of
        // these names to be visible in one opened dialog would fail.
        static QStringList all() { return selectorNames({dialog, customerSelector, lockedCustomer}); }
    };

    struct ServiceDialog {
        static constexpr Selector dialog{"serviceDialog"};
        static constexpr Selector activeSwitch{"activeSwitch"};
        static QStringList all() { return selectorNames({dialog, activeSwitch}); }
    };

    struct ServiceDeactivationDialog {
        static constexpr Selector dialog{"serviceDeactivationDialog"};
        static QStringList all() { return selectorNames({dialog}); }
    };

    // A row of either picker (PickerRow.qml).
    static constexpr Selector pickerRow{"pickerRow"};

    // pickerRow comes from the enclosing RegistryScreen; being static, it can be used here without
    // an object. Both pickers list it, so only the dialog's name tells whose row was found.
    struct CustomerPicker {
        static constexpr Selector dialog{"customerPickerDialog"};
        static QStringList all() { return selectorNames({dialog, pickerRow}); }
    };

    struct EquipmentPicker {
        static constexpr Selector dialog{"equipmentPickerDialog"};
        static QStringList all() { return selectorNames({dialog, pickerRow}); }
    };
};

} // namespace kd::test
