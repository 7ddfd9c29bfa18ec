/*
 * Checks how stored or typed text becomes times and numbers, and how it is written back. The time
 * tests turn values into instants, local dates, half-open windows and clock times, with
 * expectations built in the machine's own zone. The number tests run tables of input through
 * parseDecimal and parseBounded, which report a status beside the value so that empty, malformed
 * and oversized input stay apart. In both halves, written text is parsed again to show that
 * nothing is lost.
 */
#include "core/local_time.h"
#include "core/number_input.h"

#include <QTimeZone>

#include <gtest/gtest.h>


namespace {

TEST(LocalTime, StoredValuesReadAsInstantsAndLocalDates)
{
    const QDateTime utc(QDate(2026, 3, 4), QTime(20, 0), Qt::UTC);
    EXPECT_EQ(LocalTime::instantOf(Value(utc)), utc);
    EXPECT_EQ(LocalTime::instantOf(Value("2026-03-04T20:00:00Z")), utc);
    // 01:30 on the 5th less the 5:30 offset is 20:00 UTC on the 4th, the same instant as above.
    EXPECT_EQ(LocalTime::instantOf(Value("2026-03-05T01:30:00+05:30")), utc);
    // Text without a zone is local time, as the console writes it.
    const QDateTime local(QDate(2026, 3, 5), QTime(0, 0), Qt::LocalTime);
    EXPECT_EQ(LocalTime::instantOf(Value("2026-03-05T00:00:00.000")), local);
    EXPECT_EQ(LocalTime::instantOf(Value("2026-03-05")), local);
    EXPECT_EQ(LocalTime::localDateOf(Value("2026-03-05T00:00:00.000")), QDate(2026, 3, 5));
    // Which day 20:00 UTC falls on depends on the machine's zone, so the expected date is computed
    // and not written out.
    EXPECT_EQ(LocalTime::localDateOf(Value(utc)), utc.toLocalTime().date());
    // A bare number is not taken as seconds since the epoch; like the other values here it gives
    // an invalid QDateTime.
    for (const Value& bad : {Value(), Value(42), Value("soon"), Value(""), Value(true)})
        EXPECT_FALSE(LocalTime::instantOf(bad).isValid()) << bad.text().toStdString();
    // Written text reads back as the same instant.
    const QDateTime t = QDateTime::currentDateTime();
    // The current time carries milliseconds, so the text has to keep them for the two to be equal.
    EXPECT_EQ(LocalTime::instantOf(Value(LocalTime::localIsoText(t))), t);
}

TEST(LocalTime, WindowsAreLocalCalendarDaysAndMonthsHalfOpen)
{
    const auto day = LocalTime::dayWindow(QDate(2026, 3, 5));
    EXPECT_EQ(day.start, QDateTime(QDate(2026, 3, 5), QTime(0, 0), Qt::LocalTime));
    // The end is the next date's midnight, not the start plus 24 hours, which matters on days when
    // the clocks change.
    EXPECT_EQ(day.end, QDateTime(QDate(2026, 3, 6), QTime(0, 0), Qt::LocalTime));
    EXPECT_TRUE(day.contains(day.start));
    EXPECT_FALSE(day.contains(day.end));
    EXPECT_TRUE(day.contains(day.end.addMSecs(-1)));
    EXPECT_FALSE(day.contains(QDateTime()));

    // A day in the middle of December shows both that the window snaps back to the 1st and that
    // its end rolls into the next year.
    const auto month = LocalTime::monthWindow(QDate(2026, 12, 17));
    EXPECT_EQ(month.start.date(), QDate(2026, 12, 1));
    EXPECT_EQ(month.end.date(), QDate(2027, 1, 1));
    EXPECT_EQ(month.end.time(), QTime(0, 0));
}

TEST(LocalTime, TwelveHourTimesHaveOneForm)
{
    // Twelve is the special hour: 12:00 AM is 0:00 and 12:30 PM stays 12:30, while other PM hours
    // gain twelve.
    const struct {
        const char* text;
        QTime time;
    } read[] = {{"9:00 AM", QTime(9, 0)}, {"09:00 AM", QTime(9, 0)}, {"9:00 am", QTime(9, 0)}, {" 9:05AM ", QTime(9, 5)},
        {"12:00 AM", QTime(0, 0)}, {"12:30 PM", QTime(12, 30)}, {"11:59 PM", QTime(23, 59)}};
    for (const auto& c : read) {
        EXPECT_EQ(LocalTime::parseTime12(QString::fromLatin1(c.text)), c.time) << c.text;
        // Several spellings lead to one time, so the round trip compares times and not text.
        EXPECT_EQ(LocalTime::parseTime12(LocalTime::timeText12(c.time)), c.time) << c.text;
    }
    EXPECT_EQ(LocalTime::timeText12(QTime(9, 0)), "9:00 AM");
    EXPECT_EQ(LocalTime::timeText12(QTime(0, 5)), "12:05 AM");
    EXPECT_EQ(LocalTime::timeText12(QTime(13, 30)), "1:30 PM");
    // The hour must be 1 to 12 with a colon and an AM or PM marker, so a 24-hour 9:00 is refused
    // here although parseTimeOfDay takes it.
    for (const char* bad : {"", "9:00", "13:00 PM", "0:30 AM", "9:60 AM", "9.00 AM", "nine AM"})
        EXPECT_FALSE(LocalTime::parseTime12(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(LocalTime, TimesOfDayReadInBothForms)
{
    const struct {
        const char* text;
        std::optional<QTime> time;
    } cases[] = {{"21:00", QTime(21, 0)}, {"09:30", QTime(9, 30)}, {"9:30", QTime(9, 30)}, {"00:00", QTime(0, 0)},
                 {"9:00 PM", QTime(21, 0)}, {"09:30 AM", QTime(9, 30)}, {"24:00", std::nullopt},
                 {"9:60", std::nullopt}, {"13:00 PM", std::nullopt}, {"01:00 PM - 02:00 PM", std::nullopt}};
    // Both sides are optionals, so one comparison covers the refused texts as well as the times.
    for (const auto& c : cases) EXPECT_EQ(LocalTime::parseTimeOfDay(QString::fromLatin1(c.text)), c.time) << c.text;
}

TEST(NumberInput, TypedNumbersAreReadStrictly)
{
    // Commas are refused outright, since 12,5 could otherwise turn into 125. Exponents, inf and
    // nan are refused too, although a general conversion to double would accept them.
    const struct {
        const char* text;
        ParsedNumber::Status status;
        double value;
    } cases[] = {
        {"1500", ParsedNumber::Ok, 1500}, {" 1250.5 ", ParsedNumber::Ok, 1250.5}, {".5", ParsedNumber::Ok, 0.5},
        {"+3", ParsedNumber::Ok, 3}, {"0", ParsedNumber::Ok, 0}, {"", ParsedNumber::Empty, 0}, {"  ", ParsedNumber::Empty, 0},
        {"1,500", ParsedNumber::Invalid, 0}, {"12,5", ParsedNumber::Invalid, 0}, {"abc", ParsedNumber::Invalid, 0},
        {"1e3", ParsedNumber::Invalid, 0}, {"inf", ParsedNumber::Invalid, 0}, {"nan", ParsedNumber::Invalid, 0},
        {"5.", ParsedNumber::Invalid, 0}, {"-1", ParsedNumber::Invalid, 0}, {"₹100", ParsedNumber::Invalid, 0},
    };
    for (const auto& c : cases) {
        const ParsedNumber n = parseDecimal(QString::fromUtf8(c.text));
        EXPECT_EQ(n.status, c.status) << c.text;
        // The value is checked for accepted input only; the zeros in the other rows are fillers.
        if (c.status == ParsedNumber::Ok) {
            EXPECT_EQ(n.value, c.value) << c.text;
        }
    }
    // The second argument admits a minus sign, which is Invalid by default, as the -1 row shows.
    EXPECT_EQ(parseDecimal(QStringLiteral("-2.5"), true).value, -2.5);
    EXPECT_EQ(parseDecimal(QString(400, u'9')).status, ParsedNumber::TooLarge); // beyond a double
}

TEST(NumberInput, AmountsADoubleCannotHoldAreRefused)
{
    // From 2^53 on, neighbouring whole numbers share a double, so 2^53 itself is refused because
    // it cannot be told from 2^53 + 1. A max of 1e300 keeps the caller's limit out of those rows.
    // The limits themselves are allowed: 150 passes for kMaxAge and 151 does not.
    const struct {
        const char* text;
        double max;
        ParsedNumber::Status status;
    } cases[] = {
        {"99999999999999999999999", 1e300, ParsedNumber::TooLarge},
        {"9007199254740993", 1e300, ParsedNumber::TooLarge}, // 2^53 + 1 reads as 2^53
        {"9007199254740992", 1e300, ParsedNumber::TooLarge},
        {"9007199254740991", 1e300, ParsedNumber::Ok},
        {"10000000", kMaxAmount, ParsedNumber::Ok},
        {"10000000.01", kMaxAmount, ParsedNumber::TooLarge},
        {"151", kMaxAge, ParsedNumber::TooLarge},
        {"150", kMaxAge, ParsedNumber::Ok},
        {"-1", kMaxAmount, ParsedNumber::Invalid},
        {"", kMaxAmount, ParsedNumber::Empty},
    };
    for (const auto& c : cases) EXPECT_EQ(parseBounded(QString::fromLatin1(c.text), c.max).status, c.status) << c.text;
    EXPECT_EQ(limitText(kMaxAmount), "10,000,000");
}

TEST(NumberInput, ShortestTextReadsBackTheSameAmount)
{
    EXPECT_EQ(shortestText(1250.5), "1250.5");
    EXPECT_EQ(shortestText(1250), "1250");
    // The sum is not the double nearest to 0.3, so all seventeen digits are needed to read it back
    // exactly.
    EXPECT_EQ(shortestText(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(shortestText(499.99), "499.99");
    // parseDecimal refuses exponents, so even 1e15 + 0.5 has to be written in plain digits.
    for (double v : {1250.5, 0.1, 1e15 + 0.5, 123456789.125})
        EXPECT_EQ(parseDecimal(shortestText(v)).value, v) << v;
}

} // namespace
