/*
 * Reads fleet vehicles with their last position and picks those that can serve an open booking.
 * eligibleVehicles first collects the vehicles held by other active bookings, then filters the
 * fleet by readiness, hold and type, and sorts what is left by distance. withinRadius narrows such
 * a list and keeps its order. Distances come from haversineKm through distanceFromKm, and an
 * unknown distance is carried along instead of being taken as zero.
 */
#include "models/dispatch_vehicle_model.h"

#include "core/clock.h"
#include "models/record_fields.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// The first key present and not null decides; only a number counts.
std::optional<double> coordinate(const ValueMap& m, std::initializer_list<const char*> keys)
{
    // Text under an earlier key ends the search: "latitude" holding "12.9" gives none even if
    // "lat" holds a number.
    for (const char* key : keys) {
        const Value& v = m.get(QString::fromLatin1(key));
        if (v.isNull()) continue;
        if (v.isNumber()) return v.toDouble();
        return std::nullopt;
    }
    return std::nullopt;
}

double radians(double degrees) { return degrees * kPi / 180; }

} // namespace

DispatchVehicleModel DispatchVehicleModel::fromMap(const ValueMap& m, const QString& id)
{
    DispatchVehicleModel v;
    // The fleet record and the position are read from the same map.
    v.ambulance = AmbulanceModel::fromMap(m, id);
    v.lat = coordinate(m, {"latitude", "lat"});
    v.lng = coordinate(m, {"longitude", "lng", "lon"});
    v.lastGpsAt = RecordFields::dateTime(m, QStringLiteral("lastGpsAt"));
    return v;
}

std::optional<double> DispatchVehicleModel::distanceFromKm(std::optional<double> pickupLat,
                                                           std::optional<double> pickupLng) const
{
    if (!pickupLat || !pickupLng || !lat || !lng) return std::nullopt;
    return Dispatch::haversineKm(*pickupLat, *pickupLng, *lat, *lng);
}

bool DispatchVehicleModel::isDispatchable() const
{
    // All four must hold: the status word alone is not enough without the availability flag and a
    // driver who is online.
    return ambulance.status == QLatin1String("available") && ambulance.isAvailable && ambulance.hasDriver()
           && ambulance.driverOnline;
}

QString DispatchVehicleModel::gpsFreshness(const QDateTime& now) const
{
    if (!lastGpsAt) return QStringLiteral("unknown");
    // 179999 ms is 2 minutes and still "fresh"; 180000 ms is 3 and "stale". A report from the
    // future gives zero or less, hence "fresh".
    const qint64 minutes = lastGpsAt->msecsTo(now) / 60000; // whole minutes, towards zero
    return minutes >= 3 ? QStringLiteral("stale") : QStringLiteral("fresh");
}

QString DispatchVehicleModel::gpsFreshness() const { return gpsFreshness(Clock::now()); }

namespace Dispatch {

double haversineKm(double lat1, double lng1, double lat2, double lng2)
{
    const double dPhi = radians(lat2 - lat1);
    const double dLambda = radians(lng2 - lng1);
    const double s1 = std::sin(dPhi / 2);
    const double s2 = std::sin(dLambda / 2);
    // The squared sines make the sign of a difference irrelevant, and longitudes 179 and -179
    // correctly come out 2 degrees apart. One degree along the equator gives about 111.2 km.
    const double a = s1 * s1 + std::cos(radians(lat1)) * std::cos(radians(lat2)) * s2 * s2;
    return 12742 * std::asin(std::sqrt(a));
}

QList<DispatchVehicleModel> eligibleVehicles(const CallBookingModel* open, const QList<CallBookingModel>& queue,
                                             const QList<DispatchVehicleModel>& fleet)
{
    QList<DispatchVehicleModel> out;
    if (!open) return out;

    QSet<QString> held;
    for (const CallBookingModel& b : queue) {
        // The open booking's own vehicle is not counted as held, so it can still appear in the
        // result.
        if (!b.isActive() || !RecordFields::hasText(b.ambulanceId) || b.id == open->id) continue;
        held.insert(*b.ambulanceId);
    }

    const QString& category = open->ambulanceCategory;
    const bool anyType = category.isEmpty() || category == QLatin1String("Patient Transport");

    // The kept vehicles with their distances, computed once each.
    struct Kept {
        // Points into fleet, which must stay unchanged until the copies are made at the end.
        const DispatchVehicleModel* vehicle;
        double distance; // NaN when unknown
    };
    std::vector<Kept> kept;
    kept.reserve(std::size_t(fleet.size()));
    for (const DispatchVehicleModel& v : fleet) {
        if (!v.isDispatchable() || held.contains(v.ambulance.id)) continue;
        if (!anyType && v.ambulance.type != category) continue;
        const std::optional<double> d = v.distanceFromKm(open->pickupLat, open->pickupLng);
        // A distance that is not finite is stored as NaN too, leaving the sort one single form of
        // "unknown" to handle.
        kept.push_back({&v, d && std::isfinite(*d) ? *d : std::nan("")});
    }
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        // NaN must not reach the < below: it compares false with everything, which would break the
        // strict ordering std::sort requires.
        const bool ka = !std::isnan(a.distance), kb = !std::isnan(b.distance);
        if (ka && kb) return a.distance < b.distance;
        if (ka != kb) return ka;
        // Compares by character, not by number: "A10" comes before "A2".
        return QString::compare(a.vehicle->ambulance.customUID, b.vehicle->ambulance.customUID) < 0;
    });
    out.reserve(qsizetype(kept.size()));
    for (const Kept& k : kept) out.append(*k.vehicle);
    return out;
}

QList<DispatchVehicleModel> withinRadius(const QList<DispatchVehicleModel>& eligible, const CallBookingModel& open,
                                         double radiusKm)
{
    QList<DispatchVehicleModel> out;
    for (const DispatchVehicleModel& v : eligible) {
        // An unknown position is no reason to drop a vehicle, whatever the radius.
        if (!v.hasPosition()) {
            out.append(v);
            continue;
        }
        const std::optional<double> d = v.distanceFromKm(open.pickupLat, open.pickupLng);
        if (d && *d <= radiusKm) out.append(v); // NaN never passes
    }
    return out;
}

} // namespace Dispatch
