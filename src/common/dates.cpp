#include "common/dates.h"

#include <QTime>

using namespace Qt::StringLiterals;

namespace kd {

namespace {

// Reads exactly `count` ASCII digits at `pos`; -1 when they are not all there.
int readDigits(QStringView text, qsizetype pos, int count) {
    if (pos + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The local time a wall clock names. A time the clocks skipped when daylight saving began (in some
// zones midnight itself) is read with the offset in force just before the change, so it lands as far
// past the change as it was written past its start, on the same day.
QDateTime localWallClock(const QDate& date, const QTime& time) {
    const QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid())
        return local;
    const QDateTime asUtc(date, time, Qt::UTC);
    const int offsetBefore = asUtc.addSecs(-24 * 3600).toLocalTime().offsetFromUtc();
    return asUtc.addSecs(-offsetBefore).toLocalTime();
}

QString twoDigits(int value) {
    return QString::number(value).rightJustified(2, u'0');
}

using IsoFields = WrittenDateTime;

std::optional<IsoFields> readIsoFields(const QString& text) {
    const QStringView s(text);
    const qsizetype size = s.size();

    const int year = readDigits(s, 0, 4);
    if (year < 0 || size < 10 || s[4] != u'-' || s[7] != u'-')
        return std::nullopt;
    const int month = readDigits(s, 5, 2);
    const int day = readDigits(s, 8, 2);
    if (month < 1 || month > 12 || day < 1)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid()) // day past the month's end, or the non-existent year 0
        return std::nullopt;

    if (size == 10)
        return IsoFields{date, QTime(0, 0), std::nullopt};

    qsizetype pos = 10;
    if (s[pos] != u'T' && s[pos] != u' ')
        return std::nullopt;
    ++pos;

    const int hour = readDigits(s, pos, 2);
    if (hour < 0 || hour > 23 || pos + 2 >= size || s[pos + 2] != u':')
        return std::nullopt;
    pos += 3;
    const int minute = readDigits(s, pos, 2);
    if (minute < 0 || minute > 59)
        return std::nullopt;
    pos += 2;

    int second = 0;
    int millisecond = 0;
    if (pos < size && s[pos] == u':') {
        second = readDigits(s, pos + 1, 2);
        if (second < 0 || second > 59)
            return std::nullopt;
        pos += 3;
        if (pos < size && s[pos] == u'.') {
            ++pos;
            const qsizetype fractionStart = pos;
            int scale = 100;
            while (pos < size && s[pos].unicode() >= u'0' && s[pos].unicode() <= u'9') {
                // Digits past the millisecond are dropped rather than rounded, so a value never
                // moves into the next second (or day).
                millisecond += (s[pos].unicode() - u'0') * scale;
                scale /= 10;
                ++pos;
            }
            if (pos == fractionStart)
                return std::nullopt;
        }
    }
    const QTime time(hour, minute, second, millisecond);

    if (pos == size)
        return IsoFields{date, time, std::nullopt};

    int offsetSeconds = 0;
    if (s[pos] == u'Z' || s[pos] == u'z') {
        ++pos;
    } else if (s[pos] == u'+' || s[pos] == u'-') {
        const int sign = s[pos] == u'-' ? -1 : 1;
        ++pos;
        const int offsetHours = readDigits(s, pos, 2);
        if (offsetHours < 0 || offsetHours > 23)
            return std::nullopt;
        pos += 2;
        int offsetMinutes = 0;
        if (pos < size) {
            if (s[pos] == u':')
                ++pos;
            offsetMinutes = readDigits(s, pos, 2);
            if (offsetMinutes < 0 || offsetMinutes > 59)
                return std::nullopt;
            pos += 2;
        }
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    } else {
        return std::nullopt;
    }
    if (pos != size)
        return std::nullopt;

    return IsoFields{date, time, offsetSeconds};
}

// The written fields are the wall clock at that offset; the instant in UTC.
QDateTime utcInstant(const IsoFields& fields) {
    return QDateTime(fields.date, fields.time, Qt::UTC).addSecs(-*fields.offsetSeconds);
}

} // namespace

std::optional<WrittenDateTime> parseWrittenDateTime(const QString& text) {
    return readIsoFields(text);
}

std::optional<IsoDateTime> parseIsoDateTime(const QString& text) {
    const auto fields = readIsoFields(text);
    if (!fields)
        return std::nullopt;
    if (!fields->offsetSeconds)
        return IsoDateTime{localWallClock(fields->date, fields->time), false};
    return IsoDateTime{utcInstant(*fields), true};
}

std::optional<QDate> parseCalendarDate(const QString& text) {
    const auto fields = readIsoFields(text);
    if (!fields)
        return std::nullopt;
    // A wall-clock text names its written day in any zone: no local time is looked up (that costs a
    // system call per value, and lists read thousands of them).
    if (!fields->offsetSeconds)
        return fields->date;
    const QDate day = utcInstant(*fields).date();
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

QDate calendarDate(const IsoDateTime& parsed) {
    if (parsed.isInstant)
        return parsed.value.toUTC().date();
    return parsed.value.date();
}

QString formatDate(const QDate& date) {
    if (!date.isValid())
        return {};
    return twoDigits(date.day()) + u'/' + twoDigits(date.month()) + u'/' +
           QString::number(date.year()).rightJustified(4, u'0');
}

QString formatDateTime(const QDateTime& dateTime) {
    if (!dateTime.isValid())
        return {};
    const QDateTime local = dateTime.toLocalTime();
    const QTime time = local.time();
    return formatDate(local.date()) + u' ' + twoDigits(time.hour()) + u':' + twoDigits(time.minute());
}

QString isoDate(const QDate& date) {
    if (!date.isValid())
        return {};
    return QString::number(date.year()).rightJustified(4, u'0') + u'-' + twoDigits(date.month()) + u'-' +
           twoDigits(date.day());
}

} // namespace kd
