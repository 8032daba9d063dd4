#pragma once

#include "common/json.h"

namespace kd {

// The sum of quantity × unit price over the order's `items` (a missing or null list has no line). Each
// factor is read as a decimal with a comma or a point; null or unreadable counts as 0. Not rounded:
// callers format it.
double orderItemsTotal(const Json& order);

} // namespace kd
