/*
 * Sums a table of JSON orders one by one, from ordinary items down to an order without the items
 * key, and ends with a product that must keep its third decimal.
 */
#include "common/order_items.h"

#include <gtest/gtest.h>

using kd::Json;
using kd::orderItemsTotal;

namespace {

TEST(OrderItemsTotal, SumsQuantityTimesUnitPriceReadingCommasAndCountingTheUnreadableAsZero) {
    // "2.000" reads as 2, so that row is 2 × 150 + 1.5 × 4 = 306. "1.234,5" has both a point and a
    // comma and counts as 0, which leaves only 1 × -4.
    const std::vector<std::pair<const char*, double>> cases{
        // Texts with a comma, a null quantity: 2 × 10.50 + 0 × 5.
        {R"({"items": [{"quantity": "2", "unit_price": "10,50"}, {"quantity": null, "unit_price": 5}]})",
         21.0},
        {R"({"items": [{"quantity": "2.000", "unit_price": "150.00"}, {"quantity": 1.5, "unit_price": 4}]})",
         306.0},
        {R"({"items": [{"quantity": " 3 ", "unit_price": "1,25"}]})", 3.75},
        {R"({"items": [{"quantity": "dois", "unit_price": "10"}, {"quantity": "1"}]})", 0.0},
        {R"({"items": [{"quantity": "1.234,5", "unit_price": "2"}, {"quantity": 1, "unit_price": "-4"}]})",
         -4.0},
        {R"({"items": []})", 0.0},
        {R"({"items": null})", 0.0},
        {R"({})", 0.0},
    };
    for (const auto& [order, total] : cases)
        EXPECT_DOUBLE_EQ(orderItemsTotal(Json::parse(order)), total) << order;
    // Not rounded.
    EXPECT_DOUBLE_EQ(orderItemsTotal(Json::parse(R"({"items": [{"quantity": "3", "unit_price": "0,335"}]})")),
                     3 * 0.335);
}

} // namespace
