// The Requests tab on the demo data: assigning a vehicle to a pending request (vehicle on a
// trip, driver notified through the notification server), completing and cancelling a
// confirmed one (vehicle freed).

#include "ui_support.h"

#include "core/app_config.h"
#include "core/local_time.h"
#include "modules/ambulances/ambulances_controller.h"
#include "services/firestore_rest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The emulator plays two parts here, the document store and the notification server, so one
// request log shows both the commits and the pushes. Vehicles and requests are separate lists, and
// an assignment needs both, so SetUp() waits for the two of them.
class AmbulanceRequestsTab : public UiTest {
protected:
    void SetUp() override
    {
        // The base class comes first, since the settings below need the emulator's address. They
        // are loaded before the sign-in and the page, so that whatever reads them later finds them
        // in place.
        UiTest::SetUp();
        AppConfig::resetForTesting();
        // The base address ends in "/notify", so a push arrives at "/notify/notify-driver", the
        // path the tests look for. Both values go into one arg() call, so a percent sign in the
        // first is not taken for a place marker.
        AppConfig::loadText(QStringLiteral("WS_SERVER_URL=%1/notify\nWS_API_SECRET=%2\n")
                                .arg(emulator().baseUrl().toString(), emulator().options().notifySecret));
        signIn(QStringLiteral("admin@miravonte.in"));
        router().offAllNamed(QStringLiteral("/ambulances"));
        click(find(QStringLiteral("requestsTab")));
        // The labels may not exist yet, hence the null checks. A count of zero is taken as not
        // loaded, so this wait needs demo data with at least one request and one vehicle.
        ASSERT_TRUE(waitUntil([&] {
            auto* count = find<QLabel>(QStringLiteral("requestCount"));
            auto* fleet = find<QLabel>(QStringLiteral("fleetCount"));
            return count && count->text() != "0 requests" && fleet && fleet->text() != "0 vehicles"
                && !find<QWidget>(QStringLiteral("requestLoading"))->isVisible();
        }));
    }
    void TearDown() override
    {
        UiTest::TearDown();
        // The settings are global to the process; without this the next test would start with the
        // address of this emulator.
        AppConfig::resetForTesting();
    }
    ValueMap stored(const QString& collection, const QString& id)
    {
        const auto doc = emulator().document(collection, id);
        if (!doc) return {};
        // The decoder expects a whole REST document, so the bare fields are wrapped in "fields"
        // first. A missing document gives an empty map.
        return FirestoreRest::decodeDocumentFields(QJsonDocument(QJsonObject{{"fields", *doc}}).toJson());
    }
    // Narrows the list to one request (search by id) and waits for its row.
    QWidget* showRequest(const QString& id)
    {
        auto* search = find<QLineEdit>(QStringLiteral("requestSearch"));
        search->clear();
        QTest::keyClicks(search, id.toUpper()); // the search ignores the case of letters
        // The result of the wait is not used: if the row never comes, the find() below gives null,
        // and the callers check for that.
        waitUntil([&] { return find(QStringLiteral("requestRow_") + id) != nullptr; });
        return find(QStringLiteral("requestRow_") + id);
    }
    bool closed(const QString& name)
    {
        // A dialog counts as closed when it is hidden, even if its object has not been deleted
        // yet.
        QWidget* d = find(name);
        return !d || !d->isVisible();
    }
    static void choose(QComboBox* box, const QString& value)
    {
        ASSERT_NE(box, nullptr);
        const int i = box->findData(value);
        // findData() gives -1 for a vehicle that is not offered. The check ends the helper there,
        // before the selection is cleared and a signal with -1 goes out.
        ASSERT_GE(i, 0) << value.toStdString();
        box->setCurrentIndex(i);
        // setCurrentIndex() does not emit activated(), so the user's choice is completed by hand.
        emit box->activated(i);
    }
    // The vehicle's status pair as stored.
    std::pair<QString, bool> vehicleState(const QString& id)
    {
        const ValueMap v = stored(QStringLiteral("ambulances"), id);
        // The two fields go together: "on_trip" with false, "available" with true. Comparing them
        // as a pair catches a change that updates only one.
        return {v.get("status").toString(), v.get("isAvailable").toBool()};
    }
};

TEST_F(AmbulanceRequestsTab, AssigningPutsTheVehicleOnATripAndNotifiesItsDriver)
{
    ASSERT_NE(showRequest(QStringLiteral("bk_amb_0004")), nullptr);
    // The count follows the search and has no singular form.
    EXPECT_EQ(find<QLabel>(QStringLiteral("requestCount"))->text(), "1 requests");
    EXPECT_EQ(find(QStringLiteral("requestCancel_bk_amb_0004")), nullptr); // no cancel for a pending request
    click(find(QStringLiteral("requestAssign_bk_amb_0004")));

    auto* vehicle = find<QComboBox>(QStringLiteral("assignVehicle"));
    auto* submit = find<QPushButton>(QStringLiteral("assignSubmit"));
    ASSERT_NE(vehicle, nullptr);
    EXPECT_FALSE(submit->isEnabled()); // nothing chosen yet
    // Only available vehicles are offered, labelled with their driver.
    EXPECT_EQ(vehicle->findData(QStringLiteral("amb_ka41_6606")), -1); // on a trip
    EXPECT_EQ(vehicle->findData(QStringLiteral("amb_ka05_8808")), -1); // in maintenance
    EXPECT_TRUE(vehicle->itemText(vehicle->findData(QStringLiteral("amb_ka03_1101"))).contains(" (AM5) • Anand Kumar"));
    choose(vehicle, QStringLiteral("amb_ka03_1101"));
    ASSERT_TRUE(submit->isEnabled());

    // Drops the requests made so far, so that the counts below belong to this assignment alone.
    emulator().clearRequests();
    click(submit);
    // The dialog closes once the assignment is written, so the stored documents can be read below
    // without another wait.
    ASSERT_TRUE(waitUntil([&] { return closed(QStringLiteral("assignDialog")); }));
    EXPECT_EQ(notice(), std::make_pair(QStringLiteral("Assigned"), QStringLiteral("Ambulance assigned to Lakshmi Narayan.")));

    const ValueMap request = stored(QStringLiteral("bookings"), QStringLiteral("bk_amb_0004"));
    EXPECT_EQ(request.get("status").toString(), "confirmed");
    // The request keeps its own copy of the vehicle's id, its short label and its driver.
    EXPECT_EQ(request.get("ambulanceId").toString(), "amb_ka03_1101");
    EXPECT_EQ(request.get("ambulanceCustomUID").toString(), "AM5");
    EXPECT_EQ(request.get("driverId").toString(), "drv_anand_k");
    EXPECT_EQ(vehicleState(QStringLiteral("amb_ka03_1101")), std::make_pair(QStringLiteral("on_trip"), false));
    // The request and its vehicle change in one commit.
    EXPECT_EQ(requestsTo("POST", ":commit").size(), 1);

    // The driver's push, as the notification server received it.
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("POST", "/notify/notify-driver").isEmpty(); }));
    const auto pushes = requestsTo("POST", "/notify/notify-driver");
    ASSERT_EQ(pushes.size(), 1);
    // This is the answer the server gave, so the push was not only sent but accepted.
    EXPECT_EQ(pushes[0].status, 200);
    const QJsonObject push = QJsonDocument::fromJson(pushes[0].body).object();
    EXPECT_EQ(push["driverId"].toString(), "drv_anand_k");
    // The driver's id stands beside the trip, not in it; the trip's id is that of the booking.
    const QJsonObject trip = push["trip"].toObject();
    EXPECT_EQ(trip["id"].toString(), "bk_amb_0004");
    EXPECT_EQ(trip["patientName"].toString(), "Lakshmi Narayan");
    EXPECT_EQ(trip["contactNumber"].toString(), "9845098451");

    // The row now offers the confirmed request's actions, and the vehicle is no longer offered.
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("requestComplete_bk_amb_0004")) != nullptr; }));
    EXPECT_EQ(find<QLabel>(QStringLiteral("requestAssigned_bk_amb_0004"))->text(), "Assigned: AM5");
    // A second pending request opens the same dialog with a fresh list of vehicles, which shows
    // that the fleet was reloaded too.
    ASSERT_NE(showRequest(QStringLiteral("bk_amb_0005")), nullptr);
    click(find(QStringLiteral("requestAssign_bk_amb_0005")));
    EXPECT_EQ(find<QComboBox>(QStringLiteral("assignVehicle"))->findData(QStringLiteral("amb_ka03_1101")), -1);
    click(find(QStringLiteral("assignCancel")));
    EXPECT_TRUE(closed(QStringLiteral("assignDialog")));
}

TEST_F(AmbulanceRequestsTab, AVehicleWithoutADriverIsAssignedWithNoDriverAndNoPush)
{
    // An available vehicle nobody drives.
    auto fields = *emulator().document(QStringLiteral("ambulances"), QStringLiteral("amb_ka05_8808"));
    fields["status"] = typedString(QStringLiteral("available"));
    // Both fields of the pair have to change, or the vehicle would be stored in a state that
    // contradicts itself.
    fields["isAvailable"] = typedBool(true);
    emulator().putDocument(QStringLiteral("ambulances"), QStringLiteral("amb_ka05_8808"), fields);
    click(find(QStringLiteral("fleetTab")));
    // The document was changed directly in the emulator, so the page learns of it only through a
    // reload.
    click(find(QStringLiteral("fleetRefresh")));
    // The new status in the fleet row shows that the reload has arrived. The assign dialog opened
    // below offers vehicles from that fleet.
    ASSERT_TRUE(waitUntil([&] {
        auto* status = find<QComboBox>(QStringLiteral("fleetStatus_amb_ka05_8808"));
        return status && status->currentData().toString() == "available";
    }));
    click(find(QStringLiteral("requestsTab")));

    ASSERT_NE(showRequest(QStringLiteral("bk_amb_0006")), nullptr);
    click(find(QStringLiteral("requestAssign_bk_amb_0006")));
    auto* vehicle = find<QComboBox>(QStringLiteral("assignVehicle"));
    choose(vehicle, QStringLiteral("amb_ka05_8808"));
    EXPECT_TRUE(vehicle->currentText().endsWith(" • no driver linked"));
    emulator().clearRequests();
    click(find(QStringLiteral("assignSubmit")));
    ASSERT_TRUE(waitUntil([&] { return closed(QStringLiteral("assignDialog")); }));

    const ValueMap request = stored(QStringLiteral("bookings"), QStringLiteral("bk_amb_0006"));
    EXPECT_EQ(request.get("status").toString(), "confirmed");
    // Checks for the field first: the driver is written as an explicit null, which is not the same
    // as leaving the field out.
    ASSERT_TRUE(request.contains("driverId"));
    EXPECT_TRUE(request.get("driverId").isNull());
    EXPECT_EQ(vehicleState(QStringLiteral("amb_ka05_8808")), std::make_pair(QStringLiteral("on_trip"), false));
    EXPECT_TRUE(requestsTo("POST", "/notify/notify-driver").isEmpty());
}

TEST_F(AmbulanceRequestsTab, AChosenVehicleTakenMeanwhileIsNoLongerChosen)
{
    ASSERT_NE(showRequest(QStringLiteral("bk_amb_0005")), nullptr);
    click(find(QStringLiteral("requestAssign_bk_amb_0005")));
    choose(find<QComboBox>(QStringLiteral("assignVehicle")), QStringLiteral("amb_ka04_2202"));
    ASSERT_TRUE(find<QPushButton>(QStringLiteral("assignSubmit"))->isEnabled());

    // Another console sends the vehicle out; the fleet reloads under the open dialog.
    auto fields = *emulator().document(QStringLiteral("ambulances"), QStringLiteral("amb_ka04_2202"));
    fields["status"] = typedString(QStringLiteral("on_trip"));
    fields["isAvailable"] = typedBool(false);
    emulator().putDocument(QStringLiteral("ambulances"), QStringLiteral("amb_ka04_2202"), fields);
    auto* c = Registry::instance().find<AmbulancesController>();
    // The reload is started on the controller, as the dialog has to stay open while the fleet
    // changes beneath it.
    waitFor(c->loadFleet());

    auto* vehicle = find<QComboBox>(QStringLiteral("assignVehicle"));
    EXPECT_EQ(vehicle->findData(QStringLiteral("amb_ka04_2202")), -1);
    // No vehicle is chosen now, rather than the next one in the list. Otherwise a submit could
    // send out a vehicle that nobody picked.
    EXPECT_EQ(vehicle->currentIndex(), -1);
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("assignSubmit"))->isEnabled());
}

TEST_F(AmbulanceRequestsTab, CompletingAndCancellingFreeTheVehicle)
{
    // Complete trip: at once, without a dialog.
    ASSERT_EQ(vehicleState(QStringLiteral("amb_ka41_6606")), std::make_pair(QStringLiteral("on_trip"), false));
    ASSERT_NE(showRequest(QStringLiteral("bk_amb_req_04")), nullptr);
    click(find(QStringLiteral("requestComplete_bk_amb_req_04")));
    ASSERT_TRUE(waitUntil([&] {
        return stored(QStringLiteral("bookings"), QStringLiteral("bk_amb_req_04")).get("status").toString() == "completed";
    }));
    // Read without a wait of its own, so this relies on the vehicle being freed no later than the
    // request is completed.
    EXPECT_EQ(vehicleState(QStringLiteral("amb_ka41_6606")), std::make_pair(QStringLiteral("available"), true));
    // The reloaded row offers no more actions.
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("requestComplete_bk_amb_req_04")) == nullptr
                                    && find(QStringLiteral("requestRow_bk_amb_req_04")) != nullptr; }));
    // The wait above asks for the row as well as for the missing button, since a row that has not
    // been drawn yet has no buttons either.
    EXPECT_EQ(find(QStringLiteral("requestCancel_bk_amb_req_04")), nullptr);

    // Cancel with a reason chip.
    ASSERT_NE(showRequest(QStringLiteral("bk_amb_req_05")), nullptr);
    click(find(QStringLiteral("requestCancel_bk_amb_req_05")));
    auto* confirm = find<QPushButton>(QStringLiteral("cancelConfirm"));
    auto* typed = find<QLineEdit>(QStringLiteral("cancelReasonText"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_FALSE(confirm->isEnabled()); // no reason yet
    EXPECT_EQ(find<QPushButton>(QStringLiteral("cancelReason_1"))->text(), "Patient cancelled");
    click(find(QStringLiteral("cancelReason_1")));
    EXPECT_TRUE(confirm->isEnabled());
    click(find(QStringLiteral("cancelReason_1"))); // the chosen chip again: none chosen
    EXPECT_FALSE(confirm->isEnabled());
    // A typed reason is enough by itself; at this point no chip is chosen.
    QTest::keyClicks(typed, QStringLiteral("Shifted by family"));
    EXPECT_TRUE(confirm->isEnabled());
    click(find(QStringLiteral("cancelReason_2"))); // a chip clears the typed reason
    EXPECT_EQ(typed->text(), "");
    EXPECT_TRUE(confirm->isEnabled());

    // A second of room on either side allows for a stored time without fractions: a click at
    // 10:00:05.7 saved as 10:00:05 would otherwise seem to come before the test's own start time.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    click(confirm);
    ASSERT_TRUE(waitUntil([&] { return closed(QStringLiteral("cancelRequestDialog")); }));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    const ValueMap request = stored(QStringLiteral("bookings"), QStringLiteral("bk_amb_req_05"));
    EXPECT_EQ(request.get("status").toString(), "cancelled");
    // The text of chip 2, the last reason chosen; neither the typed text nor chip 1 is left over.
    EXPECT_EQ(request.get("cancelReason").toString(), "Duplicate request");
    // Local date-time text without a zone.
    const QString at = request.get("cancelledAt").toString();
    // Without the "Z" the text has to be read as local time. Comparing the instant with the test's
    // clock shows an error of whole hours if either side took it for UTC.
    EXPECT_FALSE(at.endsWith('Z'));
    const QDateTime cancelledAt = LocalTime::instantOf(Value(at));
    EXPECT_TRUE(cancelledAt >= before && cancelledAt <= after) << at.toStdString();
    EXPECT_EQ(vehicleState(QStringLiteral("amb_ka50_1212")), std::make_pair(QStringLiteral("available"), true));
    // Assigning a vehicle does give a notice, so this difference is deliberate and not an
    // oversight of the test.
    EXPECT_EQ(notice().first, ""); // no notice after a cancel
}

TEST_F(AmbulanceRequestsTab, ATypedReasonWinsOverAChipAndIsStoredTrimmed)
{
    ASSERT_NE(showRequest(QStringLiteral("bk_amb_req_05")), nullptr);
    click(find(QStringLiteral("requestCancel_bk_amb_req_05")));
    click(find(QStringLiteral("cancelReason_3")));
    // Here the order is the reverse of the test above: the chip comes first and the text after it.
    // The two spaces at each end must not reach the stored reason.
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("cancelReasonText")), QStringLiteral("  Went by own car  "));
    click(find(QStringLiteral("cancelConfirm")));
    ASSERT_TRUE(waitUntil([&] { return closed(QStringLiteral("cancelRequestDialog")); }));
    EXPECT_EQ(stored(QStringLiteral("bookings"), QStringLiteral("bk_amb_req_05")).get("cancelReason").toString(),
              "Went by own car");
}

} // namespace
