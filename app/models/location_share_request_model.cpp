/*
 * Converts a caller's location-share request between its stored map and the model, and derives its
 * expiry and accuracy label. Reading never rejects a record: each field of the wrong kind falls
 * back to an empty text, to none or to the current time. Writing leaves out the optional fields
 * that are none and stores times as local ISO text. The id is taken from the caller and is not
 * written back.
 */
#include "models/location_share_request_model.h"

#include "core/local_time.h"

#include <cmath>

namespace {

// Only a stored text counts; a number is not converted and gives the fallback.
QString textOr(const Value& v, const QString& fallback = {}) { return v.isString() ? v.toString() : fallback; }

std::optional<double> numberOf(const Value& v)
{
    if (v.isNumber()) return v.toDouble();
    return std::nullopt;
}

// A coordinate in degrees within [-limit, limit]; anything else is no position.
std::optional<double> degreesOf(const Value& v, double limit)
{
    const std::optional<double> d = numberOf(v);
    // The limit itself is allowed: with 90, a latitude of 90 passes and 90.5 gives none. NaN needs
    // the finiteness test, because comparing it with the limit is false.
    if (!d || !std::isfinite(*d) || std::abs(*d) > limit) return std::nullopt;
    return d;
}

std::optional<QString> optionalText(const Value& v)
{
    if (v.isString()) return v.toString();
    return std::nullopt;
}

// A timestamp unchanged, a text parsed as a date, and the current time otherwise.
QDateTime timeOrNow(const Value& v)
{
    const QDateTime t = LocalTime::instantOf(v);
    return t.isValid() ? t : QDateTime::currentDateTime();
}

} // namespace

LocationShareRequestModel LocationShareRequestModel::fromMap(const ValueMap& data, const QString& id)
{
    LocationShareRequestModel r;
    r.id = id;
    r.bookingId = textOr(data.get(QStringLiteral("bookingId")));
    r.bookingReference = textOr(data.get(QStringLiteral("bookingReference")));
    r.token = textOr(data.get(QStringLiteral("token")));
    r.shareUrl = textOr(data.get(QStringLiteral("shareUrl")));
    r.status = textOr(data.get(QStringLiteral("status")), QStringLiteral("pending"));
    r.lat = degreesOf(data.get(QStringLiteral("lat")), 90);
    r.lng = degreesOf(data.get(QStringLiteral("lng")), 180);
    r.accuracyMeters = numberOf(data.get(QStringLiteral("accuracyMeters")));
    // The null check keeps an unsubmitted request at none; timeOrNow alone would give it the
    // current time. A value that is present but unreadable still becomes the current time.
    if (const Value& s = data.get(QStringLiteral("submittedAt")); !s.isNull()) r.submittedAt = timeOrNow(s);
    r.callerUserAgent = optionalText(data.get(QStringLiteral("callerUserAgent")));
    r.failureReason = optionalText(data.get(QStringLiteral("failureReason")));
    r.createdAt = timeOrNow(data.get(QStringLiteral("createdAt")));
    // Without a readable expiry the request gets the moment of reading, so isExpired turns true as
    // soon as the clock passes it.
    r.expiresAt = timeOrNow(data.get(QStringLiteral("expiresAt")));
    r.createdByOperator = textOr(data.get(QStringLiteral("createdByOperator")));
    return r;
}

ValueMap LocationShareRequestModel::toMap() const
{
    ValueMap m{{QStringLiteral("bookingId"), bookingId},
               {QStringLiteral("bookingReference"), bookingReference},
               {QStringLiteral("token"), token},
               {QStringLiteral("shareUrl"), shareUrl},
               {QStringLiteral("status"), status}};
    if (lat) m.set(QStringLiteral("lat"), *lat);
    if (lng) m.set(QStringLiteral("lng"), *lng);
    if (accuracyMeters) m.set(QStringLiteral("accuracyMeters"), *accuracyMeters);
    if (submittedAt) m.set(QStringLiteral("submittedAt"), LocalTime::localIsoText(*submittedAt));
    if (callerUserAgent) m.set(QStringLiteral("callerUserAgent"), *callerUserAgent);
    if (failureReason) m.set(QStringLiteral("failureReason"), *failureReason);
    m.set(QStringLiteral("createdAt"), LocalTime::localIsoText(createdAt));
    m.set(QStringLiteral("expiresAt"), LocalTime::localIsoText(expiresAt));
    m.set(QStringLiteral("createdByOperator"), createdByOperator);
    return m;
}

bool LocationShareRequestModel::isExpired(const QDateTime& now) const
{
    // Either the stored status or the clock is enough. The comparison is strict, so at exactly
    // expiresAt the request is still open unless its status says otherwise.
    return status == QLatin1String("expired") || now > expiresAt;
}

QString LocationShareRequestModel::accuracyLabel() const
{
    if (!accuracyMeters) return QStringLiteral("—");
    const double a = *accuracyMeters;
    // The label shows the rounded number, but the band is chosen from the unrounded one: 19.6
    // reads "High (±20 m)", while 20 itself reads "Medium (±20 m)".
    const QString n = QString::number(std::llround(a));
    if (a < 20) return QStringLiteral("High (±") + n + QStringLiteral(" m)");
    if (a < 100) return QStringLiteral("Medium (±") + n + QStringLiteral(" m)");
    return QStringLiteral("Low (±") + n + QStringLiteral(" m)");
}
