/*
 * Converts between stored values, instants and the local dates and times people read. instantOf()
 * is the way in for stored values, and localDateOf() builds on it. localMidnight() supplies both
 * ends of the day and month windows, so they follow clock changes. Text that cannot be read gives
 * an invalid date or nullopt, never a default time.
 */
#include "core/local_time.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

namespace LocalTime {

namespace {

const QLocale& enUs()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

} // namespace

QDateTime instantOf(const Value& value)
{
    if (value.isInstant()) return value.toInstant();
    if (!value.isString()) return {};
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) return {};
    // The formats are tried in turn, from milliseconds to whole seconds to a bare date, and the
    // first valid result wins.
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid()) {
        // A date alone is local midnight of that day.
        const QDate d = QDate::fromString(text, Qt::ISODate);
        if (d.isValid()) return localMidnight(d);
        return {};
    }
    return t; // without a zone Qt reads local time, with one that instant
}

QDate localDateOf(const Value& value)
{
    const QDateTime t = instantOf(value);
    // The conversion comes before the date is taken: 23:30 UTC is already the next day in a zone
    // two hours ahead.
    return t.isValid() ? t.toLocalTime().date() : QDate();
}

QDateTime localMidnight(QDate day)
{
    QDateTime t(day, QTime(0, 0), Qt::LocalTime);
    // A day whose midnight does not exist locally (a clock change at 00:00) starts at the first
    // valid minute.
    for (int m = 1; !t.isValid() && m <= 180; ++m) t = QDateTime(day, QTime(0, 0).addSecs(m * 60), Qt::LocalTime);
    return t;
}

// Each end is worked out separately instead of adding 24 hours, so a day with a clock change can
// last 23 or 25 hours.
TimeWindow dayWindow(QDate day) { return {localMidnight(day), localMidnight(day.addDays(1))}; }

TimeWindow monthWindow(QDate day)
{
    const QDate first(day.year(), day.month(), 1);
    // Starting from the 1st, addMonths() never has to shorten the day, and December runs into
    // January of the next year.
    return {localMidnight(first), localMidnight(first.addMonths(1))};
}

QString localIsoText(const QDateTime& t)
{
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

QString format(const QDateTime& t, const QString& pattern) { return enUs().toString(t.toLocalTime(), pattern); }

QString format(QDate d, const QString& pattern) { return enUs().toString(d, pattern); }

QString timeText12(QTime t)
{
    // Hours 0 and 12 both show as 12: 00:05 is "12:05 AM", 12:05 is "12:05 PM" and 13:05 is "1:05
    // PM".
    const int h12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(h12)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

std::optional<QTime> parseTime12(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})\\s*([AaPp])[Mm]\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const int h = m.captured(1).toInt();
    const int min = m.captured(2).toInt();
    if (h < 1 || h > 12 || min > 59) return std::nullopt;
    const bool pm = m.captured(3).compare(QStringLiteral("p"), Qt::CaseInsensitive) == 0;
    // The remainder turns 12 into 0 before the afternoon is added: 12 AM gives 0, 12 PM gives 12
    // and 9 PM gives 21.
    return QTime(h % 12 + (pm ? 12 : 0), min);
}

std::optional<QTime> parseTimeOfDay(const QString& text)
{
    // The two forms cannot be confused, as the pattern below allows no suffix. "13:00 PM" fails
    // here for its hour and there for its "PM".
    if (const auto t = parseTime12(text)) return t;
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const int h = m.captured(1).toInt();
    const int min = m.captured(2).toInt();
    if (h > 23 || min > 59) return std::nullopt;
    return QTime(h, min);
}

} // namespace LocalTime
