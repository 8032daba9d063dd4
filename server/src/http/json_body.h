#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace kovra::server {

using Json = nlohmann::json;

// A refusal that reaches the client as {"detail": ...} with its status.
struct ApiError : std::runtime_error {
    int status;
    ApiError(int s, const std::string& detail) : std::runtime_error(detail), status(s) {}
};

[[noreturn]] void fail(int status, const std::string& detail);

// Parses a request body that must be one JSON object. Refuses deep nesting before parsing, so a
// hostile body cannot exhaust the stack.
Json parseJsonObject(const std::string& body);

// A key of a request body with the name its field has on the client's screens. Refusals name the
// field by that label, never by the key. Each resource keeps its fields in one table beside its routes.
struct Field {
    const char* key;
    const char* label;
};

// A refusal about one field: "O campo “<label>” " followed by `rest`.
std::string fieldRefusal(const Field& f, const std::string& rest);

// Typed access to the keys of a request body; every refusal is a 422 with a Portuguese detail.
class BodyReader {
public:
    explicit BodyReader(const Json& object) : obj_(object) {}

    bool has(const Field& f) const { return obj_.contains(f.key); }
    bool isNull(const Field& f) const { return !has(f) || obj_.at(f.key).is_null(); }

    // A text that must be present (null is refused).
    std::string text(const Field& f, size_t maxChars) const;
    // A text that may be missing or null.
    std::optional<std::string> optText(const Field& f, size_t maxChars) const;
    // A text or default when missing or null.
    std::string textOr(const Field& f, size_t maxChars, const std::string& fallback) const;

    int64_t id(const Field& f) const;
    std::optional<int64_t> optId(const Field& f) const;
    bool boolean(const Field& f) const;

    // A decimal as a JSON number or as text with a decimal point.
    int64_t decimal(const Field& f, int scale) const;
    std::optional<int64_t> optDecimal(const Field& f, int scale) const;

    // An array of short texts.
    std::vector<std::string> textList(const Field& f, size_t maxItems, size_t maxChars) const;

private:
    const Json& value(const Field& f) const;
    const Json& obj_;
};

// Reads a decimal from a JSON value (number or text); none when it is neither or does not read.
std::optional<int64_t> jsonDecimal(const Json& v, int scale);

} // namespace kovra::server
