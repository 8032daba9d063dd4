// Dates and times as the backend writes them (due dates, creation instants): whatever the reader
// accepts names the day and time written, prints as that day, and reads back from its own ISO form.
// Run with TZ set to a zone with daylight-saving history (scripts/fuzz uses America/Sao_Paulo).
#include "common/dates.h"
#include "fuzz_check.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto parsed = kd::parseIsoDateTime(text);
    if (!parsed)
        return 0;
    FUZZ_CHECK(parsed->value.isValid());
    FUZZ_CHECK(text.size() >= 10);

    const QDate written = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QDate day = kd::calendarDate(*parsed);
    FUZZ_CHECK(day.isValid());
    FUZZ_CHECK(kd::formatDate(day).size() == 10 || day.year() > 9999 || day.year() < 1000);

    if (!parsed->isInstant) {
        // A wall-clock text names its own calendar day, whatever the local zone did that night.
        FUZZ_CHECK(written.isValid() && day == written);
        FUZZ_CHECK(kd::isoDate(day) == text.left(10));
        FUZZ_CHECK(kd::formatDate(day) == text.mid(8, 2) + u'/' + text.mid(5, 2) + u'/' + text.left(4));
        const auto again = kd::parseIsoDateTime(kd::isoDate(day));
        FUZZ_CHECK(again && !again->isInstant && kd::calendarDate(*again) == day);
        return 0;
    }

    // An instant is kept in UTC and reads back from its own UTC text.
    FUZZ_CHECK(parsed->value.timeSpec() == Qt::UTC);
    const QDateTime utc = parsed->value;
    if (utc.date().year() < 1 || utc.date().year() > 9999)
        return 0;
    const QString own = utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
    const auto again = kd::parseIsoDateTime(own);
    FUZZ_CHECK(again && again->isInstant && again->value == utc);
    FUZZ_CHECK(kd::calendarDate(*again) == day);
    // The written wall clock is that instant at the written offset: the day differs by at most one.
    FUZZ_CHECK(written.isValid() && std::abs(written.daysTo(day)) <= 1);
    return 0;
}
