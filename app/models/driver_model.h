#pragma once

#include "core/value.h"

#include <QString>

#include <optional>

// A driver: one "drivers" document; the document id is the driver's sign-in account id.
struct DriverModel {
    QString id;
    QString customUID;
    QString name;
    QString email;
    QString phone;
    std::optional<QString> licenseNumber;
    bool isActive = true;
    bool isOnline = false;
    std::optional<QString> linkedAmbulanceId;
    std::optional<QString> linkedAmbulanceVehicleNumber;
    QString approvalStatus = QStringLiteral("approved");

    static DriverModel fromMap(const ValueMap& map, const QString& id);

    bool isLinked() const;
    bool isPendingApproval() const;
    QString initials() const { return initialsOf(name); }

    // The initials of any person's name (initialsOf of core/text.h); "?" for a blank name.
    static QString initialsOf(const QString& name);

    bool operator==(const DriverModel&) const = default;
};
