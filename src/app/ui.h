#pragma once

#include "app/printing.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace kd {

class DialogForm;

// A file chosen in the platform picker: its name with extension, its size, where it lies, and its
// content once read (empty until then, or when it could not be read). The picker never reads a file:
// the operation checks name and size first and reads only what passes (readPickedFile).
struct PickedFile {
    QString name;
    qint64 size = 0;
    QByteArray bytes;
    QString path;
};

// Fills `bytes` from `path`, reading at most `limit` bytes; a file that is unreadable, or larger
// than the limit by now, is left empty.
void readPickedFile(PickedFile& file, qint64 limit);

// Everything an operation asks of the screen. The real window implements it with QML (QmlUi);
// tests answer it from a script (ScriptedUi), so every behaviour runs headless.
class Ui {
public:
    virtual ~Ui() = default;

    // A transient message bar at the bottom of the window.
    virtual void message(const QString& text) = 0;

    // Shows the modal dialog drawn for `form` (unless it is shown already) and waits for the user's
    // answer; true when it was confirmed. A dialog held open (DialogForm::holdOpen) stays on screen
    // after a confirmation, for the operation to save and then close it with closeDialog; any other
    // dialog is closed and gone when this returns.
    virtual QCoro::Task<bool> showDialog(DialogForm* form) = 0;

    // Closes a dialog held open (confirmed, if it is still open) and waits until it is gone.
    virtual QCoro::Task<void> closeDialog(DialogForm* form);

    // Opens a link (a web page, or a local file such as a PDF) with the system's handler; false when
    // it could not.
    virtual bool openUrl(const QUrl& url) = 0;

    // The platform date picker starting on `initial`, selectable from `first` to `last`; none when
    // cancelled.
    virtual QCoro::Task<std::optional<QDate>> pickDate(QDate initial, QDate first, QDate last,
                                                       QString helpText) = 0;

    // The platform file picker for images, several at once, their contents not read yet; empty when
    // cancelled.
    virtual QCoro::Task<std::vector<PickedFile>> pickImages() = 0;

    // The platform file picker for one file with the extension "xml", its content not read yet; none
    // when cancelled (or when the port has no such picker).
    virtual QCoro::Task<std::optional<PickedFile>> pickXmlFile();

    // The system print dialog for a document, set up as the job says; completes when the user printed
    // or cancelled. A port that cannot print does nothing.
    virtual QCoro::Task<void> printDocument(PrintJob job);

    // The platform save-file dialog titled `title`, offering `suggestedName`, with a file-type filter
    // such as "PDF (*.pdf)"; the chosen path, none when cancelled (or when the port has no such dialog).
    virtual QCoro::Task<std::optional<QString>> chooseSaveFile(QString suggestedName, QString filter,
                                                               QString title);
};

} // namespace kd
