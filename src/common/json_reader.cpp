#include "common/json_reader.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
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

namespace od = simdjson::ondemand;

// Writes a list's values into a record list as simdjson's on-demand reader meets them, the same values
// Builder would build. Nothing but the positions of the text's tokens is kept besides the list: text
// without escapes is copied straight from the answer, and only text with escapes is decoded in the
// reader's own buffer.
class RecordReader {
public:
    RecordReader(od::document& document, RecordList::Writer& out)
        : m_document(document), m_out(out), m_keys(fastReadMaxDepth + 1) {}

    // Whether the reader met no error so far. Loops over arrays and objects end quietly at an error
    // (the reader then stops), so each loop is followed by this check. Every value is read in order,
    // none skipped: the on-demand reader checks the text's grammar only where it reads it.
    bool intact() { return m_document.is_alive(); }

    bool sawIntegerZero = false;

    // False when the text is not valid JSON, nests too deep, or an object repeats a key.
    bool write(od::value value, size_t depth) {
        if (depth > fastReadMaxDepth)
            return false;
        od::json_type type;
        if (value.type().get(type))
            return false;
        switch (type) {
        case od::json_type::array: {
            od::array array;
            if (value.get_array().get(array))
                return false;
            const size_t mark = m_out.mark();
            size_t count = 0;
            for (auto item : array) {
                od::value element;
                if (item.get(element) || !write(element, depth + 1))
                    return false;
                ++count;
            }
            if (!intact())
                return false;
            m_out.closeArray(mark, count);
            return true;
        }
        case od::json_type::object: {
            od::object object;
            if (value.get_object().get(object))
                return false;
            // One pass in order, keys and values: the shape is known, and the head put before the
            // values, once the object ends.
            const size_t mark = m_out.mark();
            auto& keys = m_keys[depth];
            keys.clear();
            for (auto member : object) {
                od::field field;
                std::string_view key;
                if (std::move(member).get(field) || !keyOf(field, key))
                    return false;
                keys.push_back(key);
                if (!write(field.value(), depth + 1))
                    return false;
            }
            return intact() && m_out.closeObject(mark, keys);
        }
        case od::json_type::string: {
            // Read either way, so that the reader moves past it itself.
            std::string_view text;
            od::raw_json_string raw;
            if (plainText(value, text) ? value.get_raw_json_string().get(raw) : value.get_string().get(text))
                return false;
            m_out.text(text);
            return true;
        }
        case od::json_type::number: {
            // Each kind is read by its own call: a whole number beyond 64 bits is an error there (and
            // goes to nlohmann's reading), and get_number() loses decimals of more than 19 digits.
            od::number_type kind;
            if (value.get_number_type().get(kind))
                return false;
            switch (kind) {
            case od::number_type::signed_integer: {
                int64_t n = 0;
                if (value.get_int64().get(n))
                    return false;
                // nlohmann keeps every integer written without a minus sign as unsigned.
                if (n >= 0) {
                    sawIntegerZero = sawIntegerZero || n == 0;
                    m_out.unsignedInteger(static_cast<uint64_t>(n));
                } else {
                    m_out.integer(n);
                }
                return true;
            }
            case od::number_type::unsigned_integer: {
                uint64_t n = 0;
                if (value.get_uint64().get(n))
                    return false;
                m_out.unsignedInteger(n);
                return true;
            }
            case od::number_type::floating_point_number: {
                const std::string_view token = value.raw_json_token();
                double n = 0;
                if (value.get_double().get(n))
                    return false;
                // get_double() checks the number's form; its value is taken from the standard
                // conversion, which rounds correctly where simdjson's on-demand one misses with more
                // than 19 digits (it reads 0.0580858086854776854775808 as 7.0e-07).
                double exact = 0;
                if (std::from_chars(token.data(), token.data() + token.size(), exact).ec == std::errc())
                    n = exact;
                m_out.decimal(n);
                return true;
            }
            }
            return false;
        }
        case od::json_type::boolean: {
            bool flag = false;
            if (value.get_bool().get(flag))
                return false;
            m_out.boolean(flag);
            return true;
        }
        case od::json_type::null: {
            bool isNull = false;
            if (value.is_null().get(isNull) || !isNull)
                return false;
            m_out.null();
            return true;
        }
        }
        return false;
    }

private:
    // The characters of a string token up to its closing quote; false when it holds an escape (or is
    // no string token), which the reader's own decoding then takes. Quotes inside a string are always
    // escaped, so the first quote or backslash ends a plain one.
    static bool plainText(od::value& value, std::string_view& out) {
        const std::string_view token = value.raw_json_token();
        if (token.empty() || token[0] != '"')
            return false;
        const size_t close = token.find_first_of("\"\\", 1);
        if (close == std::string_view::npos || token[close] != '"')
            return false;
        out = token.substr(1, close - 1);
        return true;
    }

    // A member's key: in place when it has no escape, decoded otherwise.
    static bool keyOf(od::field& field, std::string_view& out) {
        const char* const start = field.key().raw();
        const char* end = start;
        while (*end != '"' && *end != '\\')
            ++end;
        if (*end == '"') {
            out = std::string_view(start, static_cast<size_t>(end - start));
            return true;
        }
        return !field.unescaped_key().get(out);
    }

    od::document& m_document;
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
thread_local std::unique_ptr<od::parser> t_recordParser;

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
    if (!t_recordParser) {
        auto parser = std::make_unique<od::parser>();
        if (parser->allocate(4096, fastReadMaxDepth) != simdjson::SUCCESS)
            return std::nullopt;
        t_recordParser = std::move(parser);
    }
    od::document document;
    od::array records;
    if (t_recordParser->iterate(simdjson::padded_string_view(text.data(), text.size(), text.size() + readPadding))
            .get(document) ||
        document.get_array().get(records))
        return std::nullopt;
    RecordList list;
    RecordList::Writer out(list);
    RecordReader reader(document, out);
    for (auto item : records) {
        od::value record;
        if (item.get(record))
            return std::nullopt;
        out.beginRecord();
        if (!reader.write(record, 1))
            return std::nullopt;
    }
    // Anything after the list makes the text invalid: the reader is then still somewhere in it.
    const char* rest = nullptr;
    if (!reader.intact() || document.current_location().get(rest) != simdjson::OUT_OF_BOUNDS)
        return std::nullopt;
    if (reader.sawIntegerZero && mayHoldMinusZero(text))
        return std::nullopt;
    out.finish();
    return list;
}

void releaseJsonReader() {
    t_parser.reset();
    t_recordParser.reset();
}

bool jsonReaderHeld() {
    return t_parser || t_recordParser;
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
