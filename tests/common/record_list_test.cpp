#include "common/record_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

using kd::Json;
using kd::RecordList;

namespace {

// Records of one list with every kind of value, differing key sets and key orders, nested values
// and records that are not objects at all.
std::vector<Json> mixedRecords() {
    return {
        Json::parse(R"({"id": 1, "name": "Ana Souza", "active": true, "balance": 12.0, "notes": null})"),
        Json::parse(R"({"id": 2, "name": "Édson Ação", "active": false, "balance": -0.5, "notes": ""})"),
        Json::parse(R"({"name": "keys in another order", "id": 3})"),
        Json::parse(R"({"id": -9223372036854775808, "big": 18446744073709551615, "zero": 0, "minus": -0})"),
        Json::parse(
            R"({"decimals": [1.5, -0.0, 1e300, 12.0, 5e-324], "ints": [127, 128, 16384, -1, -64, -65]})"),
        Json::parse(
            R"({"items": [{"id": 7, "description": "Tela"}, {"id": 8, "description": "Cabo", "qty": "1.000"}],
                        "photos": [], "meta": {}, "deep": {"a": {"b": [[], [null, true]]}}})"),
        Json::parse(R"({})"),
        Json::parse(
            R"({"text": "a\u0000b", "emoji": "😀", "long": "0123456789012345678901234567890123456789"})"),
        Json(42),
        Json(),
        Json::parse(R"(["not", "an", "object"])"),
        Json("a text record"),
        Json::parse(R"({"id": 1, "name": "Ana Souza", "active": true, "balance": 12.0, "notes": null})"),
    };
}

TEST(RecordList, GivesBackEveryRecordAsItCame) {
    const std::vector<Json> records = mixedRecords();
    const RecordList list(records);
    ASSERT_EQ(list.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(records[i].dump());
        // The text form tells 12 from 12.0, signed from unsigned and keeps the key order.
        EXPECT_EQ(list.json(i).dump(), records[i].dump());
        EXPECT_EQ(list.json(i), records[i]);
        EXPECT_EQ(list[i].dump(), records[i].dump());
        EXPECT_EQ(list.at(i).type(), records[i].type());
    }
    EXPECT_EQ(list.toVector(), records);
    EXPECT_THROW(list.at(records.size()), std::out_of_range);
}

// Parsed 12 is unsigned, -12 signed, 12.0 a decimal: each value comes back as the kind it went in.
TEST(RecordList, KeepsTheKindOfEveryNumber) {
    const Json record = Json::parse(R"({"a": 12, "b": 12.0, "c": 18446744073709551615, "d": -0, "e": -12})");
    Json built = record;
    built["f"] = std::numeric_limits<std::int64_t>::min();
    built["g"] = std::numeric_limits<std::int64_t>::max();
    built["h"] = std::int64_t{5}; // a signed integer that could have been unsigned
    const RecordList list{built};
    for (const auto& [key, original] : built.items()) {
        SCOPED_TRACE(key);
        const Json read = list.value(0, key);
        EXPECT_EQ(read.type(), original.type());
        EXPECT_EQ(read.is_number_unsigned(), original.is_number_unsigned());
        EXPECT_EQ(read, original);
    }
    EXPECT_TRUE(list.value(0, "h").is_number_integer() && !list.value(0, "h").is_number_unsigned());
    EXPECT_TRUE(list.value(0, "a").is_number_unsigned());
}

struct MemberCase {
    size_t record;
    const char* key;
    bool present;
    Json expected;
};

TEST(RecordList, ReadsOneMemberWithoutTheRecord) {
    const RecordList list(mixedRecords());
    const MemberCase cases[] = {
        {0, "id", true, Json(1)},
        {0, "name", true, Json("Ana Souza")},
        {0, "balance", true, Json(12.0)},
        {0, "notes", true, Json()}, // present and null
        {0, "missing", false, Json()},
        {0, "", false, Json()},
        {0, "Name", false, Json()}, // keys are matched exactly
        {1, "notes", true, Json("")},
        {2, "id", true, Json(3)}, // the same keys in another order
        {2, "active", false, Json()},
        {5, "items", true, Json::parse(R"([{"id": 7, "description": "Tela"},
                                           {"id": 8, "description": "Cabo", "qty": "1.000"}])")},
        {5, "meta", true, Json::object()},
        {5, "deep", true, Json::parse(R"({"a": {"b": [[], [null, true]]}})")},
        {6, "id", false, Json()}, // empty object
        {7, "text", true, Json(std::string("a\0b", 3))},
        {8, "id", false, Json()},  // a number is no object
        {9, "id", false, Json()},  // nor is null
        {10, "0", false, Json()},  // nor an array
        {11, "id", false, Json()}, // nor a text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.record) + " " + c.key);
        EXPECT_EQ(list.contains(c.record, c.key), c.present);
        EXPECT_EQ(list.value(c.record, c.key).dump(), c.expected.dump());
        // The same answers as the record read whole.
        EXPECT_EQ(kd::field(list.json(c.record), c.key), list.value(c.record, c.key));
    }
}

TEST(RecordList, RecordsHandedOutByReferenceStayWithTheList) {
    const RecordList list(mixedRecords());
    const Json* first = &list[0];
    EXPECT_EQ(&list.at(0), first);
    EXPECT_EQ(&*list.begin(), first);
    EXPECT_EQ(&list.front(), first);

    // A list built while this one lives never puts its records where this one has them, and its
    // copy reads the same.
    const RecordList other(mixedRecords());
    EXPECT_NE(&other[0], first);
    const RecordList copy = list;
    EXPECT_NE(&copy[0], first);
    EXPECT_EQ(copy.toVector(), list.toVector());

    // Moving the list keeps the records where they are.
    RecordList moved = RecordList(mixedRecords());
    const Json* kept = &moved[1];
    const RecordList target = std::move(moved);
    EXPECT_EQ(&target[1], kept);
}

TEST(RecordList, IteratesInOrder) {
    const std::vector<Json> records = mixedRecords();
    const RecordList list(records);
    std::vector<Json> seen;
    for (const Json& record : list)
        seen.push_back(record);
    EXPECT_EQ(seen, records);
    const auto it =
        std::find_if(list.begin(), list.end(), [](const Json& r) { return kd::field(r, "id") == 3; });
    ASSERT_NE(it, list.end());
    EXPECT_EQ(it - list.begin(), 2);
    const RecordList none;
    EXPECT_EQ(none.begin(), none.end());
}

// Reading record after record into one value reuses its room, and each read is the record whole:
// nothing of the record before stays, whatever the kinds, keys and lengths.
TEST(RecordList, ReadsRecordAfterRecordIntoOneValue) {
    std::vector<Json> records = mixedRecords();
    records.push_back(
        Json::parse(R"({"id": "now a text", "name": 5, "active": null, "balance": [1], "notes": {}})"));
    records.push_back(
        Json::parse(R"({"items": [{"id": 9}], "photos": [1, 2, 3], "meta": {"a": 1}, "deep": null})"));
    records.push_back(Json::parse(R"({"items": [], "photos": [{"x": "y"}], "meta": [], "deep": {"a": {}}})"));
    const RecordList list(records);
    Json scratch;
    for (const size_t i : {0, 1, 12, 13, 5, 14, 15, 14, 6, 8, 7, 3, 4, 9, 10, 11, 0}) {
        SCOPED_TRACE(i);
        list.read(i, scratch);
        EXPECT_EQ(scratch.dump(), records[i].dump());
    }
}

TEST(RecordList, TakesTheElementsOfAnArray) {
    const std::vector<Json> records = mixedRecords();
    EXPECT_EQ(RecordList(Json(records)).toVector(), records);
    EXPECT_TRUE(RecordList(Json::object()).empty());
    EXPECT_TRUE(RecordList(Json()).empty());
}

TEST(RecordList, PrependsARecordOfAnyShape) {
    RecordList list(mixedRecords());
    const Json added = Json::parse(R"({"id": 99, "kind": "Notebook", "customer_id": 1})");
    list.prepend(added);
    std::vector<Json> expected = mixedRecords();
    expected.insert(expected.begin(), added);
    EXPECT_EQ(list.toVector(), expected);
    EXPECT_EQ(list.value(0, "kind"), "Notebook");
    EXPECT_EQ(list.value(3, "id"), 3);

    RecordList empty;
    empty.prepend(added);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0], added);
}

// Records of the same shape keep their keys once: a list takes less than its JSON text, while a
// tree of the same records takes several times that.
TEST(RecordList, HoldsAboutTheBytesOfItsText) {
    std::vector<Json> records;
    for (int i = 0; i < 2000; ++i) {
        records.push_back(
            {{"id", i + 1},
             {"number", i + 1},
             {"status", i % 3 == 0 ? "Concluída" : "Aberta"},
             {"customer_name", "Maria Silva " + std::to_string(i)},
             {"assigned_user_id", i % 2 == 0 ? Json() : Json(3)},
             {"equipment_has_no_password", i % 2 == 0},
             {"labor_cost", "120.50"},
             {"items", Json::array({{{"id", i}, {"description", "Tela"}, {"quantity", "1.000"}}})},
             {"photos", Json::array()}});
    }
    const size_t text = Json(records).dump().size();
    const RecordList list(records);
    EXPECT_LT(list.heldBytes(), text);
    EXPECT_EQ(list.toVector(), records);
}

} // namespace
