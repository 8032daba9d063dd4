#pragma once

#include "common/json.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace kd {

// The searchable form of one record, built once when a list loads and reused on every keystroke.
// Both texts are UTF-8: a busy shop holds one key per record, and most of their text is ASCII.
struct SearchKey {
    QByteArray haystack; // present values' text forms, lower-cased, joined by one blank
    QByteArray compact;  // the haystack with everything but Unicode letters and digits removed
};

SearchKey makeSearchKey(const std::vector<Json>& values); // null values are skipped

// A search text prepared once per keystroke.
class SearchQuery {
public:
    explicit SearchQuery(const QString& query);
    bool isEmpty() const { return m_terms.empty(); } // blank query: everything matches
    bool matches(const SearchKey& key) const;

private:
    std::vector<QByteArray> m_terms; // lower-cased, split at white space, UTF-8
    QByteArray m_compact;            // lower-cased, letters and digits only, UTF-8
};

// Whether a record whose searchable values are `values` matches the search text `query`:
// every term is a substring of the haystack, or else the compact query is a substring of the
// compact haystack.
bool matches(const QString& query, const std::vector<Json>& values);

// Lower-cased text with everything but Unicode letters and digits removed.
QString compactForm(const QString& text);

// Appends UTF-8 text to `out` lower-cased as QString::toLower does it, code point by code point
// (a letter whose lower case is longer or shorter in bytes included). Bytes that are not UTF-8
// become U+FFFD.
void appendLowerUtf8(std::string& out, std::string_view text);

} // namespace kd
