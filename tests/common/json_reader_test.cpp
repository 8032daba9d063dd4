#include "common/json_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using kd::Json;

namespace {

// Same type (signed, unsigned and float told apart), same value, same key order, all the way down.
::testing::AssertionResult sameValue(const Json& expected, const Json& actual, const std::string& at = "$") {
    if (expected.type() != actual.type())
        return ::testing::AssertionFailure()
               << at << ": type " << expected.type_name() << " expected, " << actual.type_name() << " read ("
               << static_cast<int>(expected.type()) << " vs " << static_cast<int>(actual.type()) << ")";
    if (expected.is_object()) {
        if (expected.size() != actual.size())
            return ::testing::AssertionFailure()
                   << at << ": " << expected.size() << " keys expected, " << actual.size() << " read";
        auto e = expected.begin();
        auto a = actual.begin();
        for (; e != expected.end(); ++e, ++a) {
            if (e.key() != a.key())
                return ::testing::AssertionFailure() << at << ": key " << e.key() << " expected, " << a.key();
            if (auto r = sameValue(e.value(), a.value(), at + "." + e.key()); !r)
                return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (expected.is_array()) {
        if (expected.size() != actual.size())
            return ::testing::AssertionFailure()
                   << at << ": " << expected.size() << " items expected, " << actual.size() << " read";
        for (size_t i = 0; i < expected.size(); ++i) {
            if (auto r = sameValue(expected[i], actual[i], at + "[" + std::to_string(i) + "]"); !r)
                return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (expected.is_number_float()) {
        // Bit for bit: -0.0 is not 0.0.
        const double e = expected.get<double>();
        const double a = actual.get<double>();
        if (std::memcmp(&e, &a, sizeof e) != 0)
            return ::testing::AssertionFailure()
                   << at << ": " << expected.dump() << " expected, " << actual.dump();
        return ::testing::AssertionSuccess();
    }
    if (expected != actual)
        return ::testing::AssertionFailure()
               << at << ": " << expected.dump() << " expected, " << actual.dump();
    return ::testing::AssertionSuccess();
}

std::string nested(int depth, const std::string& inner) {
    return std::string(static_cast<size_t>(depth), '[') + inner +
           std::string(static_cast<size_t>(depth), ']');
}

TEST(JsonReader, BuildsExactlyWhatNlohmannBuilds) {
    const std::vector<std::string> texts = {
        // unicode: escapes, surrogate pairs, raw UTF-8, control escapes, an escaped NUL
        R"(["\u00e7\u00e3o", "\ud83d\ude00", "ção — “aspas”", "a\nb\t\"c\"\\d\/e\b\f\r", "x\u0000y", "\u20AC"])",
        // integers at every edge of 64 bits, and beyond (which nlohmann reads as floats)
        R"([0, 1, -1, 9223372036854775807, 9223372036854775808, 18446744073709551615, -9223372036854775808])",
        R"([18446744073709551616, -9223372036854775809, 123456789012345678901234567890])",
        // decimals: 12 vs 12.0, exponents, negative zero, extremes, long mantissas
        R"([12, 12.0, 1.5, 0.1, 1e2, 1E-7, -0.0, 0.0, 2.5e-308, 4.9e-324, 1.7976931348623157e308, 3.141592653589793238462643383279, 1e+5])",
        // the integer minus zero stays a signed integer; texts that only contain "-0" stay texts
        R"([-0, 0, {"a": -0 , "b": 0}, "2025-03-04", "-0", " -0 ", [ -0]])",
        R"({"due": "2026-01-05", "n": 0, "m": 10})",
        // nulls, booleans, empties
        R"({"a": null, "b": true, "c": false, "d": {}, "e": [], "f": [null, [], {}]})",
        // duplicate keys: first place, last value
        R"({"a": 1, "b": 2, "a": 3})",
        R"({"a": {"x": 1}, "b": [1], "a": [2, {"y": null}], "c": "z", "b": "último"})",
        // nesting, within the fast reader's depth and beyond it
        nested(40, R"({"k": [1, {"j": "v"}]})"),
        nested(3000, "1"),
        // scalars alone, and white space around
        "1",
        "-7",
        "2.50",
        R"("só texto")",
        "null",
        "true",
        " \n\t [ 1 , 2 ] \r\n",
        // a byte-order mark, which nlohmann skips
        "\xEF\xBB\xBF[1]",
        // records as the backend lists them
        R"([{"id": 1, "number": 1, "status": "Aberta", "customer_name": "José da Silva", "due_date": null,
            "labor_cost": "120.50", "items": [{"id": 3, "quantity": "1.000", "unit_price": "89.90"}],
            "photos": [], "equipment_has_no_password": true, "assigned_user_id": null},
           {"id": 2, "number": 2, "status": "Concluída", "customer_name": "Márcia Gonçalves",
            "due_date": "2026-02-10", "labor_cost": 0, "items": [], "photos": [{"id": 9, "name": "a.jpg"}]}])",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.size() > 200 ? text.substr(0, 200) : text);
        const Json expected = Json::parse(text);
        EXPECT_TRUE(sameValue(expected, kd::readJson(text)));
        std::string padded = kd::paddedString(text.size());
        padded.assign(text);
        EXPECT_TRUE(sameValue(expected, kd::readPaddedJson(padded)));
    }
}

TEST(JsonReader, RejectsWhatNlohmannRejects) {
    const std::vector<std::string> texts = {
        "",     "[1,]",  "{",       "[01]",        "[1 2]",         R"({"a" 1})",
        "nul",  "[1] x", "[1e400]", R"("\ud800")", R"(["\udc00"])", R"(["\ud800\u0041"])",
        "[.5]", "[1.]",  "[+1]",    "[\"a\tb\"]",  "{\"a\":1,}",    "[\"\\x\"]",
        "[-]",  "[- 0]", "[NaN]",   "[\"\xff\"]",  "'a'",           nested(3000, "") + "]",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.size() > 80 ? text.substr(0, 80) : text);
        ASSERT_TRUE(Json::parse(text, nullptr, false).is_discarded());
        EXPECT_TRUE(kd::readJson(text).is_discarded());
    }
}

TEST(JsonReader, ManyGeneratedRecordsReadAlike) {
    // A list of a few thousand varied records, written by nlohmann and read back by both.
    Json list = Json::array();
    for (int i = 0; i < 3000; ++i) {
        Json record = Json::object();
        record["id"] = i;
        record["signed"] = -i * 7919;
        record["price"] = i * 0.37;
        record["text"] = std::string("nº ") + std::to_string(i) + (i % 3 ? " ção" : " \"q\"\n");
        record["maybe"] = i % 4 ? Json(nullptr) : Json(i % 2 == 0);
        record["items"] = Json::array({i, std::to_string(i), Json::object({{"k", i * 1.5}})});
        list.push_back(std::move(record));
    }
    const std::string text = list.dump();
    EXPECT_TRUE(sameValue(Json::parse(text), kd::readJson(text)));
}

} // namespace
