/*
 * Prints a PDF by rendering each page to a picture and painting it on the printer. print() sets up
 * the printer, waits for the dialog without blocking the event loop, and calls paintPdfPages()
 * only when the user accepted.
 */
#include "app/pdf_printer.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

namespace kd {

QCoro::Task<void> SystemPdfPrinter::print(QByteArray pdf, QString jobName, bool landscape) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPrintDialog dialog(&printer);
    dialog.open();
    const int result = co_await qCoro(&dialog, &QDialog::finished);
    if (result == QDialog::Accepted)
        paintPdfPages(pdf, printer);
}

bool paintPdfPages(const QByteArray& pdf, QPrinter& printer) {
    QByteArray bytes = pdf;
    // The buffer is declared before the document, so it is destroyed after the document that reads
    // from it.
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Pages are drawn as pictures of at most 300 dpi: enough for paper, and a page of a 1200 dpi
    // printer would otherwise take hundreds of megabytes.
    const qreal dpi = std::min(300, printer.resolution());
    const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
    for (int page = 0; page < document.pageCount(); ++page) {
        // begin() already opened the first sheet, so a new one is asked for only from the second
        // page on.
        if (page > 0 && !printer.newPage())
            break;
        const QSizeF points = document.pagePointSize(page);
        // PDF points are 1/72 inch: an A4 page of 595 by 842 points at 300 dpi becomes 2479 by
        // 3508 pixels.
        const QSize pixels = (points * dpi / 72.0).toSize();
        const QImage image = document.render(page, pixels);
        // The natural size in printer pixels. It is only ever shrunk to the printable area, never
        // enlarged.
        QSizeF target = points * printer.resolution() / 72.0;
        if (target.width() > area.width() || target.height() > area.height())
            target.scale(area.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(QPointF(0, 0), target), image);
    }
    return painter.end();
}

} // namespace kd
