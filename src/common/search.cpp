#include "common/search.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <string_view>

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

// The code point UTF-8 text starts with, and its length in bytes; 0 for a sequence that is not
// UTF-8 (an overlong form, a surrogate, past U+10FFFF, cut short).
int decodeUtf8(const unsigned char* p, const unsigned char* end, char32_t& cp) {
    const unsigned char lead = *p;
    int length = 0;
    char32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

bool isAsciiAlnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// The letters and numbers of UTF-8 text (general categories L* and N*), as bytes.
void appendLettersAndDigitsUtf8(std::string& out, std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (isAsciiAlnum(c))
                out += static_cast<char>(c);
            ++p;
            continue;
        }
        char32_t cp = 0;
        const int length = decodeUtf8(p, end, cp);
        if (length == 0) {
            ++p;
            continue;
        }
        if (QChar::isLetterOrNumber(cp))
            out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
        p += length;
    }
}

QByteArray bytesOf(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Substring test on already lower-cased UTF-8 text, run once per term and record on every keystroke.
// A UTF-8 needle found at any byte offset starts at a code point (its lead byte never equals a
// continuation byte), so the byte-wise test gives the same answer as one over code points.
// Candidates are positions where both the needle's first and last bytes sit, found sixteen at a
// time with SSE2 (the filter of Wojciech Muła's SIMD substring search); only those are compared in
// full. The record texts are short, so this beats a general-purpose search with per-call setup.
bool containsText(std::string_view haystack, std::string_view needle) {
    const size_t n = needle.size();
    if (n == 0)
        return true;
    if (n > haystack.size())
        return false;
    const char* const h = haystack.data();
    const char* const nd = needle.data();
    if (n == 1)
        return std::memchr(h, nd[0], haystack.size()) != nullptr;

    const char firstByte = nd[0];
    const char lastByte = nd[n - 1];
    const size_t middle = n - 2;
    const size_t candidates = haystack.size() - n + 1;
    size_t i = 0;
#ifdef KD_SEARCH_SSE2
    if (candidates >= 16) {
        const __m128i firstVector = _mm_set1_epi8(firstByte);
        const __m128i lastVector = _mm_set1_epi8(lastByte);
        // The bit of each candidate of the block at `at` where both ends of the needle sit.
        const auto endsAt = [&](size_t at) {
            const __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at));
            const __m128i atLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at + n - 1));
            return static_cast<unsigned>(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(atFirst, firstVector), _mm_cmpeq_epi8(atLast, lastVector))));
        };
        const auto found = [&](size_t at, unsigned mask) {
            for (; mask != 0; mask &= mask - 1) {
                if (std::memcmp(h + at + std::countr_zero(mask) + 1, nd + 1, middle) == 0)
                    return true;
            }
            return false;
        };
        for (; i + 16 <= candidates; i += 16) {
            if (found(i, endsAt(i)))
                return true;
        }
        // The last candidates in one block that ends with them, without those already seen.
        if (i < candidates) {
            const size_t at = candidates - 16;
            return found(at, endsAt(at) & (~0u << (i - at)));
        }
        return false;
    }
#endif
    for (; i < candidates; ++i) {
        if (h[i] == firstByte && h[i + n - 1] == lastByte && std::memcmp(h + i + 1, nd + 1, middle) == 0)
            return true;
    }
    return false;
}

std::string_view viewOf(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

} // namespace

QString compactForm(const QString& text) {
    return lettersAndDigits(text.toLower());
}

void appendLowerUtf8(std::string& out, std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        if (*p < 0x80) {
            // Most record text is ASCII: lower-case a whole run while copying it.
            const auto* run = p;
            while (run < end && *run < 0x80)
                ++run;
            const size_t at = out.size();
            out.resize(at + static_cast<size_t>(run - p));
            char* o = out.data() + at;
            for (; p < run; ++p)
                *o++ = static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p + ('a' - 'A') : *p);
            continue;
        }
        char32_t cp = 0;
        const int length = decodeUtf8(p, end, cp);
        if (length == 0) {
            out += replacementCharacter;
            ++p;
            continue;
        }
        const char32_t lower = QChar::toLower(cp);
        if (lower != cp) {
            appendUtf8(out, lower);
        } else if (const auto category = QChar::category(cp);
                   category == QChar::Letter_Uppercase || category == QChar::Letter_Titlecase) {
            // A capital QChar leaves as it is may still have a lower case of several code points
            // (U+0130 becomes "i" and a combining dot): the string conversion writes it whole.
            out += QString::fromUcs4(&cp, 1).toLower().toStdString();
        } else {
            out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
        }
        p += length;
    }
}

SearchKey makeSearchKey(const std::vector<Json>& values) {
    // Keys are built for every record on each list load: the texts are written into buffers kept
    // for the thread, then copied once into exactly the room they take.
    thread_local std::string haystack;
    thread_local std::string compact;
    haystack.clear();
    bool first = true;
    for (const Json& value : values) {
        if (value.is_null())
            continue;
        if (!first)
            haystack += ' ';
        first = false;
        if (value.is_string()) {
            appendLowerUtf8(haystack, value.get_ref<const std::string&>());
        } else if (value.is_number_integer() && !value.is_number_unsigned()) {
            char digits[24];
            const auto written = std::to_chars(digits, digits + sizeof digits, value.get<std::int64_t>());
            haystack.append(digits, written.ptr);
        } else {
            appendLowerUtf8(haystack, textForm(value).toStdString());
        }
    }
    compact.clear();
    appendLettersAndDigitsUtf8(compact, haystack);

    SearchKey key;
    key.haystack = bytesOf(haystack);
    key.compact = bytesOf(compact);
    return key;
}

SearchQuery::SearchQuery(const QString& query) {
    const QString lowered = query.toLower();
    m_compact = lettersAndDigits(lowered).toUtf8();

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
            m_terms.push_back(QStringView(lowered).sliced(start, i - start).toUtf8());
    }
}

bool SearchQuery::matches(const SearchKey& key) const {
    if (m_terms.empty())
        return true;
    const std::string_view haystack = viewOf(key.haystack);
    bool allTerms = true;
    for (const QByteArray& term : m_terms) {
        if (!containsText(haystack, viewOf(term))) {
            allTerms = false;
            break;
        }
    }
    if (allTerms)
        return true;
    if (m_compact.isEmpty())
        return false;
    return containsText(viewOf(key.compact), viewOf(m_compact));
}

bool matches(const QString& query, const std::vector<Json>& values) {
    const SearchQuery prepared(query);
    if (prepared.isEmpty())
        return true;
    return prepared.matches(makeSearchKey(values));
}

} // namespace kd
