/*
 * Converts one vehicle offer between its stored map and a record, and measures how long the offer
 * took to be resolved. fromMap fills gaps with defaults, while toMap writes the fields back in a
 * fixed order and leaves empty optionals out. An absent resolvedAt is what marks an offer as still
 * open, and resolutionSeconds relies on that.
 */
#include "models/dispatch_attempt_model.h"

#include "core/clock.h"
#include "models/record_fields.h"

using namespace RecordFields;

DispatchAttemptModel DispatchAttemptModel::fromMap(const ValueMap& m)
{
    DispatchAttemptModel a;
    a.bookingId = text(m, QStringLiteral("bookingId"));
    a.bookingReference = text(m, QStringLiteral("bookingReference"));
    a.vehicleId = text(m, QStringLiteral("vehicleId"));
    a.vehicleCustomUID = text(m, QStringLiteral("vehicleCustomUID"));
    a.vehicleNumber = text(m, QStringLiteral("vehicleNumber"));
    a.driverId = optionalText(m, QStringLiteral("driverId"));
    a.driverName = optionalText(m, QStringLiteral("driverName"));
    a.outcome = text(m, QStringLiteral("outcome"), QStringLiteral("offered"));
    a.rejectionReason = optionalText(m, QStringLiteral("rejectionReason"));
    a.operatorId = text(m, QStringLiteral("operatorId"));
    a.operatorName = text(m, QStringLiteral("operatorName"));
    a.dispatchMode = text(m, QStringLiteral("dispatchMode"), QStringLiteral("manual"));
    // The fallback reads the clock, so reading the same damaged record twice can give two
    // different times.
    a.offeredAt = dateTime(m, QStringLiteral("offeredAt")).value_or(Clock::now());
    const Value& resolved = m.get(QStringLiteral("resolvedAt"));
    // A null value must stay none, or an open offer would look resolved; only a value that is
    // present but unreadable takes the current time.
    if (!resolved.isNull()) a.resolvedAt = dateTime(resolved).value_or(Clock::now());
    return a;
}

ValueMap DispatchAttemptModel::toMap() const
{
    ValueMap m;
    // Ten fields are written each time and four only when set.
    m.reserve(14);
    m.append(QStringLiteral("bookingId"), bookingId);
    m.append(QStringLiteral("bookingReference"), bookingReference);
    m.append(QStringLiteral("vehicleId"), vehicleId);
    m.append(QStringLiteral("vehicleCustomUID"), vehicleCustomUID);
    m.append(QStringLiteral("vehicleNumber"), vehicleNumber);
    if (driverId) m.append(QStringLiteral("driverId"), *driverId);
    if (driverName) m.append(QStringLiteral("driverName"), *driverName);
    m.append(QStringLiteral("outcome"), outcome);
    if (rejectionReason) m.append(QStringLiteral("rejectionReason"), *rejectionReason);
    m.append(QStringLiteral("operatorId"), operatorId);
    m.append(QStringLiteral("operatorName"), operatorName);
    m.append(QStringLiteral("dispatchMode"), dispatchMode);
    m.append(QStringLiteral("offeredAt"), isoText(offeredAt));
    if (resolvedAt) m.append(QStringLiteral("resolvedAt"), isoText(*resolvedAt));
    return m;
}

std::optional<qint64> DispatchAttemptModel::resolutionSeconds() const
{
    if (!resolvedAt) return std::nullopt;
    // 1999 ms gives 1. A resolution earlier than the offer gives zero or a negative number, for
    // example -1500 ms gives -1.
    return offeredAt.msecsTo(*resolvedAt) / 1000;
}
