// The call-booking record: reading and writing rules, derived texts, copyWith, round trip.

#include "core/clock.h"
#include "models/call_booking_model.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Checks how a call-booking record is read from a stored map, written back and turned into display
// texts. Reading and writing are first tested apart, with missing, empty and mistyped values, and
// then joined in a round trip; the copy and text tests start from records filled in by hand. The
// fixture puts a fixed time behind the global clock before each test and takes it away afterwards,
// so dates written as "now" can be compared to the millisecond.
class CallBookingModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        now = QDateTime(QDate(2026, 12, 17), QTime(10, 30, 15, 250));
        // The hook captures the fixture and reads now at each call, so a test that changed now
        // would move the clock.
        Clock::setForTesting([this] { return now; });
    }
    // The hook points into this fixture, so it has to be removed before the fixture is destroyed.
    void TearDown() override { Clock::setForTesting({}); }
    QDateTime now;
};

CallBookingModel withIdAndRef(const QString& id, std::optional<QString> ref)
{
    CallBookingModel b;
    b.id = id;
    b.bookingReference = std::move(ref);
    return b;
}

TEST_F(CallBookingModelTest, DocumentWithOnlyItsTypeReadsAsDefaults)
{
    // The id comes from the second argument; an "id" key inside the map does not override it.
    const auto b = CallBookingModel::fromMap(ValueMap{{"bookingType", "ambulance_call"}, {"id", "ignored"}}, "doc1");
    EXPECT_EQ(b.id, "doc1");
    EXPECT_EQ(b.status, "requested");
    EXPECT_EQ(b.serviceType, "emergency");
    EXPECT_EQ(b.ambulanceCategory, "BLS");
    EXPECT_EQ(b.priority, "routine");
    EXPECT_TRUE(b.callerName.isEmpty() && b.callerPhone.isEmpty() && b.patientName.isEmpty());
    EXPECT_FALSE(b.isDraft);
    EXPECT_FALSE(b.createdAt || b.cancelledAt || b.completedAt || b.assignedAt || b.acceptedAt);
    EXPECT_FALSE(b.bookingReference.has_value());
    EXPECT_TRUE(b.isActive());
}

TEST_F(CallBookingModelTest, ReadingRulesOfMistypedValues)
{
    const ValueMap m{{"pickupLat", "12.97"},          // numeric text: absent
                     {"pickupLng", std::int64_t(77)}, // integer: a real
                     {"callerPhone", std::int64_t(9886012345)},
                     {"isDraft", "true"},
                     {"createdAt", "not a date"},
                     {"acceptedAt", QDateTime(QDate(2026, 12, 17), QTime(4, 0), Qt::UTC)},
                     {"assignedAt", "2026-12-17T09:41:05.120"},
                     {"completedAt", std::int64_t(5)},
                     {"status", nullptr},
                     {"patientAge", std::int64_t(67)}};
    // Values are converted only where the rule for that field allows it. The phone number
    // 9886012345 is too large for 32 bits and must come through as text with all its digits, while
    // the text "true" does not count as a boolean and leaves the default false.
    const auto b = CallBookingModel::fromMap(m, "x");
    EXPECT_FALSE(b.pickupLat.has_value());
    ASSERT_TRUE(b.pickupLng.has_value());
    EXPECT_EQ(*b.pickupLng, 77.0);
    EXPECT_EQ(b.callerPhone, "9886012345");
    EXPECT_FALSE(b.isDraft);
    EXPECT_FALSE(b.createdAt.has_value());
    ASSERT_TRUE(b.acceptedAt.has_value());
    // A stored date-time keeps its UTC kind, whereas text without a zone is read as local time.
    EXPECT_EQ(b.acceptedAt->timeSpec(), Qt::UTC);
    ASSERT_TRUE(b.assignedAt.has_value());
    EXPECT_EQ(*b.assignedAt, QDateTime(QDate(2026, 12, 17), QTime(9, 41, 5, 120))); // local time
    EXPECT_FALSE(b.completedAt.has_value());
    // A null status is treated like a missing one and gets the default.
    EXPECT_EQ(b.status, "requested");
    EXPECT_EQ(b.patientAge, std::optional<QString>("67"));
}

TEST_F(CallBookingModelTest, WritingRulesAlwaysWhenSetWhenNotEmpty)
{
    CallBookingModel b;
    // emplace() makes the optional present but holding an empty string, which is not the same as
    // absent. The rules below differ on exactly this point.
    b.medicalNotes.emplace();        // empty: left out
    b.patientPhone.emplace(QStringLiteral("98")); // kept
    b.cancelReason.emplace();        // "when set": kept even empty
    b.pickupLat = 12.5;
    const ValueMap m = b.toMap();
    EXPECT_FALSE(m.contains("medicalNotes"));
    EXPECT_EQ(m.get("patientPhone").toString(), "98");
    EXPECT_TRUE(m.contains("cancelReason"));
    EXPECT_EQ(m.get("pickupLat").toDouble(), 12.5);
    EXPECT_FALSE(m.contains("pickupLng"));
    EXPECT_TRUE(m.get("bookingReference").isNull());
    // The key is written even without a reference, with null as its value, unlike pickupLng, whose
    // key is left out.
    EXPECT_TRUE(m.contains("bookingReference"));
    // An absent createdAt is written as now, and updatedAt always, as local text without a zone.
    EXPECT_EQ(m.get("createdAt").toString(), "2026-12-17T10:30:15.250");
    EXPECT_EQ(m.get("updatedAt").toString(), "2026-12-17T10:30:15.250");
    EXPECT_FALSE(m.contains("ambulanceId"));
    // Keys in record order.
    const QStringList keys = m.keys();
    EXPECT_EQ(keys.first(), "bookingReference");
    EXPECT_LT(keys.indexOf("callerName"), keys.indexOf("patientName"));
    EXPECT_LT(keys.indexOf("priority"), keys.indexOf("isDraft"));
    // The two dates must be neighbours, not merely in the right order.
    EXPECT_EQ(keys.indexOf("updatedAt"), keys.indexOf("createdAt") + 1);
}

TEST_F(CallBookingModelTest, DatesKeepTheirKindWhenWritten)
{
    CallBookingModel b;
    b.acceptedAt = QDateTime(QDate(2026, 12, 17), QTime(4, 0, 0, 5), Qt::UTC);
    b.cancelledAt = QDateTime(QDate(2026, 12, 17), QTime(9, 0));
    const ValueMap m = b.toMap();
    // The Z suffix marks the UTC value; the local one below is written without a zone.
    // Milliseconds have three digits, so 5 becomes .005.
    EXPECT_EQ(m.get("acceptedAt").toString(), "2026-12-17T04:00:00.005Z");
    EXPECT_EQ(m.get("cancelledAt").toString(), "2026-12-17T09:00:00.000");
}

TEST_F(CallBookingModelTest, RoundTripKeepsTheRecord)
{
    CallBookingModel b;
    b.id = "abc";
    b.bookingReference = "CB7";
    b.status = "offered";
    b.callerName = "Pooja Hegde";
    b.callerPhone = "+91 98860 12345";
    b.patientName = "Ramesh Hegde";
    b.patientAge = "67";
    b.pickupLat = 12.9733;
    b.pickupLng = 77.617;
    b.locationSource = "map_pin";
    b.isDraft = false;
    b.ambulanceId = "amb1";
    // Has to be set here: an absent createdAt would be written as now and read back as a value, so
    // the two records would differ.
    b.createdAt = QDateTime(QDate(2026, 12, 17), QTime(9, 41, 5, 120));
    b.acceptedAt = QDateTime(QDate(2026, 12, 17), QTime(4, 0), Qt::UTC);
    b.phoneFingerprint = "9886012345";
    EXPECT_EQ(CallBookingModel::fromMap(b.toMap(), b.id), b);

    // An empty optional text comes back absent; an absent createdAt comes back as now.
    CallBookingModel c;
    // Present but empty, so toMap leaves the key out and fromMap returns it as absent. This record
    // is not equal to its own round trip, hence the checks on single fields.
    c.medicalNotes = QString();
    const auto back = CallBookingModel::fromMap(c.toMap(), c.id);
    EXPECT_FALSE(back.medicalNotes.has_value());
    EXPECT_EQ(back.createdAt, std::optional<QDateTime>(now));
}

TEST_F(CallBookingModelTest, CopyWithSetsButNeverClears)
{
    CallBookingModel b;
    b.cancelReason = "Duplicate";
    b.pickupLat = 1;
    b.pickupLng = 2;
    b.callerName = "A";
    const auto c = b.copyWith({.status = "cancelled"});
    EXPECT_EQ(c.status, "cancelled");
    EXPECT_EQ(c.cancelReason, b.cancelReason);
    EXPECT_EQ(c.callerName, "A");
    // An absent value means "keep", so passing nullopt leaves pickupLat at 1. Designated
    // initializers must follow the order in which the fields are declared.
    const auto d = c.copyWith({.pickupLat = std::nullopt, .isDraft = true, .driverName = "Ravi"});
    EXPECT_EQ(d.pickupLat, std::optional<double>(1));
    EXPECT_TRUE(d.isDraft);
    EXPECT_EQ(d.driverName, std::optional<QString>("Ravi"));
}

TEST_F(CallBookingModelTest, DisplayReference)
{
    // A reference that is not empty wins. Otherwise the id is shown, unchanged at 4 or 6
    // characters, while the 20-character one is cut to its first six in capitals; an empty
    // reference counts as none.
    struct Case {
        QString id;
        std::optional<QString> ref;
        QString shown;
    } cases[] = {
        {"ab12", std::nullopt, "ab12"},
        {"x9k2mqpl7vtr4wz8ab3c", std::nullopt, "X9K2MQ"},
        {"x9k2mqpl7vtr4wz8ab3c", QString("CB27"), "CB27"},
        {"abcdef", QString(""), "abcdef"},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(withIdAndRef(c.id, c.ref).displayReference(), c.shown) << c.id.toStdString();
}

TEST_F(CallBookingModelTest, PickupSummary)
{
    // Address and landmark are trimmed and joined with a middle dot. Coordinates appear only when
    // neither text has content and both numbers are there, rounded to four decimals: 12.971599
    // becomes 12.9716. Failing that, a dash is shown.
    struct Case {
        std::optional<QString> address, landmark;
        std::optional<double> lat, lng;
        QString summary;
    } cases[] = {
        {QString("  14 MG Road  "), std::nullopt, std::nullopt, std::nullopt, "14 MG Road"},
        {std::nullopt, QString("Near metro"), std::nullopt, std::nullopt, "Near metro"},
        {QString("14 MG Road"), QString(" Near metro "), 1.0, 2.0, "14 MG Road \u00B7 Near metro"},
        {QString("  "), std::nullopt, 12.971599, 77.594566, "12.9716, 77.5946"},
        {std::nullopt, std::nullopt, 28.61, 77.2, "28.6100, 77.2000"},
        {std::nullopt, std::nullopt, 28.61, std::nullopt, "\u2014"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "\u2014"},
    };
    for (const auto& c : cases) {
        CallBookingModel b;
        b.pickupAddress = c.address;
        b.pickupLandmark = c.landmark;
        b.pickupLat = c.lat;
        b.pickupLng = c.lng;
        EXPECT_EQ(b.pickupSummary(), c.summary);
    }
}

TEST_F(CallBookingModelTest, Initials)
{
    // The first letters of the first two words are taken, so a double blank yields no empty word
    // and a third word is ignored. The caller's name is used only when the patient's is truly
    // empty.
    struct Case {
        QString patient, caller, initials;
    } cases[] = {
        {"", "pooja  hegde", "PH"},
        {"ramesh", "Pooja Hegde", "R"},
        {"   ", "Pooja Hegde", "?"}, // blanks do not fall back to the caller
        {"anil kumar rao", "", "AK"},
        {"", "", "?"},
    };
    for (const auto& c : cases) {
        CallBookingModel b;
        b.patientName = c.patient;
        b.callerName = c.caller;
        EXPECT_EQ(b.initials(), c.initials) << c.patient.toStdString();
    }
}

TEST_F(CallBookingModelTest, ActiveUnlessCompletedOrCancelled)
{
    // Walks the model's own list, so a newly added status is expected to be active unless this
    // condition is changed too.
    for (const QString& s : CallBookingModel::statuses()) {
        CallBookingModel b;
        b.status = s;
        EXPECT_EQ(b.isActive(), s != "completed" && s != "cancelled") << s.toStdString();
    }
}

} // namespace
