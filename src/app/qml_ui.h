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
    SystemDocumentPrinter m_systemPrinter;
    DocumentPrinter* m_printer = &m_systemPrinter;
};

// What a typed date says: a date (not yet checked against a range), a text still being typed, or a
// text that cannot become a date, with the reason in the words the picker shows.
struct TypedDate {
    enum class Kind { Date, Incomplete, Invalid };
    Kind kind = Kind::Incomplete;
    QDate date;
    QString error;
};

// Reads a date typed the Brazilian way: day, month and a four-digit year separated by "/", "." or "-"
// ("05/03/2025", "5/3/2025"), or eight digits in a row ("05032025").
TypedDate parseTypedDate(const QString& text);

// State of the date picker dialog (DatePickerDialog.qml). Dates travel as year, month (1-12) and day,
// so no time zone can shift them on the way to and from QML. The picker shows one month (the grid
// starts on Sunday) or, in its year view, every year of its range; the keys move the chosen day and
// a typed date in the entry field chooses it as soon as it is complete.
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
    Q_PROPERTY(int shownYear READ shownYear NOTIFY shownChanged)
    Q_PROPERTY(int shownMonth READ shownMonth NOTIFY shownChanged)
    Q_PROPERTY(QString shownTitle READ shownTitle NOTIFY shownChanged)
    Q_PROPERTY(int leadingBlanks READ leadingBlanks NOTIFY shownChanged)
    Q_PROPERTY(int shownDays READ shownDays NOTIFY shownChanged)
    Q_PROPERTY(bool canPageBack READ canPageBack NOTIFY shownChanged)
    Q_PROPERTY(bool canPageForward READ canPageForward NOTIFY shownChanged)
    Q_PROPERTY(bool yearView READ yearView WRITE setYearView NOTIFY yearViewChanged)
    Q_PROPERTY(QString entryText READ entryText WRITE setEntryText NOTIFY entryChanged)
    Q_PROPERTY(QString entryError READ entryError NOTIFY entryChanged)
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

    // The month the grid shows: "março de 2025", the empty cells before its first day in a week that
    // starts on Sunday (none when the 1st is a Sunday), and its number of days.
    int shownYear() const { return m_shown.year(); }
    int shownMonth() const { return m_shown.month(); }
    QString shownTitle() const;
    int leadingBlanks() const { return m_shown.dayOfWeek() % 7; }
    int shownDays() const { return m_shown.daysInMonth(); }
    bool canPageBack() const;
    bool canPageForward() const;
    bool yearView() const { return m_yearView; }
    void setYearView(bool on);

    // The entry field: the chosen day as dd/mm/aaaa, or what the user is typing, and why it is refused.
    const QString& entryText() const { return m_entryText; }
    void setEntryText(const QString& text);
    const QString& entryError() const { return m_entryError; }

    Q_INVOKABLE bool selectable(int year, int month, int day) const;
    Q_INVOKABLE bool isToday(int year, int month, int day) const;
    Q_INVOKABLE void select(int year, int month, int day);
    // "março de 2025" for a month.
    Q_INVOKABLE QString monthTitle(int year, int month) const;
    // Shows the month `months` away from the shown one; the chosen day stays.
    Q_INVOKABLE void page(int months);
    // Moves the chosen day by days, by months (the day kept, or the month's last one) or by years,
    // never beyond the range; the grid follows it.
    Q_INVOKABLE void moveDay(int days);
    Q_INVOKABLE void moveMonth(int months);
    Q_INVOKABLE void moveYear(int years);
    // The year view's choice: the same day and month in that year (or the nearest allowed day), then
    // back to the month grid.
    Q_INVOKABLE void chooseYear(int year);
    // OK, or Enter: closes with the chosen day unless the entry holds a date that cannot be taken.
    void submit() override;

signals:
    void selectedChanged();
    void shownChanged();
    void yearViewChanged();
    void entryChanged();

private:
    void setSelected(QDate date);
    void show(QDate month);
    QString rangeError() const;

    QDate m_first;
    QDate m_last;
    QDate m_selected;
    QDate m_shown; // the first day of the shown month
    bool m_yearView = false;
    QString m_entryText;
    QString m_entryError;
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
