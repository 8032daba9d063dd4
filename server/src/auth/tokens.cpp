/*
 * Makes random tokens, hashes them and checks their shape, without keeping or looking up any.
 */
#include "auth/tokens.h"

#include "domain/values.h"

#include <sodium.h>

namespace kovra::server {

std::string newToken() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return base64UrlEncode(std::string_view(reinterpret_cast<char*>(bytes), sizeof bytes));
}

std::string tokenHash(const std::string& token) {
    return sha256(token);
}

bool looksLikeToken(const std::string& text) {
    // 32 bytes are 256 bits; at 6 bits a character that takes 43, the last one only partly used.
    if (text.size() != 43)
        return false;
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace kovra::server
