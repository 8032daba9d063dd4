/*
 * Creates the reports controller for the session, offers it to QML, and registers the tab's view
 * and preview dialog on the main screen.
 */
#include "reports/reports_module.h"

#include "app/subsystem.h"
#include "reports/reports_controller.h"

namespace kd {

ReportsController* installReports(SubsystemSetup& setup) {
    auto* reports = new ReportsController(setup.session);
    setup.provideToQml(reports);
    MainScreen& screen = setup.screen();
    screen.registerTabView(ReportsTab, QStringLiteral("ReportsView"));
    screen.registerDialogs({QStringLiteral("ReportPreviewDialog")});
    return reports;
}

} // namespace kd
