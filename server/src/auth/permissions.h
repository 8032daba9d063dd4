#pragma once

#include "store/store.h"

#include <string>
#include <vector>

namespace kovra::server {

const std::vector<std::string>& permissionCodes();
const std::vector<std::string>& moduleCodes();
// Roles an owner may give to staff.
const std::vector<std::string>& staffRoles();

// The owner passes every permission test, but module tests apply to everyone.
bool can(const User& u, const std::string& code);
bool hasModule(const User& u, const std::string& code);
inline bool isOwner(const User& u) {
    return u.role == "owner";
}

} // namespace kovra::server
