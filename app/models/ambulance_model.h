#pragma once

#include "core/value.h"

#include <QString>
#include <QStringList>

#include <optional>

// A vehicle of the fleet: one "ambulances" document.
struct AmbulanceModel {
    QString id;
    QString customUID;
    QString vehicleNumber;
    std::optional<QString> driverId;
    QString driverName;
    QString driverPhone;
    bool driverOnline = false;
    QString location;
    QString status = QStringLiteral("available");
    QString type = QStringLiteral("basic");
    bool isAvailable = true;
    double baseFare = 0;
    double pricePerKm = 0;

    static AmbulanceModel fromMap(const ValueMap& map, const QString& id);
    // The stored keys in order; driverId only when set. No id.
    ValueMap toMap() const;
    bool hasDriver() const;

    bool operator==(const AmbulanceModel&) const = default;

    static const QStringList& statuses(); // "available", "on_trip", "maintenance", "offline"
    static const QStringList& types();    // the types the vehicle form writes
};
