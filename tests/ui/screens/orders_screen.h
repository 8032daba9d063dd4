/*
 * Gives the tests fixed names for the items of the work orders screens, grouped in one nested
 * struct per tab, card, dialog or page. A Selector holds a whole name, while a SelectorFamily
 * holds just the common start of one, to be completed with a suffix. The groups keep no state:
 * their constants are static constexpr, and all() gathers a group's whole names through
 * selectorNames. Families stay out of all(), since a prefix alone names no item. The compiler does
 * not compare the strings with the QML, so a name changed on one side still builds.
 */
#pragma once

// The work orders tab (src/orders/qml): its cards, the new-order form, the details dialog and the
// dialogs it opens, the printed order's preview.

#include "selector.h"

namespace kd::test {

struct OrdersScreen {
    struct Tab {
        static constexpr Selector view{"ordersView"};
        // The filter chips: "chip_Todos", "chip_" and a status.
        static constexpr SelectorFamily chip{"chip_"};
        static constexpr Selector list{"orderList"};
        static constexpr Selector emptyText{"ordersEmptyText"};
        static QStringList all() { return selectorNames({view, list, emptyText}); }
    };

    // These names carry no order number, so with several cards on screen the same four strings can
    // fit each of them. A test that wants one order has to narrow its search to that card first.
    struct Card {
        static constexpr Selector title{"cardTitle"};
        static constexpr Selector dueLine{"dueLine"};
        static constexpr Selector claimButton{"claimButton"};
        static constexpr Selector statusMenuButton{"statusMenuButton"};
        static QStringList all() { return selectorNames({title, dueLine, claimButton, statusMenuButton}); }
    };

    struct NewOrderDialog {
        static constexpr Selector dialog{"newOrderDialog"};
        static constexpr Selector scroll{"newOrderScroll"};
        static constexpr Selector customerBox{"customerBox"};
        static constexpr Selector pickCustomerButton{"pickCustomerButton"};
        static constexpr Selector pickEquipmentButton{"pickEquipmentButton"};
        static constexpr Selector dueDayButton{"dueDayButton"};
        // DetailsDialog uses the same two strings for its password field and box. The name alone
        // therefore doesn't tell the dialogs apart; go through the dialog's own name when both
        // could exist, and expect duplicates if the two all() lists are joined.
        static constexpr Selector passwordField{"passwordField"};
        static constexpr Selector noPasswordBox{"noPasswordBox"};
        static constexpr Selector photoChips{"photoChips"};
        static constexpr Selector createButton{"createOrderButton"};
        static QStringList all() {
            return selectorNames({dialog, scroll, customerBox, pickCustomerButton, pickEquipmentButton,
                                  dueDayButton, passwordField, noPasswordBox, photoChips, createButton});
        }
    };

    struct DetailsDialog {
        static constexpr Selector dialog{"orderDetailsDialog"};
        static constexpr Selector scroll{"detailsScroll"};
        static constexpr Selector complaintField{"complaintField"};
        static constexpr Selector dueButton{"dueButton"};
        static constexpr Selector passwordField{"passwordField"};
        static constexpr Selector noPasswordBox{"noPasswordBox"};
        // Shown to whoever may reassign the order.
        static constexpr Selector technicianRow{"technicianRow"};
        // An item's row and its remove button are separate families, so a test must complete each
        // prefix by itself; finding the row's name does not give the button's.
        static constexpr SelectorFamily itemRow{"itemRow_"};
        static constexpr SelectorFamily removeItemButton{"removeItemButton_"};
        static constexpr Selector addPartButton{"addPartButton"};
        static constexpr Selector addServiceButton{"addServiceButton"};
        static constexpr Selector saveButton{"saveOrderButton"};
        static constexpr Selector printButton{"printButton"};
        static constexpr Selector previewButton{"previewButton"};
        static constexpr Selector whatsAppButton{"whatsAppButton"};
        // Holds 13 of the group's 15 constants, the two families being left out. technicianRow is
        // listed although it depends on who is looking, so the list tells which names belong to
        // the dialog, not which items are visible together.
        static QStringList all() {
            return selectorNames({dialog, scroll, complaintField, dueButton, passwordField, noPasswordBox,
                                  technicianRow, addPartButton, addServiceButton, saveButton, printButton,
                                  previewButton, whatsAppButton});
        }
    };

    // "Peça usada na OS": the stock's products in a table, the quantity, "Adicionar".
    struct PartDialog {
        static constexpr Selector dialog{"orderPartDialog"};
        static constexpr Selector table{"partTable"};
        static constexpr Selector tableHeading{"partTableHeading"};
        static constexpr SelectorFamily row{"partRow_"};
        static constexpr Selector emptyText{"partEmptyText"};
        static constexpr Selector quantityField{"partQuantityField"};
        static constexpr Selector confirmButton{"confirmPartButton"};
        static QStringList all() {
            return selectorNames({dialog, table, tableHeading, emptyText, quantityField, confirmButton});
        }
    };

    // A service of the catalogue, its quantity and price.
    struct ServiceDialog {
        // RegistryScreen has a ServiceDialog too, named "serviceDialog", for the catalogue's own
        // entry. The "order" at the start of this string keeps the two apart, and the enclosing
        // struct does the same in C++.
        static constexpr Selector dialog{"orderServiceDialog"};
        static constexpr SelectorFamily row{"serviceRow_"};
        static constexpr Selector quantityField{"serviceQuantityField"};
        static constexpr Selector priceField{"servicePriceField"};
        static constexpr Selector description{"serviceDescription"};
        static constexpr Selector confirmButton{"confirmServiceButton"};
        static QStringList all() {
            return selectorNames({dialog, quantityField, priceField, description, confirmButton});
        }
    };

    struct ItemRemovalDialog {
        static constexpr Selector dialog{"itemRemovalDialog"};
        static constexpr Selector text{"itemRemovalText"};
        // The filled background of "Remover", drawn in the error colour.
        static constexpr Selector removeButtonFill{"removeItemButtonFill"};
        static QStringList all() { return selectorNames({dialog, text, removeButtonFill}); }
    };

    struct PhotoDialog {
        static constexpr Selector dialog{"photoDialog"};
        static constexpr Selector image{"photoImage"};
        static QStringList all() { return selectorNames({dialog, image}); }
    };

    // The printed order's preview, a page over the whole window.
    struct PreviewPage {
        static constexpr Selector page{"workOrderPreviewPage"};
        static constexpr Selector title{"previewTitle"};
        static constexpr Selector pages{"previewPages"};
        // The underscore matters here: "previewPages", the name held by pages, does not start with
        // "previewPage_", so a prefix search finds sheets without their container.
        static constexpr SelectorFamily sheet{"previewPage_"};
        static constexpr Selector backButton{"previewBackButton"};
        // Differs from the "printButton" of DetailsDialog, so a test can tell which of the two
        // print buttons it presses.
        static constexpr Selector printButton{"previewPrintButton"};
        static constexpr Selector landscapeButton{"landscapeButton"};
        static QStringList all() {
            return selectorNames({page, title, pages, backButton, printButton, landscapeButton});
        }
    };
};

} // namespace kd::test
