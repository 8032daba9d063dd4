/*
 * Pins down how JSON values become text and how text becomes numbers, mostly through tables whose
 * rows are passed to one helper and compared with the expected answer. textForm gives the plain
 * printed form, and displayValue a trimmed one with a dash where there is nothing to show. On the
 * number side, parseDecimalInput answers bad input with an empty optional, reportNumber answers it
 * with 0, and intValue takes only JSON integers that fit 64 signed bits. field reads one member
 * and gives null where there is none.
 */
#include "common/json.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct TextCase {
    const char* json; // as the backend sends it, so 12 and 12.0 stay apart
    QString expected;
};

// Strings print bare even inside containers, so [1, "a"] gives [1, a], and object keys keep their
// source order, b before a. Decimals switch to an exponent at both ends: 1e20 is still written out
// in digits while 1e21 is not, and 0.000001 is written out while 1e-7 is not.
TEST(TextForm, ScalarsAndContainersAsTheyArePrinted) {
    const TextCase cases[] = {
        {"null", u"null"_s},
        {"true", u"true"_s},
        {"false", u"false"_s},
        {"0", u"0"_s},
        {"12", u"12"_s},
        {"-7", u"-7"_s},
        {"9223372036854775807", u"9223372036854775807"_s},
        {"12.0", u"12.0"_s},
        {"0.0", u"0.0"_s},
        {"-0.0", u"-0.0"_s},
        {"1.5", u"1.5"_s},
        {"0.1", u"0.1"_s},
        {"-2.25", u"-2.25"_s},
        {"123456.789", u"123456.789"_s},
        {"1e20", u"100000000000000000000.0"_s},
        {"1e21", u"1e+21"_s},
        {"1.5e300", u"1.5e+300"_s},
        {"-1.2345e22", u"-1.2345e+22"_s},
        {"0.000001", u"0.000001"_s},
        {"0.0000015", u"0.0000015"_s},
        {"1e-7", u"1e-7"_s},
        {"2.5e-8", u"2.5e-8"_s},
        {"\"\"", u""_s},
        {"\"Maria da Silva\"", u"Maria da Silva"_s},
        {"\"  espaços  \"", u"  espaços  "_s},
        {"\"ação\"", u"ação"_s},
        {"[]", u"[]"_s},
        {"{}", u"{}"_s},
        {"[1, \"a\"]", u"[1, a]"_s},
        {"[1.0, null, true]", u"[1.0, null, true]"_s},
        {"{\"a\": 1}", u"{a: 1}"_s},
        {"{\"b\": \"x\", \"a\": 2.5}", u"{b: x, a: 2.5}"_s},
        {"{\"a\": [1, {\"b\": null}], \"c\": {}}", u"{a: [1, {b: null}], c: {}}"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(kd::textForm(kd::Json::parse(c.json)), c.expected);
    }
}

TEST(TextForm, ValuesBuiltInCode) {
    EXPECT_EQ(kd::textForm(kd::Json(12)), u"12"_s);
    EXPECT_EQ(kd::textForm(kd::Json(12.0)), u"12.0"_s);
    // The sum prints with the digits needed to read back the same double, so its rounding error
    // stays visible instead of becoming 0.3.
    EXPECT_EQ(kd::textForm(kd::Json(0.1 + 0.2)), u"0.30000000000000004"_s);
    EXPECT_EQ(kd::textForm(kd::Json(std::numeric_limits<double>::max())), u"1.7976931348623157e+308"_s);
    // This is the smallest positive double; with max() above, both ends of the range are covered.
    EXPECT_EQ(kd::textForm(kd::Json(5e-324)), u"5e-324"_s);
    EXPECT_EQ(kd::textForm(kd::Json("São Paulo")), u"São Paulo"_s);
}

struct DisplayCase {
    const char* json;
    QString expected;
};

TEST(TextForm, KeepsByteOrderMarksAtTheStartOfAString) {
    // Two marks in a row, because a decoder that swallows one leading mark would still leave the
    // second and could pass a looser check.
    const kd::Json value = "\xEF\xBB\xBF\xEF\xBB\xBFo=";
    EXPECT_EQ(kd::textForm(value), QString(QChar(0xFEFF)) + QChar(0xFEFF) + QStringLiteral("o="));
    // One mark in the key and two in the value make three, so neither keys nor values may lose
    // theirs.
    EXPECT_EQ(kd::textForm(kd::Json{{"\xEF\xBB\xBFk", value}}).toUtf8().count("\xEF\xBB\xBF"), 3);
}

// Text is trimmed before it is judged, so " Null " counts as the word null, in any letter case,
// and shows the dash. The whole text must be that word: nullo stays. Zero, false and an empty list
// are values, not gaps.
TEST(DisplayValue, TrimsAndShowsDashForMissingValues) {
    const DisplayCase cases[] = {
        {"null", u"—"_s},       {"\"\"", u"—"_s},
        {"\"  \"", u"—"_s},     {"\"\\t\\n\"", u"—"_s},
        {"\"null\"", u"—"_s},   {"\"NULL\"", u"—"_s},
        {"\" Null \"", u"—"_s}, {"\"nullo\"", u"nullo"_s},
        {"\" x \"", u"x"_s},    {"\"\\u00a0Rua A, 10\\u00a0\"", u"Rua A, 10"_s},
        {"0", u"0"_s},          {"12.0", u"12.0"_s},
        {"false", u"false"_s},  {"[]", u"[]"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(kd::displayValue(kd::Json::parse(c.json)), c.expected);
    }
}

// The backend trims Unicode white space and the byte-order mark, which QString::trimmed keeps; what
// lies between the ends stays as typed.
TEST(TrimmedText, RemovesUnicodeSpaceAndByteOrderMarksAtBothEndsOnly) {
    // Marks and spaces are mixed at the ends of one row, so they must be stripped as one set:
    // removing spaces first and marks afterwards would leave the spaces that stood behind the
    // marks.
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {u""_s, u""_s},
        {u"  \t\n"_s, u""_s},
        {u"Rua A"_s, u"Rua A"_s},
        {u"\uFEFF Peça X \uFEFF"_s, u"Peça X"_s},
        {u"\u00A0\u3000Maria  Silva\u2003"_s, u"Maria  Silva"_s},
        {u"a\uFEFFb"_s, u"a\uFEFFb"_s},
        {u"\uFEFF"_s, u""_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(kd::trimmedText(c.input), c.expected);
    }
}

struct DecimalCase {
    QString input;
    // Empty means the input is refused, which keeps a refusal apart from a typed 0.
    std::optional<double> expected;
};

// A comma reads as a point and there is no grouping: 1.234,5 would become 1.234.5, whose two
// points make it invalid. The whole trimmed text must be a number, so 12abc and 1 000 fail. 1e400
// is well formed but exceeds the double range, and is refused like a typed inf.
TEST(ParseDecimalInput, CommaIsTheDecimalPointAndOnlyFiniteNumbersPass) {
    const DecimalCase cases[] = {
        {u"1,5"_s, 1.5},
        {u" 80 "_s, 80.0},
        {u"12,50"_s, 12.5},
        {u"12.5"_s, 12.5},
        {u"12"_s, 12.0},
        {u",5"_s, 0.5},
        {u".5"_s, 0.5},
        {u"-3"_s, -3.0},
        {u"+4,25"_s, 4.25},
        {u"1e3"_s, 1000.0},
        {u"0"_s, 0.0},
        {u"\t7,0\n"_s, 7.0},
        {u"1.234,5"_s, std::nullopt},
        {u"1,234.5"_s, std::nullopt},
        {u"1.234.5"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"   "_s, std::nullopt},
        {u"abc"_s, std::nullopt},
        {u"12abc"_s, std::nullopt},
        {u"1 000"_s, std::nullopt},
        {u"-"_s, std::nullopt},
        {u"."_s, std::nullopt},
        {u"1e"_s, std::nullopt},
        {u"0x10"_s, std::nullopt},
        {u"inf"_s, std::nullopt},
        {u"Infinity"_s, std::nullopt},
        {u"nan"_s, std::nullopt},
        {u"NaN"_s, std::nullopt},
        {u"1e400"_s, std::nullopt},
        {u"-1e400"_s, std::nullopt},
        {u"R$ 10"_s, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        const auto parsed = kd::parseDecimalInput(c.input);
        // An ASSERT leaves the test at the first mismatch, so below, a parsed value guarantees
        // that the expected one can be dereferenced too.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_DOUBLE_EQ(*parsed, *c.expected);
        }
    }
}

// Underflow is treated unlike overflow: 1e-400 lies below the smallest double and rounds to 0,
// which is finite and therefore accepted.
TEST(ParseDecimalInput, TinyExponentIsZeroNotAnError) {
    const auto parsed = kd::parseDecimalInput(u"1e-400"_s);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, 0.0);
}

struct ReportCase {
    const char* json;
    double expected;
};

// Strings and numbers take the same route, so "1,5" gives 1.5 just as 12.0 gives 12. Whatever does
// not read as a number gives 0, and a caller cannot tell that from a real zero.
TEST(ReportNumber, ParsesTheTextFormWithCommasAsPoints) {
    const ReportCase cases[] = {
        {"12", 12.0},         {"-3", -3.0},     {"12.0", 12.0},         {"0.1", 0.1},
        {"1e21", 1e21},       {"\"1,5\"", 1.5}, {"\"150.75\"", 150.75}, {"\" 42 \"", 42.0},
        {"\"1.234,5\"", 0.0}, {"\"\"", 0.0},    {"\"abc\"", 0.0},       {"\"NaN\"", 0.0},
        {"true", 0.0},        {"null", 0.0},    {"[1]", 0.0},           {"{\"a\": 1}", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_DOUBLE_EQ(kd::reportNumber(kd::Json::parse(c.json)), c.expected);
    }
}

TEST(IntValue, OnlyJsonIntegers) {
    EXPECT_EQ(kd::intValue(kd::Json::parse("42")), 42);
    EXPECT_EQ(kd::intValue(kd::Json::parse("-42")), -42);
    EXPECT_EQ(kd::intValue(kd::Json::parse("0")), 0);
    EXPECT_EQ(kd::intValue(kd::Json(std::uint64_t{7})), 7);
    // The parser stores non-negative integers as unsigned, so this is the largest unsigned value
    // that still converts.
    EXPECT_EQ(kd::intValue(kd::Json::parse("9223372036854775807")), std::numeric_limits<qint64>::max());
    // A plain cast would wrap this value to -1; it has to be refused instead.
    EXPECT_EQ(kd::intValue(kd::Json::parse("18446744073709551615")), std::nullopt);
    // The kind decides, not the value: 12.0 is a decimal even though it is whole.
    EXPECT_EQ(kd::intValue(kd::Json::parse("12.0")), std::nullopt);
    EXPECT_EQ(kd::intValue(kd::Json::parse("\"12\"")), std::nullopt);
    EXPECT_EQ(kd::intValue(kd::Json::parse("true")), std::nullopt);
    EXPECT_EQ(kd::intValue(kd::Json::parse("null")), std::nullopt);
}

// A key that is absent and one that holds null read the same, so callers needing the difference
// must ask in another way.
TEST(Field, MissingKeysAndNonObjectsReadAsNull) {
    const kd::Json record = kd::Json::parse(R"({"id": 3, "name": "Ana", "phone": null})");
    EXPECT_EQ(kd::field(record, "id"), kd::Json(3));
    EXPECT_EQ(kd::field(record, "name"), kd::Json("Ana"));
    EXPECT_TRUE(kd::field(record, "phone").is_null());
    EXPECT_TRUE(kd::field(record, "missing").is_null());
    EXPECT_TRUE(kd::field(kd::Json::parse("[1, 2]"), "id").is_null());
    // A string equal to the key is still no object and has no members.
    EXPECT_TRUE(kd::field(kd::Json("id"), "id").is_null());
    EXPECT_TRUE(kd::field(kd::Json(), "id").is_null());
    // The reference points into the record, not at a copy.
    EXPECT_EQ(&kd::field(record, "name"), &record.at("name"));
}

} // namespace
