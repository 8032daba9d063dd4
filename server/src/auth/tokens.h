#pragma once

#include <string>

namespace kovra::server {

inline constexpr int64_t kSessionSeconds = 30LL * 24 * 3600;

// 32 random bytes, URL-safe base64 without padding (43 characters).
std::string newToken();
// Raw SHA-256 of the token text: what the database keeps.
std::string tokenHash(const std::string& token);
// Shape check before any lookup.
bool looksLikeToken(const std::string& text);

} // namespace kovra::server
