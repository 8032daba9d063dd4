/*
 * Calls the server's value helpers directly, with no server running: scaled decimals, address
 * groups, dates, listen addresses, Base64 and the login throttle. Many cases are rows of input and
 * expected result run through one loop, with the input printed on failure. An empty optional means
 * refused, which is kept apart from a valid zero. The throttle tests pass in their own time point,
 * so waits are checked by moving that value instead of sleeping.
 */
#include "app.h"
#include "auth/rate_limit.h"
#include "domain/values.h"
#include "http/http_server.h"
#include "http/json_body.h"

#include <gtest/gtest.h>

using namespace kovra::server;

// The result is the number times ten to the scale, held as an integer: "150.5" at scale 2 is
// 15050.
TEST(Decimals, TextReadsAtTheirScaleOrNotAtAll) {
    struct Row {
        const char* text;
        int scale;
        std::optional<int64_t> value;
    };
    // The limits follow from int64_t: 9223372036854.775807 at scale 6 is exactly INT64_MAX, while
    // 9223372036855 at that scale passes it. Likewise 999999999999999 fits at scale 3 but not at
    // scale 4.
    const Row rows[] = {
        {"150", 2, 15000}, {"150.5", 2, 15050}, {"150.50", 2, 15050}, {"0.001", 3, 1},
        {"-2", 3, -2000},  {"1.500", 2, {}},    {"1.505", 2, {}},     {"1,5", 2, {}},
        // No more decimals than the scale, zeros included, and no plus sign.
        {"100.000", 2, {}}, {"100.00", 2, 10000}, {"100.000", 3, 100000}, {"+1", 2, {}}, {"+1", 0, {}},
        {"-0", 2, 0},
        {"", 2, {}},       {" 1", 2, {}},       {"1e3", 2, {}},       {".5", 2, {}},
        {"5.", 2, {}},     {"abc", 2, {}},      {"--1", 2, {}},       {"99999999999999999999", 2, {}},
        // The largest integer parts read at every scale or are refused; they never wrap around.
        {"999999999999999", 3, 999999999999999000},
        {"999999999999999", 4, {}},
        {"-999999999999999", 6, {}},
        {"9223372036854", 6, 9223372036854000000},
        {"9223372036854.775807", 6, INT64_MAX},
        {"9223372036855", 6, {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(parseDecimalText(r.text, r.scale), r.value) << r.text;
}

TEST(Decimals, JsonNumbersAndTextsAgree) {
    EXPECT_EQ(jsonDecimal(Json(2), 3), 2000);
    EXPECT_EQ(jsonDecimal(Json(1.5), 3), 1500);
    EXPECT_EQ(jsonDecimal(Json(99.9), 2), 9990);
    // 0.1 has no exact binary form, yet it must give exactly 10 and not be refused for stray
    // digits.
    EXPECT_EQ(jsonDecimal(Json(0.1), 2), 10);
    EXPECT_EQ(jsonDecimal(Json("2.5"), 3), 2500);
    // 0.125 is exact in binary, so it is refused for its third decimal and not for a conversion
    // error.
    EXPECT_EQ(jsonDecimal(Json(0.125), 2), std::nullopt);
    // Values of other JSON kinds give an empty result; they do not throw.
    EXPECT_EQ(jsonDecimal(Json(true), 2), std::nullopt);
    EXPECT_EQ(jsonDecimal(Json(nullptr), 2), std::nullopt);
    EXPECT_EQ(jsonDecimal(Json::array(), 2), std::nullopt);
}

// A number in a body reads exactly like the same digits sent as text: accepted or refused alike,
// large values included, never rounded through a double.
TEST(Decimals, BodyNumbersReadLikeTheirText) {
    struct Row {
        const char* written;
        int scale;
        std::optional<int64_t> value;
    };
    // 18446744073709551615 fits an unsigned 64-bit integer but not int64_t, so it must be refused
    // instead of turning negative.
    const Row rows[] = {
        {"100.000", 2, {}},
        {"100.000", 3, 100000},
        {"150.50", 2, 15050},
        {"2000000000000", 2, 200000000000000},
        {"2000000000000.5", 2, 200000000000050},
        {"999999999999999.99", 2, 99999999999999999},
        {"123456.789", 2, {}},
        {"0.30000000000000004", 2, {}},
        {"1e3", 2, {}},
        {"1E-2", 2, {}},
        {"-0.0", 2, 0},
        {"-0", 2, 0},
        {"99999999999999999999", 2, {}},
        {"18446744073709551615", 0, {}},
    };
    for (const auto& r : rows) {
        // The digits are pasted into the body text so the parser meets them as written. A Json
        // built from a double would have lost the zeros that make "100.000" too long for scale 2.
        const Json body = parseJsonObject(std::string("{\"v\": ") + r.written + "}");
        EXPECT_EQ(jsonDecimal(body["v"], r.scale), r.value) << r.written << " as a number";
        EXPECT_EQ(jsonDecimal(Json(r.written), r.scale), r.value) << r.written << " as text";
    }
    // A number is never taken for text, nor text for a number of another field kind.
    const Json body = parseJsonObject(R"({"n": 1.50, "t": "x"})");
    EXPECT_THROW(BodyReader(body).text(Field{"n", "Nome"}, 10), ApiError);
    EXPECT_EQ(BodyReader(body).optDecimal(Field{"n", "Preço"}, 2), 150);
}

// Connections are capped per group: one IPv4 address, or one IPv6 /64 (a subscriber's usual share).
TEST(AddressGroups, IPv4ByAddressIPv6ByPrefix) {
    struct Row {
        const char* address;
        const char* group;
    };
    // An IPv4 address written in IPv6 form shares the group of the plain one, so a client gets no
    // second allowance by changing notation. The two 2001:db8:1:2 rows differ only after the first
    // 64 bits and share a group; 2001:db8:1:3 differs within them.
    const Row rows[] = {
        {"203.0.113.7", "203.0.113.7"},
        {"::ffff:203.0.113.7", "203.0.113.7"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(addressGroupOf(r.address), r.group) << r.address;
}

TEST(Decimals, WrittenWithFixedDecimals) {
    EXPECT_EQ(formatDecimal(15000, 2), "150.00");
    EXPECT_EQ(formatDecimal(5, 2), "0.05");
    EXPECT_EQ(formatDecimal(2000, 3), "2.000");
    // The integer part of -0.001 is zero, so the sign has to be written separately from it.
    EXPECT_EQ(formatDecimal(-1, 3), "-0.001");
}

TEST(Dates, OnlyRealCalendarDays) {
    EXPECT_TRUE(isValidDate("2024-02-29"));
    EXPECT_FALSE(isValidDate("2023-02-29"));
    EXPECT_FALSE(isValidDate("2025-13-01"));
    EXPECT_FALSE(isValidDate("2025-1-01"));
    EXPECT_FALSE(isValidDate("05/03/2025"));
    EXPECT_EQ(isoTimestamp(0), "1970-01-01T00:00:00+00:00");
}

TEST(Dates, InstantsWithOffsetReadAsEpochMilliseconds) {
    struct Case {
        const char* text;
        std::optional<int64_t> millis;
    } cases[] = {
        {"2025-03-01T03:00:00.000Z", 1740798000000},
        {"2025-03-01T00:00:00-03:00", 1740798000000},
        {"2025-03-01T03:00:00+00:00", 1740798000000},
        {"2025-03-01T03:00:00Z", 1740798000000},
        {"2025-03-01T03:00:00.5Z", 1740798000500},
        {"2025-03-01T03:00:00.123456789Z", 1740798000123},
        {"2024-02-29T23:59:59.999+05:30", 1709231399999},
        {"1970-01-01T00:00:00Z", 0},
        {"2025-03-01T03:00:00", std::nullopt},  // no offset: which instant is unknown
        {"2025-03-01", std::nullopt},           // a day is not an instant
        {"2023-02-29T00:00:00Z", std::nullopt}, // no such day
        {"2025-03-01T24:00:00Z", std::nullopt},
        {"2025-03-01T03:00:00.Z", std::nullopt},
        {"2025-03-01T03:00:00.0000000001Z", std::nullopt},
        {"2025-03-01T03:00:00+0300", std::nullopt},
        {"2025-03-01 03:00:00Z", std::nullopt},
        {"2025-03-01T03:00:00ZZ", std::nullopt},
        {"amanhã", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseIsoInstantMillis(c.text), c.millis) << c.text;
    // isoTimestamp takes seconds while the parser returns milliseconds, hence the factor of 1000
    // in this round trip.
    EXPECT_EQ(parseIsoInstantMillis(isoTimestamp(1767225600)), 1767225600000);
}

TEST(Listen, LoopbackDecidesWhetherPlainHttpIsAllowed) {
    EXPECT_TRUE(isLoopback("127.0.0.1"));
    EXPECT_TRUE(isLoopback("127.8.9.10"));
    EXPECT_TRUE(isLoopback("::1"));
    EXPECT_TRUE(isLoopback("localhost"));
    EXPECT_FALSE(isLoopback("0.0.0.0"));
    EXPECT_FALSE(isLoopback("192.168.0.10"));
    EXPECT_FALSE(isLoopback("128.0.0.1"));
    // Brackets keep the colons of an IPv6 address apart from the one before the port, and the host
    // comes back without them. Unbracketed "::1:80" is refused because it could be an address as a
    // whole.
    auto v6 = parseListen("[::1]:8000");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, "::1");
    EXPECT_EQ(v6->port, 8000);
    EXPECT_FALSE(parseListen("127.0.0.1"));
    EXPECT_FALSE(parseListen("127.0.0.1:70000"));
    EXPECT_FALSE(parseListen("::1:80"));
}

TEST(Base64, StrictDecoding) {
    EXPECT_EQ(base64Decode("aGVsbG8="), "hello");
    EXPECT_EQ(base64Encode("hello"), "aGVsbG8=");
    // Missing padding, inner spaces and a trailing newline are each refused, not skipped.
    EXPECT_FALSE(base64Decode("aGVsbG8"));
    EXPECT_FALSE(base64Decode("aGVs bG8="));
    EXPECT_FALSE(base64Decode("aGVsbG8=\n"));
}

TEST(Throttle, SlowsRepeatedFailuresAndForgivesAfterSuccess) {
    LoginThrottle t(3, std::chrono::seconds(60));
    // One fixed time point serves the whole test, so a slow run cannot let a wait expire.
    auto now = LoginThrottle::Clock::now();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.waitSeconds("u:ana", now), 0);
        t.failure("u:ana", now);
    }
    EXPECT_EQ(t.waitSeconds("u:ana", now), 0) << "the free failures are not slowed";
    t.failure("u:ana", now);
    EXPECT_GE(t.waitSeconds("u:ana", now), 1);
    for (int i = 0; i < 30; ++i)
        t.failure("u:ana", now);
    EXPECT_LE(t.waitSeconds("u:ana", now), 60) << "never longer than the cap";
    // After 34 failures the wait is still capped at 60 seconds, so 61 seconds later it must be
    // over.
    EXPECT_EQ(t.waitSeconds("u:ana", now + std::chrono::seconds(61)), 0);
    EXPECT_EQ(t.waitSeconds("u:bia", now), 0) << "keys are independent";
    t.success("u:ana");
    EXPECT_EQ(t.waitSeconds("u:ana", now), 0);
}

// Attempts in progress count: with 3 free failures, at most 4 attempts may be checked at once (the
// free ones and the one that starts the waits); past them, attempts go one at a time.
TEST(Throttle, AttemptsInProgressCountLikeFailures) {
    using Outcome = LoginThrottle::Outcome;
    LoginThrottle t(3, std::chrono::seconds(60));
    auto now = LoginThrottle::Clock::now();
    // A result of 0 means the attempt has started and holds a place until finish. A refused begin
    // holds none, which is why the four finishes below match the four granted attempts.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(t.begin("u:ana", now), 0) << "attempt " << i;
    EXPECT_GE(t.begin("u:ana", now), 1) << "a fifth simultaneous attempt waits";
    EXPECT_EQ(t.begin("u:bia", now), 0) << "keys are independent";
    for (int i = 0; i < 4; ++i)
        t.finish("u:ana", now, Outcome::Failed);
    EXPECT_GE(t.begin("u:ana", now), 1) << "the fourth failure starts the waits";

    auto later = now + std::chrono::seconds(2);
    EXPECT_EQ(t.begin("u:ana", later), 0);
    EXPECT_GE(t.begin("u:ana", later), 1) << "after the wait, one attempt at a time";
    // Neither gives the place back without counting a failure; a counted one would make the begin
    // below wait.
    t.finish("u:ana", later, Outcome::Neither);
    EXPECT_EQ(t.begin("u:ana", later), 0) << "an attempt ended without outcome frees its place";
    t.finish("u:ana", later, Outcome::Succeeded);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(t.begin("u:ana", later), 0) << "a success clears the failures";
    EXPECT_GE(t.begin("u:ana", later), 1);
}
