/*
 * Reads single fields out of stored maps and writes date-times as text. The readers differ in
 * strictness: text and optionalText convert whatever is not null, number gives none for other
 * kinds, and textList throws. dateTime tries a quick fixed-layout parser before the general one.
 */
#include "models/record_fields.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/local_time.h"

namespace RecordFields {

QString text(const ValueMap& data, const QString& key, const QString& fallback)
{
    const Value& v = data.get(key);
    return v.isNull() ? fallback : v.text();
}

std::optional<QString> optionalText(const ValueMap& data, const QString& key)
{
    const Value& v = data.get(key);
    if (v.isNull()) return std::nullopt;
    return v.text();
}

QStringList textList(const ValueMap& data, const QString& key, const QString& what)
{
    const Value& v = data.get(key);
    QStringList out;
    if (!v.isList()) return out;
    out.reserve(qsizetype(v.toList().size()));
    for (const Value& e : v.toList()) {
        // One wrong element rejects the whole list instead of being dropped.
        if (!e.isString()) throw FormatException(QStringLiteral("\"%1\" of %2 holds a value that is not text").arg(key, what));
        out.append(e.toString());
    }
    return out;
}

Value orNull(const std::optional<QString>& v) { return v ? Value(*v) : Value(); }

std::optional<double> number(const ValueMap& map, const QString& key)
{
    const Value& v = map.get(key);
    if (!v.isNumber()) return std::nullopt;
    return v.toDouble();
}

namespace {
// "yyyy-MM-ddTHH:mm:ss.zzz", the form the console writes, read without the general parser.
std::optional<QDateTime> consoleLocalText(const QString& s)
{
    // The length test comes first so that the fixed indexes stay in range. A text ending in "Z"
    // has 24 characters and is left to the general parser, which handles zones.
    if (s.size() != 23 || s[4] != u'-' || s[7] != u'-' || s[10] != u'T' || s[13] != u':' || s[16] != u':' || s[19] != u'.')
        return std::nullopt;
    int n[7] = {};
    // Start and length of each number, year to milliseconds. The pair {20, 3} on "250" builds 2,
    // 25, 250.
    const int at[7][2] = {{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}, {20, 3}};
    for (int i = 0; i < 7; ++i) {
        for (int k = 0; k < at[i][1]; ++k) {
            const QChar c = s[at[i][0] + k];
            if (c < u'0' || c > u'9') return std::nullopt;
            n[i] = n[i] * 10 + (c.unicode() - u'0');
        }
    }
    const QDate date(n[0], n[1], n[2]);
    const QTime time(n[3], n[4], n[5], n[6]);
    // Digits alone do not make a date: month 13 or 30 February ends here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const QDateTime t(date, time, Qt::LocalTime);
    if (!t.isValid()) return std::nullopt;
    return t;
}
} // namespace

std::optional<QDateTime> dateTime(const Value& value)
{
    if (value.isString())
        if (auto fast = consoleLocalText(value.toString())) return fast;
    const QDateTime t = LocalTime::instantOf(value);
    if (t.isValid()) return t;
    return std::nullopt;
}

QString isoText(const QDateTime& t)
{
    if (t.timeSpec() == Qt::UTC) return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
    return LocalTime::localIsoText(t);
}

// Converted to local time first, since isoText would write a UTC time with "Z".
QString nowText() { return isoText(Clock::now().toLocalTime()); }

} // namespace RecordFields
