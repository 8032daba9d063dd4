#include "app/ui.h"

#include "app/dialog_form.h"

#include <QFile>

namespace kd {

QCoro::Task<void> Ui::closeDialog(DialogForm* form) {
    form->finish();
    co_return;
}

QCoro::Task<void> Ui::printDocument(PrintJob) {
    co_return;
}

QCoro::Task<std::optional<PickedFile>> Ui::pickXmlFile() {
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> Ui::chooseSaveFile(QString, QString, QString) {
    co_return std::nullopt;
}

void readPickedFile(PickedFile& file, qint64 limit) {
    if (!file.bytes.isEmpty() || file.path.isEmpty())
        return;
    QFile source(file.path);
    if (!source.open(QIODevice::ReadOnly))
        return;
    // One byte past the limit tells a file that grew since it was picked.
    QByteArray bytes = source.read(limit + 1);
    if (bytes.size() <= limit)
        file.bytes = std::move(bytes);
}

} // namespace kd
