#include "http/entity_tag.h"

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace kovra::server {

std::string entityTag(std::string_view identity, std::string_view body) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The identity's length goes first, so no identity can be the prefix of another one's body.
    const std::string head = std::to_string(identity.size()) + ':' + std::string(identity);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), head.data(), head.size()) != 1 ||
        EVP_DigestUpdate(ctx.get(), body.data(), body.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1 || length < 16)
        throw std::runtime_error("SHA-256 failed");
    static const char* hex = "0123456789abcdef";
    std::string tag = "\"";
    for (unsigned i = 0; i < 16; ++i) {
        tag += hex[digest[i] >> 4];
        tag += hex[digest[i] & 15];
    }
    tag += '"';
    return tag;
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// etagc: "!", "#" to "~", and any byte from 0x80 (obs-text).
bool isTagChar(unsigned char c) {
    return c == 0x21 || (c >= 0x23 && c <= 0x7e) || c >= 0x80;
}

// Reads a comma-separated list of entity tags, empty elements allowed, calling `visit(tag, weak)`
// for each; false when the text is not such a list.
template <class Visit> bool eachTag(std::string_view text, Visit visit) {
    size_t i = 0;
    const size_t n = text.size();
    while (true) {
        while (i < n && (isBlank(text[i]) || text[i] == ','))
            ++i;
        if (i == n)
            return true;
        bool weak = false;
        if (text.compare(i, 2, "W/") == 0) {
            weak = true;
            i += 2;
        }
        if (i == n || text[i] != '"')
            return false;
        const size_t start = i++;
        while (i < n && isTagChar(static_cast<unsigned char>(text[i])))
            ++i;
        if (i == n || text[i] != '"')
            return false;
        ++i;
        visit(text.substr(start, i - start), weak);
        while (i < n && isBlank(text[i]))
            ++i;
        if (i < n && text[i] != ',')
            return false;
    }
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

bool noneMatchNames(const std::vector<std::string_view>& fieldValues, std::string_view currentTag) {
    if (fieldValues.empty())
        return false;
    // "*" stands alone: one field holding only it, and no other field.
    if (fieldValues.size() == 1 && trimmed(fieldValues.front()) == "*")
        return true;
    bool named = false;
    for (std::string_view value : fieldValues) {
        bool valid = eachTag(value, [&](std::string_view tag, bool) {
            if (tag == currentTag)
                named = true;
        });
        if (!valid)
            return false;
    }
    return named;
}

} // namespace kovra::server
