// Dispatch vehicles: coordinate keys, distance, dispatchability, GPS freshness, and the eligible
// list with its holds, category match and order.

#include "core/clock.h"
#include "models/dispatch_vehicle_model.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPickupLat = 12.9716, kPickupLng = 77.5946; // Bengaluru
// About 111.19 km. The factor uses an Earth radius of 6371 km; if haversineKm used another, the
// distances set up through vehicleDoc would no longer come out as written.
constexpr double kKmPerDegree = 6371.0 * 3.141592653589793 / 180; // along a meridian

// The defaults describe a vehicle that can be dispatched. northKm places it straight north of the
// pickup, on the same longitude, so its distance equals that number: 18 km is about 0.162 degrees
// of latitude. With nullopt both coordinate keys are left out.
ValueMap vehicleDoc(const QString& uid, const QString& type, std::optional<double> northKm, const QString& status = "available",
                    bool available = true, const QString& driver = "drv", bool online = true)
{
    ValueMap m{{"customUID", uid}, {"type", type}, {"status", status}, {"isAvailable", available}, {"driverOnline", online}};
    // An empty driver leaves the key out instead of storing an empty text.
    if (!driver.isEmpty()) m.set("driverId", driver);
    if (northKm) {
        m.set("latitude", kPickupLat + *northKm / kKmPerDegree);
        m.set("longitude", kPickupLng);
    }
    return m;
}

DispatchVehicleModel vehicle(const QString& id, const ValueMap& doc) { return DispatchVehicleModel::fromMap(doc, id); }

// The id "open" matters: the queue below holds a booking with the same id, which must not block
// its own vehicle. Without a pickup both coordinates stay unset rather than 0.
CallBookingModel openBooking(const QString& category = "BLS", bool withPickup = true)
{
    CallBookingModel b;
    b.id = "open";
    b.ambulanceCategory = category;
    if (withPickup) {
        b.pickupLat = kPickupLat;
        b.pickupLng = kPickupLng;
    }
    return b;
}

QStringList uids(const QList<DispatchVehicleModel>& list)
{
    QStringList out;
    for (const auto& v : list) out << v.ambulance.customUID;
    return out;
}

TEST(DispatchVehicle, CoordinateKeysAndFallbacks)
{
    // Latitude is looked up under latitude, then lat; longitude under longitude, then lng, then
    // lon. A null passes on to the next key, but a value of the wrong type ends the search: the
    // text "12.9" gives no latitude although lat holds 1.5. Each coordinate is read on its own, so
    // one may be set without the other.
    struct Case {
        ValueMap doc;
        std::optional<double> lat, lng;
    } cases[] = {
        {ValueMap{{"latitude", 1.5}, {"longitude", std::int64_t(2)}}, 1.5, 2.0},
        {ValueMap{{"lat", 1.5}, {"lng", 2.5}}, 1.5, 2.5},
        {ValueMap{{"latitude", nullptr}, {"lat", 1.5}, {"lon", 3.5}}, 1.5, 3.5},
        {ValueMap{{"latitude", "12.9"}, {"lat", 1.5}, {"longitude", true}, {"lng", 2.0}}, std::nullopt, std::nullopt},
        {ValueMap{{"longitude", nullptr}, {"lng", nullptr}, {"lon", 4.0}}, std::nullopt, 4.0},
        {ValueMap{{"latitude", 1.0}}, 1.0, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto v = vehicle("v", c.doc);
        EXPECT_EQ(v.lat, c.lat);
        EXPECT_EQ(v.lng, c.lng);
    }
}

TEST(DispatchVehicle, HaversineAgainstKnownCityPairs)
{
    struct Case {
        double lat1, lng1, lat2, lng2, km;
    } cases[] = {
        {28.6139, 77.2090, 19.0760, 72.8777, 1148.1}, // Delhi - Mumbai
        {12.9716, 77.5946, 13.0827, 80.2707, 290.2},  // Bengaluru - Chennai
        {51.5074, -0.1278, 48.8566, 2.3522, 343.6},   // London - Paris
        {10.0, 20.0, 10.0, 20.0, 0.0},
        {0.0, 0.0, 0.0, 180.0, 20015.1}, // half the circumference
    };
    for (const auto& c : cases) {
        // The table is rounded to one decimal, hence the tolerance of 0.1 km. The second call
        // swaps the two points, since direction must not matter.
        EXPECT_NEAR(Dispatch::haversineKm(c.lat1, c.lng1, c.lat2, c.lng2), c.km, 0.1);
        EXPECT_NEAR(Dispatch::haversineKm(c.lat2, c.lng2, c.lat1, c.lng1), c.km, 0.1);
    }
    // Half a position counts as none. Taking the missing longitude as 0 would yield a plausible
    // but wrong distance.
    const auto v = vehicle("v", ValueMap{{"latitude", 1.0}});
    EXPECT_FALSE(v.distanceFromKm(kPickupLat, kPickupLng).has_value());
    const auto w = vehicle("w", vehicleDoc("AM1", "BLS", 18.0));
    EXPECT_FALSE(w.distanceFromKm(std::nullopt, kPickupLng).has_value());
    EXPECT_NEAR(*w.distanceFromKm(kPickupLat, kPickupLng), 18.0, 1e-9);
}

TEST(DispatchVehicle, DispatchableNeedsAllFour)
{
    // The first row meets all four conditions, and each other row breaks exactly one of them.
    struct Case {
        QString status;
        bool available;
        QString driver;
        bool online, dispatchable;
    } cases[] = {
        {"available", true, "d", true, true},   {"on_trip", true, "d", true, false},
        {"available", false, "d", true, false}, {"available", true, "", true, false},
        {"available", true, "d", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vehicle("v", vehicleDoc("AM1", "BLS", 1.0, c.status, c.available, c.driver, c.online)).isDispatchable(),
                  c.dispatchable);
}

// Runs under UTC and Asia/Kolkata (the unit tests run in both zones).
TEST(DispatchVehicle, FreshnessBoundaryOfThreeMinutes)
{
    // A fixed instant passed to gpsFreshness, so the boundary can be hit to the second. It is
    // 10:00 in UTC and 15:30 in Asia/Kolkata.
    const QDateTime now = QDateTime(QDate(2026, 12, 17), QTime(10, 0), Qt::UTC).toLocalTime();
    // A report is fresh while younger than 180 seconds; at exactly 180 it is stale. The zoneless
    // texts must be read as local time: in Asia/Kolkata, 15:27 read as UTC would lie hours ahead
    // of now and turn the stale row fresh. Under UTC that mistake would not show.
    struct Case {
        Value stored;
        QString freshness;
    } cases[] = {
        {Value(now.addSecs(-179).toUTC()), "fresh"},
        {Value(now.addSecs(-180).toUTC()), "stale"},
        {Value(now.addSecs(-179).toLocalTime().toString("yyyy-MM-ddTHH:mm:ss.zzz")), "fresh"}, // local text
        {Value(now.addSecs(-180).toLocalTime().toString("yyyy-MM-ddTHH:mm:ss.zzz")), "stale"},
        {Value(now.addSecs(600).toUTC()), "fresh"}, // a report in the future
        {Value(QStringLiteral("yesterday")), "unknown"},
        {Value(), "unknown"},
    };
    for (const auto& c : cases) {
        ValueMap doc;
        // The null case leaves the key out, so it tests a missing report time rather than a stored
        // null.
        if (!c.stored.isNull()) doc.set("lastGpsAt", c.stored);
        EXPECT_EQ(vehicle("v", doc).gpsFreshness(now), c.freshness) << c.stored.text().toStdString();
    }
}

TEST(EligibleVehicles, HoldsCategoryAndOrder)
{
    // Ten vehicles, each present for one rule. The last has no type and no isAvailable, so it
    // relies on the defaults "basic" and true. Having only a latitude, it sorts with the vehicles
    // without a distance.
    const QList<DispatchVehicleModel> fleet{
        vehicle("v1", vehicleDoc("AM1", "BLS", 8.0)),
        vehicle("v2", vehicleDoc("AM2", "BLS", 3.0)),
        vehicle("v3", vehicleDoc("AM3", "BLS", std::nullopt)), // no position
        vehicle("v4", vehicleDoc("AM10", "BLS", std::nullopt)),
        vehicle("v5", vehicleDoc("AM5", "ALS", 1.0)),
        vehicle("v6", vehicleDoc("AM6", "basic", 0.5)),
        vehicle("v7", vehicleDoc("AM7", "BLS", 2.0, "available", true, "d", false)), // driver offline
        vehicle("v8", vehicleDoc("AM8", "BLS", 4.0)),                               // held below
        vehicle("v9", vehicleDoc("AM9", "BLS", 5.0)),                               // held by a closed booking only
        vehicle("v0", ValueMap{{"customUID", "AM0"}, {"status", "available"}, {"driverId", "d"}, {"driverOnline", true},
                               {"latitude", kPickupLat}}), // "basic" with a latitude only
    };
    // A booking that names a vehicle; its status decides whether the vehicle counts as held.
    auto holding = [](const QString& id, const QString& vehicleId, const QString& status) {
        CallBookingModel b;
        b.id = id;
        b.status = status;
        b.ambulanceId = vehicleId;
        return b;
    };
    // Only b1 blocks a vehicle, AM8. Completed and cancelled bookings release theirs, so AM9 stays
    // free, and the last entry is the open booking itself.
    const QList<CallBookingModel> queue{holding("b1", "v8", "requested"), holding("b2", "v9", "completed"),
                                        holding("b3", "v9", "cancelled"), holding("open", "v2", "accepted")};

    // Five of the ten remain, at 3, 5 and 8 km and then two without a position. AM5, AM6 and AM0
    // have another type, AM7 has its driver offline and AM8 is held.
    const CallBookingModel bls = openBooking("BLS");
    // The open booking's own vehicle is not held by it; the distance order comes first, then
    // vehicles without a distance in customUID text order (AM10 before AM3).
    EXPECT_EQ(uids(Dispatch::eligibleVehicles(&bls, queue, fleet)), (QStringList{"AM2", "AM9", "AM1", "AM10", "AM3"}));

    // This category accepts every type, so AM7 and AM8 alone are missing from the ten. AM0 comes
    // after the measured vehicles, in text order before AM10.
    const CallBookingModel any = openBooking("Patient Transport");
    EXPECT_EQ(uids(Dispatch::eligibleVehicles(&any, queue, fleet)),
              (QStringList{"AM6", "AM5", "AM2", "AM9", "AM1", "AM0", "AM10", "AM3"}));
    // An empty category restricts nothing either and yields the same eight.
    const CallBookingModel none = openBooking("");
    EXPECT_EQ(Dispatch::eligibleVehicles(&none, queue, fleet).size(), 8);

    // A category that no vehicle has gives an empty list; it does not fall back to other types. A
    // null booking also gives an empty list instead of being dereferenced.
    const CallBookingModel icu = openBooking("ICU");
    EXPECT_TRUE(Dispatch::eligibleVehicles(&icu, queue, fleet).isEmpty());
    EXPECT_TRUE(Dispatch::eligibleVehicles(nullptr, queue, fleet).isEmpty());

    // Without a pickup pin no distance is known: customUID order.
    const CallBookingModel noPin = openBooking("BLS", false);
    EXPECT_EQ(uids(Dispatch::eligibleVehicles(&noPin, queue, fleet)), (QStringList{"AM1", "AM10", "AM2", "AM3", "AM9"}));

    // A pending offer does not hold a vehicle.
    CallBookingModel offered = holding("b4", "", "offered");
    // holding() stored an empty vehicle id; the reset removes it, so this booking names no vehicle
    // at all.
    offered.ambulanceId.reset();
    // Six rather than five, because this queue no longer contains b1 and AM8 is free again.
    EXPECT_EQ(Dispatch::eligibleVehicles(&bls, {offered}, fleet).size(), 6);
}

TEST(EligibleVehicles, WithinRadiusIsInclusiveAndKeepsUnpositioned)
{
    const QList<DispatchVehicleModel> fleet{vehicle("v1", vehicleDoc("AM1", "BLS", 18.0)),
                                            vehicle("v2", vehicleDoc("AM2", "BLS", std::nullopt)),
                                            vehicle("v3", vehicleDoc("AM3", "BLS", 26.0))};
    const CallBookingModel b = openBooking();
    const auto eligible = Dispatch::eligibleVehicles(&b, {}, fleet);
    // The radius is taken from the computed distance, not written as 18, since the two may differ
    // in the last bits and the test is about exact equality. The nearest vehicle comes first, so
    // this is AM1.
    const double exact = *eligible.first().distanceFromKm(b.pickupLat, b.pickupLng);
    EXPECT_EQ(uids(Dispatch::withinRadius(eligible, b, exact)), (QStringList{"AM1", "AM2"}));
    // nextafter gives the largest double below the distance, so the smallest possible shortfall
    // drops AM1. AM2 stays because a vehicle without a position cannot be judged too far away.
    EXPECT_EQ(uids(Dispatch::withinRadius(eligible, b, std::nextafter(exact, 0.0))), (QStringList{"AM2"}));
    // The filter keeps the order it is given: 18 km, 26 km, then the vehicle without a position.
    EXPECT_EQ(uids(Dispatch::withinRadius(eligible, b, 100)), (QStringList{"AM1", "AM3", "AM2"}));
}

} // namespace
