#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kovra::server {

// Fixed-point decimals: money and rates in hundredths, quantities in thousandths.
inline constexpr int kMoneyScale = 2;
inline constexpr int kQuantityScale = 3;
inline constexpr int kRateScale = 2;
// The largest quantity one movement or item may carry and the largest balance a product may hold:
// 1,000,000,000 units in thousandths. Sums of two stay far inside 64 bits.
inline constexpr int64_t kMaxQuantity = 1'000'000'000'000;

// Reads decimal text with a point ("12", "-1.5", "150.00"); no exponent, no comma, no blanks, no plus
// sign, and no more decimals than the scale (zeros included). Fails on overflow past |1e15| units.
std::optional<int64_t> parseDecimalText(std::string_view text, int scale);

// Writes a scaled value with exactly `scale` decimals ("150.00", "-2.000").
std::string formatDecimal(int64_t value, int scale);

// Calendar date YYYY-MM-DD that exists (leap years included).
bool isValidDate(std::string_view text);

// Seconds since the epoch as ISO 8601 in UTC with an explicit offset ("2026-03-05T14:02:11+00:00").
std::string isoTimestamp(int64_t epochSeconds);

// An instant in ISO 8601 with a time of day and an offset ("2025-03-01T03:00:00.000Z",
// "2025-03-01T00:00:00-03:00"), as milliseconds since the epoch. Seconds may carry up to nine
// decimals (cut to milliseconds). None for any other text, a day that does not exist or a missing offset.
std::optional<int64_t> parseIsoInstantMillis(std::string_view text);

// Local calendar date plus a number of days, as YYYY-MM-DD.
std::string localDatePlusDays(int64_t epochSeconds, int days);

int64_t nowSeconds();

// Standard base64 with padding; decoding is strict and rejects any other character.
std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);

// URL-safe base64 without padding, for tokens.
std::string base64UrlEncode(std::string_view bytes);
std::optional<std::string> base64UrlDecode(std::string_view text);

// The raw 32 bytes of the SHA-256 of `bytes`.
std::string sha256(std::string_view bytes);

std::string htmlEscape(std::string_view text);

// Number of Unicode code points in valid UTF-8; none for invalid UTF-8.
std::optional<size_t> utf8Length(std::string_view text);

std::string trim(std::string_view text);
std::string asciiLower(std::string_view text);

} // namespace kovra::server
