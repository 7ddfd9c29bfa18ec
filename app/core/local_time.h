#pragma once

#include "core/value.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

// Dates and times as people read them: every day, week and month is a local one, and windows
// are half-open [start, end).
namespace LocalTime {

// The instant of a stored value: a timestamp, or ISO-8601 text (with a zone: that instant;
// without one: local time, as the console writes date-times). Invalid for anything else.
QDateTime instantOf(const Value& value);
// The local calendar date of such a value; invalid when it holds no instant.
QDate localDateOf(const Value& value);

struct TimeWindow {
    QDateTime start; // included
    QDateTime end;   // excluded
    bool contains(const QDateTime& t) const { return t.isValid() && start <= t && t < end; }
};
// Local midnight to the next local midnight (a calendar day, whatever its length).
TimeWindow dayWindow(QDate day);
// The 1st of the month of `day` to the 1st of the next month, local.
TimeWindow monthWindow(QDate day);
QDateTime localMidnight(QDate day);

// Local ISO-8601 text without a zone ("2026-03-05T14:37:00.000"), as the console stores date-times.
QString localIsoText(const QDateTime& t);
// The instant in local time by a QDateTime pattern, in en_US ("d MMM, HH:mm").
QString format(const QDateTime& t, const QString& pattern);
QString format(QDate d, const QString& pattern);

// Times of day in one fixed 12-hour form, whatever the system locale: "9:00 AM", "12:30 PM".
QString timeText12(QTime t);
// Reads "9:00 AM", "09:00 AM", "9:00 am", "9:00AM"; nullopt for anything else.
std::optional<QTime> parseTime12(const QString& text);
// Reads the 12-hour forms above and the 24-hour "21:00", "09:30", "9:30"; nullopt for anything else.
std::optional<QTime> parseTimeOfDay(const QString& text);

} // namespace LocalTime
