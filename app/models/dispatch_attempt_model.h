#pragma once

#include "core/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One offer or assignment of a vehicle to a call booking ("dispatch_attempts").
struct DispatchAttemptModel {
    QString bookingId;
    QString bookingReference;
    QString vehicleId;
    QString vehicleCustomUID;
    QString vehicleNumber;
    std::optional<QString> driverId;
    std::optional<QString> driverName;
    QString outcome = QStringLiteral("offered");
    std::optional<QString> rejectionReason;
    QString operatorId;
    QString operatorName;
    QString dispatchMode = QStringLiteral("manual");
    QDateTime offeredAt;
    std::optional<QDateTime> resolvedAt;

    // Never fails; an unreadable `offeredAt` is the time of reading, and so is a present but
    // unreadable `resolvedAt`.
    static DispatchAttemptModel fromMap(const ValueMap& map);
    ValueMap toMap() const;

    // Whole seconds from offer to resolution (towards zero); none while unresolved.
    std::optional<qint64> resolutionSeconds() const;
};
