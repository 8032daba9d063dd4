#include "common/json_reader.h"

#include <simdjson.h>

#include <algorithm>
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

// Writes simdjson's values into a record list as they come, the same values Builder would build.
class RecordWriter {
public:
    explicit RecordWriter(RecordList::Writer& out) : m_out(out), m_keys(fastReadMaxDepth + 1) {}

    bool sawIntegerZero = false;

    // False when an object repeats a key.
    bool write(dom::element element, size_t depth) {
        switch (element.type()) {
        case dom::element_type::ARRAY: {
            const dom::array array = element.get_array().value_unsafe();
            m_out.beginArray(array.size());
            for (const dom::element item : array) {
                if (!write(item, depth + 1))
                    return false;
            }
            m_out.end();
            return true;
        }
        case dom::element_type::OBJECT: {
            const dom::object object = element.get_object().value_unsafe();
            auto& keys = m_keys[std::min(depth, fastReadMaxDepth)];
            keys.clear();
            for (const dom::key_value_pair member : object)
                keys.push_back(member.key);
            if (!m_out.beginObject(keys))
                return false;
            for (const dom::key_value_pair member : object) {
                if (!write(member.value, depth + 1))
                    return false;
            }
            m_out.end();
            return true;
        }
        case dom::element_type::STRING:
            m_out.text(element.get_string().value_unsafe());
            return true;
        case dom::element_type::INT64: {
            const int64_t value = element.get_int64().value_unsafe();
            // nlohmann keeps every integer written without a minus sign as unsigned.
            if (value >= 0) {
                sawIntegerZero = sawIntegerZero || value == 0;
                m_out.unsignedInteger(static_cast<uint64_t>(value));
            } else {
                m_out.integer(value);
            }
            return true;
        }
        case dom::element_type::UINT64:
            m_out.unsignedInteger(element.get_uint64().value_unsafe());
            return true;
        case dom::element_type::DOUBLE:
            m_out.decimal(element.get_double().value_unsafe());
            return true;
        case dom::element_type::BOOL:
            m_out.boolean(element.get_bool().value_unsafe());
            return true;
        case dom::element_type::NULL_VALUE:
            m_out.null();
            return true;
        }
        return false;
    }

private:
    RecordList::Writer& m_out;
    std::vector<std::vector<std::string_view>> m_keys; // one per level, so no level overwrites another's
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

// The thread's parser, made on first use; null when it cannot be.
dom::parser* parser() {
    if (!t_parser) {
        auto parser = std::make_unique<dom::parser>();
        // Deeper text is left to the fallback, so whatever the fast reader builds stays within
        // fastReadMaxDepth levels (the builders recurse once per level).
        if (parser->allocate(4096, fastReadMaxDepth) != simdjson::SUCCESS)
            return nullptr;
        t_parser = std::move(parser);
    }
    return t_parser.get();
}

Json read(std::string_view text, const simdjson::padded_string_view& padded, JsonFallback fallback) {
    if (!fallback)
        fallback = nlohmannRead;
    dom::element root;
    if (!parser() || t_parser->parse(padded).get(root) != simdjson::SUCCESS)
        return fallback(text);
    Builder builder;
    Json out;
    builder.build(root, out);
    if (builder.sawIntegerZero && mayHoldMinusZero(text))
        return fallback(text);
    return out;
}

} // namespace

std::optional<RecordList> readPaddedRecordList(std::string_view text) {
    dom::element root;
    if (!parser() ||
        t_parser->parse(simdjson::padded_string_view(text.data(), text.size(), text.size() + readPadding))
                .get(root) != simdjson::SUCCESS ||
        root.type() != dom::element_type::ARRAY)
        return std::nullopt;
    const dom::array records = root.get_array().value_unsafe();
    RecordList list;
    RecordList::Writer out(list);
    out.reserve(records.size());
    RecordWriter writer(out);
    for (const dom::element record : records) {
        out.beginRecord();
        if (!writer.write(record, 1))
            return std::nullopt;
    }
    if (writer.sawIntegerZero && mayHoldMinusZero(text))
        return std::nullopt;
    out.finish();
    return list;
}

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
