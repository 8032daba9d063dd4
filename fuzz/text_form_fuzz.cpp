// The text forms of numbers built from any bit pattern, and decimals typed as text: every finite
// double prints in a form that reads back as itself, integers print as their digits, and a typed
// decimal that is accepted prints and reads back to the same number.
#include "common/json.h"
#include "fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void checkDouble(double value) {
    const QString text = kd::textForm(kd::Json(value));
    if (!std::isfinite(value)) {
        FUZZ_CHECK(!kd::parseDecimalInput(text));
        FUZZ_CHECK(kd::reportNumber(kd::Json(text.toStdString())) == 0.0);
        return;
    }
    // Plain notation carries a point, exponent notation an "e"; integral plain values end in ".0".
    FUZZ_CHECK(text.contains(u'.') || text.contains(u'e'));
    const auto back = kd::parseDecimalInput(text);
    FUZZ_CHECK(back && *back == value && std::signbit(*back) == std::signbit(value));
    // The same text written with a comma, as typed on a Brazilian keyboard.
    QString typed = text;
    typed.replace(u'.', u',');
    const auto typedBack = kd::parseDecimalInput(typed);
    FUZZ_CHECK(typedBack && *typedBack == value);
    // A report reads the number whether it came as a number or as its text.
    FUZZ_CHECK(kd::reportNumber(kd::Json(value)) == value);
    FUZZ_CHECK(kd::reportNumber(kd::Json(text.toStdString())) == value);
    // The shortest form: no digits beyond what the C library needs for the same double.
    char shortest[64];
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(shortest, sizeof shortest, "%.*e", precision - 1, value);
        if (std::strtod(shortest, nullptr) == value) {
            QString digits = text;
            const auto e = digits.indexOf(u'e');
            if (e >= 0)
                digits.truncate(e);
            digits.remove(u'-').remove(u'.');
            while (digits.startsWith(u'0'))
                digits.remove(0, 1);
            while (digits.endsWith(u'0'))
                digits.chop(1);
            FUZZ_CHECK(digits.size() <= precision);
            break;
        }
    }
}

void checkTypedDecimal(const std::string& bytes) {
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const auto value = kd::parseDecimalInput(text);
    if (!value)
        return;
    FUZZ_CHECK(std::isfinite(*value));
    // Accepted text is a plain decimal literal once trimmed, with commas read as points: the C
    // library reads the same number from it.
    const auto blank = [](QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; };
    QString literal = text;
    while (!literal.isEmpty() && blank(literal.front()))
        literal.remove(0, 1);
    while (!literal.isEmpty() && blank(literal.back()))
        literal.chop(1);
    literal.replace(u',', u'.');
    for (const QChar c : literal)
        FUZZ_CHECK((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E');
    const std::string ascii = literal.toStdString();
    const double reference = std::strtod(ascii.c_str(), nullptr);
    FUZZ_CHECK(*value == reference);
    // And it prints and reads back as itself.
    const auto again = kd::parseDecimalInput(kd::textForm(kd::Json(*value)));
    FUZZ_CHECK(again && *again == *value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: {
        // Any bit pattern: subnormals, the largest values, infinities and NaNs included.
        const auto bits = input.ConsumeIntegral<uint64_t>();
        double value = 0;
        static_assert(sizeof value == sizeof bits);
        std::memcpy(&value, &bits, sizeof value);
        checkDouble(value);
        break;
    }
    case 1: {
        const auto value = input.ConsumeIntegral<int64_t>();
        FUZZ_CHECK(kd::textForm(kd::Json(value)) == QString::number(value));
        FUZZ_CHECK(kd::intValue(kd::Json(value)) == value);
        break;
    }
    case 2: {
        const auto value = input.ConsumeIntegral<uint64_t>();
        const auto integer = kd::intValue(kd::Json(value));
        if (value <= static_cast<uint64_t>(INT64_MAX)) {
            FUZZ_CHECK(integer == static_cast<int64_t>(value));
            FUZZ_CHECK(kd::textForm(kd::Json(value)) == QString::number(value));
        } else {
            // Past the signed range the value prints as the double the other end would hold.
            FUZZ_CHECK(!integer);
            FUZZ_CHECK(kd::textForm(kd::Json(value)) == kd::textForm(kd::Json(static_cast<double>(value))));
        }
        break;
    }
    default:
        checkTypedDecimal(input.ConsumeRemainingBytesAsString());
        break;
    }
    return 0;
}
