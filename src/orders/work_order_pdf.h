#pragma once

#include "common/json.h"
#include "documents/pdf/pdf.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kd {

class FontsFolder;

// What the printed work order is built from.
struct WorkOrderPdfInput {
    // The order as GET /work-orders/{id} answered it (the record the details dialog holds).
    Json order;
    // The details dialog's diagnosis, solution and observations editors as they read now, saved or
    // not; the order's stored texts are not printed.
    QString diagnosis;
    QString solution;
    QString observations;
    // The session's company name; when empty the document is headed "Ordem de Serviço".
    QString companyName;
    // The order's public tracking link, the content of the QR code.
    QString trackingLink;
};

struct WorkOrderPdf {
    QByteArray bytes;
    // The same pages, to paint straight onto a printer.
    pdf::Pages pages;
    // When the build failed: the whole message to show, the lead-in included.
    QString failure;

    bool ok() const { return failure.isEmpty(); }
};

// "Não foi possível gerar o PDF da OS: ", the lead-in of every failure of a work order document
// (a tracking link that could not be obtained included).
QString workOrderPdfFailureLeadIn();

// The printable work order: one A4 portrait document, as many pages as the items need. The fonts are
// read from the system's fonts folder (or `fonts`) at every build; a file that cannot be read fails the
// build. From an operation, after the tracking link was obtained under the same lead-in:
//
//     Operation op(m_session, this, FailureText::whole(workOrderPdfFailureLeadIn()));
//     const auto link = co_await op.attempt(getTrackingUrl(order));
//     if (!link)
//         co_return;
//     const WorkOrderPdf pdf = buildWorkOrderPdf(
//         {order, diagnosis, solution, observations, m_session.companyName(), *link});
//     if (!pdf.ok()) {
//         op.message(pdf.failure);
//         co_return;
//     }
//     // pdf.bytes: hand them to the preview, or write them to a file; pdf.pages.print(printer) prints.
WorkOrderPdf buildWorkOrderPdf(const WorkOrderPdfInput& input);
WorkOrderPdf buildWorkOrderPdf(const WorkOrderPdfInput& input, const FontsFolder& fonts);

// The cells of one item's row: description; quantity as received ("0" when missing); "R$ " and the
// unit price as received ("R$ 0,00" when missing); "R$ " and quantity × unit price with two decimals
// and a point, each factor read as a decimal with a point (0 when missing or unreadable).
QStringList workOrderItemCells(const Json& item);

// The order's opening day, "DD/MM/YYYY" in local time, or "—" when `created_at` is not a date.
QString workOrderOpeningDate(const Json& order);

} // namespace kd
