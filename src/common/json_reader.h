#pragma once

#include "common/json.h"
#include "common/record_list.h"

#include <optional>
#include <string>
#include <string_view>

namespace kd {

// Reads JSON text into the same value nlohmann's own parser builds from it (key order, duplicate keys
// kept at their first place with their last value, 12 vs 12.0, signed and unsigned integers, -0 as a
// signed integer), several times faster on large answers. Objects and arrays get exactly the room
// their members take. Text that the fast reader cannot take as it is (invalid JSON, integers beyond
// 64 bits, very deep nesting) goes to nlohmann's parser, which decides. Invalid JSON gives a
// discarded value, as `Json::parse(text, nullptr, false)` does. A caller with rules of its own for such
// text (a depth limit, say) passes its own `fallback` to decide instead.
using JsonFallback = Json (*)(std::string_view text);
Json readJson(std::string_view text, JsonFallback fallback = nullptr);

// The fast reader never builds a value nested deeper than this; deeper text goes to the fallback.
inline constexpr size_t fastReadMaxDepth = 64;

// The same for text whose buffer has at least `readPadding` readable bytes after its end (the
// reader scans in blocks and may read past the end without using what it reads): saves a copy.
inline constexpr size_t readPadding = 64;
Json readPaddedJson(std::string_view text, JsonFallback fallback = nullptr);

// A JSON array of records read straight into a compact list, without building the records as Json
// first: the list equals RecordList(readPaddedJson(text)). None when the text is not an array, or is
// anything the fast reader leaves to nlohmann's parser (invalid text, integers beyond 64 bits, deep
// nesting, "-0") or an object repeats a key: the caller then reads the text the usual way. `text`
// needs readPadding readable bytes after its end.
std::optional<RecordList> readPaddedRecordList(std::string_view text);

// The reader keeps its working buffers (a few times the largest text read) for the next text
// on the same thread, which saves most of its cost on a run of large answers; this gives them back.
void releaseJsonReader();
// True while this thread's reader holds its buffers.
bool jsonReaderHeld();

// A string whose capacity leaves the padding readPaddedJson needs after any text put in it.
std::string paddedString(size_t size);

} // namespace kd
