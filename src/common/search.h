#pragma once

#include "common/json.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kd {

// The searchable form of one record, built once when a list loads and reused on every keystroke.
struct SearchKey {
    QString haystack; // present values' text forms, lower-cased, joined by one blank
    QString compact;  // the haystack with everything but Unicode letters and digits removed
};

SearchKey makeSearchKey(const std::vector<Json>& values); // null values are skipped

// A search text prepared once per keystroke.
class SearchQuery {
public:
    explicit SearchQuery(const QString& query);
    bool isEmpty() const { return m_terms.isEmpty(); } // blank query: everything matches
    bool matches(const SearchKey& key) const;

private:
    QStringList m_terms; // lower-cased, split at white space
    QString m_compact;   // lower-cased, letters and digits only
};

// Whether a record whose searchable values are `values` matches the search text `query`:
// every term is a substring of the haystack, or else the compact query is a substring of the
// compact haystack.
bool matches(const QString& query, const std::vector<Json>& values);

// Lower-cased text with everything but Unicode letters and digits removed.
QString compactForm(const QString& text);

} // namespace kd
