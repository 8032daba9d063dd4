/*
 * Turns a request body into one JSON object and reads typed, bounded values out of it, throwing
 * ApiError for what does not fit. parseJsonObject measures nesting on the raw text, then parses
 * with ExactNumbers so that fractional numbers survive as their own text. BodyReader looks keys up
 * through value(), which shows a missing key as null; the optional readers treat both alike, and
 * most required readers build on them. Decimals go through jsonDecimal, which brings strings,
 * integers and kept number text to the same parser.
 */
#include "http/json_body.h"

#include "domain/values.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kovra::server {

namespace {
constexpr int kMaxDepth = 32;

// Counts open brackets without recursion, ignoring those inside strings. It does not check that
// brackets match; unbalanced text can pass here and is left for the parser to refuse. With a limit
// of 32, the 33rd bracket open at once returns false.
bool nestingWithin(const std::string& body, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (inString) {
            // The escaped character is skipped too; otherwise an escaped quote would seem to end
            // the string and brackets in the rest of it would be counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > maxDepth)
                return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}
// Marks a binary value that holds the text of a JSON number with a fraction or an exponent, as the
// client wrote it. Binary values never come out of JSON text, so the mark cannot be forged.
constexpr std::uint8_t kNumberText = 0x4e;

// The ordinary DOM builder, except that a number with a fraction or an exponent keeps the text it was
// written with instead of a double: a decimal reader then takes it exactly as written, or refuses it
// like the same text sent as a string. Nothing is ever rounded.
class ExactNumbers : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    // With false the base parser records an error instead of throwing, which is why
    // parseJsonObject also asks is_errored().
    explicit ExactNumbers(Json& root) : json_sax_dom_parser(root, false) {}
    // Hides the base handler of the same name. Integers too large for 64 bits arrive here as well,
    // so 18446744073709551616 keeps all its digits.
    bool number_float(double, const std::string& text) {
        Json::binary_t bytes(std::vector<std::uint8_t>(text.begin(), text.end()), kNumberText);
        return json_sax_dom_parser::binary(bytes);
    }
};

} // namespace

std::string fieldRefusal(const Field& f, const std::string& rest) {
    return std::string("O campo “") + f.label + "” " + rest;
}

void fail(int status, const std::string& detail) {
    throw ApiError(status, detail);
}

Json parseJsonObject(const std::string& body) {
    if (!nestingWithin(body, kMaxDepth))
        fail(422, "O corpo da requisição tem níveis de aninhamento demais.");
    Json parsed;
    ExactNumbers builder(parsed);
    if (!Json::sax_parse(body, &builder) || builder.is_errored())
        fail(422, "O corpo da requisição não é um JSON válido.");
    if (!parsed.is_object())
        fail(422, "O corpo da requisição deve ser um objeto JSON.");
    return parsed;
}

const Json& BodyReader::value(const Field& f) const {
    // One shared null that outlives the call, so a reference can be returned for a missing key
    // too.
    static const Json kNull;
    auto it = obj_.find(f.key);
    return it == obj_.end() ? kNull : *it;
}

std::string BodyReader::text(const Field& f, size_t maxChars) const {
    // Missing and null are refused first, so optText either returns a text or throws, and the
    // dereference below has a value. An empty text counts as present.
    if (!has(f) || value(f).is_null())
        fail(422, fieldRefusal(f, "é obrigatório."));
    auto v = optText(f, maxChars);
    return *v;
}

std::optional<std::string> BodyReader::optText(const Field& f, size_t maxChars) const {
    const Json& v = value(f);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_string())
        fail(422, fieldRefusal(f, "deve ser um texto."));
    const auto& s = v.get_ref<const std::string&>();
    auto length = utf8Length(s);
    if (!length)
        fail(422, fieldRefusal(f, "contém caracteres inválidos."));
    // A length equal to maxChars still passes.
    if (*length > maxChars)
        fail(422, fieldRefusal(f, "excede " + std::to_string(maxChars) +
                                      (maxChars == 1 ? " caractere." : " caracteres.")));
    return s;
}

std::string BodyReader::textOr(const Field& f, size_t maxChars, const std::string& fallback) const {
    auto v = optText(f, maxChars);
    return v ? *v : fallback;
}

int64_t BodyReader::id(const Field& f) const {
    auto v = optId(f);
    if (!v)
        fail(422, fieldRefusal(f, "é obrigatório."));
    return *v;
}

std::optional<int64_t> BodyReader::optId(const Field& f) const {
    const Json& v = value(f);
    if (v.is_null())
        return std::nullopt;
    // The range is tested while the value is unsigned, so the cast cannot change it. Zero is not
    // accepted as an id.
    if (v.is_number_unsigned() && v.get<uint64_t>() <= uint64_t(INT64_MAX) && v.get<uint64_t>() > 0)
        return static_cast<int64_t>(v.get<uint64_t>());
    // Takes signed values. An unsigned one above INT64_MAX also gets here but converts to a
    // negative number, so it is refused: 9223372036854775808 becomes -9223372036854775808.
    if (v.is_number_integer() && v.get<int64_t>() > 0)
        return v.get<int64_t>();
    fail(422, fieldRefusal(f, "não indica um registro válido."));
}

bool BodyReader::boolean(const Field& f) const {
    const Json& v = value(f);
    // There is no default: a missing key reads as null and is refused, as are 0, 1 and "true".
    if (!v.is_boolean())
        fail(422, fieldRefusal(f, "deve ser verdadeiro ou falso."));
    return v.get<bool>();
}

std::optional<int64_t> jsonDecimal(const Json& v, int scale) {
    if (v.is_string())
        return parseDecimalText(v.get_ref<const std::string&>(), scale);
    // Integers and written numbers are read through their text, under the same rules as a string.
    if (v.is_number_unsigned())
        return parseDecimalText(std::to_string(v.get<uint64_t>()), scale);
    // Also true for unsigned values, so those must be handled first; read as int64_t,
    // 9223372036854775808 would print with a minus sign.
    if (v.is_number_integer())
        return parseDecimalText(std::to_string(v.get<int64_t>()), scale);
    if (v.is_binary()) {
        const auto& bytes = v.get_binary();
        if (!bytes.has_subtype() || bytes.subtype() != kNumberText)
            return std::nullopt;
        return parseDecimalText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                scale);
    }
    if (v.is_number_float()) {
        // A double built by the program (not read from a body): its shortest fixed form.
        double d = v.get<double>();
        if (!std::isfinite(d))
            return std::nullopt;
        // The largest double takes 309 digits in fixed form and the smallest ones fewer than 350
        // characters, so any finite value fits.
        char text[400];
        auto [end, ec] = std::to_chars(text, text + sizeof text, d, std::chars_format::fixed);
        if (ec != std::errc())
            return std::nullopt;
        return parseDecimalText(std::string_view(text, static_cast<size_t>(end - text)), scale);
    }
    return std::nullopt;
}

int64_t BodyReader::decimal(const Field& f, int scale) const {
    auto v = optDecimal(f, scale);
    if (!v)
        fail(422, fieldRefusal(f, "é obrigatório."));
    return *v;
}

std::optional<int64_t> BodyReader::optDecimal(const Field& f, int scale) const {
    const Json& v = value(f);
    if (v.is_null())
        return std::nullopt;
    // No result here means the value was present but unreadable, since null has already returned;
    // the two cases get different answers in decimal().
    auto parsed = jsonDecimal(v, scale);
    if (!parsed)
        fail(422, fieldRefusal(f, "deve ser um número decimal com ponto e no máximo " +
                                      std::to_string(scale) + " casas decimais."));
    return parsed;
}

std::vector<std::string> BodyReader::textList(const Field& f, size_t maxItems, size_t maxChars) const {
    const Json& v = value(f);
    // A missing key or null is refused here, while an empty array gives an empty list.
    if (!v.is_array())
        fail(422, fieldRefusal(f, "deve ser uma lista de textos."));
    if (v.size() > maxItems)
        fail(422, fieldRefusal(f, "tem itens demais."));
    std::vector<std::string> out;
    for (const auto& item : v) {
        if (!item.is_string() || item.get_ref<const std::string&>().size() > maxChars)
            fail(422, fieldRefusal(f, "deve ser uma lista de textos."));
        out.push_back(item.get<std::string>());
    }
    return out;
}

} // namespace kovra::server
