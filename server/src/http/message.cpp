/*
 * Helpers around a request and its response: looking up headers and query parameters, setting
 * headers, building error answers and making paths fit for the log. Parameter lookups walk the raw
 * query through eachParam, which splits before it decodes, so an encoded & or = stays part of its
 * key or value. Lookups return the first match, and an empty text when there is none. An OpenFile
 * closes its descriptor when destroyed.
 */
#include "http/message.h"

#include <nlohmann/json.hpp>

#include <strings.h>
#include <unistd.h>

namespace kovra::server {

OpenFile::~OpenFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Calls `visit(key, value)` for each "key=value" of a query until it returns true.
template <class Visit> void eachParam(std::string_view query, Visit visit) {
    // Empty pairs are skipped and a key without = gets an empty value: a=1&&b visits a with 1,
    // then b with nothing. Keys arrive decoded but values raw, so only the value that is wanted
    // gets decoded.
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty())
            continue;
        size_t eq = pair.find('=');
        std::string key = percentDecode(pair.substr(0, eq), true);
        std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        if (visit(key, value))
            return;
    }
}

} // namespace

std::string percentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Both digits must lie inside the text. A cut or malformed escape such as %4 or %zz is
        // copied as it stands rather than refused.
        if (c == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // For example, %C3 gives 12 * 16 + 3 = 195, one byte of a UTF-8 letter.
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += plusIsSpace && c == '+' ? ' ' : c;
    }
    return out;
}

std::string Request::get_header_value(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return {};
}

bool Request::has_param(const std::string& key) const {
    bool found = false;
    // The lambda assigns and returns the result of the comparison, so the walk stops at the first
    // match.
    eachParam(query, [&](const std::string& k, std::string_view) { return found = k == key; });
    return found;
}

std::string Request::get_param_value(const std::string& key) const {
    std::string out;
    // With a=1&a=2 the answer is 1. An empty result does not tell a missing key from an empty
    // value; has_param does.
    eachParam(query, [&](const std::string& k, std::string_view v) {
        if (k != key)
            return false;
        out = percentDecode(v, true);
        return true;
    });
    return out;
}

void Response::set_header(const std::string& name, const std::string& value) {
    // The content type has its own field and is kept out of the list, whatever the case of the
    // name.
    if (strcasecmp(name.c_str(), "Content-Type") == 0) {
        contentType = value;
        return;
    }
    // Setting a name again replaces its value, so this method cannot be used to send several
    // headers of one name.
    for (auto& [key, v] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) {
            v = value;
            return;
        }
    headers.emplace_back(name, value);
}

std::string defaultDetail(int status) {
    switch (status) {
    case 400:
        return "Requisição inválida.";
    case 401:
        return "Não autenticado (401): faça login novamente.";
    case 403:
        return "Seu perfil não permite esta operação.";
    case 404:
        return "Recurso não encontrado.";
    case 413:
        return "O corpo da requisição excede o tamanho permitido.";
    case 414:
        return "Endereço longo demais.";
    case 429:
        return "Muitas tentativas de acesso. Aguarde 1 segundo(s) e tente novamente.";
    case 431:
        return "Cabeçalhos grandes demais.";
    case 503:
        return "Servidor ocupado. Tente novamente em instantes.";
    default:
        return status >= 500 ? "Erro interno do servidor." : "Requisição recusada.";
    }
}

void sendError(Response& res, int status, const std::string& detail) {
    res.status = status;
    const nlohmann::json body{{"detail", detail}};
    // With `replace`, invalid UTF-8 in the detail becomes a replacement character; the default
    // handler would throw while the error is being answered.
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

std::string loggablePath(const std::string& path) {
    // What follows /t/ is a token and must not reach the log.
    if (path.rfind("/t/", 0) == 0)
        return "/t/<token>";
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // At most 200 bytes of the path are read, giving up to 600 characters when each one is
    // escaped.
    for (char c : std::string_view(path).substr(0, 200)) {
        const auto byte = static_cast<unsigned char>(c);
        // Spaces, control characters and non-ASCII bytes are escaped, so a path stays one word on
        // one log line: a newline becomes %0A. A % already in the path is kept.
        if (byte <= 0x20 || byte >= 0x7f) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace kovra::server
