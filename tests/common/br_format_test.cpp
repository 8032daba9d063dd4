/*
 * Checks the text a Brazilian user reads for money, quantities, rates and dates, and how the
 * numbers they type are understood or refused. Most tests walk a table of inputs and expected
 * results; the table of record values goes through one switch that picks the formatter for each
 * kind. An environment sets the time zone before the first test, because the expected hours depend
 * on it. The last test joins both directions: what the formatters show must parse back to the same
 * number.
 */
#include "common/br_format.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

using namespace Qt::StringLiterals;
using kd::Json;

namespace {

// The shop's clock is São Paulo (three hours behind UTC), so a UTC value shown without conversion,
// or an invoice's own offset converted, shows up as a wrong hour.
class ShopClock : public ::testing::Environment {
public:
    void SetUp() override {
        // Setting the variable is not enough on its own: tzset() makes the C library read it
        // again.
        qputenv("TZ", "America/Sao_Paulo");
        tzset();
    }
};
// The variable exists only so that the registration runs during static initialisation, before the
// tests start. GoogleTest owns the environment from then on and deletes it, so it must come from
// new and must not be deleted here.
const auto* const shopClock = ::testing::AddGlobalTestEnvironment(new ShopClock);

enum class Kind { Money, UnitPrice, Quantity, QuantityWithUnit, Rate, Date, DateTime };

struct FormatCase {
    Kind kind;
    Json value;
    QString expected;
};

QString formatted(const FormatCase& c) {
    switch (c.kind) {
    case Kind::Money:
        return kd::formatMoney(c.value);
    case Kind::UnitPrice:
        // With 10 as the second argument the cases expect trailing zeros to go, but never below
        // two decimals: "12.3456000000" gives "R$ 12,3456" and "1999.9" gives "R$ 1.999,90".
        return kd::formatMoney(c.value, 10);
    case Kind::Quantity:
        return kd::formatQuantity(c.value);
    case Kind::QuantityWithUnit:
        return kd::formatQuantity(c.value, u"UN"_s);
    case Kind::Rate:
        return kd::formatRate(c.value);
    case Kind::Date:
        return kd::formatDateValue(c.value);
    case Kind::DateTime:
        return kd::formatDateTimeValue(c.value);
    }
    // Reached only by a value outside the enumerators. With no default in the switch, a compiler
    // can still warn when a new kind has no case.
    return {};
}

TEST(BrazilianFormat, ValuesOfRecordsAsTheUserReadsThem) {
    // Values come as JSON text or as JSON numbers, and both must be read. Rounding comes before
    // grouping and before the sign: 999.999 becomes "R$ 1.000,00", and "-0.001" rounds to zero and
    // loses its minus. Null and blank text give a dash, while text that is not a number is shown
    // as it came. In the date rows, 01:30 UTC on the 16th is 22:30 on the 15th in São Paulo, so
    // the day changes along with the hour.
    const FormatCase cases[] = {
        // Money: two decimals, thousands points, the sign before "R$".
        {Kind::Money, "150.00", u"R$ 150,00"_s},
        {Kind::Money, "1234.5", u"R$ 1.234,50"_s},
        {Kind::Money, "19606.03", u"R$ 19.606,03"_s},
        {Kind::Money, "1234567.891", u"R$ 1.234.567,89"_s},
        {Kind::Money, 0, u"R$ 0,00"_s},
        {Kind::Money, 260, u"R$ 260,00"_s},
        {Kind::Money, 999.999, u"R$ 1.000,00"_s},
        {Kind::Money, "-3", u"-R$ 3,00"_s},
        {Kind::Money, "-1234.5", u"-R$ 1.234,50"_s},
        {Kind::Money, "-0.001", u"R$ 0,00"_s},
        {Kind::Money, " 15.90 ", u"R$ 15,90"_s},
        {Kind::Money, nullptr, u"—"_s},
        {Kind::Money, "  ", u"—"_s},
        {Kind::Money, "a combinar", u"a combinar"_s},
        {Kind::Money, "1,5", u"1,5"_s}, // not a wire number: shown as sent, never misread
        // Invoice unit prices keep the decimals they carry, at least two.
        {Kind::UnitPrice, "260.0000000000", u"R$ 260,00"_s},
        {Kind::UnitPrice, "12.3456000000", u"R$ 12,3456"_s},
        {Kind::UnitPrice, "1999.9", u"R$ 1.999,90"_s},
        // Quantities without needless zeros.
        {Kind::Quantity, "1.000", u"1"_s},
        {Kind::Quantity, "15.000", u"15"_s},
        {Kind::Quantity, "2.500", u"2,5"_s},
        {Kind::Quantity, "0.125", u"0,125"_s},
        {Kind::Quantity, "1234.5", u"1.234,5"_s},
        {Kind::Quantity, "1000", u"1.000"_s},
        {Kind::Quantity, 3.0, u"3"_s},
        {Kind::Quantity, "1.2345", u"1,2345"_s},
        {Kind::Quantity, "-2.000", u"-2"_s},
        {Kind::Quantity, nullptr, u"—"_s},
        {Kind::QuantityWithUnit, "5.000", u"5 UN"_s},
        {Kind::QuantityWithUnit, "2.5", u"2,5 UN"_s},
        {Kind::QuantityWithUnit, nullptr, u"—"_s},
        // Rates.
        {Kind::Rate, "18.00", u"18%"_s},
        {Kind::Rate, "7.60", u"7,6%"_s},
        {Kind::Rate, "4.65", u"4,65%"_s},
        {Kind::Rate, 0, u"0%"_s},
        {Kind::Rate, nullptr, u"—"_s},
        {Kind::Rate, "", u"—"_s},
        // Dates: an offset other than UTC is the writer's clock, shown as written; UTC is the
        // backend's record, shown on the shop's clock.
        {Kind::DateTime, "2021-12-15T09:43:49-02:00", u"15/12/2021 09:43"_s},
        {Kind::DateTime, "2021-12-15T23:59:00+05:30", u"15/12/2021 23:59"_s},
        {Kind::DateTime, "2026-12-16T12:05:00+00:00", u"16/12/2026 09:05"_s},
        {Kind::DateTime, "2026-12-16T01:30:00Z", u"15/12/2026 22:30"_s},
        {Kind::DateTime, "2026-12-16T08:00:00", u"16/12/2026 08:00"_s},
        {Kind::DateTime, "2026-12-16", u"16/12/2026 00:00"_s},
        {Kind::DateTime, nullptr, u"—"_s},
        {Kind::DateTime, "ontem", u"ontem"_s},
        {Kind::Date, "2021-12-15T09:43:49-02:00", u"15/12/2021"_s},
        {Kind::Date, "2026-12-16T01:30:00Z", u"15/12/2026"_s},
        {Kind::Date, "2026-02-01", u"01/02/2026"_s},
        {Kind::Date, "", u"—"_s},
    };
    for (const auto& c : cases) {
        // dump() keeps the quotes around text, so the trace tells the number 0 from the text "0".
        // The kind is printed as its position in the enum, from 0 for Money to 6 for DateTime.
        SCOPED_TRACE(c.value.dump() + " kind " + std::to_string(static_cast<int>(c.kind)));
        EXPECT_EQ(formatted(c), c.expected);
    }
}

TEST(BrazilianFormat, NumbersComputedByTheClient) {
    EXPECT_EQ(kd::formatMoney(19606.03), u"R$ 19.606,03"_s);
    // Rounds to zero at two decimals, and a zero carries no minus sign.
    EXPECT_EQ(kd::formatMoney(-0.004), u"R$ 0,00"_s);
    // The sum is slightly more than 0.3 in binary floating point; the excess must not reach the
    // text.
    EXPECT_EQ(kd::formatQuantity(0.1 + 0.2), u"0,3"_s);
    EXPECT_EQ(kd::formatQuantity(1234567.0), u"1.234.567"_s);
    EXPECT_EQ(kd::brazilianNumber(std::numeric_limits<double>::quiet_NaN(), 0, 2), u"—"_s);
    // The wire form has a decimal point, no thousands separator and exactly the decimals asked
    // for, so 2 with three decimals is "2.000".
    EXPECT_EQ(kd::wireDecimal(1234.5, 2), u"1234.50"_s);
    EXPECT_EQ(kd::wireDecimal(2, 3), u"2.000"_s);
    EXPECT_EQ(kd::wireDecimal(-0.0001, 2), u"0.00"_s);
}

TEST(BrazilianFormat, BalanceNamedByABackendRefusal) {
    // The number is rewritten only where it directly follows "disponível". A final full stop
    // belongs to the sentence, so "2.5." becomes "2,5.", and with "somente" in between, "3.000"
    // stays as it was. Text without such a number comes back unchanged.
    const std::pair<QString, QString> cases[] = {
        {u"Saldo insuficiente: disponível 5.000 UN."_s, u"Saldo insuficiente: disponível 5 UN."_s},
        {u"Saldo insuficiente: disponível 1234.500 KG."_s, u"Saldo insuficiente: disponível 1.234,5 KG."_s},
        {u"Saldo insuficiente: disponível 0.125"_s, u"Saldo insuficiente: disponível 0,125"_s},
        {u"Saldo insuficiente: disponível 2.5."_s, u"Saldo insuficiente: disponível 2,5."_s},
        {u"Produto indisponível no momento."_s, u"Produto indisponível no momento."_s},
        {u"Item 2: disponível somente 3.000 UN."_s, u"Item 2: disponível somente 3.000 UN."_s},
        {u"Informe uma quantidade maior que zero."_s, u"Informe uma quantidade maior que zero."_s},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(kd::brazilianRefusal(text), expected);
}

struct ParseCase {
    QString typed;
    double expected;
    // Digits typed after the decimal separator, zeros included: "150.00" has 2, while "1.234" has
    // 0 because its point groups thousands.
    int decimals;
};

TEST(BrazilianParse, WhatABrazilianTypes) {
    // A lone point groups thousands only when exactly three digits follow and one to three digits,
    // not starting with zero, come before. So "1.234" is 1234, but "1234.567" has four digits in
    // front and "0.125" starts with zero, and both are read as decimals.
    const ParseCase cases[] = {
        {u"1.234,50"_s, 1234.5, 2},
        {u"1234,50"_s, 1234.5, 2},
        {u"1.234.567,891"_s, 1234567.891, 3},
        {u"2,5"_s, 2.5, 1},
        {u"0,125"_s, 0.125, 3},
        {u",5"_s, 0.5, 1},
        {u"80"_s, 80, 0},
        {u" 15 "_s, 15, 0},
        {u"R$ 1.234,50"_s, 1234.5, 2},
        {u"R$10"_s, 10, 0},
        {u"-3"_s, -3, 0},
        {u"-0"_s, 0, 0},
        // A lone point: a decimal point unless it can only group thousands.
        {u"2.5"_s, 2.5, 1},
        {u"150.00"_s, 150, 2},
        {u"1234.567"_s, 1234.567, 3},
        {u"0.125"_s, 0.125, 3},
        {u".5"_s, 0.5, 1},
        {u"1.234"_s, 1234, 0},
        {u"2.000"_s, 2000, 0},
        {u"12.345.678"_s, 12345678, 0},
        {u"-1.234"_s, -1234, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const auto parsed = kd::parseTypedNumber(c.typed);
        ASSERT_TRUE(parsed.ok()) << parsed.problem.toStdString();
        EXPECT_DOUBLE_EQ(parsed.value, c.expected);
        EXPECT_EQ(parsed.decimals, c.decimals);
        // The comparison above treats -0.0 and 0.0 as equal, so the sign bit needs its own check.
        if (c.expected == 0)
            EXPECT_FALSE(std::signbit(parsed.value)); // "-0" is not sent as "-0.00"
    }
}

struct RefusalCase {
    QString typed;
    // -1 in the cases where the number of decimals plays no part in the refusal.
    int maxDecimals;
    QString problem;
};

TEST(BrazilianParse, SaysPlainlyWhatWasNotUnderstood) {
    // The wording depends on what went wrong: badly grouped points get one sentence when a comma
    // follows, as in "12.34,5", and a longer one about decimals when there is none, as in "1.2.3".
    // "2.5555" cannot be a thousands group, so it counts as four decimals and breaks the limit of
    // 3.
    const RefusalCase cases[] = {
        {u""_s, -1, u"Nenhum número foi informado."_s},
        {u"   "_s, -1, u"Nenhum número foi informado."_s},
        {u"12a"_s, -1,
         u"Não entendi “12a” como número: use só algarismos, com vírgula antes dos centavos ou decimais "
         u"(ex.: 1.234,50)."_s},
        {u"1 234"_s, -1,
         u"Não entendi “1 234” como número: use só algarismos, com vírgula antes dos centavos ou decimais "
         u"(ex.: 1.234,50)."_s},
        {u"1,2,3"_s, -1, u"Não entendi “1,2,3” como número: use uma só vírgula, antes dos decimais (ex.: 1.234,50)."_s},
        {u"12.34,5"_s, -1,
         u"Não entendi “12.34,5” como número: o ponto separa os milhares, de três em três algarismos "
         u"(ex.: 1.234,50)."_s},
        {u"1234.567,8"_s, -1,
         u"Não entendi “1234.567,8” como número: o ponto separa os milhares, de três em três algarismos "
         u"(ex.: 1.234,50)."_s},
        {u"1,234.50"_s, -1,
         u"Não entendi “1,234.50” como número: o ponto separa os milhares e vem antes da vírgula "
         u"(ex.: 1.234,50)."_s},
        {u"1.2.3"_s, -1,
         u"Não entendi “1.2.3” como número: o ponto separa os milhares, de três em três algarismos; os "
         u"decimais vêm depois da vírgula (ex.: 1.234,50)."_s},
        {u"-"_s, -1, u"Não entendi “-” como número: faltam os algarismos (ex.: 1.234,50)."_s},
        {u","_s, -1, u"Não entendi “,” como número: faltam os algarismos (ex.: 1.234,50)."_s},
        {u"0,1255"_s, 3, u"“0,1255” tem casas decimais demais: use no máximo 3 casas."_s},
        {u"10,505"_s, 2, u"“10,505” tem casas decimais demais: use no máximo 2 casas."_s},
        {u"2.5555"_s, 3, u"“2.5555” tem casas decimais demais: use no máximo 3 casas."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const auto parsed = kd::parseTypedNumber(c.typed, c.maxDecimals);
        EXPECT_FALSE(parsed.ok());
        // Compared in full, typed text included, because the message quotes the input back.
        EXPECT_EQ(parsed.problem, c.problem);
    }
    // Up to the limit is accepted.
    EXPECT_TRUE(kd::parseTypedNumber(u"0,125"_s, 3).ok());
    // Accepted with no decimals allowed, since the point here separates thousands and the number
    // is 1234.
    EXPECT_TRUE(kd::parseTypedNumber(u"1.234"_s, 0).ok());
}

TEST(BrazilianParse, WhatIsShownReadsBackAsTheSameNumber) {
    // 1000 and 2000 are the risky ones: shown as "1.000" and "2.000", they must not read back as 1
    // and 2.
    const double values[] = {0, 0.5, 2.5, 15, 150, 1234.5, 1000, 2000, 1234567.89, 0.125};
    for (const double value : values) {
        SCOPED_TRACE(value);
        const auto money = kd::parseTypedNumber(kd::formatMoney(value));
        ASSERT_TRUE(money.ok()) << money.problem.toStdString();
        // Money is shown with two decimals, so the value is rounded before comparing: 0.125 is
        // shown as 0,13 and reads back as 0.13. The quantity below must come back unrounded.
        EXPECT_DOUBLE_EQ(money.value, std::round(value * 100) / 100);
        const auto quantity = kd::parseTypedNumber(kd::formatQuantity(value));
        ASSERT_TRUE(quantity.ok()) << quantity.problem.toStdString();
        EXPECT_DOUBLE_EQ(quantity.value, value);
    }
}

} // namespace
