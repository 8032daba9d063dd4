/*
 * Prepares a printer from a job, shows the print dialog without blocking the event loop, and lets
 * the job paint itself once the user accepts.
 */
#include "app/printing.h"

#include <QCoroSignal>
#include <QPrintDialog>
#include <QPrinter>

namespace kd {

void setUpPrinter(QPrinter& printer, const PrintJob& job) {
    printer.setDocName(job.name);
    printer.setPageSize(job.pageSize);
    printer.setPageOrientation(job.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

QCoro::Task<void> SystemDocumentPrinter::print(PrintJob job) {
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer, job);
    QPrintDialog dialog(&printer);
    dialog.open();
    const int result = co_await qCoro(&dialog, &QDialog::finished);
    // Calling an empty paint function would throw, hence the second test.
    if (result == QDialog::Accepted && job.paint)
        job.paint(printer);
}

} // namespace kd
