#pragma once

#include "app/dialog_form.h"
#include "app/printing.h"
#include "app/ui.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace kd {

// The Ui port for the real window: asks Main.qml to draw dialogs and messages through signals.
class QmlUi : public QObject, public Ui {
    Q_OBJECT
public:
    using QObject::QObject;

    void message(const QString& text) override;
    QCoro::Task<bool> showDialog(DialogForm* form) override;
    QCoro::Task<void> closeDialog(DialogForm* form) override;
    bool openUrl(const QUrl& url) override;
    QCoro::Task<std::optional<QDate>> pickDate(QDate initial, QDate first, QDate last,
                                               QString helpText) override;
    QCoro::Task<std::vector<PickedFile>> pickImages() override;
    QCoro::Task<std::optional<PickedFile>> pickXmlFile() override;
    QCoro::Task<void> printDocument(PrintJob job) override;
    QCoro::Task<std::optional<QString>> chooseSaveFile(QString suggestedName, QString filter,
                                                       QString title) override;

    // Where printDocument prints: the system print dialog unless another printer was put in its place.
    void setPrinter(DocumentPrinter* printer) { m_printer = printer ? printer : &m_systemPrinter; }

signals:
    void messageRequested(const QString& text);
    void dialogRequested(QObject* form);

private:
    // Waits until the closed dialog's view is gone, then goes on from a fresh turn of the event loop.
    static QCoro::Task<void> viewGone(DialogForm* form);

    SystemDocumentPrinter m_systemPrinter;
    DocumentPrinter* m_printer = &m_systemPrinter;
};

// State of the date picker dialog (DatePickerDialog.qml). Dates travel as year, month (1-12) and day,
// so no time zone can shift them on the way to and from QML.
class DatePickerForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(QString helpText READ helpText CONSTANT)
    Q_PROPERTY(int selectedYear READ selectedYear NOTIFY selectedChanged)
    Q_PROPERTY(int selectedMonth READ selectedMonth NOTIFY selectedChanged)
    Q_PROPERTY(int selectedDay READ selectedDay NOTIFY selectedChanged)
    Q_PROPERTY(QString headline READ headline NOTIFY selectedChanged)
    Q_PROPERTY(int firstYear READ firstYear CONSTANT)
    Q_PROPERTY(int firstMonth READ firstMonth CONSTANT)
    Q_PROPERTY(int lastYear READ lastYear CONSTANT)
    Q_PROPERTY(int lastMonth READ lastMonth CONSTANT)
public:
    DatePickerForm(QDate initial, QDate first, QDate last, QString helpText, QObject* parent = nullptr);

    const QString& helpText() const { return m_helpText; }
    QDate selected() const { return m_selected; }
    int selectedYear() const { return m_selected.year(); }
    int selectedMonth() const { return m_selected.month(); }
    int selectedDay() const { return m_selected.day(); }
    // The chosen day as the picker's header writes it in Brazilian Portuguese ("qua., 5 de mar.").
    QString headline() const;
    int firstYear() const { return m_first.year(); }
    int firstMonth() const { return m_first.month(); }
    int lastYear() const { return m_last.year(); }
    int lastMonth() const { return m_last.month(); }

    Q_INVOKABLE bool selectable(int year, int month, int day) const;
    Q_INVOKABLE void select(int year, int month, int day);
    // "março de 2025" for the month shown by the grid.
    Q_INVOKABLE QString monthTitle(int year, int month) const;

signals:
    void selectedChanged();

private:
    QDate m_first;
    QDate m_last;
    QDate m_selected;
    QString m_helpText;
};

// State of the image picker (ImagePickerDialog.qml): the files the platform dialog returned.
class ImagePickerForm : public kd::DialogForm {
    Q_OBJECT
public:
    explicit ImagePickerForm(QObject* parent = nullptr);
    const QList<QUrl>& chosen() const { return m_chosen; }
    Q_INVOKABLE void choose(const QList<QUrl>& files);

private:
    QList<QUrl> m_chosen;
};

// State of the XML file picker (XmlPickerDialog.qml): the one file the platform dialog returned.
class XmlPickerForm : public kd::DialogForm {
    Q_OBJECT
public:
    explicit XmlPickerForm(QObject* parent = nullptr);
    const QUrl& chosen() const { return m_chosen; }
    Q_INVOKABLE void choose(const QUrl& file);

private:
    QUrl m_chosen;
};

// State of the save-file dialog (SaveFileDialog.qml): the name offered and the file chosen.
class SaveFileForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(QString suggestedName READ suggestedName CONSTANT)
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT)
public:
    SaveFileForm(QString suggestedName, QString filter, QObject* parent = nullptr);
    const QString& suggestedName() const { return m_suggestedName; }
    QStringList nameFilters() const { return {m_filter}; }
    const QString& chosenPath() const { return m_chosenPath; }
    Q_INVOKABLE void choose(const QUrl& file);

private:
    QString m_suggestedName;
    QString m_filter;
    QString m_chosenPath;
};

// Name, size and path of local files, in the given order; nothing is read.
std::vector<PickedFile> describePickedFiles(const QList<QUrl>& files);

} // namespace kd
