/*
 * Reads a patient from a stored map and tests the result against a search text. A null name,
 * e-mail or identifier becomes an empty text, while a null phone, state, district or address stays
 * none.
 */
#include "models/patient_model.h"

namespace {
std::optional<QString> optionalText(const Value& v)
{
    if (v.isNull()) return std::nullopt;
    return v.text();
}
QString text(const Value& v) { return v.isNull() ? QString() : v.text(); }
} // namespace

PatientModel PatientModel::fromMap(const ValueMap& map, const QString& id)
{
    PatientModel p;
    p.id = id;
    p.customUID = text(map.get(QStringLiteral("customUID")));
    p.name = text(map.get(QStringLiteral("name")));
    p.email = text(map.get(QStringLiteral("email")));
    p.phone = optionalText(map.get(QStringLiteral("phone")));
    p.state = optionalText(map.get(QStringLiteral("state")));
    p.district = optionalText(map.get(QStringLiteral("district")));
    p.addressDetails = optionalText(map.get(QStringLiteral("addressDetails")));
    p.isBlocked = map.get(QStringLiteral("isBlocked")).isTrue();
    return p;
}

bool PatientModel::matches(const QString& query) const
{
    const QString q = query.trimmed().toLower();
    // A blank query matches every patient, so clearing the search shows them all.
    if (q.isEmpty()) return true;
    // A missing phone is searched as an empty text, which cannot contain the non-empty query.
    // State, district and address are not searched.
    return name.toLower().contains(q) || email.toLower().contains(q) || customUID.toLower().contains(q)
        || phone.value_or(QString()).toLower().contains(q);
}
