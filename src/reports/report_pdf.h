#pragma once

#include "common/json.h"
#include "documents/pdf/pdf.h"
#include "reports/report_format.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace kd {

// What a report document is built from: the rows gathered for one report kind and the line of the
// filters that gathered them.
struct ReportPdfInput {
    QString filterLine;
    bool isInvoices = false;
    QList<Json> rows;
    bool isStockPosition = false;
    bool isMovements = false;
    // The session's company; the running header reads "Empresa" when it is empty.
    QString companyName;
    // Local time of the run, printed as "Gerado em DD/MM/YYYY HH:MM" (the time of the build when it is
    // not set).
    QDateTime generatedAt;
};

// The report as a paginated A4 landscape PDF: running header and footer ("Página N de M") on every
// page, the title, the filter line, the summary figures and the kind's table (the work order report
// adds a section per order, the stock position report a note with the estimated totals). The kind is
// decided in this order: movements, stock position, invoices, work orders (no flag set).
// Throws kd::Error (text "Exception: …") when the document cannot be built.
QByteArray buildReportPdf(const ReportPdfInput& input);
// The same document laid out, to be written as a PDF or painted straight onto a printer.
pdf::Pages layOutReport(const ReportPdfInput& input);

} // namespace kd
