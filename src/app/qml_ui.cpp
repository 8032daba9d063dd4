/*
 * Answers requests for user input by opening QML dialogs, and implements the forms those dialogs
 * are bound to. A pick or save-file call creates its form, awaits showDialog() and then reads the
 * choice, which the form stored before accept(). In the date picker, clicks and keys go through
 * setSelected() and typing goes through setEntryText(); both keep the selected day, the shown
 * month and the entry text in step, and the selection within the allowed range.
 */
#include "app/qml_ui.h"

#include "app/dialog_form.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>

namespace kd {

void QmlUi::message(const QString& text) {
    emit messageRequested(text);
}

QCoro::Task<bool> QmlUi::showDialog(DialogForm* form) {
    // The form is marked open before the signal goes out, so a handler of the signal already meets
    // it in that state.
    form->markOpen();
    emit dialogRequested(form);
    const bool accepted = co_await qCoro(form, &DialogForm::closed);
    // The dialog may still be animating out while bound to the form: wait until it is gone.
    if (!form->viewReleased())
        co_await qCoro(form, &DialogForm::viewReleasedChanged);
    // Go on from a fresh turn of the event loop, not from inside the QML handler that closed the
    // dialog: the operation may destroy the form right away.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return accepted;
}

bool QmlUi::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

QCoro::Task<std::optional<QDate>> QmlUi::pickDate(QDate initial, QDate first, QDate last, QString helpText) {
    // The form lives in this coroutine's frame. That works because showDialog() returns only after
    // the view has let go of the form, so QML is not left bound to a destroyed object.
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
    // An accepted dialog without a file counts as a cancel. Past this check the list below has
    // exactly one entry, so front() is valid.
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

namespace {
// Fixed to Brazilian Portuguese, so month and day names do not follow the system's language.
const QLocale& brazil() {
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}

QString typedForm(QDate date) {
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}
} // namespace

TypedDate parseTypedDate(const QString& text) {
    // One or two digits are enough for day and month, and the separators may differ: "5/3-2025" is
    // read like "05/03/2025".
    static const QRegularExpression whole(QStringLiteral(R"(^(\d{1,2})[/.\-](\d{1,2})[/.\-](\d{4})$)"));
    // Without separators all eight digits are needed, as in "05032025", since "532025" could not
    // be split reliably.
    static const QRegularExpression compact(QStringLiteral(R"(^(\d{2})(\d{2})(\d{4})$)"));
    // What may still become a date as more is typed: up to three groups of digits, the last of at most
    // four.
    static const QRegularExpression partial(QStringLiteral(R"(^\d{0,2}([/.\-]\d{0,2}([/.\-]\d{0,4})?)?$|^\d{3,7}$)"));
    const QString trimmed = text.trimmed();
    TypedDate out;
    auto match = whole.match(trimmed);
    if (!match.hasMatch())
        match = compact.match(trimmed);
    if (!match.hasMatch()) {
        // "05/03", "5/3/25" and an empty text are Incomplete, while "5/3/20255" or letters are
        // Invalid. The difference decides whether setEntryText() shows an error during typing.
        if (partial.match(trimmed).hasMatch()) {
            out.kind = TypedDate::Kind::Incomplete;
            out.error = QStringLiteral("Data incompleta. Digite dia, mês e ano com quatro dígitos, por exemplo "
                                       "05/03/2025.");
        } else {
            out.kind = TypedDate::Kind::Invalid;
            out.error = QStringLiteral("Data inválida. Digite no formato dd/mm/aaaa, por exemplo 05/03/2025.");
        }
        return out;
    }
    const int day = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    const int year = match.captured(3).toInt();
    // The kind stays Invalid until every check has passed, so the early returns below only need to
    // set their text.
    out.kind = TypedDate::Kind::Invalid;
    if (month < 1 || month > 12) {
        out.error = QStringLiteral("Mês inválido: use de 01 a 12.");
        return out;
    }
    // The first of the month gives the month's length before the typed day is tested: 31/02/2025
    // is refused with the message that the month has 28 days.
    const QDate firstOfMonth(year, month, 1);
    if (!firstOfMonth.isValid()) { // the year 0
        out.error = QStringLiteral("Data inválida. Digite no formato dd/mm/aaaa, por exemplo 05/03/2025.");
        return out;
    }
    if (day < 1 || day > firstOfMonth.daysInMonth()) {
        out.error = QStringLiteral("Essa data não existe: %1 tem %2 dias.")
                        .arg(brazil().toString(firstOfMonth, QStringLiteral("MMMM 'de' yyyy")))
                        .arg(firstOfMonth.daysInMonth());
        return out;
    }
    out.kind = TypedDate::Kind::Date;
    out.date = QDate(year, month, day);
    return out;
}

// qBound() needs first to be no later than last. The shown month and the entry text are computed
// from m_selected, so that member has to be declared before them, as members are initialised in
// the order of their declaration.
DatePickerForm::DatePickerForm(QDate initial, QDate first, QDate last, QString helpText, QObject* parent)
    : DialogForm(QStringLiteral("DatePickerDialog"), parent), m_first(first), m_last(last),
      m_selected(qBound(first, initial, last)), m_shown(m_selected.year(), m_selected.month(), 1),
      m_entryText(typedForm(m_selected)), m_helpText(std::move(helpText)) {}

QString DatePickerForm::headline() const {
    return brazil().toString(m_selected, QStringLiteral("ddd, d 'de' MMM"));
}

QString DatePickerForm::shownTitle() const {
    return monthTitle(m_shown.year(), m_shown.month());
}

bool DatePickerForm::canPageBack() const {
    // m_shown is the first of a month, so the limit is cut to the first of its month too. With a
    // range starting on 15 March, paging back works from April but stops at March, although 1
    // March itself cannot be chosen.
    return m_shown > QDate(m_first.year(), m_first.month(), 1);
}

bool DatePickerForm::canPageForward() const {
    return m_shown < QDate(m_last.year(), m_last.month(), 1);
}

void DatePickerForm::setYearView(bool on) {
    if (on == m_yearView)
        return;
    m_yearView = on;
    emit yearViewChanged();
}

bool DatePickerForm::selectable(int year, int month, int day) const {
    const QDate date(year, month, day);
    // The validity test comes first because a calendar grid may ask for a day the month does not
    // have, such as 31 April.
    return date.isValid() && date >= m_first && date <= m_last;
}

bool DatePickerForm::isToday(int year, int month, int day) const {
    return QDate(year, month, day) == QDate::currentDate();
}

// Moves to a date, pulled into the range when it lies outside. Everything typed is replaced by the
// date in dd/MM/yyyy form.
void DatePickerForm::setSelected(QDate date) {
    date = qBound(m_first, date, m_last);
    // Choosing the day that is already selected still has to clean up after bad typing: with 5
    // March selected and "31/02/2025" in the field, the text returns to "05/03/2025" and the error
    // goes, though the selection does not change.
    const bool entryStale = m_entryText != typedForm(date) || !m_entryError.isEmpty();
    if (entryStale) {
        m_entryText = typedForm(date);
        m_entryError.clear();
    }
    if (date != m_selected) {
        m_selected = date;
        emit selectedChanged();
    }
    if (entryStale)
        emit entryChanged();
    show(date);
}

void DatePickerForm::show(QDate month) {
    // Cutting to the first of the month means that moving between two days of one month sends no
    // signal.
    const QDate first(month.year(), month.month(), 1);
    if (first == m_shown)
        return;
    m_shown = first;
    emit shownChanged();
}

void DatePickerForm::select(int year, int month, int day) {
    if (!selectable(year, month, day))
        return;
    setSelected(QDate(year, month, day));
}

QString DatePickerForm::monthTitle(int year, int month) const {
    return brazil().toString(QDate(year, month, 1), QStringLiteral("MMMM 'de' yyyy"));
}

void DatePickerForm::page(int months) {
    // A step beyond the range is refused as a whole, not shortened to the last allowed month.
    // Paging changes only the month on view, not the selected day.
    const QDate target = m_shown.addMonths(months);
    if (target < QDate(m_first.year(), m_first.month(), 1) || target > QDate(m_last.year(), m_last.month(), 1))
        return;
    show(target);
}

void DatePickerForm::moveDay(int days) {
    setSelected(m_selected.addDays(days));
}

void DatePickerForm::moveMonth(int months) {
    setSelected(m_selected.addMonths(months)); // addMonths keeps the day, or takes the month's last one
}

void DatePickerForm::moveYear(int years) {
    // 29 February 2024 moved one year on becomes 28 February 2025, because addYears() falls back
    // to a day that exists.
    setSelected(m_selected.addYears(years));
}

void DatePickerForm::chooseYear(int year) {
    // The year may be allowed while the day is not: with a range from 10 March 2020 and 5 January
    // 2024 selected, choosing 2020 lands on 10 March 2020 through the bound in setSelected(). The
    // year list closes even when the year was refused.
    if (year >= m_first.year() && year <= m_last.year())
        setSelected(m_selected.addYears(year - m_selected.year()));
    setYearView(false);
}

QString DatePickerForm::rangeError() const {
    return QStringLiteral("Escolha uma data entre %1 e %2.").arg(typedForm(m_first), typedForm(m_last));
}

void DatePickerForm::setEntryText(const QString& text) {
    if (text == m_entryText)
        return;
    m_entryText = text;
    const TypedDate typed = parseTypedDate(text);
    // While the text may still become a date nothing is said; a complete one is taken or refused at once.
    if (typed.kind == TypedDate::Kind::Date && (typed.date < m_first || typed.date > m_last))
        m_entryError = rangeError();
    else if (typed.kind == TypedDate::Kind::Invalid)
        m_entryError = typed.error;
    else
        m_entryError.clear();
    // The selection is changed here and not through setSelected(), which would rewrite "5/3/2025"
    // to "05/03/2025" while the user is still typing. An incomplete or refused text leaves the
    // earlier selection in place.
    if (typed.kind == TypedDate::Kind::Date && m_entryError.isEmpty() && typed.date != m_selected) {
        m_selected = typed.date;
        emit selectedChanged();
        show(typed.date);
    }
    emit entryChanged();
}

void DatePickerForm::submit() {
    // Text equal to the selected day needs no parsing. Otherwise an unfinished entry such as
    // "05/03", which was tolerated during typing, is now shown as an error and the dialog stays
    // open.
    if (m_entryText != typedForm(m_selected)) {
        const TypedDate typed = parseTypedDate(m_entryText);
        QString error = typed.error;
        if (typed.kind == TypedDate::Kind::Date && (typed.date < m_first || typed.date > m_last))
            error = rangeError();
        if (!error.isEmpty()) {
            m_entryError = error;
            emit entryChanged();
            return;
        }
        // Another way of writing the chosen day ("5/3/2025"): taken as it is.
    }
    accept();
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
    // A local file becomes a plain path; another address is kept whole as text.
    m_chosenPath = file.isLocalFile() ? file.toLocalFile() : file.toString();
    accept();
}

std::vector<PickedFile> describePickedFiles(const QList<QUrl>& files) {
    std::vector<PickedFile> out;
    out.reserve(static_cast<size_t>(files.size()));
    for (const QUrl& url : files) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
        const QFileInfo info(path);
        // Only name, size and path are filled in, as the file is not opened here. QFileInfo
        // reports a size of 0 for a path that does not exist, so such an entry stays in the list.
        out.push_back(PickedFile{info.fileName(), info.size(), {}, path});
    }
    return out;
}

} // namespace kd
