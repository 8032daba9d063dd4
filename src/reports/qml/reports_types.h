#pragma once

// The reports subsystem's C++ types as the QML module KovraDunel knows them (see qml/app_types.h).

#include "qml/app_types.h"
#include "reports/reports_controller.h"

namespace kd {

// The reports tab: Reports.kinds, Reports.startGenerateReport(previewInApp), ...
struct ReportsForeign {
    Q_GADGET
    QML_FOREIGN(kd::ReportsController)
    QML_NAMED_ELEMENT(Reports)
    QML_SINGLETON
public:
    static ReportsController* create(QQmlEngine* engine, QJSEngine*) {
        return qmlsingleton::provided<ReportsController>(engine);
    }
};

struct ReportPreviewFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::ReportPreviewForm)
    QML_NAMED_ELEMENT(ReportPreviewForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

} // namespace kd
