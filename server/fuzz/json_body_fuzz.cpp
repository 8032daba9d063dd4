// The reader of request bodies: any bytes either give one JSON object or a 422 refusal, and every
// typed read of its keys either gives a value that keeps its promises or a 422 with a Portuguese
// text. Decimals read back from their own written form.
#include "domain/values.h"
#include "http/json_body.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);            \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

namespace {

using namespace kovra::server;

// Runs one typed read; a refusal must be a 422 whose text is valid UTF-8 and names the field.
template <typename Read> void refusedOr(const Read& read, const Field& field) {
    try {
        read();
    } catch (const ApiError& e) {
        FUZZ_CHECK(e.status == 422);
        const std::string detail = e.what();
        FUZZ_CHECK(utf8Length(detail).has_value());
        FUZZ_CHECK(detail.find(field.label) != std::string::npos);
    }
}

void checkDecimal(const Json& value, int scale) {
    const auto read = jsonDecimal(value, scale);
    if (!read)
        return;
    const std::string written = formatDecimal(*read, scale);
    FUZZ_CHECK(parseDecimalText(written, scale) == read);
    // A text is read exactly as written: the same digits, with zeros added or dropped at the end.
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        FUZZ_CHECK(parseDecimalText(text, scale) == read);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    Json object;
    try {
        object = parseJsonObject(body);
    } catch (const ApiError& e) {
        FUZZ_CHECK(e.status == 422);
        return 0;
    }
    FUZZ_CHECK(object.is_object());
    // What was read is written and read again unchanged (numbers that could not be taken exactly are
    // refused by every decimal read; they write as null).
    const std::string written = object.dump(-1, ' ', false, Json::error_handler_t::replace);
    Json again;
    try {
        again = parseJsonObject(written);
    } catch (const ApiError&) {
        FUZZ_CHECK(false);
    }
    FUZZ_CHECK(again.is_object() && again.size() == object.size());

    const BodyReader reader(object);
    for (const auto& [key, value] : object.items()) {
        const Field field{key.c_str(), "Campo"};
        refusedOr(
            [&] {
                if (auto text = reader.optText(field, 40))
                    FUZZ_CHECK(utf8Length(*text) && *utf8Length(*text) <= 40);
            },
            field);
        refusedOr(
            [&] {
                if (auto id = reader.optId(field))
                    FUZZ_CHECK(*id > 0);
            },
            field);
        refusedOr([&] { reader.boolean(field); }, field);
        refusedOr(
            [&] {
                const auto list = reader.textList(field, 4, 16);
                FUZZ_CHECK(list.size() <= 4);
            },
            field);
        for (int scale = 0; scale <= 6; ++scale) {
            checkDecimal(value, scale);
            refusedOr([&] { reader.optDecimal(field, scale); }, field);
        }
        // Decimal texts of any kind, also outside a JSON body.
        if (value.is_string()) {
            const auto& text = value.get_ref<const std::string&>();
            for (int scale = 0; scale <= 6; ++scale)
                if (const auto read = parseDecimalText(text, scale))
                    FUZZ_CHECK(parseDecimalText(formatDecimal(*read, scale), scale) == read);
            if (isValidDate(text))
                FUZZ_CHECK(text.size() == 10);
        }
    }
    return 0;
}
