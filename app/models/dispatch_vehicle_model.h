#pragma once

#include "core/value.h"
#include "models/ambulance_model.h"
#include "models/call_booking_model.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// A fleet vehicle as the call centre dispatches from it: its fleet record and last position.
struct DispatchVehicleModel {
    AmbulanceModel ambulance;
    std::optional<double> lat;
    std::optional<double> lng;
    std::optional<QDateTime> lastGpsAt;

    static DispatchVehicleModel fromMap(const ValueMap& map, const QString& id);

    // Kilometres to the pickup; none when either side lacks a coordinate.
    std::optional<double> distanceFromKm(std::optional<double> pickupLat, std::optional<double> pickupLng) const;
    bool isDispatchable() const;
    // "unknown", "stale" (three whole minutes or more old) or "fresh" (a future report too).
    QString gpsFreshness(const QDateTime& now) const;
    QString gpsFreshness() const;

    bool hasPosition() const { return lat && lng; }

    bool operator==(const DispatchVehicleModel&) const = default;
};

namespace Dispatch {

// Great-circle distance in km on a sphere of diameter 12742 km.
double haversineKm(double lat1, double lng1, double lat2, double lng2);

// The vehicles that may serve the open booking, nearest first (vehicles without a known
// distance after those with one, in customUID order). Empty without an open booking.
QList<DispatchVehicleModel> eligibleVehicles(const CallBookingModel* open, const QList<CallBookingModel>& queue,
                                             const QList<DispatchVehicleModel>& fleet);

// The eligible list narrowed to a radius: vehicles without a position, and those at most
// `radiusKm` from the pickup.
QList<DispatchVehicleModel> withinRadius(const QList<DispatchVehicleModel>& eligible, const CallBookingModel& open,
                                         double radiusKm);

} // namespace Dispatch
