// The date picker's state: the typed date, the moves of the keys, the year view and the month grid.
#include "app/qml_ui.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace kd;

namespace {

const QDate first(2000, 1, 1);
const QDate last(2100, 1, 1);

TEST(TypedDate, ReadsTheBrazilianFormsAndSaysWhatIsWrong) {
    using Kind = TypedDate::Kind;
    const struct {
        const char* typed;
        Kind kind;
        QDate date;
        const char* error; // empty: no message
    } cases[] = {
        {"05/03/2025", Kind::Date, QDate(2025, 3, 5), ""},
        {" 5/3/2025 ", Kind::Date, QDate(2025, 3, 5), ""},
        {"05.03.2025", Kind::Date, QDate(2025, 3, 5), ""},
        {"05-03-2025", Kind::Date, QDate(2025, 3, 5), ""},
        {"05032025", Kind::Date, QDate(2025, 3, 5), ""},
        {"29/02/2024", Kind::Date, QDate(2024, 2, 29), ""},
        // Still being typed: no date yet, and the message only for a press of Enter.
        {"", Kind::Incomplete, {}, "Data incompleta. Digite dia, mês e ano com quatro dígitos, por exemplo 05/03/2025."},
        {"05/03/20", Kind::Incomplete, {}, "Data incompleta. Digite dia, mês e ano com quatro dígitos, por exemplo 05/03/2025."},
        {"0503", Kind::Incomplete, {}, "Data incompleta. Digite dia, mês e ano com quatro dígitos, por exemplo 05/03/2025."},
        // Never a date, whatever follows.
        {"29/02/2025", Kind::Invalid, {}, "Essa data não existe: fevereiro de 2025 tem 28 dias."},
        {"31/04/2025", Kind::Invalid, {}, "Essa data não existe: abril de 2025 tem 30 dias."},
        {"00/01/2025", Kind::Invalid, {}, "Essa data não existe: janeiro de 2025 tem 31 dias."},
        {"05/13/2025", Kind::Invalid, {}, "Mês inválido: use de 01 a 12."},
        {"2025-03-05", Kind::Invalid, {}, "Data inválida. Digite no formato dd/mm/aaaa, por exemplo 05/03/2025."},
        {"05/03/20255", Kind::Invalid, {}, "Data inválida. Digite no formato dd/mm/aaaa, por exemplo 05/03/2025."},
        {"ontem", Kind::Invalid, {}, "Data inválida. Digite no formato dd/mm/aaaa, por exemplo 05/03/2025."},
        {"05/03/0000", Kind::Invalid, {}, "Data inválida. Digite no formato dd/mm/aaaa, por exemplo 05/03/2025."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const TypedDate typed = parseTypedDate(QString::fromUtf8(c.typed));
        EXPECT_EQ(typed.kind, c.kind);
        EXPECT_EQ(typed.date, c.date);
        EXPECT_EQ(typed.error, QString::fromUtf8(c.error));
    }
}

// The keys move the chosen day; the grid follows it; the range holds it.
TEST(DatePickerForm, KeysMoveTheDayWithinTheRange) {
    const struct {
        const char* name;
        QDate start;
        std::function<void(DatePickerForm&)> keys;
        QDate expected;
    } cases[] = {
        {"right at a month's end", QDate(2025, 1, 31), [](DatePickerForm& f) { f.moveDay(1); }, QDate(2025, 2, 1)},
        {"up a week into the year before", QDate(2025, 1, 3), [](DatePickerForm& f) { f.moveDay(-7); },
         QDate(2024, 12, 27)},
        {"page down from the 31st", QDate(2025, 1, 31), [](DatePickerForm& f) { f.moveMonth(1); }, QDate(2025, 2, 28)},
        {"page up twice", QDate(2025, 3, 31), [](DatePickerForm& f) { f.moveMonth(-1); f.moveMonth(-1); },
         QDate(2025, 1, 28)},
        {"left at the first day", first, [](DatePickerForm& f) { f.moveDay(-1); }, first},
        {"page down past the last day", QDate(2099, 12, 15), [](DatePickerForm& f) { f.moveMonth(1); }, last},
        {"a year from a 29 February", QDate(2024, 2, 29), [](DatePickerForm& f) { f.moveYear(1); }, QDate(2025, 2, 28)},
        {"the year view's choice", QDate(2025, 3, 5), [](DatePickerForm& f) { f.chooseYear(2017); }, QDate(2017, 3, 5)},
        {"a year outside the range", QDate(2025, 3, 5), [](DatePickerForm& f) { f.chooseYear(1999); }, QDate(2025, 3, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatePickerForm form(c.start, first, last, QStringLiteral("Prazo"));
        form.setYearView(true);
        c.keys(form);
        EXPECT_EQ(form.selected(), c.expected);
        EXPECT_EQ(form.shownYear(), c.expected.year());
        EXPECT_EQ(form.shownMonth(), c.expected.month());
        EXPECT_EQ(form.entryText(), c.expected.toString(QStringLiteral("dd/MM/yyyy")));
        if (std::string(c.name) == "the year view's choice")
            EXPECT_FALSE(form.yearView());
    }
}

// The grid starts on Sunday: a month whose 1st is a Sunday has no empty cell before it.
TEST(DatePickerForm, MonthGridBlanksAndPaging) {
    DatePickerForm form(QDate(2025, 6, 10), first, last, QStringLiteral("Prazo"));
    EXPECT_EQ(form.leadingBlanks(), 0); // 1 June 2025 is a Sunday
    EXPECT_EQ(form.shownDays(), 30);
    EXPECT_EQ(form.shownTitle(), QStringLiteral("junho de 2025"));
    form.page(1);
    EXPECT_EQ(form.leadingBlanks(), 2); // 1 July 2025 is a Tuesday
    EXPECT_EQ(form.selected(), QDate(2025, 6, 10)); // paging keeps the chosen day
    form.page(-2);
    EXPECT_EQ(form.leadingBlanks(), 4); // 1 May 2025 is a Thursday
    form.page(-12 * 30);
    EXPECT_EQ(form.shownTitle(), QStringLiteral("maio de 2025")); // beyond the range: no move
    DatePickerForm atStart(first, first, last, QStringLiteral("Prazo"));
    EXPECT_FALSE(atStart.canPageBack());
    EXPECT_TRUE(atStart.canPageForward());
    EXPECT_EQ(atStart.leadingBlanks(), 6); // 1 January 2000 is a Saturday
}

// A complete typed date is chosen at once; a wrong one is said at once; a partial one waits for Enter.
TEST(DatePickerForm, TypedDateChoosesOrExplains) {
    DatePickerForm form(QDate(2025, 3, 5), first, last, QStringLiteral("Data inicial do relatório"));
    form.markOpen();
    QSignalSpy closed(&form, &DialogForm::closed);
    EXPECT_EQ(form.entryText(), QStringLiteral("05/03/2025"));

    form.setEntryText(QStringLiteral("17/01/20"));
    EXPECT_EQ(form.entryError(), QString());
    EXPECT_EQ(form.selected(), QDate(2025, 3, 5));
    form.submit();
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_EQ(form.entryError(),
              QStringLiteral("Data incompleta. Digite dia, mês e ano com quatro dígitos, por exemplo 05/03/2025."));

    form.setEntryText(QStringLiteral("17/01/2017"));
    EXPECT_EQ(form.entryError(), QString());
    EXPECT_EQ(form.selected(), QDate(2017, 1, 17));
    EXPECT_EQ(form.shownTitle(), QStringLiteral("janeiro de 2017"));

    form.setEntryText(QStringLiteral("31/12/1999"));
    EXPECT_EQ(form.entryError(), QStringLiteral("Escolha uma data entre 01/01/2000 e 01/01/2100."));
    EXPECT_EQ(form.selected(), QDate(2017, 1, 17));
    form.submit();
    EXPECT_TRUE(closed.isEmpty());

    // Choosing a day in the grid writes it into the entry and clears the message.
    form.select(2017, 1, 20);
    EXPECT_EQ(form.entryText(), QStringLiteral("20/01/2017"));
    EXPECT_EQ(form.entryError(), QString());

    form.setEntryText(QStringLiteral("3/2/2017"));
    EXPECT_EQ(form.selected(), QDate(2017, 2, 3));
    form.submit();
    ASSERT_EQ(closed.size(), 1);
    EXPECT_TRUE(closed[0][0].toBool());
    EXPECT_EQ(form.selected(), QDate(2017, 2, 3));
}

} // namespace
