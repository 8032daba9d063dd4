#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace kovra::server {

// A list of names kept in one text column as a JSON array (a user's modules and permissions, a
// product's optional fields). Anything but strings reads as nothing.
inline std::string toJsonList(const std::vector<std::string>& v) {
    return nlohmann::json(v).dump();
}

inline std::vector<std::string> fromJsonList(const std::string& s) {
    auto j = nlohmann::json::parse(s, nullptr, false);
    std::vector<std::string> out;
    if (j.is_array())
        for (auto& e : j)
            if (e.is_string())
                out.push_back(e.get<std::string>());
    return out;
}

} // namespace kovra::server
