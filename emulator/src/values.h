#pragma once

// Typed values of the document database's REST format ({"stringValue": ...} and so on):
// validation into one canonical form, the service's cross-type order and equality,
// RFC 3339 timestamps and field paths.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace emu::detail {

struct Timestamp {
    qint64 seconds = 0;  // since the Unix epoch, UTC
    int nanos = 0;       // 0 .. 999'999'999
};

// Accepts "YYYY-MM-DDTHH:MM:SS[.f{1,9}](Z|±HH:MM)" (a lower-case t/z too).
std::optional<Timestamp> parseTimestamp(const QString& text);
// UTC text with 0, 3, 6 or 9 fraction digits, as the service writes timestamp values.
QString formatTimestamp(const Timestamp& t);
// The same for microseconds since the epoch (create, update, read and commit times).
QString formatMicros(qint64 microsSinceEpoch);

// Checks one typed value and writes its canonical form to `out`: integers as decimal text,
// doubles as JSON numbers ("NaN", "Infinity", "-Infinity" as text), timestamps in UTC,
// empty arrays and maps as {}. On failure `error` says why.
bool normalizeValue(const QJsonValue& in, QJsonObject& out, QString& error, bool insideArray = false);
// The same for a {"name": typedValue, ...} map of fields.
bool normalizeFields(const QJsonValue& in, QJsonObject& out, QString& error);

// Order of the service: null < boolean < number < timestamp < string < bytes < reference
// < geo point < array < map; numbers compare by value whatever their kind (NaN first).
int compareValues(const QJsonObject& a, const QJsonObject& b);
// Equality as an EQUAL filter sees it: 1 equals 1.0, NaN equals nothing.
bool valuesEqual(const QJsonObject& a, const QJsonObject& b);

bool isInteger(const QJsonObject& v);
bool isDouble(const QJsonObject& v);
qint64 integerOf(const QJsonObject& v);
double doubleOf(const QJsonObject& v);
QJsonObject integerValue(qint64 n);
QJsonObject doubleValue(double d);

// "a.b.`c.d`" -> {"a", "b", "c.d"}; none for an empty path, an empty or unclosed segment, or an
// unquoted segment that is not a simple name ([A-Za-z_][A-Za-z0-9_]*).
std::optional<QStringList> parseFieldPath(const QString& path);
std::optional<QJsonObject> getField(const QJsonObject& fields, const QStringList& path);
void setField(QJsonObject& fields, const QStringList& path, const QJsonObject& value);
void removeField(QJsonObject& fields, const QStringList& path);

// Compares texts by their UTF-8 bytes, as the service orders strings and names.
int compareUtf8(const QString& a, const QString& b);

}  // namespace emu::detail
