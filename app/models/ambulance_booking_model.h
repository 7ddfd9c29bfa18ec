#pragma once

#include "core/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A patient's ambulance request: one "bookings" document whose bookingType is "ambulance".
struct AmbulanceBookingModel {
    QString id;
    QString patientName = QStringLiteral("Unknown");
    std::optional<QString> contactNumber;
    std::optional<QString> pickupLocation;
    std::optional<QString> destinationState;
    std::optional<QString> destinationDistrict;
    std::optional<QString> location;
    std::optional<QString> emergencyType;
    QString status = QStringLiteral("pending");
    std::optional<QString> ambulanceId;
    std::optional<QString> ambulanceCustomUID;
    std::optional<QDateTime> createdAt; // only a stored timestamp counts

    // Texts are the stored values' text forms; a missing or null value is none.
    static AmbulanceBookingModel fromMap(const ValueMap& map, const QString& id);

    // District and state, leaving out the empty ones, joined with ", ".
    QString destination() const;
    // First characters of the first two words of the trimmed name, upper-cased; "?" without any.
    QString initials() const;

    bool operator==(const AmbulanceBookingModel&) const = default;
};
