// The rules both storage engines and the routes share, from domain/.
#include "domain/orders.h"
#include "domain/stock.h"
#include "domain/values.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kovra::server;

// The word in kind picks the arithmetic: "entrada" adds the quantity, "saida" subtracts it and
// "ajuste" replaces the stock, so an adjustment of 0 on 2000 gives 0 rather than 2000. A result
// below zero is Insufficient; one above kMaxQuantity, or one that does not fit in 64 bits, is
// TooLarge.
TEST(StockRule, EveryKindKeepsTheBalanceBetweenZeroAndTheCeiling) {
    // Adding 1 to this stock overflows a signed 64-bit integer, which is undefined behaviour in
    // C++, so the rule has to notice it without relying on a wrapped sum.
    constexpr int64_t kHuge = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* kind;
        int64_t stock, quantity;
        StockResult result;
        int64_t balance; // when Ok
    };
    const Case cases[] = {
        {"entrada", 2'000, 500, StockResult::Ok, 2'500},
        {"entrada", kMaxQuantity - 1, 1, StockResult::Ok, kMaxQuantity}, // the ceiling itself is a balance
        {"entrada", kMaxQuantity, 1, StockResult::TooLarge, 0},
        {"entrada", kHuge, 1, StockResult::TooLarge, 0}, // past 64 bits
        {"saida", 2'000, 2'000, StockResult::Ok, 0},
        {"saida", 2'000, 2'001, StockResult::Insufficient, 0},
        {"saida", 0, 1, StockResult::Insufficient, 0},
        {"saida", 1, std::numeric_limits<int64_t>::min(), StockResult::TooLarge, 0}, // past 64 bits
        {"ajuste", 2'000, 0, StockResult::Ok, 0},
        {"ajuste", 0, kMaxQuantity, StockResult::Ok, kMaxQuantity},
        {"ajuste", 0, kMaxQuantity + 1, StockResult::TooLarge, 0},
        {"ajuste", 5, -1, StockResult::Insufficient, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.quantity) + " on " +
                     std::to_string(c.stock));
        const BalanceChange change = balanceAfter(c.kind, c.stock, c.quantity);
        EXPECT_EQ(change.result, c.result);
        // A refused change promises no balance; the 0 in those rows only fills the column.
        if (c.result == StockResult::Ok)
            EXPECT_EQ(change.balance, c.balance);
    }
}

TEST(StockRule, PartMovementsNameTheirOrder) {
    EXPECT_EQ(partUsedNote(12), "Peça usada na OS #12");
    EXPECT_EQ(partRemovedNote(12), "Peça removida da OS #12");
    // The number is written plainly, without a thousands separator.
    EXPECT_EQ(partUsedNote(1'000'000), "Peça usada na OS #1000000");
}

// Without a technician, finished and delivered orders can still be claimed and only "Cancelada"
// blocks it. With one, even an open order is refused.
TEST(ClaimRule, OnlyAnOrderWithoutTechnicianThatIsNotCancelled) {
    struct Case {
        const char* status;
        bool hasTechnician;
        bool claimable;
    };
    const Case cases[] = {
        {"Aberta", false, true},    {"Em andamento", false, true}, {"Aguardando peça", false, true},
        {"Concluída", false, true}, {"Entregue", false, true},     {"Cancelada", false, false},
        {"Aberta", true, false},    {"Cancelada", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.status) + (c.hasTechnician ? " with technician" : ""));
        EXPECT_EQ(canBeClaimed(c.status, c.hasTechnician), c.claimable);
    }
}

TEST(EquipmentLine, TrimmedPartsJoinedByOneSpace) {
    struct Case {
        const char* kind;
        const char* brand;
        const char* model;
        const char* line;
    };
    // Tabs and line ends are trimmed like spaces, and a part left empty adds no separator: "", "
    // \r\n" and "X1" give just "X1".
    const Case cases[] = {
        {"Notebook", "Dell", "Inspiron 15", "Notebook Dell Inspiron 15"},
        {"  Notebook\t", "", " Inspiron ", "Notebook Inspiron"},
        {"", " \r\n", "X1", "X1"},
        {"", "", "", ""},
        {"Celular", "Moto  G", "", "Celular Moto  G"}, // blanks inside a part stay
    };
    // The same string goes through all the rows and starts longer than any expected line, so text
    // left over from an earlier value would show. The all-empty row must likewise clear the "X1"
    // before it.
    std::string reused = "um texto anterior, mais longo que as linhas";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(equipmentLine(c.kind, c.brand, c.model), c.line);
        setEquipmentLine(reused, c.kind, c.brand, c.model);
        EXPECT_EQ(reused, c.line);
    }
}
