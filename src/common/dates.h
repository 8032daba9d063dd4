#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace kd {

// An ISO 8601 date or date-time. A text with "Z" or an offset is an instant (isInstant true, value in
// UTC); without one it is a wall-clock time (value in local time). A plain date is midnight, not instant.
struct IsoDateTime {
    QDateTime value;
    bool isInstant = false;
};

// The fields an ISO 8601 text writes: the wall-clock date and time as written, and the offset from UTC
// in seconds when the text names one ("Z" is 0).
struct WrittenDateTime {
    QDate date;
    QTime time;
    std::optional<int> offsetSeconds;
};

// The written fields of a text parseIsoDateTime accepts; none for anything it refuses.
std::optional<WrittenDateTime> parseWrittenDateTime(const QString& text);

// Accepts "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS[.fraction]]" (also with a blank instead of "T"),
// optionally followed by "Z" or an offset "+HH:MM", "+HHMM", "+HH". Anything else gives none.
std::optional<IsoDateTime> parseIsoDateTime(const QString& text);

// The calendar date a parsed value names: as written for wall-clock texts, the UTC date for instants.
QDate calendarDate(const IsoDateTime& parsed);

// The calendar date of a text parseIsoDateTime accepts, without building its local time: the written
// day for wall-clock texts, the UTC date for instants. None for anything parseIsoDateTime refuses.
std::optional<QDate> parseCalendarDate(const QString& text);

// "DD/MM/YYYY".
QString formatDate(const QDate& date);
// "DD/MM/YYYY HH:MM" in local time.
QString formatDateTime(const QDateTime& dateTime);
// "YYYY-MM-DD" as the backend expects a due date.
QString isoDate(const QDate& date);

} // namespace kd
