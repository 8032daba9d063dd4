#pragma once

// The reports tab (src/reports/qml): the kind, the period, each kind's filters, the buttons, and the
// preview dialog.

#include "selector.h"

namespace kd::test {

// A drop-down of the reports tab (ReportChoice.qml): its box and the entries of its open list.
struct ReportChoiceSelector {
    const char* name;
    QString box() const { return QString::fromLatin1(name) + QStringLiteral("Box"); }
    QString entry(int index) const {
        return QString::fromLatin1(name) + QStringLiteral("Entry_") + QString::number(index);
    }
};

struct ReportsScreen {
    struct Tab {
        static constexpr Selector intro{"reportsIntro"};
        static constexpr ReportChoiceSelector kind{"reportKind"};
        static constexpr Selector period{"reportPeriod"};
        static constexpr Selector startButton{"reportStartButton"};
        static constexpr Selector endButton{"reportEndButton"};
        static constexpr Selector clearPeriodButton{"clearPeriodButton"};
        static constexpr Selector movementFilters{"movementFilters"};
        static constexpr Selector stockFilters{"stockFilters"};
        static constexpr Selector orderFilters{"orderFilters"};
        static constexpr ReportChoiceSelector customer{"reportCustomer"};
        static constexpr Selector orderNumberField{"orderNumberField"};
        static constexpr Selector previewButton{"previewReportButton"};
        static constexpr Selector generateButton{"generateReportButton"};
        // Turns in the button while the report is built.
        static constexpr Selector spinner{"reportSpinner"};
        static QStringList all() {
            return selectorNames({intro, period, startButton, endButton, clearPeriodButton, movementFilters,
                                  stockFilters, orderFilters, orderNumberField, previewButton, generateButton,
                                  spinner},
                                 {kind.box(), customer.box()});
        }
    };

    struct PreviewDialog {
        static constexpr Selector dialog{"reportPreviewDialog"};
        static constexpr Selector title{"reportPreviewTitle"};
        static constexpr Selector closeButton{"closeReportPreviewButton"};
        // A sheet by page index, its image, and the spinner over it while its page is drawn.
        static constexpr SelectorFamily sheet{"reportPreviewPage_"};
        static constexpr SelectorFamily image{"reportPreviewImage_"};
        static constexpr SelectorFamily drawing{"reportPreviewDrawing_"};
        static QStringList all() { return selectorNames({dialog, title, closeButton}); }
    };
};

} // namespace kd::test
