/*
 * Adds up the line products as doubles, so 2 × 1.5 and 1 × 4 give 7.
 */
#include "common/order_items.h"

namespace kd {

double orderItemsTotal(const Json& order) {
    const Json& items = field(order, "items");
    if (!items.is_array())
        return 0;
    double total = 0;
    for (const Json& item : items)
        total += reportNumber(field(item, "quantity")) * reportNumber(field(item, "unit_price"));
    return total;
}

} // namespace kd
