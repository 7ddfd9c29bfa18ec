#pragma once

#include "core/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Reading and writing rules shared by the ambulance-side records.
namespace RecordFields {

// The text form of the stored value; the fallback when absent or null.
QString text(const ValueMap& map, const QString& key, const QString& fallback = {});
// The text form of the stored value; none when absent or null.
std::optional<QString> optionalText(const ValueMap& map, const QString& key);
// A stored number (integer or real) as a real; none for any other kind.
std::optional<double> number(const ValueMap& map, const QString& key);
// A stored timestamp keeps its instant; a text is read as ISO-8601 (a zone names the instant,
// no zone means local time); anything else, or text that does not parse, gives none.
std::optional<QDateTime> dateTime(const Value& value);
inline std::optional<QDateTime> dateTime(const ValueMap& map, const QString& key) { return dateTime(map.get(key)); }

// ISO-8601 text of a date-time: local time without a zone designator, a UTC one with "Z";
// milliseconds always.
QString isoText(const QDateTime& t);
// The current local time as the console writes it.
QString nowText();

// True when the optional text is present and not empty.
inline bool hasText(const std::optional<QString>& s) { return s && !s->isEmpty(); }

} // namespace RecordFields
