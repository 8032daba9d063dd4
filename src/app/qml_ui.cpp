#include "app/qml_ui.h"

#include "app/dialog_form.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

namespace kd {

void QmlUi::message(const QString& text) {
    emit messageRequested(text);
}

QCoro::Task<bool> QmlUi::showDialog(DialogForm* form) {
    if (!form->isOpen()) {
        form->markOpen();
        emit dialogRequested(form);
        // A form without a view is rejected at once.
        if (!form->isOpen()) {
            co_await viewGone(form);
            co_return false;
        }
    }
    const bool accepted = co_await qCoro(form, &DialogForm::answered);
    if (!form->isOpen())
        co_await viewGone(form);
    co_return accepted;
}

QCoro::Task<void> QmlUi::closeDialog(DialogForm* form) {
    form->finish();
    co_await viewGone(form);
}

QCoro::Task<void> QmlUi::viewGone(DialogForm* form) {
    // The dialog may still be animating out while bound to the form: wait until it is gone.
    if (!form->viewReleased())
        co_await qCoro(form, &DialogForm::viewReleasedChanged);
    // Go on from a fresh turn of the event loop, not from inside the QML handler that closed the
    // dialog: the operation may destroy the form right away.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

bool QmlUi::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

QCoro::Task<std::optional<QDate>> QmlUi::pickDate(QDate initial, QDate first, QDate last, QString helpText) {
    DatePickerForm form(initial, first, last, std::move(helpText));
    if (!co_await showDialog(&form))
        co_return std::nullopt;
    co_return form.selected();
}

QCoro::Task<std::vector<PickedFile>> QmlUi::pickImages() {
    ImagePickerForm form;
    if (!co_await showDialog(&form))
        co_return std::vector<PickedFile>{};
    co_return describePickedFiles(form.chosen());
}

QCoro::Task<std::optional<PickedFile>> QmlUi::pickXmlFile() {
    XmlPickerForm form;
    if (!co_await showDialog(&form) || form.chosen().isEmpty())
        co_return std::nullopt;
    auto described = describePickedFiles({form.chosen()});
    co_return std::move(described.front());
}

QCoro::Task<void> QmlUi::printDocument(PrintJob job) {
    co_await m_printer->print(std::move(job));
}

QCoro::Task<std::optional<QString>> QmlUi::chooseSaveFile(QString suggestedName, QString filter,
                                                          QString title) {
    SaveFileForm form(std::move(suggestedName), std::move(filter));
    form.setTitle(title);
    if (!co_await showDialog(&form) || form.chosenPath().isEmpty())
        co_return std::nullopt;
    co_return form.chosenPath();
}

DatePickerForm::DatePickerForm(QDate initial, QDate first, QDate last, QString helpText, QObject* parent)
    : DialogForm(QStringLiteral("DatePickerDialog"), parent), m_first(first), m_last(last),
      m_selected(qBound(first, initial, last)), m_helpText(std::move(helpText)) {}

QString DatePickerForm::headline() const {
    return QLocale(QLocale::Portuguese, QLocale::Brazil)
        .toString(m_selected, QStringLiteral("ddd, d 'de' MMM"));
}

bool DatePickerForm::selectable(int year, int month, int day) const {
    const QDate date(year, month, day);
    return date.isValid() && date >= m_first && date <= m_last;
}

void DatePickerForm::select(int year, int month, int day) {
    if (!selectable(year, month, day) || QDate(year, month, day) == m_selected)
        return;
    m_selected = QDate(year, month, day);
    emit selectedChanged();
}

QString DatePickerForm::monthTitle(int year, int month) const {
    return QLocale(QLocale::Portuguese, QLocale::Brazil)
        .toString(QDate(year, month, 1), QStringLiteral("MMMM 'de' yyyy"));
}

ImagePickerForm::ImagePickerForm(QObject* parent) : DialogForm(QStringLiteral("ImagePickerDialog"), parent) {}

void ImagePickerForm::choose(const QList<QUrl>& files) {
    m_chosen = files;
    accept();
}

XmlPickerForm::XmlPickerForm(QObject* parent) : DialogForm(QStringLiteral("XmlPickerDialog"), parent) {}

void XmlPickerForm::choose(const QUrl& file) {
    m_chosen = file;
    accept();
}

SaveFileForm::SaveFileForm(QString suggestedName, QString filter, QObject* parent)
    : DialogForm(QStringLiteral("SaveFileDialog"), parent), m_suggestedName(std::move(suggestedName)),
      m_filter(std::move(filter)) {}

void SaveFileForm::choose(const QUrl& file) {
    m_chosenPath = file.isLocalFile() ? file.toLocalFile() : file.toString();
    accept();
}

std::vector<PickedFile> describePickedFiles(const QList<QUrl>& files) {
    std::vector<PickedFile> out;
    out.reserve(static_cast<size_t>(files.size()));
    for (const QUrl& url : files) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
        const QFileInfo info(path);
        out.push_back(PickedFile{info.fileName(), info.size(), {}, path});
    }
    return out;
}

} // namespace kd
