#pragma once

#include <string>

namespace kovra::server {

// argon2id hashes in libsodium's self-describing text form.
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& hash, const std::string& password);
// Spends the time of a verification without a user, so a missing user name is not told apart by timing.
void burnPasswordCheck(const std::string& password);

} // namespace kovra::server
