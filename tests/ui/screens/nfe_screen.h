#pragma once

// The NF-e import's review dialog and the invoices tab with its dialogs (src/nfe/qml).

#include "selector.h"

namespace kd::test {

struct NfeScreen {
    struct ReviewDialog {
        static constexpr Selector dialog{"nfeReviewDialog"};
        static constexpr Selector header{"nfeHeader"};
        static constexpr Selector cards{"nfeCards"};
        // A line matched to a product already kept, and a line that makes a new product.
        static constexpr Selector matchedCard{"matchedCard"};
        static constexpr Selector newProductCard{"newProductCard"};
        // An input of a new product's line, by the name of its field ("price", "ean"…).
        static constexpr SelectorFamily field{"nfeField_"};
        static constexpr Selector cancelButton{"nfeCancelButton"};
        static constexpr Selector saveButton{"nfeSaveButton"};
        static QStringList all() {
            return selectorNames(
                {dialog, header, cards, matchedCard, newProductCard, cancelButton, saveButton});
        }
    };

    struct InvoicesTab {
        static constexpr Selector note{"invoicesNote"};
        static constexpr Selector card{"invoiceCard"};
        static constexpr Selector emptyText{"emptyListText"};
        static QStringList all() { return selectorNames({note, card, emptyText}); }
    };

    struct InvoiceDialog {
        static constexpr Selector dialog{"invoiceDialog"};
        static constexpr Selector table{"invoiceTable"};
        static constexpr Selector row{"invoiceRow"};
        static constexpr Selector lineInfoButton{"invoiceLineInfoButton"};
        static constexpr Selector closeButton{"invoiceCloseButton"};
        // An import kept without its lines: the text and "Completar com XML".
        static constexpr Selector noLinesText{"invoiceNoLinesText"};
        static constexpr Selector recoverButton{"invoiceRecoverButton"};
        static QStringList all() {
            return selectorNames(
                {dialog, table, row, lineInfoButton, closeButton, noLinesText, recoverButton});
        }
    };

    // A line's product and tax data, each a section that opens and closes.
    struct InvoiceLineDialog {
        static constexpr Selector dialog{"invoiceLineDialog"};
        static constexpr Selector sectionHeader{"sectionHeader"};
        static constexpr Selector sectionJson{"sectionJson"};
        static constexpr Selector closeButton{"invoiceLineCloseButton"};
        static QStringList all() { return selectorNames({dialog, sectionHeader, sectionJson, closeButton}); }
    };
};

} // namespace kd::test
