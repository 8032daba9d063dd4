#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kovra::server {

// The parts of the data that list answers are read from. Each part counts the committed writes that
// touched it, so an answer read from some parts stays current while the others change: a status change
// makes the orders answer stale and leaves the customers answer as it was.
enum class DataSet : uint8_t {
    Companies,
    Users,
    Customers,
    Equipment,
    Services,
    Products,
    Orders,     // work orders with their items and photos
    NfeImports, // imports with their lines
    Other,      // sessions, stock movements, the login throttle: read by no list answer
};
constexpr size_t kDataSetCount = 9;

// A bit per data set.
using DataSets = uint32_t;
constexpr DataSets bit(DataSet set) {
    return DataSets{1} << static_cast<unsigned>(set);
}
constexpr DataSets kAllDataSets = (DataSets{1} << kDataSetCount) - 1;

// The write generation of each data set, indexed by DataSet.
using Generations = std::array<uint64_t, kDataSetCount>;

// The data sets a table's rows belong to. A table this list does not know counts as touching every
// set, so a table added later can only make answers be read again, never keep a stale one.
DataSets dataSetsOfTable(std::string_view table);

// One number that grows whenever any of `sets` is written: the sum of their generations, each of which
// only grows.
uint64_t generationOf(const Generations& generations, DataSets sets);

} // namespace kovra::server
