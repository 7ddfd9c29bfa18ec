/*
 * Checks how a stored map becomes an air ambulance query, which status follows which, and how
 * dates are shown. The first test runs a table of maps through fromMap and compares both the
 * stored fields and the texts derived from them, so each row shows which key wins or what stands
 * in for a missing one. The other two tests call static functions directly, without building a
 * query.
 */
#include "models/air_ambulance_query_model.h"
#include "modules/air_ambulance/air_ambulance_controller.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

TEST(AirAmbulanceQuery, ReadsNamesAirportsAndStatusWithTheirFallbacks)
{
    const ValueMap airport{{"name", "Kempegowda International Airport"}, {"code", "BLR"}, {"city", "Bengaluru"}};
    const struct {
        const char* label;
        ValueMap data;
        // Initials are upper-cased first letters: "rohan deshpande" gives "RD" and "Meera" gives
        // "M". A name that is empty or only blanks gives "?".
        QString displayName, initials, airportName, airportCode, airportCity, status;
    } cases[] = {
        {"name wins", {{"name", "rohan deshpande"}, {"patientName", "R D"}, {"toAirport", airport}}, "rohan deshpande", "RD",
            "Kempegowda International Airport", "BLR", "Bengaluru", "pending"},
        {"patient name when name empty", {{"name", ""}, {"patientName", "Meera"}, {"status", "quoted"}}, "Meera", "M", "", "",
            "", "quoted"},
        {"no names", {{"status", ""}}, "", "?", "", "", "", ""},
        {"white space only", {{"patientName", "   "}}, "   ", "?", "", "", "", "pending"},
        {"airport name only as text", {{"toAirportName", "Chennai International Airport"}}, "", "?",
            "Chennai International Airport", "", "", "pending"},
        {"map without a name", {{"toAirport", ValueMap{{"code", "MAA"}, {"city", "Chennai"}, {"state", "TN"}}}, {"toAirportName", "Chennai"}},
            "", "?", "Chennai", "MAA", "Chennai", "pending"},
        {"airport not a map", {{"toAirport", "BLR"}}, "", "?", "", "", "", "pending"},
        {"status of another type", {{"status", 3}}, "", "?", "", "", "", "3"},
    };
    for (const auto& c : cases) {
        // A missing status reads as "pending", yet a stored empty one stays empty, so the default
        // covers absence only. The number 3 is turned into the text "3" rather than replaced by
        // the default.
        const auto q = AirAmbulanceQueryModel::fromMap(c.data, "q1");
        EXPECT_EQ(q.id, "q1") << c.label;
        EXPECT_EQ(q.displayName(), c.displayName) << c.label;
        EXPECT_EQ(q.initials(), c.initials) << c.label;
        EXPECT_EQ(q.airportName, c.airportName) << c.label;
        EXPECT_EQ(q.airportCode, c.airportCode) << c.label;
        EXPECT_EQ(q.airportCity, c.airportCity) << c.label;
        EXPECT_EQ(q.status, c.status) << c.label;
    }
    // Only a timestamp is a creation time; notes are kept as stored.
    const QDateTime t(QDate(2026, 3, 5), QTime(9, 7), Qt::UTC);
    EXPECT_EQ(AirAmbulanceQueryModel::fromMap({{"createdAt", t}, {"adminNotes", ""}}, "a").createdAt, t);
    EXPECT_EQ(AirAmbulanceQueryModel::fromMap({{"createdAt", t}}, "a").adminNotes, std::nullopt);
    EXPECT_EQ(AirAmbulanceQueryModel::fromMap({{"adminNotes", ""}}, "a").adminNotes, QString());
    EXPECT_FALSE(AirAmbulanceQueryModel::fromMap({{"createdAt", "2026-03-05T09:07:00Z"}}, "a").createdAt.isValid());
}

TEST(AirAmbulanceQuery, StatusesMoveOneStepForward)
{
    // An empty result means there is no next step. That holds for the end states "completed" and
    // "declined" and for unknown texts, and matching is case-sensitive, so "Pending" leads
    // nowhere.
    const std::pair<const char*, const char*> steps[] = {{"pending", "contacted"}, {"contacted", "quoted"},
        {"quoted", "confirmed"}, {"confirmed", "completed"}, {"completed", ""}, {"declined", ""}, {"on_hold", ""}, {"", ""},
        {"Pending", ""}};
    for (const auto& [from, to] : steps) EXPECT_EQ(AirAmbulanceQueryModel::nextStatus(from), to) << from;
}

TEST(AirAmbulanceQuery, DatesShowInLocalTime)
{
    // The zones the unit tests run in.
    const struct {
        const char* zone;
        const char *march, *newYear;
    } zones[] = {{"UTC", "5 Mar, 09:07", "31 Dec, 20:00"},
                 {"Asia/Kolkata", "5 Mar, 14:37", "1 Jan, 01:30"},
                 {"America/Los_Angeles", "5 Mar, 01:07", "31 Dec, 12:00"}};
    // Only the row of the running zone is checked, so a further zone needs its own row. In
    // Asia/Kolkata, 20:00 UTC on 31 December plus 5:30 is 01:30 on 1 January, which shows that the
    // day moves along with the hour.
    const QString zone = qEnvironmentVariable("TZ", QStringLiteral("UTC"));
    for (const auto& z : zones) {
        if (zone != QLatin1String(z.zone)) continue;
        EXPECT_EQ(AirAmbulanceController::formatDate(QDateTime(QDate(2026, 3, 5), QTime(9, 7), Qt::UTC)), z.march);
        EXPECT_EQ(AirAmbulanceController::formatDate(QDateTime(QDate(2026, 12, 31), QTime(20, 0), Qt::UTC)), z.newYear);
    }
}

} // namespace
