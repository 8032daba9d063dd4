#pragma once

#include <string>
#include <string_view>

namespace kovra::server {

// An order's equipment as one line, as the answers and the tracking page write it: kind, brand and
// model, each trimmed, the blank ones left out, one space between the others.
std::string equipmentLine(std::string_view kind, std::string_view brand, std::string_view model);
// The same line written into `out`, which allocates nothing once it has the room.
void setEquipmentLine(std::string& out, std::string_view kind, std::string_view brand,
                      std::string_view model);

// Whether a technician may take an order for himself: it has no technician and is not cancelled.
bool canBeClaimed(std::string_view status, bool hasTechnician);

} // namespace kovra::server
