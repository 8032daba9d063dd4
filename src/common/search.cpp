#include "common/search.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define KD_SEARCH_SSE2 1
#endif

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

// Substring test on already lower-cased text, run once per term and record on every keystroke.
// Candidates are positions where both the needle's first and last code units sit, found eight at a
// time with SSE2 (the filter of Wojciech Muła's SIMD substring search); only those are compared in
// full. The record texts are short, so this beats a general-purpose search with per-call setup.
bool containsText(QStringView haystack, QStringView needle) {
    const qsizetype n = needle.size();
    if (n == 0)
        return true;
    if (n > haystack.size())
        return false;
    if (n == 1)
        return haystack.indexOf(needle.front()) >= 0;

    const char16_t* const h = haystack.utf16();
    const char16_t* const nd = needle.utf16();
    const char16_t firstUnit = nd[0];
    const char16_t lastUnit = nd[n - 1];
    const std::size_t middleBytes = static_cast<std::size_t>(n - 2) * sizeof(char16_t);
    const qsizetype candidates = haystack.size() - n + 1;
    qsizetype i = 0;
#ifdef KD_SEARCH_SSE2
    const __m128i firstVector = _mm_set1_epi16(static_cast<short>(firstUnit));
    const __m128i lastVector = _mm_set1_epi16(static_cast<short>(lastUnit));
    for (; i + 8 <= candidates; i += 8) {
        const __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
        const __m128i atLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + n - 1));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi16(atFirst, firstVector), _mm_cmpeq_epi16(atLast, lastVector))));
        while (mask != 0) {
            const int bit = std::countr_zero(mask); // two mask bits per code unit
            if (std::memcmp(h + i + bit / 2 + 1, nd + 1, middleBytes) == 0)
                return true;
            mask &= ~(3u << bit);
        }
    }
#endif
    for (; i < candidates; ++i) {
        if (h[i] == firstUnit && h[i + n - 1] == lastUnit && std::memcmp(h + i + 1, nd + 1, middleBytes) == 0)
            return true;
    }
    return false;
}

} // namespace

QString compactForm(const QString& text) {
    return lettersAndDigits(text.toLower());
}

SearchKey makeSearchKey(const std::vector<Json>& values) {
    // Keys are built for every record on each list load: size the haystack once and copy texts
    // straight into it, without a temporary per value.
    qsizetype capacity = 0;
    for (const Json& value : values)
        capacity +=
            (value.is_string() ? static_cast<qsizetype>(value.get_ref<const std::string&>().size()) : 24) + 1;

    SearchKey key;
    key.haystack.reserve(capacity);
    bool first = true;
    for (const Json& value : values) {
        if (value.is_null())
            continue;
        if (!first)
            key.haystack += u' ';
        first = false;
        if (!value.is_string()) {
            key.haystack += textForm(value).toLower();
            continue;
        }
        const auto& text = value.get_ref<const std::string&>();
        const auto size = static_cast<qsizetype>(text.size());
        const bool ascii = std::all_of(text.begin(), text.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (!ascii) {
            key.haystack += QString::fromUtf8(text.data(), size).toLower();
            continue;
        }
        // Most values are plain ASCII: lower-case them while copying, without Unicode table lookups.
        const qsizetype start = key.haystack.size();
        key.haystack.resize(start + size);
        QChar* out = key.haystack.data() + start;
        for (const char c : text)
            *out++ = QChar(c >= 'A' && c <= 'Z' ? char16_t(c + ('a' - 'A')) : char16_t(c));
    }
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
        if (!containsText(haystack, term)) {
            allTerms = false;
            break;
        }
    }
    if (allTerms)
        return true;
    if (m_compact.isEmpty())
        return false;
    return containsText(key.compact, m_compact);
}

bool matches(const QString& query, const std::vector<Json>& values) {
    const SearchQuery prepared(query);
    if (prepared.isEmpty())
        return true;
    return prepared.matches(makeSearchKey(values));
}

} // namespace kd
