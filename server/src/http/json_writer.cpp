/*
 * Writes JSON text piece by piece into the caller's string, with no tree and no stack of open
 * containers. Two flags carry the state: first_ says that nothing precedes the next item in the
 * current container, afterKey_ that a key is waiting for its value. Keys, values and openings ask
 * separator() once for what goes before them. Nothing checks the order of calls, so the caller
 * must balance begin and end and give each object value a key.
 */
#include "http/json_writer.h"

#include <charconv>
#include <cstring>

namespace kovra::server {

namespace {

// Whether text goes into JSON as it stands between quotes.
bool needsNoEscape(std::string_view s) {
    for (const char ch : s) {
        // Without the cast, bytes of UTF-8 letters could be negative and look like control
        // characters.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == '"' || c == '\\')
            return false;
    }
    return true;
}

// Appends `lead` (unless 0), `s` between quotes and `trail` (unless 0) with one growth of `out`: a
// list of thousands of records is mostly such short pieces.
void appendQuoted(std::string& out, char lead, std::string_view s, char trail) {
    const size_t at = out.size();
    out.resize(at + (lead ? 1 : 0) + s.size() + 2 + (trail ? 1 : 0));
    // Taken after the resize, which may move the buffer. For the same reason `s` must not point
    // into `out`. A comma, "id" and a colon grow it by 1 + 2 + 2 + 1 = 6.
    char* p = out.data() + at;
    if (lead)
        *p++ = lead;
    *p++ = '"';
    std::memcpy(p, s.data(), s.size());
    p += s.size();
    *p++ = '"';
    if (trail)
        *p = trail;
}

void appendEscaped(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    // Start of the stretch not yet copied. Plain characters are appended in whole runs: for a"b,
    // the quote at 1 flushes a, run becomes 2, and b is flushed after the loop.
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

} // namespace

void appendJsonString(std::string& out, std::string_view s) {
    if (needsNoEscape(s))
        appendQuoted(out, 0, s, 0);
    else
        appendEscaped(out, s);
}

char JsonWriter::separator() {
    // The comma was settled when the key was written, so its value takes none and first_ stays as
    // it is.
    if (afterKey_) {
        afterKey_ = false;
        return 0;
    }
    const char lead = first_ ? 0 : ',';
    first_ = false;
    return lead;
}

void JsonWriter::lead(char c) {
    if (c)
        out_ += c;
}

void JsonWriter::open(char c) {
    const char before = separator();
    const char text[2] = {before, c};
    out_.append(before ? text : text + 1, before ? 2 : 1);
    first_ = true;
}

void JsonWriter::close(char c) {
    out_ += c;
    // The closed container is itself an item of its parent, so whatever follows there needs a
    // comma, even after an empty one.
    first_ = false;
}

JsonWriter& JsonWriter::key(std::string_view k) {
    const char before = separator();
    if (needsNoEscape(k)) {
        appendQuoted(out_, before, k, ':');
    } else {
        lead(before);
        appendEscaped(out_, k);
        out_ += ':';
    }
    afterKey_ = true;
    return *this;
}

void JsonWriter::value(std::string_view s) {
    const char before = separator();
    if (needsNoEscape(s)) {
        appendQuoted(out_, before, s, 0);
    } else {
        lead(before);
        appendEscaped(out_, s);
    }
}

void JsonWriter::value(int64_t v) {
    // Room for a comma and the longest int64_t, -9223372036854775808, which has 20 characters;
    // to_chars therefore cannot run out of space.
    char text[1 + 20];
    char* p = text;
    if (const char before = separator())
        *p++ = before;
    p = std::to_chars(p, text + sizeof text, v).ptr;
    out_.append(text, static_cast<size_t>(p - text));
}

void JsonWriter::value(bool v) {
    lead(separator());
    out_ += v ? "true" : "false";
}

void JsonWriter::raw(std::string_view json) {
    // The text is not checked or escaped; it must be exactly one complete JSON value.
    lead(separator());
    out_ += json;
}

void JsonWriter::null() {
    lead(separator());
    out_ += "null";
}

} // namespace kovra::server
