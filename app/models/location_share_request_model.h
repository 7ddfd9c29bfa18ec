#pragma once

#include "core/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A caller location-share request of "location_share_requests": created by the console,
// filled by the share page.
struct LocationShareRequestModel {
    QString id, bookingId, bookingReference, token, shareUrl;
    QString status = QStringLiteral("pending");
    std::optional<double> lat, lng, accuracyMeters; // lat and lng: none when not a number or out of range
    std::optional<QDateTime> submittedAt;
    std::optional<QString> callerUserAgent, failureReason;
    QDateTime createdAt, expiresAt;
    QString createdByOperator;

    static LocationShareRequestModel fromMap(const ValueMap& data, const QString& id);
    ValueMap toMap() const;

    bool isPending() const { return status == QLatin1String("pending"); }
    bool isFilled() const { return status == QLatin1String("filled"); }
    bool isExpired(const QDateTime& now = QDateTime::currentDateTime()) const;
    // "High (±12 m)", "Medium (±40 m)", "Low (±150 m)", or "—" without an accuracy.
    QString accuracyLabel() const;
};
