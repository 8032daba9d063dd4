#include "http/json_body.h"

#include "http/values.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kovra::server {

namespace {
constexpr int kMaxDepth = 32;

bool nestingWithin(const std::string& body, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (inString) {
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
// Significant digits a double carries faithfully: any decimal with at most this many reads back the
// same from the double's shortest form.
constexpr int kFaithfulDigits = 15;

// Whether a JSON number's text is a plain decimal that a double holds exactly as written.
bool faithfulDecimal(std::string_view text) {
    if (text.find_first_of("eE") != std::string_view::npos)
        return false;
    if (!text.empty() && text[0] == '-')
        text.remove_prefix(1);
    std::string digits;
    for (char c : text)
        if (c != '.')
            digits += c;
    size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return true;
    size_t last = digits.find_last_not_of('0');
    // Trailing zeros of the integer part are significant for the magnitude but cost no precision.
    return static_cast<int>(last - first + 1) <= kFaithfulDigits;
}

// The ordinary DOM builder, except that a number with a fraction or an exponent that a double cannot
// hold as written becomes NaN, which every decimal reader refuses. A number is thus taken exactly or
// refused, never rounded.
class ExactNumbers : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    explicit ExactNumbers(Json& root) : json_sax_dom_parser(root, false) {}
    bool number_float(double value, const std::string& text) {
        if (!faithfulDecimal(text))
            value = std::numeric_limits<double>::quiet_NaN();
        return json_sax_dom_parser::number_float(value, text);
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
    static const Json kNull;
    auto it = obj_.find(f.key);
    return it == obj_.end() ? kNull : *it;
}

std::string BodyReader::text(const Field& f, size_t maxChars) const {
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
    if (v.is_number_unsigned() && v.get<uint64_t>() <= uint64_t(INT64_MAX) && v.get<uint64_t>() > 0)
        return static_cast<int64_t>(v.get<uint64_t>());
    if (v.is_number_integer() && v.get<int64_t>() > 0)
        return v.get<int64_t>();
    fail(422, fieldRefusal(f, "não indica um registro válido."));
}

bool BodyReader::boolean(const Field& f) const {
    const Json& v = value(f);
    if (!v.is_boolean())
        fail(422, fieldRefusal(f, "deve ser verdadeiro ou falso."));
    return v.get<bool>();
}

std::optional<int64_t> jsonDecimal(const Json& v, int scale) {
    if (v.is_string())
        return parseDecimalText(v.get_ref<const std::string&>(), scale);
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            uint64_t u = v.get<uint64_t>();
            if (u > 1'000'000'000'000ULL)
                return std::nullopt;
            return parseDecimalText(std::to_string(u), scale);
        }
        return parseDecimalText(std::to_string(v.get<int64_t>()), scale);
    }
    if (v.is_number_float()) {
        // The body reader keeps only numbers whose shortest form is the text that was written (others
        // are NaN), so that text is read like a decimal sent as text: extra decimals are refused.
        double d = v.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > 1e12)
            return std::nullopt;
        char text[64];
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
    auto parsed = jsonDecimal(v, scale);
    if (!parsed)
        fail(422, fieldRefusal(f, "deve ser um número decimal com ponto e no máximo " +
                                      std::to_string(scale) + " casas decimais."));
    return parsed;
}

std::vector<std::string> BodyReader::textList(const Field& f, size_t maxItems, size_t maxChars) const {
    const Json& v = value(f);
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
