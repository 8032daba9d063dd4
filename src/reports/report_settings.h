#pragma once

#include "reports/report_rules.h"

#include <QDate>
#include <QString>

#include <optional>

namespace kd {

// The settings of the reports tab. They outlive the tab and a sign-out; a new profile resets only the
// kind. `busy` and `previewing` tell that a report is being produced and which button started it.
struct ReportSettings {
    QString type = reportKind::movements;
    std::optional<QDate> start;
    std::optional<QDate> end;
    QString movementKind = allMovementKinds;
    std::optional<qint64> productId;
    QString stockFilter = allStock;
    QString productSearchText;
    QString supplier = allSuppliers;
    QString invoiceNumberText;
    QString status = allStatuses;
    std::optional<qint64> customerId;
    QString orderNumberText;
    bool busy = false;
    bool previewing = false;

    bool operator==(const ReportSettings&) const = default;
};

} // namespace kd
