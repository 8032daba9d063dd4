/*
 * Converts JSON values to text and numbers, and looks up members without failing on odd records.
 * Text output goes through one recursive writer that appends to a single string, with
 * floating-point numbers laid out by hand from their shortest digits. Typed text takes the
 * opposite path: it is trimmed, its commas become points, and a strict parser accepts or refuses
 * the whole of it. Apart from one shared null value that is never changed, no state is kept
 * between calls.
 */
#include "common/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

using namespace Qt::StringLiterals;

namespace kd {

namespace {

// White space as the backend's own trimming counts it: Unicode white space plus the byte-order mark.
bool isTrimSpace(QChar c) {
    return c.isSpace() || c.unicode() == 0xFEFF;
}

} // namespace

QString trimmedText(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // A text of nothing but white space moves begin up to end here, so the second loop does not
    // run and the slice is empty.
    while (begin < end && isTrimSpace(text.at(begin)))
        ++begin;
    while (end > begin && isTrimSpace(text.at(end - 1)))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.sliced(begin, end - begin);
}

namespace {

// Shortest round-trip digits, laid out the way the records have always been printed: plain notation
// for magnitudes in [1e-6, 1e21), exponent notation outside, and ".0" on integral plain values.
QString doubleText(double value) {
    if (std::isnan(value))
        return u"NaN"_s;
    if (std::isinf(value))
        return value < 0 ? u"-Infinity"_s : u"Infinity"_s;
    if (value == 0)
        return std::signbit(value) ? u"-0.0"_s : u"0.0"_s;

    // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters, so
    // the conversion cannot run out of room and its error code needs no check.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);

    // scientific is "[-]d[.ddd]e[+-]xx".
    std::string out;
    std::size_t pos = 0;
    if (scientific[0] == '-') {
        out.push_back('-');
        pos = 1;
    }
    const std::size_t ePos = scientific.find('e');
    std::string digits;
    for (std::size_t i = pos; i < ePos; ++i) {
        if (scientific[i] != '.')
            digits.push_back(scientific[i]);
    }
    const int exponent = std::stoi(scientific.substr(ePos + 1));
    const int k = static_cast<int>(digits.size());
    // For 1234.5 the scientific form is 1.2345e+03: digits "12345", k = 5, n = 4, so the point
    // goes after the fourth digit.
    const int n = exponent + 1; // position of the decimal point relative to the digits

    // All digits lie before the point, and zeros fill the gap: 1200 has digits "12" and n = 4,
    // giving "12" + "00" + ".0".
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, static_cast<std::size_t>(n));
        out.push_back('.');
        out += digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        // 0.0015 has digits "15" and n = -2, so two zeros go between the point and the digits.
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        // A single digit gets no point: 1e21 prints as "1e+21", while 0.00000015 prints as
        // "1.5e-7", its exponent without padding zeros.
        out.push_back(digits[0]);
        if (k > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out.push_back('e');
        out.push_back(n - 1 < 0 ? '-' : '+');
        out += std::to_string(std::abs(n - 1));
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

// A JSON string as text. Qt's UTF-8 decoder drops byte-order marks at the start; a string keeps every
// character it holds, so those are put back.
QString utf8Text(const std::string& text) {
    QString out;
    size_t at = 0;
    // The position grows only by marks actually matched, so it never passes the end of the text,
    // where compare would throw; at the very end it simply finds no match.
    while (text.compare(at, 3, "\xEF\xBB\xBF") == 0) {
        out += QChar(0xFEFF);
        at += 3;
    }
    out += QString::fromUtf8(text.data() + at, static_cast<qsizetype>(text.size() - at));
    return out;
}

void appendTextForm(QString& out, const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        out += u"null"_s;
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? u"true"_s : u"false"_s;
        return;
    case Json::value_t::number_integer:
        out += QString::number(value.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned: {
        // 9223372036854775808, one past the signed maximum, therefore prints as
        // "9223372036854776000.0".
        const auto number = value.get<std::uint64_t>();
        // Integers past the signed 64-bit range only exist as doubles on the other end.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            out += doubleText(static_cast<double>(number));
        else
            out += QString::number(number);
        return;
    }
    case Json::value_t::number_float:
        out += doubleText(value.get<double>());
        return;
    case Json::value_t::string: {
        const auto& text = value.get_ref<const std::string&>();
        out += utf8Text(text);
        return;
    }
    case Json::value_t::array: {
        out += u'[';
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out += u", "_s;
            first = false;
            // Nested strings are written without quotes or escapes, so the result is for reading
            // and searching and cannot be parsed back as JSON. The recursion goes as deep as the
            // value is nested.
            appendTextForm(out, element);
        }
        out += u']';
        return;
    }
    case Json::value_t::object: {
        out += u'{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first)
                out += u", "_s;
            first = false;
            out += utf8Text(key);
            out += u": "_s;
            appendTextForm(out, member);
        }
        out += u'}';
        return;
    }
    case Json::value_t::binary:
        out += u"[]"_s;
        return;
    }
}

// Only ASCII digits pass, since the parser narrows each accepted character to a char; QChar's own
// digit test would also admit other scripts.
bool isAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// A plain decimal literal: optional sign, digits with at most one point (at least one digit in all),
// optional exponent. No "inf", "nan", hex or grouping; none for anything else or a non-finite value.
std::optional<double> parseDecimalLiteral(QStringView text) {
    const qsizetype size = text.size();
    qsizetype i = 0;
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(size));

    bool negative = false;
    if (i < size && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // A plus sign is dropped because std::from_chars refuses one. A minus is stored but skipped at
    // the conversion, and the sign is put back on the result.
    if (negative)
        ascii.push_back('-');

    qsizetype mantissaDigits = 0;
    bool seenNonZero = false;
    int integerDigitsAfterLeading = 0;
    // Counts only zeros before the first non-zero digit, and only when the integer part is all
    // zeros: 0.005 gives 2, while 1.005 gives 0.
    int zerosAfterPointBeforeLeading = 0;
    while (i < size && isAsciiDigit(text[i].unicode())) {
        if (text[i] != u'0')
            seenNonZero = true;
        if (seenNonZero)
            ++integerDigitsAfterLeading;
        ascii.push_back(static_cast<char>(text[i].unicode()));
        ++mantissaDigits;
        ++i;
    }
    if (i < size && text[i] == u'.') {
        ascii.push_back('.');
        ++i;
        while (i < size && isAsciiDigit(text[i].unicode())) {
            if (!seenNonZero) {
                if (text[i] == u'0')
                    ++zerosAfterPointBeforeLeading;
                else
                    seenNonZero = true;
            }
            ascii.push_back(static_cast<char>(text[i].unicode()));
            ++mantissaDigits;
            ++i;
        }
    }
    // Digits on either side of the point are enough, so "5." and ".5" pass while "." and a lone
    // sign do not.
    if (mantissaDigits == 0)
        return std::nullopt;
    // Decimal exponent of the first non-zero digit, plus one: tells overflow from underflow below.
    const int leadingPosition =
        integerDigitsAfterLeading > 0 ? integerDigitsAfterLeading : -zerosAfterPointBeforeLeading;

    long long exponent = 0;
    if (i < size && (text[i] == u'e' || text[i] == u'E')) {
        ascii.push_back('e');
        ++i;
        bool negativeExponent = false;
        if (i < size && (text[i] == u'+' || text[i] == u'-')) {
            negativeExponent = text[i] == u'-';
            ascii.push_back(static_cast<char>(text[i].unicode()));
            ++i;
        }
        qsizetype exponentDigits = 0;
        while (i < size && isAsciiDigit(text[i].unicode())) {
            // The running value stops growing once it reaches 100000, so it cannot overflow
            // however many digits follow. It only helps tell too large from too small; the
            // conversion reads the full digits from ascii.
            if (exponent < 100000)
                exponent = exponent * 10 + (text[i].unicode() - u'0');
            ascii.push_back(static_cast<char>(text[i].unicode()));
            ++exponentDigits;
            ++i;
        }
        if (exponentDigits == 0)
            return std::nullopt;
        if (negativeExponent)
            exponent = -exponent;
    }
    // Whatever is left over refuses the whole text: "1.234,5" arrives as "1.234.5" and stops at
    // its second point.
    if (i != size)
        return std::nullopt;

    double value = 0;
    const char* first = ascii.data() + (negative ? 1 : 0);
    const char* last = ascii.data() + ascii.size();
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // The conversion reports both extremes with the same error. 1e400 gives 1 + 400 = 401 and is
    // refused; 1e-400 gives 1 - 400 = -399 and becomes zero, keeping its sign.
    if (error == std::errc::result_out_of_range) {
        // Too large is not a finite number; too small is a zero that the digits cannot reach.
        if (!seenNonZero || leadingPosition + exponent <= 0)
            return negative ? -0.0 : 0.0;
        return std::nullopt;
    }
    if (error != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace

QString textForm(const Json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        return utf8Text(text);
    }
    QString out;
    appendTextForm(out, value);
    return out;
}

QString textOrEmpty(const Json& value) {
    return value.is_null() ? QString() : textForm(value);
}

QString displayValue(const Json& value) {
    if (value.is_null())
        return u"—"_s;
    const QString text = trimmedText(textForm(value));
    // The trimmed text is compared, so a string such as " NULL " also shows as a dash.
    if (text.isEmpty() || text.compare(u"null"_s, Qt::CaseInsensitive) == 0)
        return u"—"_s;
    return text;
}

std::optional<double> parseDecimalInput(const QString& text) {
    QString normalized = trimmedText(text);
    normalized.replace(u',', u'.');
    return parseDecimalLiteral(normalized);
}

// Numbers are converted directly, without passing through text. Everything else goes through the
// strict parser, so "12,5" gives 12.5, while true, arrays and objects give 0.
double reportNumber(const Json& value) {
    if (value.is_null())
        return 0;
    if (value.is_number_float())
        return value.get<double>();
    // is_number_integer() is also true for unsigned values, which must be excluded here so that
    // large ones are not read as signed.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return static_cast<double>(value.get<std::int64_t>());
    if (value.is_number_unsigned())
        return static_cast<double>(value.get<std::uint64_t>());
    QString text = trimmedText(textForm(value));
    text.replace(u',', u'.');
    return parseDecimalLiteral(text).value_or(0.0);
}

std::optional<qint64> intValue(const Json& value) {
    // Unsigned values are tested first because they also pass the integer test below; one above
    // the qint64 maximum gives none instead of wrapping to a negative number.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(number);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

// Returns a reference into the record itself, or to the shared null, so the record must outlive
// its use and must not be a temporary whose result is kept. Lookups can be chained, since a field
// of null is null again.
const Json& field(const Json& record, const char* key) {
    static const Json null;
    if (!record.is_object() || key == nullptr)
        return null;
    const auto it = record.find(key);
    return it == record.end() ? null : *it;
}

} // namespace kd
