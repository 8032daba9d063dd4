/*
 * Checks how ISO date texts are parsed and how dates are written for the user and for the wire.
 * The parser tells two kinds of text apart: one without a zone is a local wall clock, one with a
 * zone is an instant held in UTC, and the calendar date taken from the result depends on that
 * kind. The tests run in São Paulo time, set before the first of them, so a mix-up of the two
 * kinds shows as a different hour or day. They include a night on which local midnight did not
 * exist.
 */
#include "common/dates.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// Local time is São Paulo whichever way the binary is started (ctest also sets TZ), so that
// mixing up local and UTC values shows up as a three-hour or one-day difference.
class SaoPauloTime : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("TZ", "America/Sao_Paulo");
        // Makes the C library take up the new TZ value; without it a zone read earlier could stay
        // in force.
        tzset();
    }
};
// Held in a variable only to run the registration before the tests start. GoogleTest takes
// ownership and deletes the environment.
const auto* const saoPauloTime = ::testing::AddGlobalTestEnvironment(new SaoPauloTime);

QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Depends on the zone in force when it is called, so the tables that use it are built inside the
// test bodies, after SetUp has run. At namespace scope they would be built too early.
QDateTime local(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

TEST(LocalZone, TestsRunWithAnOffsetFromUtc) {
    // Guards the other tests: if the zone were not in effect and local time were UTC, local and
    // UTC values would coincide and a mix-up would pass unseen.
    EXPECT_EQ(local(2025, 3, 5, 12, 0).offsetFromUtc(), -3 * 3600);
}

struct WallClockCase {
    QString text;
    QDateTime expected; // local time
};

// Fractions of a second are kept to the millisecond and the rest is cut off: ".5" is 500 ms and
// ".123456789" is 123 ms.
TEST(ParseIsoDateTime, TextsWithoutZoneAreLocalWallClock) {
    const WallClockCase cases[] = {
        {u"2025-03-05"_s, local(2025, 3, 5, 0, 0)},
        {u"2025-03-05T14:07"_s, local(2025, 3, 5, 14, 7)},
        {u"2025-03-05 14:07"_s, local(2025, 3, 5, 14, 7)},
        {u"2025-03-05T14:07:09"_s, local(2025, 3, 5, 14, 7, 9)},
        {u"2025-03-05T23:59:59.5"_s, local(2025, 3, 5, 23, 59, 59, 500)},
        {u"2025-03-05T00:00:00.123456789"_s, local(2025, 3, 5, 0, 0, 0, 123)},
        {u"2024-02-29"_s, local(2024, 2, 29, 0, 0)},
        {u"2025-12-31T23:59"_s, local(2025, 12, 31, 23, 59)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto parsed = kd::parseIsoDateTime(c.text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_FALSE(parsed->isInstant);
        EXPECT_EQ(parsed->value.timeSpec(), Qt::LocalTime);
        EXPECT_EQ(parsed->value.date(), c.expected.date());
        EXPECT_EQ(parsed->value.time(), c.expected.time());
        // Date and time alone would also match a value wrongly marked as UTC. The epoch tells them
        // apart, since 14:07 local is 17:07 UTC.
        EXPECT_EQ(parsed->value.toMSecsSinceEpoch(), c.expected.toMSecsSinceEpoch());
    }
}

// A skipped time is read with the offset from before the change, -03:00: 00:30 becomes 03:30 UTC,
// which the new offset of -02:00 shows as 01:30. The existing time 01:00 is 03:00 UTC, the same
// instant as the skipped midnight. The expected values are built in UTC, so they do not rest on
// how Qt resolves a missing local time, and they are compared by epoch only.
TEST(ParseIsoDateTime, WallClockSkippedByDaylightSavingLandsPastTheChange) {
    // São Paulo moved its clocks from 00:00 to 01:00 on 2018-11-04: that midnight never happened.
    const WallClockCase cases[] = {
        {u"2018-11-04"_s, utc(2018, 11, 4, 3, 0)},
        {u"2018-11-04T00:30"_s, utc(2018, 11, 4, 3, 30)},
        {u"2018-11-04 00:59:59.250"_s, utc(2018, 11, 4, 3, 59, 59, 250)},
        {u"2018-11-04T01:00"_s, utc(2018, 11, 4, 3, 0)},
        {u"2018-11-03T23:59"_s, utc(2018, 11, 4, 2, 59)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto parsed = kd::parseIsoDateTime(c.text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_FALSE(parsed->isInstant);
        // A local time inside the gap can make an invalid QDateTime, so validity is checked before
        // the value is used.
        ASSERT_TRUE(parsed->value.isValid());
        EXPECT_EQ(parsed->value.timeSpec(), Qt::LocalTime);
        EXPECT_EQ(parsed->value.toMSecsSinceEpoch(), c.expected.toMSecsSinceEpoch());
        // The first ten characters are the date as written. Moving past the gap must go forward: a
        // step back would land on the evening of 3 November.
        EXPECT_EQ(kd::calendarDate(*parsed), QDate::fromString(c.text.left(10), Qt::ISODate));
        EXPECT_EQ(kd::formatDate(parsed->value.toLocalTime().date()),
                  kd::formatDate(QDate::fromString(c.text.left(10), Qt::ISODate)));
    }
}

struct InstantCase {
    QString text;
    QDateTime expectedUtc;
};

TEST(ParseIsoDateTime, ZoneDesignatorsGiveUtcInstants) {
    // The offset is subtracted to reach UTC: 14:07 at +05:30 is 08:37. That can change the day, as
    // 23:30 at -03:00 does, or even the year, as 01:00 on 1 January at +02:00 does.
    const InstantCase cases[] = {
        {u"2025-03-05T14:07:09Z"_s, utc(2025, 3, 5, 14, 7, 9)},
        {u"2025-03-05T14:07:09z"_s, utc(2025, 3, 5, 14, 7, 9)},
        {u"2025-03-05T14:07Z"_s, utc(2025, 3, 5, 14, 7)},
        {u"2025-03-05 14:07:00Z"_s, utc(2025, 3, 5, 14, 7)},
        {u"2025-03-05T14:07:00+03:00"_s, utc(2025, 3, 5, 11, 7)},
        {u"2025-03-05T14:07:00-0300"_s, utc(2025, 3, 5, 17, 7)},
        {u"2025-03-05T14:07:00+05"_s, utc(2025, 3, 5, 9, 7)},
        {u"2025-03-05T14:07:00+05:30"_s, utc(2025, 3, 5, 8, 37)},
        {u"2025-03-05T14:07:00-00:00"_s, utc(2025, 3, 5, 14, 7)},
        {u"2025-03-05T14:07:00.250Z"_s, utc(2025, 3, 5, 14, 7, 0, 250)},
        {u"2025-03-05T23:30:00-03:00"_s, utc(2025, 3, 6, 2, 30)},
        {u"2025-01-01T01:00:00+02:00"_s, utc(2024, 12, 31, 23, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto parsed = kd::parseIsoDateTime(c.text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_TRUE(parsed->isInstant);
        // The result is in UTC whatever offset the text had; the offset itself is not kept.
        EXPECT_EQ(parsed->value.timeSpec(), Qt::UTC);
        EXPECT_EQ(parsed->value.date(), c.expectedUtc.date());
        EXPECT_EQ(parsed->value.time(), c.expectedUtc.time());
    }
}

TEST(ParseIsoDateTime, RejectsMalformedAndImpossibleValues) {
    // The parser takes the whole text or nothing: spaces at either end, a zone without a time, and
    // anything after the zone are refused. So are hour 24, second 60 and an offset of 24 hours.
    // The last case has full-width digits, which Unicode counts as digits, so only ASCII ones may
    // pass.
    const QString cases[] = {
        u""_s,
        u"garbage"_s,
        u"2025-13-01"_s,
        u"2025-00-10"_s,
        u"2025-02-30"_s,
        u"2023-02-29"_s,
        u"2025-04-31"_s,
        u"2025-03-00"_s,
        u"0000-01-01"_s,
        u"2025-3-5"_s,
        u"25-03-05"_s,
        u"20250305"_s,
        u"2025/03/05"_s,
        u" 2025-03-05"_s,
        u"2025-03-05 "_s,
        u"2025-03-05Z"_s,
        u"2025-03-05T"_s,
        u"2025-03-05X14:07"_s,
        u"2025-03-05T14"_s,
        u"2025-03-05T14:7"_s,
        u"2025-03-05T24:00"_s,
        u"2025-03-05T12:60"_s,
        u"2025-03-05T12:00:60"_s,
        u"2025-03-05T12:00:00."_s,
        u"2025-03-05T12:00:00.5x"_s,
        u"2025-03-05T12:00+3"_s,
        u"2025-03-05T12:00+03:"_s,
        u"2025-03-05T12:00+03:0"_s,
        u"2025-03-05T12:00+24:00"_s,
        u"2025-03-05T12:00+03:60"_s,
        u"2025-03-05T12:00Z+03:00"_s,
        u"2025-03-05T12:00ZZ"_s,
        u"２０２５-03-05"_s,
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(kd::parseIsoDateTime(text).has_value());
        // The direct route to a date must be just as strict, also when only the time part is
        // wrong.
        EXPECT_FALSE(kd::parseCalendarDate(text).has_value());
    }
}

struct CalendarCase {
    QString text;
    QDate expected;
};

// Both ways to the calendar date agree: through the parsed value, and straight from the text.
TEST(CalendarDate, WrittenDateForWallClockUtcDateForInstants) {
    // An instant gives its UTC date, not the local or the written one: 23:30 on the 5th at -03:00
    // is 02:30 UTC on the 6th. Text without a zone keeps the date it was written with, however
    // late the hour.
    const CalendarCase cases[] = {
        {u"2025-03-05"_s, QDate(2025, 3, 5)},
        {u"2025-03-05T23:30:00"_s, QDate(2025, 3, 5)},
        {u"2025-03-05T00:10:00"_s, QDate(2025, 3, 5)},
        {u"2025-03-05T23:30:00-03:00"_s, QDate(2025, 3, 6)},
        {u"2025-03-06T01:00:00+03:00"_s, QDate(2025, 3, 5)},
        {u"2025-03-05T23:59:59.999Z"_s, QDate(2025, 3, 5)},
        {u"2025-03-05T22:00:00Z"_s, QDate(2025, 3, 5)},
        // Midnight did not exist here when daylight saving began that night.
        {u"2018-11-04"_s, QDate(2018, 11, 4)},
        {u"2018-11-04T00:30"_s, QDate(2018, 11, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto parsed = kd::parseIsoDateTime(c.text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(kd::calendarDate(*parsed), c.expected);
        EXPECT_EQ(kd::parseCalendarDate(c.text), c.expected);
    }
}

TEST(FormatDate, TwoDigitDayAndMonth) {
    EXPECT_EQ(kd::formatDate(QDate(2025, 3, 5)), u"05/03/2025"_s);
    EXPECT_EQ(kd::formatDate(QDate(2025, 12, 31)), u"31/12/2025"_s);
    EXPECT_EQ(kd::formatDate(QDate(2024, 2, 29)), u"29/02/2024"_s);
    // Four year digits, as the backend's dates have them.
    EXPECT_EQ(kd::formatDate(QDate(226, 3, 5)), u"05/03/0226"_s);
    EXPECT_EQ(kd::formatDate(QDate(9, 1, 2)), u"02/01/0009"_s);
    // An invalid date gives empty text, not a placeholder.
    EXPECT_EQ(kd::formatDate(QDate()), u""_s);
}

struct DateTimeCase {
    QDateTime value;
    QString expected;
};

TEST(FormatDateTime, ShownInLocalTime) {
    // Seconds are cut off, not rounded, so 09:05:59.999 stays 09:05. The value at one hour ahead
    // of UTC goes from 14:07 to 13:07 UTC and then to 10:07 local.
    const DateTimeCase cases[] = {
        {local(2025, 3, 5, 14, 7), u"05/03/2025 14:07"_s},
        {local(2025, 3, 5, 0, 0), u"05/03/2025 00:00"_s},
        {local(2025, 3, 5, 9, 5, 59, 999), u"05/03/2025 09:05"_s},
        {utc(2025, 3, 5, 17, 7), u"05/03/2025 14:07"_s},
        {utc(2025, 3, 6, 1, 30), u"05/03/2025 22:30"_s},
        {QDateTime(QDate(2025, 3, 5), QTime(14, 7), QTimeZone(3600)), u"05/03/2025 10:07"_s},
        {QDateTime(), u""_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_EQ(kd::formatDateTime(c.value), c.expected);
    }
}

TEST(IsoDate, YearMonthDayWithPadding) {
    EXPECT_EQ(kd::isoDate(QDate(2025, 3, 5)), u"2025-03-05"_s);
    EXPECT_EQ(kd::isoDate(QDate(2025, 11, 30)), u"2025-11-30"_s);
    // The year is padded to four digits, the only width the parser accepts.
    EXPECT_EQ(kd::isoDate(QDate(987, 1, 2)), u"0987-01-02"_s);
    EXPECT_EQ(kd::isoDate(QDate()), u""_s);
}

TEST(IsoDate, RoundTripsThroughTheParser) {
    // 2018-11-04 is here because its midnight was skipped: the parsed time lands at 01:00, yet the
    // date must come back the same.
    for (const QDate& date :
         {QDate(2025, 3, 5), QDate(2024, 2, 29), QDate(2018, 11, 4), QDate(1999, 12, 31)}) {
        SCOPED_TRACE(date.toString(Qt::ISODate).toStdString());
        const auto parsed = kd::parseIsoDateTime(kd::isoDate(date));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(kd::calendarDate(*parsed), date);
    }
}

} // namespace
