#include "http/json_body.h"

#include "http/values.h"

#include <cmath>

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
    Json parsed = Json::parse(body, nullptr, false);
    if (parsed.is_discarded())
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
        double d = v.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > 1e12)
            return std::nullopt;
        double scaled = d * std::pow(10.0, scale);
        double rounded = std::round(scaled);
        // A binary float carries noise in its last digits; more real decimals than the scale is an error.
        if (std::fabs(scaled - rounded) > 1e-6 * std::max(1.0, std::fabs(scaled)))
            return std::nullopt;
        return static_cast<int64_t>(rounded);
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
