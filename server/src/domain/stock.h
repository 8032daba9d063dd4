#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kovra::server {

// What became of a change to a product's stock. TooLarge: the balance would pass kMaxQuantity.
enum class StockResult { Ok, NotFound, Inactive, Insufficient, TooLarge };

// A product's balance after a movement, or why there is none.
struct BalanceChange {
    StockResult result = StockResult::Ok; // Ok, Insufficient or TooLarge
    int64_t balance = 0;                  // the new balance when Ok
};

// The one rule of every stock change: "entrada" adds `quantity` to `stock`, "saida" takes it away, any
// other kind ("ajuste") sets the balance to it. A balance past kMaxQuantity (or one that overflows) is
// TooLarge; one below zero is Insufficient.
BalanceChange balanceAfter(std::string_view kind, int64_t stock, int64_t quantity);

// The notes of the movements an order's part makes.
std::string partUsedNote(int64_t orderNumber);    // booked on the order: "Peça usada na OS #12"
std::string partRemovedNote(int64_t orderNumber); // taken off it: "Peça removida da OS #12"

} // namespace kovra::server
