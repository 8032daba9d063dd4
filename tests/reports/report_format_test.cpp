// The report formats (money, quantities, dates, numbers read from records) and the summary figures.
// Run under TZ=America/Sao_Paulo (UTC-3, no daylight saving since 2019).
#include "common/qt_printers.h"
#include "reports/report_format.h"

#include <gtest/gtest.h>

using namespace kd;

namespace {

// expected is UTF-8 text, compared with the formatted amount character by character.
struct MoneyCase {
    double amount;
    const char* expected;
};

class ReportMoneyTest : public ::testing::TestWithParam<MoneyCase> {};

TEST_P(ReportMoneyTest, TwoDecimalsCommaThousandsPoints) {
    EXPECT_EQ(reportMoney(GetParam().amount), QString::fromUtf8(GetParam().expected));
}

// Rounding happens before grouping and may carry: 19.999 becomes 20,00 and -1234.567 becomes
// 1.234,57 with the minus before the currency sign. 0.1 + 0.2 is slightly above 0.3 as a double
// and must not show it.
INSTANTIATE_TEST_SUITE_P(Amounts, ReportMoneyTest,
                         ::testing::Values(MoneyCase{1234.5, "R$ 1.234,50"}, MoneyCase{0, "R$ 0,00"},
                                           MoneyCase{-3, "-R$ 3,00"}, MoneyCase{-1234.567, "-R$ 1.234,57"},
                                           MoneyCase{1000000, "R$ 1.000.000,00"},
                                           MoneyCase{19606.03, "R$ 19.606,03"},
                                           MoneyCase{0.1 + 0.2, "R$ 0,30"}, MoneyCase{19.999, "R$ 20,00"},
                                           MoneyCase{7.05, "R$ 7,05"}));

// value may be a number, a text or null, as records carry quantities in all these forms.
struct QuantityCase {
    Json value;
    const char* expected;
};

class ReportQuantityTest : public ::testing::TestWithParam<QuantityCase> {};

TEST_P(ReportQuantityTest, AtMostThreeDecimalsTrailingZerosDropped) {
    EXPECT_EQ(reportQuantity(GetParam().value), QString::fromUtf8(GetParam().expected))
        << GetParam().value.dump();
}

// In a text a single point is a decimal point, so "2.000" is 2, while the number 1000 is printed
// with a thousands point as "1.000". A text with both separators, such as "1.234,56", is not
// readable and counts as 0. Only zeros after the comma are dropped: 10 and 100 keep theirs.
INSTANTIATE_TEST_SUITE_P(
    Values, ReportQuantityTest,
    ::testing::Values(QuantityCase{3, "3"}, QuantityCase{2.5, "2,5"}, QuantityCase{0.125, "0,125"},
                      QuantityCase{10, "10"}, QuantityCase{100, "100"}, QuantityCase{10.0, "10"},
                      QuantityCase{"2.000", "2"}, QuantityCase{"10,5", "10,5"}, QuantityCase{"0.10", "0,1"},
                      QuantityCase{1.23456, "1,235"}, QuantityCase{-2.5, "-2,5"}, QuantityCase{-40, "-40"},
                      QuantityCase{"1234.500", "1.234,5"}, QuantityCase{1000, "1.000"},
                      QuantityCase{"1.234,56", "0"}, QuantityCase{"abc", "0"}, QuantityCase{Json(), "0"}));

struct NumberCase {
    Json value;
    double expected;
};

class ReportNumberTest : public ::testing::TestWithParam<NumberCase> {};

// Anything that cannot be read as a number gives 0 and not an error, so one bad record cannot stop
// a report, but it also adds nothing to the totals.
TEST_P(ReportNumberTest, CommaOrPointThousandsSeparatorIsZero) {
    EXPECT_DOUBLE_EQ(reportNumber(GetParam().value), GetParam().expected) << GetParam().value.dump();
}

// One separator, comma or point, is taken as the decimal mark; two different ones make the text
// unreadable. A boolean is not taken as 1.
INSTANTIATE_TEST_SUITE_P(Values, ReportNumberTest,
                         ::testing::Values(NumberCase{"10,5", 10.5}, NumberCase{"10.5", 10.5},
                                           NumberCase{"1.234,56", 0}, NumberCase{"1,234.56", 0},
                                           NumberCase{12, 12}, NumberCase{Json(), 0}, NumberCase{"", 0},
                                           NumberCase{true, 0}));

struct DateCase {
    Json value;
    const char* expected;
};

class ReportDateLabelTest : public ::testing::TestWithParam<DateCase> {};

// The expected times hold only in the UTC-3 zone named at the top; in another zone the cases with
// Z or an offset would fail.
TEST_P(ReportDateLabelTest, LocalDayMonthYearHourMinute) {
    EXPECT_EQ(reportDateLabel(GetParam().value), QString::fromUtf8(GetParam().expected))
        << GetParam().value.dump();
}

// A time with an offset is converted: 09:07+02:00 is 07:07 UTC and so 04:07 local. One without an
// offset is already local, and a date alone means its midnight. Seconds are cut off, not rounded,
// so 17:07:59.999Z still gives 14:07. Text in another layout, null and plain numbers give an empty
// label.
INSTANTIATE_TEST_SUITE_P(Values, ReportDateLabelTest,
                         ::testing::Values(DateCase{"2025-03-05T17:07:00Z", "05/03/2025 14:07"},
                                           DateCase{"2025-03-05T17:07:59.999Z", "05/03/2025 14:07"},
                                           // Past midnight in UTC is still the evening before in Brazil.
                                           DateCase{"2025-03-01T02:30:00.000Z", "28/02/2025 23:30"},
                                           DateCase{"2025-03-05T14:07:00", "05/03/2025 14:07"},
                                           DateCase{"2025-03-05T09:07:00+02:00", "05/03/2025 04:07"},
                                           DateCase{"2025-03-05", "05/03/2025 00:00"},
                                           DateCase{"05/03/2025", ""}, DateCase{"amanhã", ""},
                                           DateCase{"", ""}, DateCase{Json(), ""}, DateCase{20250305, ""}));

// --- figures ------------------------------------------------------------------------------------------

TEST(ReportFigures, MovementKindsCountMissingAsAdjustmentAndOthersApart) {
    // Each inner pair of braces builds a JSON object with one key; Json::object() is the row
    // without a "kind".
    const QList<Json> rows{
        {{"kind", "entrada"}},       {{"kind", "saida"}}, {{"kind", "saida"}},
        {{"kind", "ajuste"}},        Json::object(),      {{"kind", nullptr}},
        {{"kind", "transferencia"}}, {{"kind", 5}},       {{"kind", "Entrada"}},
    };
    const ReportFigures figures = reportFigures(rows);
    EXPECT_EQ(figures.rows, 9);
    EXPECT_EQ(figures.movements(QStringLiteral("entrada")), 1);
    EXPECT_EQ(figures.movements(QStringLiteral("saida")), 2);
    // One row says "ajuste"; the row without the key and the one with null are added to it.
    EXPECT_EQ(figures.movements(QStringLiteral("ajuste")), 3);
    EXPECT_EQ(figures.movements(QStringLiteral("transferencia")), 1);
    // A numeric kind is counted under its written form instead of being dropped or added to the
    // adjustments.
    EXPECT_EQ(figures.movements(QStringLiteral("5")), 1);
    // Kinds are case-sensitive: "Entrada" has its own counter and does not add to "entrada".
    EXPECT_EQ(figures.movements(QStringLiteral("Entrada")), 1);
}

TEST(ReportFigures, ThreeMovementCountersStartAtZero) {
    const ReportFigures figures = reportFigures({{{"kind", "outro"}}});
    // The fallback of -1 tells a counter that is present with 0 from one that is missing, which a
    // fallback of 0 would hide.
    EXPECT_EQ(figures.movementKinds.value(QStringLiteral("entrada"), -1), 0);
    EXPECT_EQ(figures.movementKinds.value(QStringLiteral("saida"), -1), 0);
    EXPECT_EQ(figures.movementKinds.value(QStringLiteral("ajuste"), -1), 0);
}

// name becomes the end of the test's name, where the test framework accepts only letters, digits
// and underscores.
struct StockCase {
    const char* name;
    Json product;
    bool atOrBelowMinimum;
    bool withoutStock;
};

class StockFiguresTest : public ::testing::TestWithParam<StockCase> {};

// One product per report, so each counter can only be 0 or 1 and shows directly how that product
// was judged.
TEST_P(StockFiguresTest, MinimumAndStockCounters) {
    const ReportFigures figures = reportFigures({GetParam().product});
    EXPECT_EQ(figures.atOrBelowMinimum, GetParam().atOrBelowMinimum ? 1 : 0) << GetParam().product.dump();
    EXPECT_EQ(figures.withoutStock, GetParam().withoutStock ? 1 : 0) << GetParam().product.dump();
}

// A product counts as at or below its minimum only if that minimum is above 0. "1.000,0" is
// unreadable and reads as 0, so stock 1 is not flagged. Stock that is missing, unreadable, zero or
// negative counts as without stock. Both counters can apply at once: -3 against a minimum of 2
// adds to each.
INSTANTIATE_TEST_SUITE_P(
    Products, StockFiguresTest,
    ::testing::Values(StockCase{"below", {{"stock", "2"}, {"min_stock", "5"}}, true, false},
                      StockCase{"equal", {{"stock", 5}, {"min_stock", "5,0"}}, true, false},
                      StockCase{"above", {{"stock", 6}, {"min_stock", 5}}, false, false},
                      StockCase{"zeroMinimum", {{"stock", 0}, {"min_stock", 0}}, false, true},
                      StockCase{"missingMinimum", {{"stock", -1}}, false, true},
                      StockCase{"unreadableMinimum", {{"stock", 1}, {"min_stock", "1.000,0"}}, false, false},
                      StockCase{"negativeStock", {{"stock", "-3"}, {"min_stock", 2}}, true, true},
                      StockCase{"missingStock", {{"min_stock", 2}}, true, true},
                      StockCase{"unreadableStock", {{"stock", "muito"}}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportFigures, SumsOfMoneyAndItemCounts) {
    // Rows mix the keys of several report kinds, since reportFigures fills all its sums in one
    // pass and a missing key adds nothing.
    const QList<Json> rows{
        {{"labor_cost", "10,5"},
         {"items", {{{"quantity", "2"}, {"unit_price", "3,25"}}, {{"quantity", 1.5}, {"unit_price", 4}}}},
         {"invoice_total", "100.10"},
         {"item_count", 3},
         {"stock", 2},
         {"cost", "1,5"},
         {"price", 4}},
        {{"labor_cost", 20},
         {"items", Json::array()},
         {"invoice_total", "1.000,00"},
         {"item_count", "4"},
         {"stock", -1},
         {"cost", 10},
         {"price", "x"}},
        {{"labor_cost", "1.234,56"}, {"item_count", "2.5"}, {"stock", 3}, {"cost", Json()}, {"price", 0.5}},
        {{"item_count", 2.0}},
        {{"item_count", "x"}},
        {{"item_count", " 7 "}},
    };
    const ReportFigures figures = reportFigures(rows);
    // 10.5 + 20; the third row's "1.234,56" is unreadable and adds 0.
    EXPECT_DOUBLE_EQ(figures.laborTotal, 30.5);
    EXPECT_DOUBLE_EQ(figures.itemsTotal, 2 * 3.25 + 1.5 * 4);
    // Only the first row counts, as "1.000,00" has two separators and reads as 0.
    EXPECT_DOUBLE_EQ(figures.invoicesTotal, 100.10);
    // Whole numbers only: 3, "4" and " 7 "; 2.5, 2.0 and "x" count as 0.
    EXPECT_EQ(figures.invoiceItems, 14);
    // Negative stock lowers the value: 3 - 10 gives -7. The third row has stock 3 but a null cost,
    // so it adds 0.
    EXPECT_DOUBLE_EQ(figures.stockValueAtCost, 2 * 1.5 + -1 * 10);
    // 8 + 1.5 gives 9.5; the second row's price "x" reads as 0, so its negative stock takes
    // nothing away here.
    EXPECT_DOUBLE_EQ(figures.stockValueAtPrice, 2 * 4 + 3 * 0.5);
}

} // namespace
