// Fleet and driver records, the shared name helpers, and the event and attempt records.

#include "core/clock.h"
#include "models/ambulance_model.h"
#include "models/booking_event_model.h"
#include "models/dispatch_attempt_model.h"
#include "models/driver_model.h"
#include "models/record_utils.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(AmbulanceModel, ReadingRules)
{
    // An empty record reads as an available vehicle of type "basic", but with its driver offline
    // and none assigned, so these defaults do not make it dispatchable.
    const auto empty = AmbulanceModel::fromMap(ValueMap{}, "a1");
    EXPECT_EQ(empty.status, "available");
    EXPECT_EQ(empty.type, "basic");
    EXPECT_TRUE(empty.isAvailable);
    EXPECT_FALSE(empty.driverOnline);
    EXPECT_FALSE(empty.hasDriver());

    // Each value has an unexpected type. The two flags resolve in opposite directions, because a
    // value that is not a boolean leaves each at its default: available, and offline.
    const auto odd = AmbulanceModel::fromMap(ValueMap{{"isAvailable", "false"},
                                                      {"driverOnline", "true"},
                                                      {"baseFare", "1500"},
                                                      {"pricePerKm", std::int64_t(35)},
                                                      {"driverId", nullptr},
                                                      {"vehicleNumber", std::int64_t(1234)}},
                                             "a2");
    EXPECT_TRUE(odd.isAvailable);   // only the boolean false makes it unavailable
    EXPECT_FALSE(odd.driverOnline); // only the boolean true
    EXPECT_EQ(odd.baseFare, 0.0);   // text is not a number
    EXPECT_EQ(odd.pricePerKm, 35.0);
    EXPECT_FALSE(odd.driverId.has_value());
    EXPECT_EQ(odd.vehicleNumber, "1234");

    EXPECT_FALSE(AmbulanceModel::fromMap(ValueMap{{"isAvailable", false}}, "a3").isAvailable);
    // An empty driverId is still read, but it does not count as having a driver. Use hasDriver()
    // rather than testing whether the optional is set.
    EXPECT_FALSE(AmbulanceModel::fromMap(ValueMap{{"driverId", ""}}, "a4").hasDriver());
    EXPECT_TRUE(AmbulanceModel::fromMap(ValueMap{{"driverId", "d1"}}, "a5").hasDriver());
}

TEST(AmbulanceModel, ToMapOrderAndDriverKey)
{
    AmbulanceModel a;
    a.customUID = "AM5";
    a.baseFare = 900;
    ValueMap m = a.toMap();
    // driverId is missing from the list because it is unset; driverName and driverPhone are
    // written even when empty.
    EXPECT_EQ(m.keys(), (QStringList{"customUID", "vehicleNumber", "driverName", "driverPhone", "driverOnline", "location",
                                     "status", "type", "isAvailable", "baseFare", "pricePerKm"}));
    // The whole number 900 is still written as a double.
    EXPECT_TRUE(m.get("baseFare").isDouble());
    a.driverId = "d1";
    // Once set, the key goes between vehicleNumber and driverName instead of at the end, so the
    // positions of later keys shift by one.
    EXPECT_EQ(a.toMap().keys().at(2), "driverId");
}

TEST(DriverModel, ReadingRulesAndTests)
{
    // The texts "no" and "yes" are not booleans, so both flags keep their defaults, active and
    // offline. A null link means no ambulance.
    const auto d = DriverModel::fromMap(ValueMap{{"isActive", "no"},
                                                 {"isOnline", "yes"},
                                                 {"linkedAmbulanceId", nullptr},
                                                 {"approvalStatus", "pending_approval"}},
                                        "d1");
    EXPECT_TRUE(d.isActive);
    EXPECT_FALSE(d.isOnline);
    EXPECT_FALSE(d.isLinked());
    EXPECT_TRUE(d.isPendingApproval());
    EXPECT_FALSE(d.licenseNumber.has_value());
    const auto e = DriverModel::fromMap(ValueMap{{"isActive", false}, {"linkedAmbulanceId", "a1"}}, "d2");
    EXPECT_FALSE(e.isActive);
    EXPECT_TRUE(e.isLinked());
    // A record without approvalStatus counts as approved, so a driver who still awaits approval
    // must have "pending_approval" stored.
    EXPECT_EQ(e.approvalStatus, "approved");
    EXPECT_FALSE(DriverModel::fromMap(ValueMap{{"linkedAmbulanceId", ""}}, "d3").isLinked());
}

TEST(DriverModel, Initials)
{
    // Tabs and line breaks separate words just as blanks do, at most two words are used, and
    // upper-casing works beyond ASCII: "ünal öz" gives ÜÖ.
    const std::pair<QString, QString> cases[] = {
        {"", "?"}, {"   ", "?"}, {"suresh", "S"}, {"suresh gowda", "SG"}, {"  anil  kumar rao ", "AK"},
        {"\tmanju\nh", "MH"}, {"ünal öz", "ÜÖ"},
    };
    for (const auto& [name, initials] : cases) EXPECT_EQ(DriverModel::initialsOf(name), initials) << name.toStdString();
    DriverModel d;
    d.name = "biju varghese";
    EXPECT_EQ(d.initials(), "BV");
}

TEST(RecordUtils, CompareByNameIgnoresCaseInCodeUnitOrder)
{
    // The helpers are templates that need no more than the members used here, so a local struct
    // serves as well as a full record.
    struct Named {
        QString id, name;
    };
    QList<Named> list{{"1", "suresh"}, {"2", "Anand"}, {"3", "anil"}, {"4", "Zoya"}, {"5", "Émile"}};
    std::stable_sort(list.begin(), list.end(), nameLess<Named>);
    QStringList names;
    for (const auto& n : list) names << n.name;
    // Case is ignored, then the code units decide. É and é both lie above z, so Émile comes after
    // Zoya; a language-aware order would put it near E.
    EXPECT_EQ(names, (QStringList{"Anand", "anil", "suresh", "Zoya", "Émile"}));
    // Equal names compare as 0 even when the ids differ, so the id is no tie-breaker. Records with
    // the same name keep their relative order only under a stable sort.
    EXPECT_EQ(compareByName(Named{"a", "ABC"}, Named{"b", "abc"}), 0);
    EXPECT_TRUE(hasIdEqualTo(list[0], list[0].id));
    EXPECT_EQ(findById(list, "3")->name, "anil");
    // A missing id gives a null pointer, so the result must be checked before it is dereferenced.
    EXPECT_EQ(findById(list, "9"), nullptr);
}

TEST(RecordUtils, SettersStoreTextUnchanged)
{
    Observable<QString> search, filter;
    // The blanks and the capital survive: the setter neither trims nor changes case, so code that
    // reads the query gets exactly what was typed.
    setSearchQuery(search, "  Ravi ");
    EXPECT_EQ(search(), "  Ravi ");
    setRequestSearch(search, "x");
    EXPECT_EQ(search(), "x");
    setStatusFilter(filter, "completed");
    EXPECT_EQ(filter(), "completed");
}

// Fixes the application clock for records that use the current time in place of an unreadable one.
class HistoryRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        now = QDateTime(QDate(2026, 12, 17), QTime(10, 0));
        // The lambda captures this and reads now at each call, so it must not outlive the fixture.
        Clock::setForTesting([this] { return now; });
    }
    // Removes the replacement before the fixture is destroyed; otherwise later tests would call a
    // lambda that points to a dead object.
    void TearDown() override { Clock::setForTesting({}); }
    QDateTime now;
};

TEST_F(HistoryRecords, EventDefaultsAndWriting)
{
    // An unreadable time becomes the current time, so the event looks as if it had just happened.
    // LabBookingModel::fromMap leaves createdAt invalid in the same situation.
    const auto e = BookingEventModel::fromMap(ValueMap{{"at", "garbage"}});
    EXPECT_EQ(e.type, "requested");
    EXPECT_EQ(e.actor, "System");
    EXPECT_EQ(e.at, now);
    EXPECT_FALSE(e.note.has_value());
    BookingEventModel w;
    w.bookingId = "b";
    w.note = "n";
    w.at = QDateTime(QDate(2026, 12, 17), QTime(9, 1, 2, 3));
    const ValueMap m = w.toMap();
    EXPECT_EQ(m.keys(), (QStringList{"bookingId", "bookingReference", "type", "description", "actor", "note", "at"}));
    // Written as text in local time, with milliseconds padded to three digits and no zone suffix.
    EXPECT_EQ(m.get("at").toString(), "2026-12-17T09:01:02.003");
}

TEST_F(HistoryRecords, StatusDescriptions)
{
    // The last pair shows the fallback: an unknown status is shown as its raw word after "Status:
    // ".
    const std::pair<QString, QString> cases[] = {
        {"en_route", "Vehicle en route to pickup"}, {"arrived", "Vehicle arrived at pickup"},
        {"patient_onboard", "Patient on board"},    {"destination", "Reached destination"},
        {"completed", "Trip completed"},            {"cancelled", "Booking cancelled"},
        {"searching", "Searching for a vehicle"},   {"offered", "Offer sent to driver"},
        {"accepted", "Driver accepted"},            {"draft", "Status: draft"},
    };
    for (const auto& [status, text] : cases) EXPECT_EQ(BookingEventModel::statusDescription(status), text);
}

TEST_F(HistoryRecords, AttemptDefaultsAndResolution)
{
    // A missing resolvedAt means the offer is still open, so there is no duration; nullopt keeps
    // that apart from a duration of 0.
    const auto a = DispatchAttemptModel::fromMap(ValueMap{{"offeredAt", "2026-12-17T09:59:00.000"}});
    EXPECT_EQ(a.outcome, "offered");
    EXPECT_EQ(a.dispatchMode, "manual");
    EXPECT_FALSE(a.resolvedAt.has_value());
    EXPECT_FALSE(a.resolutionSeconds().has_value());

    // An unreadable resolution reads as now: the seconds grow with the attempt's age.
    const auto b = DispatchAttemptModel::fromMap(
        ValueMap{{"offeredAt", "2026-12-17T09:59:00.000"}, {"resolvedAt", "soon"}, {"outcome", "timeout"}});
    // From 09:59:00 to the fixed clock at 10:00:00 is 60 seconds.
    EXPECT_EQ(b.resolutionSeconds(), std::optional<qint64>(60));

    // Here the resolution comes 0.9 seconds before the offer. Cutting towards zero gives 0, while
    // rounding down would give -1.
    const auto c = DispatchAttemptModel::fromMap(
        ValueMap{{"offeredAt", "2026-12-17T09:59:00.900"}, {"resolvedAt", "2026-12-17T09:59:00.000"}});
    EXPECT_EQ(c.resolutionSeconds(), std::optional<qint64>(0)); // towards zero

    DispatchAttemptModel manual;
    manual.offeredAt = now;
    manual.resolvedAt = now;
    EXPECT_EQ(manual.resolutionSeconds(), std::optional<qint64>(0));
    // Optional fields are written only when set: resolvedAt appears and driverId does not.
    const QStringList keys = manual.toMap().keys();
    EXPECT_FALSE(keys.contains("driverId"));
    EXPECT_TRUE(keys.contains("resolvedAt"));
}

} // namespace
