#include "models/record_fields.h"

#include "core/errors.h"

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

} // namespace RecordFields
