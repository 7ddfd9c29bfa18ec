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

std::optional<QDateTime> dateTime(const Value& value)
{
    const QDateTime t = LocalTime::instantOf(value);
    if (t.isValid()) return t;
    return std::nullopt;
}

QString isoText(const QDateTime& t)
{
    if (t.timeSpec() == Qt::UTC) return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
    return LocalTime::localIsoText(t);
}

QString nowText() { return isoText(Clock::now().toLocalTime()); }

} // namespace RecordFields
