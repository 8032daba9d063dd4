#include "common/search.h"

using namespace Qt::StringLiterals;

namespace kd {

namespace {

// Ends of a query are trimmed of Unicode white space and the byte-order mark.
bool isTrimSpace(char16_t c) {
    return QChar::isSpace(c) || c == 0xFEFF;
}

// Terms are split at the white space of the usual regular-expression class, which leaves out U+0085.
bool isSplitSpace(char16_t c) {
    return (QChar::isSpace(c) && c != 0x85) || c == 0xFEFF;
}

// Keeps the code points that are Unicode letters or numbers (general categories L* and N*), walking
// surrogate pairs so that letters outside the basic plane survive.
QString lettersAndDigits(QStringView text) {
    QString out;
    out.reserve(text.size());
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p < end) {
        const char16_t c = *p;
        if (c < 0x80) {
            // Fast path for the ASCII bulk of the records.
            if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'))
                out.append(QChar(c));
            ++p;
            continue;
        }
        if (QChar::isHighSurrogate(c) && p + 1 < end && QChar::isLowSurrogate(p[1])) {
            const char32_t ucs4 = QChar::surrogateToUcs4(c, p[1]);
            if (QChar::isLetterOrNumber(ucs4))
                out.append(QStringView(p, 2));
            p += 2;
            continue;
        }
        if (QChar::isLetterOrNumber(char32_t(c)))
            out.append(QChar(c));
        ++p;
    }
    return out;
}

} // namespace

QString compactForm(const QString& text) {
    return lettersAndDigits(text.toLower());
}

SearchKey makeSearchKey(const std::vector<Json>& values) {
    SearchKey key;
    bool first = true;
    for (const Json& value : values) {
        if (value.is_null())
            continue;
        if (!first)
            key.haystack += u' ';
        first = false;
        key.haystack += textForm(value).toLower();
    }
    // The haystack is already lower-cased: only the filtering is left.
    key.compact = lettersAndDigits(key.haystack);
    return key;
}

SearchQuery::SearchQuery(const QString& query) {
    const QString lowered = query.toLower();
    m_compact = lettersAndDigits(lowered);

    const char16_t* p = QStringView(lowered).utf16();
    const qsizetype size = lowered.size();
    qsizetype begin = 0;
    qsizetype end = size;
    while (begin < end && isTrimSpace(p[begin]))
        ++begin;
    while (end > begin && isTrimSpace(p[end - 1]))
        --end;
    qsizetype i = begin;
    while (i < end) {
        while (i < end && isSplitSpace(p[i]))
            ++i;
        const qsizetype start = i;
        while (i < end && !isSplitSpace(p[i]))
            ++i;
        if (i > start)
            m_terms.append(lowered.sliced(start, i - start));
    }
}

bool SearchQuery::matches(const SearchKey& key) const {
    if (m_terms.isEmpty())
        return true;
    const QStringView haystack(key.haystack);
    bool allTerms = true;
    for (const QString& term : m_terms) {
        if (!haystack.contains(term, Qt::CaseSensitive)) {
            allTerms = false;
            break;
        }
    }
    if (allTerms)
        return true;
    if (m_compact.isEmpty())
        return false;
    return QStringView(key.compact).contains(m_compact, Qt::CaseSensitive);
}

bool matches(const QString& query, const std::vector<Json>& values) {
    const SearchQuery prepared(query);
    if (prepared.isEmpty())
        return true;
    return prepared.matches(makeSearchKey(values));
}

} // namespace kd
