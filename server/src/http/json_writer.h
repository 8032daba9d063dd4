#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kovra::server {

// Appends JSON text straight to a string. Long lists (thousands of orders) are written this way
// instead of through a tree of JSON values, which would spend most of its time allocating.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    JsonWriter& key(std::string_view k);
    void value(std::string_view s);
    void value(const char* s) { value(std::string_view(s)); }
    void value(const std::string& s) { value(std::string_view(s)); }
    void value(int64_t v);
    void value(bool v);
    void null();
    // Text that is already JSON: a number kept exactly as written ("18216.0000000000"), a dumped value.
    void raw(std::string_view json);
    void value(const std::optional<int64_t>& v) { v ? value(*v) : null(); }
    void value(const std::optional<std::string>& v) { v ? value(std::string_view(*v)) : null(); }

private:
    void open(char c);
    void close(char c);
    // What goes before the next value: a comma, or nothing (0) first in a container or after a key.
    char separator();
    void lead(char c);

    std::string& out_;
    bool first_ = true;
    bool afterKey_ = false;
};

void appendJsonString(std::string& out, std::string_view s);

} // namespace kovra::server
