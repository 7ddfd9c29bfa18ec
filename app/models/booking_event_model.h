#pragma once

#include "core/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One entry of a call booking's audit trail ("booking_events").
struct BookingEventModel {
    QString bookingId;
    QString bookingReference;
    QString type = QStringLiteral("requested");
    QString description;
    QString actor = QStringLiteral("System");
    std::optional<QString> note;
    QDateTime at;

    // Never fails; an unreadable `at` is the time of reading.
    static BookingEventModel fromMap(const ValueMap& map);
    ValueMap toMap() const;

    // The event description of a status the drivers' client or another console stored.
    static QString statusDescription(const QString& status);
};
