/*
 * Converts fleet vehicles between stored maps and typed records, and lists the status and type
 * choices. fromMap() and toMap() use the same keys, so a key renamed in one must be renamed in the
 * other. Neither checks status or type against the lists.
 */
#include "models/ambulance_model.h"

#include "models/record_fields.h"

#include <QStringList>

using namespace RecordFields;

AmbulanceModel AmbulanceModel::fromMap(const ValueMap& m, const QString& id)
{
    AmbulanceModel a;
    a.id = id;
    a.customUID = text(m, QStringLiteral("customUID"));
    a.vehicleNumber = text(m, QStringLiteral("vehicleNumber"));
    a.driverId = optionalText(m, QStringLiteral("driverId"));
    a.driverName = text(m, QStringLiteral("driverName"));
    a.driverPhone = text(m, QStringLiteral("driverPhone"));
    a.driverOnline = m.get(QStringLiteral("driverOnline")).isTrue();
    a.location = text(m, QStringLiteral("location"));
    a.status = text(m, QStringLiteral("status"), QStringLiteral("available"));
    a.type = text(m, QStringLiteral("type"), QStringLiteral("basic"));
    const Value& available = m.get(QStringLiteral("isAvailable"));
    // Only a stored boolean false makes the vehicle unavailable; a missing, null or non-boolean
    // value counts as available, matching the field's default.
    a.isAvailable = !(available.isBool() && !available.toBool());
    // A fare that cannot be read as a number becomes 0, which is then indistinguishable from a
    // stored 0.
    a.baseFare = number(m, QStringLiteral("baseFare")).value_or(0.0);
    a.pricePerKm = number(m, QStringLiteral("pricePerKm")).value_or(0.0);
    return a;
}

// The id is left out because fromMap() takes it as a separate argument; a caller must carry it
// alongside the map.
ValueMap AmbulanceModel::toMap() const
{
    ValueMap m;
    m.reserve(12);
    m.append(QStringLiteral("customUID"), customUID);
    m.append(QStringLiteral("vehicleNumber"), vehicleNumber);
    if (driverId) m.append(QStringLiteral("driverId"), *driverId);
    m.append(QStringLiteral("driverName"), driverName);
    m.append(QStringLiteral("driverPhone"), driverPhone);
    m.append(QStringLiteral("driverOnline"), driverOnline);
    m.append(QStringLiteral("location"), location);
    m.append(QStringLiteral("status"), status);
    m.append(QStringLiteral("type"), type);
    m.append(QStringLiteral("isAvailable"), isAvailable);
    m.append(QStringLiteral("baseFare"), double(baseFare));
    m.append(QStringLiteral("pricePerKm"), double(pricePerKm));
    return m;
}

// Goes by driverId alone, so a driverName without an id does not count as a driver.
bool AmbulanceModel::hasDriver() const { return hasText(driverId); }

const QStringList& AmbulanceModel::statuses()
{
    static const QStringList s{QStringLiteral("available"), QStringLiteral("on_trip"), QStringLiteral("maintenance"),
        QStringLiteral("offline")};
    return s;
}

const QStringList& AmbulanceModel::types()
{
    static const QStringList s{QStringLiteral("BLS"), QStringLiteral("ALS"), QStringLiteral("ICU"),
        QStringLiteral("Patient Transport")};
    return s;
}
