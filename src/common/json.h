#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

namespace kd {

// A business record as the backend sent it: key order kept, 12 and 12.0 kept apart.
using Json = nlohmann::ordered_json;

// The text form of any JSON value as the records use it on screen and in searches:
// null -> "null", true -> "true", 12 -> "12", 12.0 -> "12.0", 1.5 -> "1.5", a text -> the text itself,
// [1, "a"] -> "[1, a]", {"a": 1} -> "{a: 1}".
QString textForm(const Json& value);

// The text form, or "" when the value is null (absent fields read as empty text).
QString textOrEmpty(const Json& value);

// White space removed at both ends as the backend trims it: Unicode white space and the byte-order
// mark (U+FEFF), which QString::trimmed keeps.
QString trimmedText(const QString& text);

// The trimmed text form, or "—" when the value is null, blank or "null" in any letter case.
QString displayValue(const Json& value);

// A typed decimal: trimmed, every comma read as a point; only finite numbers are valid.
// "1,5" -> 1.5, " 80 " -> 80, "1.234,5" -> none, "abc" -> none, "inf" -> none.
std::optional<double> parseDecimalInput(const QString& text);

// The decimal number of a JSON value for reports: its text form with commas as points, parsed;
// 0 when missing or not a number.
double reportNumber(const Json& value);

// A value as an integer when it is a JSON integer (signed or unsigned); none otherwise.
std::optional<qint64> intValue(const Json& value);

// Member lookup that treats a non-object or a missing key as null.
const Json& field(const Json& record, const char* key);

} // namespace kd
