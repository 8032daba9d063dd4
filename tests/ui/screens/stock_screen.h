#pragma once

// The stock tab (src/stock/qml): product cards, the product editor, the movement and activation
// dialogs, and the owner's company settings.

#include "selector.h"

namespace kd::test {

struct StockScreen {
    struct Tab {
        static constexpr Selector view{"productsView"};
        static constexpr Selector emptyText{"emptyListText"};
        // The row of buttons above the list, for those who may change the stock.
        static constexpr Selector buttons{"stockButtons"};
        static constexpr Selector newProductButton{"newProductButton"};
        static constexpr Selector nfeImportButton{"nfeImportButton"};
        static QStringList all() {
            return selectorNames({view, emptyText, buttons, newProductButton, nfeImportButton});
        }
    };

    struct ProductCard {
        static constexpr Selector card{"productCard"};
        static constexpr Selector inactiveChip{"inactiveChip"};
        static constexpr Selector inTestChip{"inTestChip"};
        static constexpr Selector movementButton{"movementButton"};
        static constexpr Selector editButton{"editProductButton"};
        static constexpr Selector activationMenuButton{"activationMenuButton"};
        // The entry of the card's menu, "Desativar produto" or "Reativar produto".
        static constexpr Selector activationEntry{"activationEntry"};
        static QStringList all() {
            return selectorNames(
                {card, inactiveChip, inTestChip, movementButton, editButton, activationMenuButton});
        }
    };

    struct ProductDialog {
        static constexpr Selector dialog{"productDialog"};
        static constexpr Selector scroll{"productScroll"};
        static constexpr Selector errorBanner{"errorBanner"};
        static constexpr Selector inTestBox{"inTestBox"};
        static constexpr Selector balanceLine{"balanceLine"};
        static constexpr Selector saveButton{"saveProductButton"};
        // A field by the key of the product it edits ("price", "ncm"…).
        static constexpr SelectorFamily field{"productField_"};
        static QStringList all() {
            return selectorNames({dialog, scroll, errorBanner, inTestBox, balanceLine, saveButton});
        }
    };

    struct MovementDialog {
        static constexpr Selector dialog{"movementDialog"};
        static constexpr Selector kindSelector{"kindSelector"};
        static constexpr Selector quantityField{"quantityField"};
        static QStringList all() { return selectorNames({dialog, kindSelector, quantityField}); }
    };

    struct ActivationDialog {
        static constexpr Selector dialog{"productActivationDialog"};
        static QStringList all() { return selectorNames({dialog}); }
    };

    struct CompanySettingsDialog {
        static constexpr Selector dialog{"companySettingsDialog"};
        static constexpr Selector requirePriceSwitch{"requirePriceSwitch"};
        static constexpr Selector requireFiscalSwitch{"requireFiscalSwitch"};
        static QStringList all() { return selectorNames({dialog, requirePriceSwitch, requireFiscalSwitch}); }
    };
};

} // namespace kd::test
