// Record search: the prepared query and key against a plain reading of the search rule, on any
// texts and values. Input: the query, then the values of one record.
#include "common/json.h"
#include "common/search.h"
#include "fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>
#include <QStringList>

#include <vector>

namespace {

bool splitSpace(QChar c) {
    return (c.isSpace() && c.unicode() != 0x85) || c.unicode() == 0xFEFF;
}

// The rule as the user reads it: every white-space separated term of the lower-cased query is in the
// lower-cased record text, or else the query's letters and digits are in the record's.
bool plainMatches(const QString& query, const std::vector<kd::Json>& values) {
    QStringList texts;
    for (const auto& value : values)
        if (!value.is_null())
            texts.append(kd::textForm(value).toLower());
    const QString haystack = texts.join(u' ');
    // The query's ends are trimmed of all white space (U+0085 included) and the byte-order mark;
    // terms are split at white space but U+0085.
    QString lowered = query.toLower();
    const auto trimSpace = [](QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; };
    while (!lowered.isEmpty() && trimSpace(lowered.front()))
        lowered.remove(0, 1);
    while (!lowered.isEmpty() && trimSpace(lowered.back()))
        lowered.chop(1);
    QStringList terms;
    QString term;
    for (const QChar c : lowered) {
        if (splitSpace(c)) {
            if (!term.isEmpty())
                terms.append(term);
            term.clear();
        } else {
            term.append(c);
        }
    }
    if (!term.isEmpty())
        terms.append(term);
    if (terms.isEmpty())
        return true;
    bool all = true;
    for (const QString& t : terms)
        all = all && haystack.contains(t);
    if (all)
        return true;
    const QString compactQuery = kd::compactForm(query);
    return !compactQuery.isEmpty() && kd::compactForm(haystack).contains(compactQuery);
}

kd::Json someValue(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
        return nullptr;
    case 1:
        return input.ConsumeIntegral<int64_t>();
    case 2:
        return input.ConsumeFloatingPoint<double>();
    case 3:
        return input.ConsumeBool();
    default: {
        // Texts as the backend sends them: valid UTF-8, ASCII or not.
        const std::string bytes = input.ConsumeRandomLengthString(64);
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string queryBytes = input.ConsumeRandomLengthString(48);
    const QString query = QString::fromUtf8(queryBytes.data(), static_cast<qsizetype>(queryBytes.size()));
    std::vector<kd::Json> values;
    while (input.remaining_bytes() > 0 && values.size() < 8)
        values.push_back(someValue(input));

    const kd::SearchKey key = kd::makeSearchKey(values);
    const kd::SearchQuery prepared(query);
    const bool found = prepared.matches(key);
    FUZZ_CHECK(found == kd::matches(query, values));
    FUZZ_CHECK(found == plainMatches(query, values));
    FUZZ_CHECK(key.compact == kd::compactForm(key.haystack));

    // Any stretch of the record's own text (whole characters, not bytes of one) finds the record.
    const QString text = QString::fromUtf8(key.haystack);
    if (!text.isEmpty()) {
        const auto from = input.ConsumeIntegralInRange<qsizetype>(0, text.size() - 1);
        const auto length = input.ConsumeIntegralInRange<qsizetype>(1, text.size() - from);
        const QString stretch = text.mid(from, length);
        const bool splitsAPair = stretch.front().isLowSurrogate() || stretch.back().isHighSurrogate();
        if (!splitsAPair && stretch.toLower() == stretch)
            FUZZ_CHECK(kd::SearchQuery(stretch).matches(key));
    }
    return 0;
}
