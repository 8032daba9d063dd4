/*
 * Works out stock balances and the wording of movement notes; storing either is left to the
 * caller.
 */
#include "domain/stock.h"

#include "domain/values.h"

namespace kovra::server {

BalanceChange balanceAfter(std::string_view kind, int64_t stock, int64_t quantity) {
    int64_t balance = quantity;
    bool overflow = false;
    if (kind == "entrada")
        overflow = __builtin_add_overflow(stock, quantity, &balance);
    else if (kind == "saida")
        overflow = __builtin_sub_overflow(stock, quantity, &balance);
    // Overflow is tested first because balance then holds a wrapped number. Taking 3000 from 2000
    // does not overflow but gives -1000, so it ends as Insufficient below.
    if (overflow || balance > kMaxQuantity)
        return {StockResult::TooLarge, 0};
    if (balance < 0)
        return {StockResult::Insufficient, 0};
    return {StockResult::Ok, balance};
}

std::string partUsedNote(int64_t orderNumber) {
    return "Peça usada na OS #" + std::to_string(orderNumber);
}

std::string partRemovedNote(int64_t orderNumber) {
    return "Peça removida da OS #" + std::to_string(orderNumber);
}

} // namespace kovra::server
