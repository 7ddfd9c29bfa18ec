/*
 * Reads ambulance requests and derives the short texts shown for them. The two helpers keep "no
 * value" apart from "empty text" while fromMap() runs, and destination() later treats both alike.
 */
#include "models/ambulance_booking_model.h"

#include "core/text.h"

#include <QStringList>

namespace {

// Null is none, but a stored empty text is returned as a set, empty value.
std::optional<QString> optionalText(const ValueMap& map, const char* key)
{
    const Value& v = map.get(QLatin1String(key));
    if (v.isNull()) return std::nullopt;
    return v.text();
}

// The fallback replaces null only: an empty stored patientName stays empty and does not become
// "Unknown".
QString textOr(const ValueMap& map, const char* key, const QString& fallback)
{
    return optionalText(map, key).value_or(fallback);
}

} // namespace

AmbulanceBookingModel AmbulanceBookingModel::fromMap(const ValueMap& map, const QString& id)
{
    AmbulanceBookingModel b;
    b.id = id;
    b.patientName = textOr(map, "patientName", QStringLiteral("Unknown"));
    b.contactNumber = optionalText(map, "contactNumber");
    b.pickupLocation = optionalText(map, "pickupLocation");
    b.destinationState = optionalText(map, "destinationState");
    b.destinationDistrict = optionalText(map, "destinationDistrict");
    b.location = optionalText(map, "location");
    b.emergencyType = optionalText(map, "emergencyType");
    b.status = textOr(map, "status", QStringLiteral("pending"));
    b.ambulanceId = optionalText(map, "ambulanceId");
    b.ambulanceCustomUID = optionalText(map, "ambulanceCustomUID");
    const Value& created = map.get(QStringLiteral("createdAt"));
    // Both tests matter: without isValid(), createdAt could be set yet hold an unusable date.
    if (created.isInstant() && created.toInstant().isValid()) b.createdAt = created.toInstant();
    return b;
}

QString AmbulanceBookingModel::destination() const
{
    QStringList parts;
    // District comes first; with one part missing, join() adds no stray comma.
    for (const auto& part : {destinationDistrict, destinationState})
        if (part && !part->isEmpty()) parts << *part;
    return parts.join(QStringLiteral(", "));
}

QString AmbulanceBookingModel::initials() const
{
    return initialsOf(patientName, QStringLiteral("?"));
}
