#include "common/json_reader.h"

#include <simdjson.h>

#include <cstring>
#include <memory>
#include <vector>

namespace kd {

static_assert(readPadding >= simdjson::SIMDJSON_PADDING);

namespace {

namespace dom = simdjson::dom;

class Builder {
public:
    // Whether a 0 was read as an integer: "-0" and "0" read alike, and nlohmann tells them apart.
    bool sawIntegerZero = false;

    void build(dom::element element, Json& out) {
        switch (element.type()) {
        case dom::element_type::ARRAY: {
            const dom::array array = element.get_array().value_unsafe();
            out = Json::array();
            auto& items = out.get_ref<Json::array_t&>();
            items.reserve(array.size());
            for (const dom::element item : array) {
                items.emplace_back();
                build(item, items.back());
            }
            break;
        }
        case dom::element_type::OBJECT: {
            const dom::object object = element.get_object().value_unsafe();
            out = Json::object();
            auto& members = out.get_ref<Json::object_t&>();
            members.reserve(object.size());
            for (const dom::key_value_pair member : object) {
                // A repeated key keeps its first place and takes the last value, as nlohmann does.
                Json* target = nullptr;
                for (auto& [key, value] : members) {
                    if (key.size() == member.key.size() && key == member.key) {
                        target = &value;
                        break;
                    }
                }
                if (!target) {
                    members.emplace_back(std::string(member.key), Json());
                    target = &members.back().second;
                }
                build(member.value, *target);
            }
            // Duplicates leave room unused; give it back.
            if (members.size() < members.capacity())
                members.shrink_to_fit();
            break;
        }
        case dom::element_type::STRING: {
            const std::string_view text = element.get_string().value_unsafe();
            out = Json(std::string(text));
            break;
        }
        case dom::element_type::INT64: {
            const int64_t value = element.get_int64().value_unsafe();
            // nlohmann keeps every integer written without a minus sign as unsigned.
            if (value >= 0) {
                sawIntegerZero = sawIntegerZero || value == 0;
                out = Json(static_cast<Json::number_unsigned_t>(value));
            } else {
                out = Json(static_cast<Json::number_integer_t>(value));
            }
            break;
        }
        case dom::element_type::UINT64:
            out = Json(static_cast<Json::number_unsigned_t>(element.get_uint64().value_unsafe()));
            break;
        case dom::element_type::DOUBLE:
            out = Json(static_cast<Json::number_float_t>(element.get_double().value_unsafe()));
            break;
        case dom::element_type::BOOL:
            out = Json(element.get_bool().value_unsafe());
            break;
        case dom::element_type::NULL_VALUE:
            out = Json(nullptr);
            break;
        }
    }
};

bool isNumberEnd(char c) {
    return !(c >= '0' && c <= '9') && c != '.' && c != 'e' && c != 'E';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether the text may hold the integer "-0" as a value: "-0" after "[", "," or ":" (or at the start)
// and before anything that would make it a longer number. A text value that only looks like one
// counts too; that costs a slower read, never a wrong one.
bool mayHoldMinusZero(std::string_view text) {
    for (size_t at = text.find("-0"); at != std::string_view::npos; at = text.find("-0", at + 2)) {
        if (at + 2 < text.size() && !isNumberEnd(text[at + 2]))
            continue;
        size_t before = at;
        while (before > 0 && isSpace(text[before - 1]))
            --before;
        if (before == 0 || text[before - 1] == '[' || text[before - 1] == ',' || text[before - 1] == ':')
            return true;
    }
    return false;
}

Json nlohmannRead(std::string_view text) {
    return Json::parse(text.begin(), text.end(), nullptr, false);
}

thread_local std::unique_ptr<dom::parser> t_parser;

Json read(std::string_view text, const simdjson::padded_string_view& padded, JsonFallback fallback) {
    if (!fallback)
        fallback = nlohmannRead;
    if (!t_parser) {
        auto parser = std::make_unique<dom::parser>();
        // Deeper text is left to the fallback, so whatever the fast reader builds stays within
        // fastReadMaxDepth levels (the builder below recurses once per level).
        if (parser->allocate(4096, fastReadMaxDepth) != simdjson::SUCCESS)
            return fallback(text);
        t_parser = std::move(parser);
    }
    dom::element root;
    if (t_parser->parse(padded).get(root) != simdjson::SUCCESS)
        return fallback(text);
    Builder builder;
    Json out;
    builder.build(root, out);
    if (builder.sawIntegerZero && mayHoldMinusZero(text))
        return fallback(text);
    return out;
}

} // namespace

void releaseJsonReader() {
    t_parser.reset();
}

std::string paddedString(size_t size) {
    std::string out;
    out.reserve(size + readPadding);
    return out;
}

Json readPaddedJson(std::string_view text, JsonFallback fallback) {
    return read(text, simdjson::padded_string_view(text.data(), text.size(), text.size() + readPadding),
                fallback);
}

Json readJson(std::string_view text, JsonFallback fallback) {
    std::string copy = paddedString(text.size());
    copy.assign(text);
    return read(text, simdjson::padded_string_view(copy.data(), copy.size(), copy.capacity()), fallback);
}

} // namespace kd
