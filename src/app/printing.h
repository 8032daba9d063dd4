#pragma once

#include <QCoroTask>
#include <QPageSize>
#include <QString>

#include <functional>

class QPrinter;

namespace kd {

// A document handed to the print dialog: the job's name, the paper and page orientation the dialog
// starts with, and what paints the pages onto the printer as the user left it set up (false when the
// printer could not be painted on).
struct PrintJob {
    QString name;
    QPageSize pageSize = QPageSize(QPageSize::A4);
    bool landscape = false;
    std::function<bool(QPrinter&)> paint;
};

// The printer as the print dialog starts with it: the job's name, paper and orientation.
void setUpPrinter(QPrinter& printer, const PrintJob& job);

// Prints a document through a print dialog. The window's Ui prints through one of these, so window
// tests can put a recording printer in place of the system dialog.
class DocumentPrinter {
public:
    virtual ~DocumentPrinter() = default;
    // Asks the user where and how to print `job`; completes when it was printed or the dialog cancelled.
    virtual QCoro::Task<void> print(PrintJob job) = 0;
};

// The system print dialog (Qt Print Support). The job paints its pages straight onto the printer, so
// text stays text.
class SystemDocumentPrinter final : public DocumentPrinter {
public:
    QCoro::Task<void> print(PrintJob job) override;
};

} // namespace kd
