/*
 * Converts decimals, dates, instants, base64 and text, with no state kept between calls. The
 * readers answer none for text they refuse, so a caller has to test the result first.
 * parseDecimalText and formatDecimal undo each other only when given the same scale, from 0 to 6.
 * parseIsoInstantMillis counts days itself and does not depend on the process's time zone, while
 * localDatePlusDays does.
 */
#include "domain/values.h"

#include <sodium.h>

#include <chrono>
#include <ctime>
#include <limits>

namespace kovra::server {

namespace {
constexpr int64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
constexpr int64_t kMaxUnits = 1'000'000'000'000'000LL;
} // namespace

// Collects integer and decimal digits apart, then joins them as one whole number: "-1.5" at scale
// 2 gives units 1 and fraction 5, widened to 50, so 1 * 100 + 50 negated is -150.
std::optional<int64_t> parseDecimalText(std::string_view text, int scale) {
    if (text.empty() || scale < 0 || scale > 6)
        return std::nullopt;
    size_t i = 0;
    bool negative = false;
    // A minus sign only: "+1" is refused like any other character a decimal does not have.
    if (text[0] == '-') {
        negative = true;
        i = 1;
    }
    int64_t units = 0;
    size_t intDigits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++intDigits) {
        units = units * 10 + (text[i] - '0');
        // Tested after each digit, so units is below 1e15 before the next multiplication by ten
        // and a long run of digits cannot overflow it.
        if (units >= kMaxUnits)
            return std::nullopt;
    }
    int64_t fraction = 0;
    size_t fracDigits = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++fracDigits) {
            // More decimals than the scale are refused, zeros included: "100.000" is not money.
            if (fracDigits >= static_cast<size_t>(scale))
                return std::nullopt;
            fraction = fraction * 10 + (text[i] - '0');
        }
        if (fracDigits == 0)
            return std::nullopt;
    }
    if (i != text.size() || intDigits == 0)
        return std::nullopt;
    for (size_t k = fracDigits; k < static_cast<size_t>(scale); ++k)
        fraction *= 10;
    // At the finer scales the integer part alone can pass 64 bits once scaled.
    if (units > (std::numeric_limits<int64_t>::max() - fraction) / kPow10[scale])
        return std::nullopt;
    int64_t value = units * kPow10[scale] + fraction;
    return negative ? -value : value;
}

std::string formatDecimal(int64_t value, int scale) {
    bool negative = value < 0;
    // Negated as unsigned, because the lowest int64_t has no positive counterpart in its own type.
    uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    uint64_t divisor = static_cast<uint64_t>(kPow10[scale]);
    std::string out = negative ? "-" : "";
    out += std::to_string(magnitude / divisor);
    if (scale > 0) {
        std::string frac = std::to_string(magnitude % divisor);
        out += '.';
        // Zeros on the left keep each decimal in its place: 5 at scale 2 leaves the remainder "5",
        // written "05", so the text is "0.05".
        out += std::string(scale - frac.size(), '0') + frac;
    }
    return out;
}

bool isValidDate(std::string_view t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-')
        return false;
    // Digits are checked before the conversions below, as std::stoi throws on text without a
    // number and would accept a sign or leading blanks.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (t[i] < '0' || t[i] > '9')
            return false;
    int y = std::stoi(std::string(t.substr(0, 4)));
    int m = std::stoi(std::string(t.substr(5, 2)));
    int d = std::stoi(std::string(t.substr(8, 2)));
    if (y < 1900 || y > 2999 || m < 1 || m > 12 || d < 1)
        return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // February gets its 29th day in a leap year: 2024 and 2000 allow it, 1900 does not.
    int max = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
    return d <= max;
}

std::string isoTimestamp(int64_t epochSeconds) {
    std::time_t t = static_cast<std::time_t>(epochSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S+00:00", &tm);
    return buf;
}

namespace {
// Days from 1970-01-01 to a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
    // 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// `count` digits at `at` as a number; none when any is not a digit.
std::optional<int> digitsAt(std::string_view t, size_t at, size_t count) {
    if (at + count > t.size())
        return std::nullopt;
    int v = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (t[i] < '0' || t[i] > '9')
            return std::nullopt;
        v = v * 10 + (t[i] - '0');
    }
    return v;
}
} // namespace

std::optional<int64_t> parseIsoInstantMillis(std::string_view t) {
    // Nineteen characters reach the end of the seconds and the shortest zone is one more, so the
    // length test comes first and makes the fixed positions up to t[19] readable.
    if (t.size() < 20 || !isValidDate(t.substr(0, 10)) || (t[10] != 'T' && t[10] != 't') || t[13] != ':' ||
        t[16] != ':')
        return std::nullopt;
    auto hour = digitsAt(t, 11, 2), minute = digitsAt(t, 14, 2), second = digitsAt(t, 17, 2);
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    size_t i = 19;
    int64_t millis = 0;
    if (t[i] == '.') {
        size_t start = ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
        size_t count = i - start;
        if (count == 0 || count > 9)
            return std::nullopt;
        // Takes three decimals, with zeros for those not given: ".5" gives 500 and ".123456" gives
        // 123.
        for (size_t k = 0; k < 3; ++k)
            millis = millis * 10 + (k < count ? t[start + k] - '0' : 0);
    }
    int64_t offsetMinutes = 0;
    std::string_view zone = t.substr(i);
    if (zone == "Z" || zone == "z") {
        offsetMinutes = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        auto oh = digitsAt(zone, 1, 2), om = digitsAt(zone, 4, 2);
        if (!oh || !om || *oh > 23 || *om > 59)
            return std::nullopt;
        offsetMinutes = (zone[0] == '-' ? -1 : 1) * (*oh * 60 + *om);
    } else {
        return std::nullopt;
    }
    const int64_t days = daysFromCivil(*digitsAt(t, 0, 4), *digitsAt(t, 5, 2), *digitsAt(t, 8, 2));
    // The offset is how far local time is ahead of UTC, so it is subtracted: 00:00 at -03:00 has
    // offsetMinutes -180, which adds 10800 seconds and gives 03:00 UTC.
    const int64_t seconds = days * 86400 + *hour * 3600 + *minute * 60 + *second - offsetMinutes * 60;
    return seconds * 1000 + millis;
}

std::string localDatePlusDays(int64_t epochSeconds, int days) {
    std::time_t t = static_cast<std::time_t>(epochSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    tm.tm_mday += days;
    tm.tm_hour = 12; // away from daylight-saving edges
    tm.tm_isdst = -1;
    // Carries a day number beyond the month's end into the next month, January 32 becoming
    // February 1, and writes the corrected date back into tm for strftime.
    std::mktime(&tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string base64Encode(std::string_view bytes) {
    // The length libsodium reports counts a terminating NUL, which it also writes, so the string
    // needs that room at first.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1); // drop the terminating NUL
    return out;
}

namespace {
std::optional<std::string> decodeVariant(std::string_view text, int variant) {
    std::string out(text.size() / 4 * 3 + 3, '\0');
    size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &len, &end, variant) != 0)
        return std::nullopt;
    // Given an end pointer, libsodium reports success even when it stops at a character it does
    // not know; comparing that pointer with the text's end is what refuses such input.
    if (end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}
} // namespace

std::optional<std::string> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    return decodeVariant(text, sodium_base64_VARIANT_ORIGINAL);
}

std::string base64UrlEncode(std::string_view bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(out.size() - 1);
    return out;
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
    return decodeVariant(text, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

std::string sha256(std::string_view bytes) {
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // The digest is raw and may hold zero bytes, so its length is passed instead of stopping at
    // the first one.
    return std::string(reinterpret_cast<char*>(out), sizeof out);
}

std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::optional<size_t> utf8Length(std::string_view s) {
    size_t count = 0;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The high bits of the first byte tell how long the sequence is; 0 marks a byte that
        // cannot begin one. "é" is C3 A9, so n is 2 and count grows by 1.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return std::nullopt;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return std::nullopt;
        if (n == 2 && c < 0xC2)
            return std::nullopt; // overlong
        i += n;
        ++count;
    }
    return count;
}

std::string trim(std::string_view text) {
    const char* ws = " \t\r\n\f\v";
    size_t b = text.find_first_not_of(ws);
    if (b == std::string_view::npos)
        return {};
    size_t e = text.find_last_not_of(ws);
    return std::string(text.substr(b, e - b + 1));
}

std::string asciiLower(std::string_view text) {
    // Works byte by byte without a locale, so the bytes of non-ASCII letters stay as they are: "É"
    // is not lowered.
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace kovra::server
