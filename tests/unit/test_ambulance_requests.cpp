/*
 * Checks how ambulance bookings are read from stored maps and how a list of them is described,
 * sorted and filtered. The request helper builds bookings through the same fromMap that the first
 * test examines, and ids reduces a result to its ids, so one comparison covers both which bookings
 * remain and their order. The remaining tests feed these lists or single bookings to the free
 * functions of AmbulanceRequests.
 */
#include "modules/ambulances/ambulance_requests.h"

#include <gtest/gtest.h>

using namespace AmbulanceRequests;

namespace {

// The extra fields are set after the name and status.
AmbulanceBookingModel request(const char* id, const char* name, const char* status, ValueMap extra = {})
{
    ValueMap m{{"patientName", name}, {"status", status}};
    for (const auto& [k, v] : extra) m.set(k, v);
    return AmbulanceBookingModel::fromMap(m, QString::fromLatin1(id));
}

QStringList ids(const QList<AmbulanceBookingModel>& list)
{
    QStringList out;
    for (const auto& r : list) out << r.id;
    return out;
}

} // namespace

TEST(AmbulanceBookingModel, ReadsTextFormsAndDefaults)
{
    const auto empty = AmbulanceBookingModel::fromMap({}, QStringLiteral("b1"));
    EXPECT_EQ(empty.patientName, "Unknown");
    EXPECT_EQ(empty.status, "pending");
    EXPECT_EQ(empty.contactNumber, std::nullopt);
    EXPECT_EQ(empty.createdAt, std::nullopt);
    EXPECT_EQ(empty.initials(), "U");

    const QDateTime at(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);
    // The number 9845012345 is read as text, and a null ambulanceId counts as absent. Initials
    // come from the first two words only, with repeated blanks skipped, so "  asha  k rao " gives
    // "AK".
    const auto r = AmbulanceBookingModel::fromMap({{"patientName", "  asha  k rao "}, {"contactNumber", 9845012345},
        {"ambulanceId", Value()}, {"createdAt", at}}, QStringLiteral("b2"));
    EXPECT_EQ(r.contactNumber, QStringLiteral("9845012345"));
    EXPECT_EQ(r.ambulanceId, std::nullopt);
    EXPECT_EQ(r.createdAt, at);
    EXPECT_EQ(r.initials(), "AK");
    EXPECT_EQ(AmbulanceBookingModel::fromMap({{"patientName", "   "}}, "x").initials(), "?");
    EXPECT_EQ(AmbulanceBookingModel::fromMap({{"createdAt", "2026-12-01T10:00:00"}}, "x").createdAt, std::nullopt);
}

TEST(AmbulanceRequests, RouteAndDestination)
{
    struct Case {
        ValueMap fields;
        const char* route;
    };
    // With neither destination field the route is empty, even if a pickup is known. A district
    // that is present but empty still yields a route, with a dash for the destination; a missing
    // pickup gets the dash on the left.
    const Case cases[] = {
        {{{"pickupLocation", "MG Road"}, {"destinationDistrict", "Pune"}, {"destinationState", "Maharashtra"}},
            "MG Road → Pune, Maharashtra"},
        {{{"location", "Home"}, {"destinationDistrict", "Pune"}, {"destinationState", ""}}, "Home → Pune"},
        {{{"location", "Home"}}, ""},
        {{{"pickupLocation", "MG Road"}, {"destinationDistrict", ""}}, "MG Road → —"},
        {{{"destinationState", "Kerala"}}, "— → Kerala"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(routeText(AmbulanceBookingModel::fromMap(c.fields, "x")), QString::fromUtf8(c.route)) << c.route;
}

TEST(AmbulanceRequests, NewestFirstUndatedLast)
{
    auto at = [](int day) { return Value(QDateTime(QDate(2026, 12, day), QTime(9, 0), Qt::UTC)); };
    // The text date of c does not count as a timestamp, so c is undated like a. These two keep
    // their input order and rank below the 2026 dates but above e from 1999, so an undated booking
    // is not behind every dated one.
    QList<AmbulanceBookingModel> list{request("a", "A", "pending"), request("b", "B", "pending", {{"createdAt", at(3)}}),
        request("c", "C", "pending", {{"createdAt", "2026-12-09T09:00:00"}}), request("d", "D", "pending", {{"createdAt", at(5)}}),
        request("e", "E", "pending", {{"createdAt", Value(QDateTime(QDate(1999, 1, 1), QTime(0, 0), Qt::UTC))}})};
    sortNewestFirst(list);
    EXPECT_EQ(ids(list), (QStringList{"d", "b", "a", "c", "e"}));
}

TEST(AmbulanceRequests, StatusAndSearchBothApply)
{
    const QList<AmbulanceBookingModel> list{request("bk_AMB_01", "Ravi Kumar", "pending", {{"contactNumber", "98450"}}),
        request("bk_amb_02", "Meena", "confirmed"), request("bk_amb_03", "Kumar Swamy", "pending"),
        request("bk_amb_04", "Odd", "en_route")};
    struct Case {
        const char* status;
        const char* search;
        QStringList expected;
    };
    // The search text is trimmed and compared without regard to case: " KUMAR " finds both pending
    // Kumars. It looks at names, ids and contact numbers, and "confirmed" with "kumar" is empty
    // because the only confirmed booking is Meena's.
    const Case cases[] = {
        {"all", "", {"bk_AMB_01", "bk_amb_02", "bk_amb_03", "bk_amb_04"}},
        {"all", "   ", {"bk_AMB_01", "bk_amb_02", "bk_amb_03", "bk_amb_04"}},
        {"pending", " KUMAR ", {"bk_AMB_01", "bk_amb_03"}},
        {"confirmed", "kumar", {}},
        {"all", "amb_0", {"bk_AMB_01", "bk_amb_02", "bk_amb_03", "bk_amb_04"}},
        {"all", "9845", {"bk_AMB_01"}},
        {"pending", "", {"bk_AMB_01", "bk_amb_03"}},
        {"en_route", "", {"bk_amb_04"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ids(filtered(list, c.status, c.search)), c.expected) << c.status << "/" << c.search;
}

TEST(AmbulanceRequests, CancelReasonPrefersTypedText)
{
    // Typed text is trimmed first, so blanks alone fall back to the chosen reason; with neither,
    // the result is an empty string rather than a missing value.
    EXPECT_EQ(cancelReason(QStringLiteral("  Road closed "), QStringLiteral("Other")), "Road closed");
    EXPECT_EQ(cancelReason(QStringLiteral("   "), QStringLiteral("Other")), "Other");
    EXPECT_EQ(cancelReason(QString(), std::nullopt), "");
}
