/*
 * Packs JSON records into one block of bytes and reads them back whole or one member at a time.
 * Records go in through a Writer: beginRecord notes the start offset, the values follow depth
 * first, and a container gets its head once its content is written. finish comes last, since it
 * allocates the slots that operator[] fills. Objects store a shape number instead of their keys,
 * so m_bytes can only be read with the m_shapes it was written with. Reading starts at m_starts[i]
 * and moves one pointer over the tags: decode builds new values, decodeInto reuses old ones, and
 * find skips to one member.
 */
#include "common/record_list.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kd {

namespace {

// One byte before every value.
enum Tag : unsigned char {
    // A new tag with a payload needs its own case in skipValue and decode: their defaults take the
    // tag byte as the whole value, and the pointer would then stop inside the payload.
    NullTag,
    FalseTag,
    TrueTag,
    IntegerTag,  // zigzag variable-length
    UnsignedTag, // variable-length
    DecimalTag,  // the 8 bytes of the double
    TextTag,     // variable-length byte count, the bytes
    ArrayTag,    // variable-length element count, 4-byte content size, the elements
    ObjectTag,   // variable-length shape, 4-byte content size, the values in the shape's key order
};

// Seven bits per byte, lowest first, with the high bit set on all but the last byte: 300 becomes
// AC 02.
void putVarint(std::string& out, uint64_t n) {
    while (n >= 0x80) {
        out += static_cast<char>((n & 0x7F) | 0x80);
        n >>= 7;
    }
    out += static_cast<char>(n);
}

// There is no end check: `p` must stand on a number written by putVarint.
uint64_t getVarint(const char*& p) {
    uint64_t n = 0;
    int shift = 0;
    for (;;) {
        const auto byte = static_cast<unsigned char>(*p++);
        n |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return n;
        shift += 7;
    }
}

void skipVarint(const char*& p) {
    while (static_cast<unsigned char>(*p++) & 0x80) {
    }
}

// The size sits at any byte offset, so it is copied out rather than read through a uint32_t
// pointer, which would need alignment.
uint32_t getSize(const char*& p) {
    uint32_t n = 0;
    std::memcpy(&n, p, sizeof n);
    p += sizeof n;
    return n;
}

// Moves `p` past the value it points at.
void skipValue(const char*& p) {
    switch (static_cast<unsigned char>(*p++)) {
    case IntegerTag:
    case UnsignedTag:
        skipVarint(p);
        return;
    case DecimalTag:
        p += sizeof(double);
        return;
    case TextTag: {
        const auto size = getVarint(p);
        p += size;
        return;
    }
    case ArrayTag:
    case ObjectTag: {
        // The count or shape is not needed here: the content size alone jumps over everything
        // nested inside.
        skipVarint(p);
        const uint32_t size = getSize(p);
        p += size;
        return;
    }
    default:
        return;
    }
}

// The keys of an object in their order, in a buffer reused by the next call.
const std::vector<std::string_view>& keysOf(const Json& object) {
    // The views point into the object's own keys, so they hold only while it lives unchanged.
    // encode calls this after the members are written, so nested objects have finished with the
    // shared buffer by then.
    thread_local std::vector<std::string_view> keys;
    keys.clear();
    for (const auto& member : object.get_ref<const Json::object_t&>())
        keys.push_back(member.first);
    return keys;
}

} // namespace

RecordList::RecordList(std::vector<Json> records) {
    m_starts.reserve(records.size());
    for (Json& record : records) {
        append(record);
        record = Json();
    }
    finish();
}

RecordList::RecordList(Json array) {
    if (array.is_array()) {
        auto& records = array.get_ref<Json::array_t&>();
        m_starts.reserve(records.size());
        for (Json& record : records) {
            append(record);
            record = Json();
        }
    }
    finish();
}

RecordList::RecordList(std::initializer_list<Json> records) {
    m_starts.reserve(records.size());
    for (const Json& record : records)
        append(record);
    finish();
}

// m_recentShapes starts empty in the copy, which costs only a few lookups. Records already built
// are not copied: the new list gets null slots and builds its own on demand.
RecordList::RecordList(const RecordList& other)
    : m_bytes(other.m_bytes), m_starts(other.m_starts), m_shapes(other.m_shapes),
      m_shapeIds(other.m_shapeIds), m_built(std::make_unique<Json[]>(other.size())) {}

RecordList& RecordList::operator=(const RecordList& other) {
    // The copy is complete before it is moved in, so an exception while copying leaves this list
    // as it was.
    if (this != &other)
        *this = RecordList(other);
    return *this;
}

RecordList::~RecordList() = default;

void RecordList::append(const Json& record) {
    Writer(*this).beginRecord();
    encode(record);
}

void RecordList::finish() {
    // A block that grew past the estimate or fell well short of it is copied into its exact room.
    if (m_bytes.capacity() > m_bytes.size() + m_bytes.size() / 50)
        m_bytes.shrink_to_fit();
    m_starts.shrink_to_fit();
    // One null slot per record, so this has to follow the last beginRecord. Until it runs,
    // operator[] and json have no slots to look at.
    m_built = std::make_unique<Json[]>(m_starts.size());
}

uint32_t RecordList::shapeOf(const std::vector<std::string_view>& keys) {
    // Records mostly repeat the shapes just seen (an order, its items, the next order): those are
    // compared key by key before a signature is built and looked up.
    for (const uint32_t id : m_recentShapes) {
        // Unused slots hold UINT32_MAX, which this test skips as well.
        if (id >= m_shapes.size())
            continue;
        const Shape& shape = m_shapes[id];
        if (shape.size() == keys.size() && std::equal(shape.begin(), shape.end(), keys.begin()))
            return id;
    }
    std::string signature;
    for (const std::string_view key : keys) {
        // The length prefix keeps different key sequences apart: "ab", "c" and "a", "bc" would
        // otherwise both give "abc".
        putVarint(signature, key.size());
        signature += key;
    }
    const auto found = m_shapeIds.find(signature);
    uint32_t id = 0;
    if (found != m_shapeIds.end()) {
        id = found->second;
    } else {
        // Checked once per new shape; every later object of the shape is known to be sound.
        for (size_t k = 1; k < keys.size(); ++k) {
            // Returning here leaves m_shapes and m_shapeIds untouched, so a stored shape never has
            // the same key twice; decode relies on that.
            if (std::find(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(k), keys[k]) !=
                keys.begin() + static_cast<std::ptrdiff_t>(k))
                return UINT32_MAX;
        }
        id = static_cast<uint32_t>(m_shapes.size());
        m_shapeIds.emplace(std::move(signature), id);
        m_shapes.emplace_back(keys.begin(), keys.end());
    }
    // Shifts the slots by one and overwrites the oldest: a, b, c, d becomes id, a, b, c. A hit in
    // the loop above returns early and leaves the order alone.
    std::rotate(m_recentShapes.rbegin(), m_recentShapes.rbegin() + 1, m_recentShapes.rend());
    m_recentShapes.front() = id;
    return id;
}

// Recursive: a container takes its mark, encodes its children straight after it, then closes,
// which puts the head in front of them.
void RecordList::encode(const Json& value) {
    Writer w(*this);
    switch (value.type()) {
    case Json::value_t::boolean:
        w.boolean(value.get<bool>());
        return;
    case Json::value_t::number_integer:
        w.integer(value.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        w.unsignedInteger(value.get<std::uint64_t>());
        return;
    case Json::value_t::number_float:
        w.decimal(value.get<double>());
        return;
    case Json::value_t::string:
        w.text(value.get_ref<const std::string&>());
        return;
    case Json::value_t::array: {
        const size_t mark = w.mark();
        for (const Json& element : value)
            encode(element);
        w.closeArray(mark, value.size());
        return;
    }
    case Json::value_t::object: {
        const size_t mark = w.mark();
        for (const auto& member : value.get_ref<const Json::object_t&>())
            encode(member.second);
        // nlohmann's objects never repeat a key.
        if (!w.closeObject(mark, keysOf(value)))
            throw std::logic_error("repeated key in a JSON object");
        return;
    }
    default: // null; a discarded or binary value never comes from JSON text
        w.null();
        return;
    }
}

void RecordList::Writer::beginRecord() {
    m_list.m_starts.push_back(m_list.m_bytes.size());
    // Once a few records are in, room for all of them at their average size, so the block is not
    // copied again and again as it grows.
    constexpr size_t sample = 32;
    // With the 33rd start just pushed, the block holds exactly 32 whole records. The capacity of
    // m_starts stands for the expected count: 6400 bytes so far and room for 1000 starts reserve
    // 200 × 1000 × 21 / 20 = 210000 bytes, 5% over the average.
    if (m_list.m_starts.size() == sample + 1 && m_list.m_starts.capacity() > 2 * sample)
        m_list.m_bytes.reserve(m_list.m_bytes.size() / sample * m_list.m_starts.capacity() * 21 / 20);
}

void RecordList::Writer::null() {
    m_list.m_bytes += static_cast<char>(NullTag);
}

void RecordList::Writer::boolean(bool value) {
    m_list.m_bytes += static_cast<char>(value ? TrueTag : FalseTag);
}

void RecordList::Writer::integer(int64_t value) {
    m_list.m_bytes += static_cast<char>(IntegerTag);
    // Zigzag keeps small negative numbers short: 0, -1, 1, -2 become 0, 1, 2, 3. The shift by 63
    // gives all ones for a negative value, which flips the doubled bits; without it -1 would take
    // ten bytes.
    putVarint(m_list.m_bytes, (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
}

void RecordList::Writer::unsignedInteger(uint64_t value) {
    // Kept apart from IntegerTag so that decode gives back the same JSON number type, signed or
    // unsigned.
    m_list.m_bytes += static_cast<char>(UnsignedTag);
    putVarint(m_list.m_bytes, value);
}

void RecordList::Writer::decimal(double value) {
    m_list.m_bytes += static_cast<char>(DecimalTag);
    m_list.m_bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void RecordList::Writer::text(std::string_view value) {
    m_list.m_bytes += static_cast<char>(TextTag);
    putVarint(m_list.m_bytes, value.size());
    m_list.m_bytes += value;
}

namespace {

// Puts the head of a container (tag, count or shape, content size) before the content written since
// `mark`.
void insertHead(std::string& bytes, size_t mark, char tag, uint64_t countOrShape) {
    // Measured before the head goes in, so the size covers the content only, as skipValue expects.
    const size_t size = bytes.size() - mark;
    if (size > UINT32_MAX)
        throw std::length_error("record value too large");
    std::string head(1, tag);
    putVarint(head, countOrShape);
    const auto n = static_cast<uint32_t>(size);
    head.append(reinterpret_cast<const char*>(&n), sizeof n);
    // Moving the content is harmless because nothing inside it stores an absolute position, and
    // the marks of enclosing containers lie at or before this one.
    bytes.insert(mark, head);
}

} // namespace

void RecordList::Writer::closeArray(size_t mark, size_t count) {
    insertHead(m_list.m_bytes, mark, static_cast<char>(ArrayTag), count);
}

bool RecordList::Writer::closeObject(size_t mark, const std::vector<std::string_view>& keys) {
    // `keys` must match the values written since `mark` in number and order, since the shape is
    // all that names them later. On false those values stay in the block without a head, so the
    // list must not be read after that.
    const uint32_t shape = m_list.shapeOf(keys);
    if (shape == UINT32_MAX)
        return false;
    insertHead(m_list.m_bytes, mark, static_cast<char>(ObjectTag), shape);
    return true;
}

void RecordList::decode(const char*& p, Json& out) const {
    switch (static_cast<unsigned char>(*p++)) {
    case FalseTag:
        out = false;
        return;
    case TrueTag:
        out = true;
        return;
    case IntegerTag: {
        const uint64_t n = getVarint(p);
        // Undoes the zigzag: the second operand is 0 for even n and all ones for odd n, so 5 gives
        // 2 with its bits flipped, which is -3.
        out = static_cast<std::int64_t>((n >> 1) ^ (~(n & 1) + 1));
        return;
    }
    case UnsignedTag:
        out = static_cast<std::uint64_t>(getVarint(p));
        return;
    case DecimalTag: {
        double d = 0;
        std::memcpy(&d, p, sizeof d);
        p += sizeof d;
        out = d;
        return;
    }
    case TextTag: {
        const auto size = static_cast<size_t>(getVarint(p));
        out = std::string(p, size);
        p += size;
        return;
    }
    case ArrayTag: {
        const auto count = static_cast<size_t>(getVarint(p));
        // Only moves `p` past the size; the count drives the loop.
        getSize(p);
        out = Json::array();
        auto& elements = out.get_ref<Json::array_t&>();
        elements.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            elements.emplace_back();
            decode(p, elements.back());
        }
        return;
    }
    case ObjectTag: {
        const Shape& shape = m_shapes[static_cast<size_t>(getVarint(p))];
        getSize(p);
        out = Json::object();
        auto& members = out.get_ref<Json::object_t&>();
        members.reserve(shape.size());
        for (const std::string& key : shape) {
            // Appended without looking for the key first, which is sound because a shape has no
            // repeated key.
            members.emplace_back(key, Json());
            decode(p, members.back().second);
        }
        return;
    }
    default:
        out = nullptr;
        return;
    }
}

void RecordList::decodeInto(const char*& p, Json& out) const {
    // Looks at the tag without moving past it, because the default case hands the value to decode,
    // which reads the tag itself.
    switch (static_cast<unsigned char>(*p)) {
    case TextTag: {
        ++p;
        const auto size = static_cast<size_t>(getVarint(p));
        if (out.is_string())
            out.get_ref<std::string&>().assign(p, size);
        else
            out = std::string(p, size);
        p += size;
        return;
    }
    case ArrayTag: {
        ++p;
        const auto count = static_cast<size_t>(getVarint(p));
        getSize(p);
        if (!out.is_array())
            out = Json::array();
        auto& elements = out.get_ref<Json::array_t&>();
        // Elements that stay keep their room for reuse, extra ones are dropped and added ones
        // start as null.
        elements.resize(count);
        for (Json& element : elements)
            decodeInto(p, element);
        return;
    }
    case ObjectTag: {
        ++p;
        const Shape& shape = m_shapes[static_cast<size_t>(getVarint(p))];
        getSize(p);
        if (!out.is_object())
            out = Json::object();
        auto& members = out.get_ref<Json::object_t&>();
        // The keys must agree in order too, as the values below are read by position. On a
        // mismatch the members are rebuilt from the shape, and their old room is lost.
        bool sameKeys = members.size() == shape.size();
        for (size_t k = 0; sameKeys && k < shape.size(); ++k)
            sameKeys = (members.begin() + static_cast<std::ptrdiff_t>(k))->first == shape[k];
        if (!sameKeys) {
            members.clear();
            members.reserve(shape.size());
            for (const std::string& key : shape)
                members.emplace_back(key, Json());
        }
        for (auto& member : members)
            decodeInto(p, member.second);
        return;
    }
    default:
        decode(p, out);
        return;
    }
}

void RecordList::read(size_t i, Json& out) const {
    const char* p = m_bytes.data() + m_starts[i];
    decodeInto(p, out);
}

// The result points at the value's tag, ready for decode, and holds only until m_bytes changes.
// Earlier members are skipped one by one, so late keys cost more.
const char* RecordList::find(size_t i, std::string_view key) const {
    const char* p = m_bytes.data() + m_starts[i];
    if (static_cast<unsigned char>(*p) != ObjectTag)
        return nullptr;
    ++p;
    const Shape& shape = m_shapes[static_cast<size_t>(getVarint(p))];
    getSize(p);
    for (const std::string& name : shape) {
        if (name == key)
            return p;
        skipValue(p);
    }
    return nullptr;
}

// Fills m_built although it is const, so threads sharing a list must not call it at the same time.
// The slots are on the heap, so references survive a move of the list.
const Json& RecordList::operator[](size_t i) const {
    Json& built = m_built[i];
    // Null also means "not built yet", so a record that is itself null is decoded again on each
    // call, with the same result.
    if (built.is_null()) {
        const char* p = m_bytes.data() + m_starts[i];
        decode(p, built);
    }
    return built;
}

const Json& RecordList::at(size_t i) const {
    if (i >= size())
        throw std::out_of_range("RecordList::at");
    return (*this)[i];
}

Json RecordList::json(size_t i) const {
    // Copies a record already built, but does not keep one it decodes, so walking a list this way
    // leaves no trees behind.
    if (!m_built[i].is_null())
        return m_built[i];
    Json out;
    const char* p = m_bytes.data() + m_starts[i];
    decode(p, out);
    return out;
}

// Null can mean a missing member or one that holds null; contains tells them apart.
Json RecordList::value(size_t i, std::string_view key) const {
    Json out;
    if (const char* p = find(i, key))
        decode(p, out);
    return out;
}

bool RecordList::contains(size_t i, std::string_view key) const {
    return find(i, key) != nullptr;
}

std::vector<Json> RecordList::toVector() const {
    std::vector<Json> out;
    out.reserve(size());
    for (size_t i = 0; i < size(); ++i)
        out.push_back(json(i));
    return out;
}

void RecordList::prepend(const Json& record) {
    RecordList next;
    // The shapes come first and keep their numbers, as the old bytes copied below refer to them;
    // the new record reuses one or adds its own at the end.
    next.m_shapes = m_shapes;
    next.m_shapeIds = m_shapeIds;
    next.m_starts.reserve(size() + 1);
    next.append(record);
    const size_t shift = next.m_bytes.size();
    next.m_bytes += m_bytes;
    // Old offsets move by the size of the new record: if it takes 50 bytes, starts 0 and 120
    // become 50 and 170.
    for (const size_t start : m_starts)
        next.m_starts.push_back(start + shift);
    next.finish();
    *this = std::move(next);
}

size_t RecordList::heldBytes() const {
    size_t shapes = 0;
    for (const Shape& shape : m_shapes) {
        for (const std::string& key : shape)
            shapes += key.size() + sizeof key;
    }
    // Counts the slots of m_built, but not the heap behind records already built, nor the
    // signatures in m_shapeIds.
    return m_bytes.capacity() + m_starts.capacity() * sizeof(size_t) + size() * sizeof(Json) + shapes;
}

} // namespace kd
