#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

class QPrinter;

namespace kd {

// Prints a finished PDF document through a print dialog. The window's Ui prints through one of these,
// so window tests can put a recording printer in place of the system dialog.
class PdfPrinter {
public:
    virtual ~PdfPrinter() = default;
    // Asks the user where and how to print `pdf`, under the job name `jobName`, the page orientation
    // starting as given; completes when the document was printed or the dialog cancelled.
    virtual QCoro::Task<void> print(QByteArray pdf, QString jobName, bool landscape) = 0;
};

// The system print dialog (Qt Print Support). The pages are drawn from the PDF with Qt PDF.
class SystemPdfPrinter final : public PdfPrinter {
public:
    QCoro::Task<void> print(QByteArray pdf, QString jobName, bool landscape) override;
};

// Draws every page of `pdf` on `printer`, each scaled to fit its printable area; false when the bytes
// are no readable PDF or the printer cannot be painted on.
bool paintPdfPages(const QByteArray& pdf, QPrinter& printer);

} // namespace kd
