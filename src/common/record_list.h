#pragma once

#include "common/json.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kd {

// The records of one list the backend sent, held compactly: the key names once per distinct key
// sequence (shared by every object of that shape, nested ones included) and every record's values
// in one block of bytes, a tag and its payload per value (texts as their bytes, integers as
// variable-length numbers, decimals as 8 bytes). A list of records takes about the bytes of its JSON
// text instead of several times that as a tree of values.
//
// Records are read three ways:
// - `value(i, key)` and `contains(i, key)` read one member without building the record, for code
//   that walks every record (search keys, ids, filters);
// - `json(i)` builds a copy of the whole record that the caller owns;
// - `operator[]`, `at`, `front` and iteration give a `const Json&` that lives as long as the list
//   (built on first use and kept), for code that holds on to a record or keeps its address.
class RecordList {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Json;
        using difference_type = std::ptrdiff_t;
        using pointer = const Json*;
        using reference = const Json&;

        const_iterator() = default;
        reference operator*() const { return (*m_list)[m_index]; }
        pointer operator->() const { return &(*m_list)[m_index]; }
        reference operator[](difference_type n) const { return (*m_list)[m_index + static_cast<size_t>(n)]; }
        const_iterator& operator++() {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++m_index;
            return before;
        }
        const_iterator& operator--() {
            --m_index;
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator before = *this;
            --m_index;
            return before;
        }
        const_iterator& operator+=(difference_type n) {
            m_index += static_cast<size_t>(n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            m_index -= static_cast<size_t>(n);
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.m_index) - static_cast<difference_type>(b.m_index);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.m_list == b.m_list && a.m_index == b.m_index;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.m_index <=> b.m_index;
        }

    private:
        friend class RecordList;
        const_iterator(const RecordList* list, size_t index) : m_list(list), m_index(index) {}
        const RecordList* m_list = nullptr;
        size_t m_index = 0;
    };
    using iterator = const_iterator;
    using value_type = Json;
    using size_type = size_t;

    RecordList() = default;
    // Takes the records one at a time, each given back to the allocator once it is stored: the
    // peak is the records as they came plus the compact list, never two trees.
    explicit RecordList(std::vector<Json> records);
    // The elements of a JSON array (anything else gives an empty list), taken the same way.
    explicit RecordList(Json array);
    RecordList(std::initializer_list<Json> records);
    RecordList(const RecordList& other);
    RecordList& operator=(const RecordList& other);
    RecordList(RecordList&&) noexcept = default;
    RecordList& operator=(RecordList&&) noexcept = default;
    ~RecordList();

    size_t size() const { return m_starts.size(); }
    bool empty() const { return m_starts.empty(); }

    const Json& operator[](size_t i) const;
    const Json& at(size_t i) const; // std::out_of_range past the end
    const Json& front() const { return (*this)[0]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // A copy of the whole record.
    Json json(size_t i) const;
    // The same into `out`, reusing the room its members and texts already have: reading every
    // record of a list into one value allocates next to nothing once the first is read.
    void read(size_t i, Json& out) const;
    // One member of the record: null when it is missing or the record is not an object.
    Json value(size_t i, std::string_view key) const;
    bool contains(size_t i, std::string_view key) const;
    // Copies of all the records, in order.
    std::vector<Json> toVector() const;

    // Puts a record before the first one. References and iterators into the list are invalidated.
    void prepend(const Json& record);

    // The bytes the list holds for its records (the encoded values, their starts, the shapes).
    size_t heldBytes() const;

    // Writes records value by value in the order of their JSON text, for a reader that never builds
    // them as Json (readRecordList). Every record is one value, started by beginRecord; arrays and
    // objects are closed by end. The list is ready after finish.
    class Writer {
    public:
        explicit Writer(RecordList& list) : m_list(list) {}
        void reserve(size_t records) { m_list.m_starts.reserve(records); }
        void beginRecord();
        void null();
        void boolean(bool value);
        void integer(int64_t value);
        void unsignedInteger(uint64_t value);
        void decimal(double value);
        void text(std::string_view value);
        // An array or object: mark where it starts, write its values, then close it with their
        // count, or the members' keys in their order; its head goes before the values then.
        // closeObject is false when a key repeats: a JSON object with a repeated key is not a record
        // this list can hold as it is.
        size_t mark() const { return m_list.m_bytes.size(); }
        void closeArray(size_t mark, size_t count);
        [[nodiscard]] bool closeObject(size_t mark, const std::vector<std::string_view>& keys);
        void finish() { m_list.finish(); }

    private:
        RecordList& m_list;
    };

private:
    using Shape = std::vector<std::string>;

    void append(const Json& record);
    void finish();
    void encode(const Json& value);
    // The shape of an object with these keys; UINT32_MAX when a key repeats.
    uint32_t shapeOf(const std::vector<std::string_view>& keys);
    // Reads the value at `p` into `out`; `p` moves past it.
    void decode(const char*& p, Json& out) const;
    // The same, keeping what `out` already holds where the kinds and keys agree.
    void decodeInto(const char*& p, Json& out) const;
    // The position of a member's value in record `i`, or nullptr.
    const char* find(size_t i, std::string_view key) const;

    std::string m_bytes;
    std::vector<size_t> m_starts;
    std::vector<Shape> m_shapes;
    std::unordered_map<std::string, uint32_t> m_shapeIds; // key sequence, length-prefixed → shape
    std::array<uint32_t, 4> m_recentShapes{UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
    // The records handed out by reference, built on first use (null until then); parallel to
    // m_starts. Allocated with the list, so a record of a new list never sits where one of the list
    // it replaces did.
    mutable std::unique_ptr<Json[]> m_built;
};

} // namespace kd
