/*
 * Maps a written table to the bit of its data set, and adds up the write counters of chosen sets
 * so that one number shows whether any of them changed.
 */
#include "store/data_sets.h"

#include <utility>

namespace kovra::server {

DataSets dataSetsOfTable(std::string_view table) {
    static constexpr std::pair<std::string_view, DataSet> kTables[] = {
        {"companies", DataSet::Companies},
        {"users", DataSet::Users},
        {"sessions", DataSet::Other},
        {"customers", DataSet::Customers},
        {"equipment", DataSet::Equipment},
        {"services", DataSet::Services},
        {"products", DataSet::Products},
        {"work_orders", DataSet::Orders},
        {"work_order_items", DataSet::Orders},
        {"work_order_photos", DataSet::Orders},
        {"stock_movements", DataSet::Other},
        {"nfe_imports", DataSet::NfeImports},
        {"nfe_import_items", DataSet::NfeImports},
        {"write_generation", DataSet::Other},
        {"login_throttle", DataSet::Other},
    };
    for (const auto& [name, set] : kTables)
        if (name == table)
            return bit(set);
    return kAllDataSets;
}

// Tests the bits from low to high, so an empty selection gives 0. With bits 0 and 2 set and
// generations starting 4, 9, 2 the result is 4 + 2 = 6.
uint64_t generationOf(const Generations& generations, DataSets sets) {
    uint64_t sum = 0;
    for (size_t i = 0; i < kDataSetCount; ++i)
        if (sets & (DataSets{1} << i))
            sum += generations[i];
    return sum;
}

} // namespace kovra::server
