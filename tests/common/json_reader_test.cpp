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

// The records a list answer holds, read straight into a compact list: the same values, kinds and key
// order as nlohmann's records of the same text, or no list at all where the text needs nlohmann.
TEST(RecordListReader, SameRecordsAsNlohmannOrNone) {
    Json generated = Json::array();
    for (int i = 0; i < 2000; ++i)
        generated.push_back({{"id", i},
                             {"signed", -i * 7919},
                             {"price", i * 0.37},
                             {"text", "nº " + std::to_string(i) + (i % 3 ? " ção" : " \"q\"\n")},
                             {"maybe", i % 4 ? Json(nullptr) : Json(i % 2 == 0)},
                             {"items", Json::array({i, std::to_string(i), Json::object({{"k", i * 1.5}})})}});
    const struct {
        std::string text;
        bool read; // false: the caller must read it the usual way
    } cases[] = {
        {"[]", true},
        {R"(["\u00e7\u00e3o", "\ud83d\ude00", "a\nb\t\"c\"\\d", "x\u0000y"])", true},
        {R"([0, 1, -1, 9223372036854775807, 9223372036854775808, 18446744073709551615, -9223372036854775808])",
         true},
        {R"([12, 12.0, 1.5, 0.1, 1e2, -0.0, 0.0, 4.9e-324, 1.7976931348623157e308])", true},
        {"[1.8446744073709551615, 12345678901234567890.5, -1.2345678901234567890123e300, "
         "-0.0580858086854776854775808, 1e-400]",
         true}, // more than 19 digits
        {R"([{"a": null, "b": true, "c": false, "d": {}, "e": [], "f": [null, [], {}]}])", true},
        {R"([{"id": 1, "customer_name": "José", "items": [{"id": 3, "unit_price": "89.90"}], "photos": []},
            {"id": 2, "customer_name": "Márcia", "items": [], "photos": [{"id": 9}]},
            {"photos": [], "id": 3}, 7, "solto", null])",
         true},
        {nested(40, R"({"k": [1, {"j": "v"}]})"), true},
        {R"([{"a\u00e7": 1, "b\"c": {"\\": "x"}, "plain": "t\u00e9\"xt", "z": ""}])", true}, // escaped keys
        {R"([{"a": [1, 2], "b": {"c": [3, {"d": 4}]}, "e": 5}])", true}, // values after nested ones
        {generated.dump(), true},
        // what only nlohmann's reading decides
        {"[-0]", false},
        {R"([{"a": 1, "b": -0}])", false},
        {R"([{"a": 1, "b": 2, "a": 3}])", false},
        {R"([{"x": {"a": 1, "a": 2}}])", false},
        {"[18446744073709551616]", false},
        {"[-123456789012345678901]", false},
        {"[123456789012345678901234567890]", false},
        {nested(3000, "1"), false},
        {"[1,]", false},
        {"[1 2]", false},
        {R"([{"a": [1 2], "b": 3}])", false}, // broken inside a value read past for the keys
        {R"([{"a" 1}])", false},
        {R"([{"id": 6, "status": "Em": 12, "total": "1.00", 2c]}])", false}, // a colon for a comma
        {R"([{"a": 1, "b": "x" "c": 2}, {"c": 1}])", false},
        {"[1] [2]", false}, // anything after the list
        {"[1]]", false},
        {"[1] x", false},
        {"", false},
        // answers that are not lists
        {R"({"a": 1})", false},
        {"1", false},
        {"null", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size() > 120 ? c.text.substr(0, 120) : c.text);
        std::string padded = kd::paddedString(c.text.size());
        padded.assign(c.text);
        const auto list = kd::readPaddedRecordList(padded);
        ASSERT_EQ(list.has_value(), c.read);
        if (!list)
            continue;
        const Json expected = Json::parse(c.text);
        ASSERT_EQ(list->size(), expected.size());
        for (size_t i = 0; i < list->size(); ++i)
            EXPECT_TRUE(sameValue(expected[i], list->json(i), "$[" + std::to_string(i) + "]"));
        // And the same bytes as the list built from nlohmann's records.
        const kd::RecordList viaJson(expected);
        EXPECT_EQ(list->heldBytes(), viaJson.heldBytes());
    }
}
