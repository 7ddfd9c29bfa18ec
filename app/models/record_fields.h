#pragma once

#include "core/value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// Reading and writing the fields of stored records that other clients also write.
namespace RecordFields {

// The stored value's text conversion; absent or null gives the fallback.
QString text(const ValueMap& data, const QString& key, const QString& fallback = {});
// The text conversion, or none when absent or null.
std::optional<QString> optionalText(const ValueMap& data, const QString& key);
// A list of texts: empty when absent or not a list. Throws FormatException naming `what` when
// an element is not text.
QStringList textList(const ValueMap& data, const QString& key, const QString& what);
// Records without a field being null: the value itself, or null for none.
Value orNull(const std::optional<QString>& v);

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

// The fields every partner directory record has (hospitals, labs): the id, customUID, name,
// address, country ("India" when absent), state, district, phone and email, and isActive (true
// unless stored false).
template <class R>
void readDirectoryFields(R& record, const ValueMap& data, const QString& id)
{
    record.id = id;
    record.customUID = text(data, QStringLiteral("customUID"));
    record.name = text(data, QStringLiteral("name"));
    record.address = text(data, QStringLiteral("address"));
    record.country = text(data, QStringLiteral("country"), QStringLiteral("India"));
    record.state = text(data, QStringLiteral("state"));
    record.district = text(data, QStringLiteral("district"));
    record.phone = text(data, QStringLiteral("phone"));
    record.email = text(data, QStringLiteral("email"));
    const Value& active = data.get(QStringLiteral("isActive"));
    record.isActive = !(active.isBool() && !active.toBool());
}
// Those fields but the id and isActive, in their stored order (customUID first).
template <class R>
ValueMap directoryFieldsMap(const R& record)
{
    return ValueMap{{QStringLiteral("customUID"), record.customUID}, {QStringLiteral("name"), record.name},
                    {QStringLiteral("address"), record.address},     {QStringLiteral("country"), record.country},
                    {QStringLiteral("state"), record.state},         {QStringLiteral("district"), record.district},
                    {QStringLiteral("phone"), record.phone},         {QStringLiteral("email"), record.email}};
}

// True when the optional text is present and not empty.
inline bool hasText(const std::optional<QString>& s) { return s && !s->isEmpty(); }

} // namespace RecordFields
