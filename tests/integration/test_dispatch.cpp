// Dispatch actions and status polling against the emulator, with the scripted drivers' client
// answering offers and moving trips.

#include "ambulance_support.h"

#include "modules/call_centre/call_centre_controller.h"

namespace {

// Drives CallCentreController through offers, manual assignment, closing, escalation and status
// polling, and checks its draft and notices against the emulator's documents, pushes and texts.
// Dispatch signs in, builds a console and waits for its first loads. openNew saves a booking and
// opens it as the current draft, which the controller's actions then work on. putVehicle changes
// the emulator alone, so loadVehicles has to follow before the console knows the vehicle.
// TwoConsoles adds a second controller on the same data to race the first, and Polling starts the
// scripted drivers and ticks the console by hand.
constexpr double kKmPerDegree = 6371.0 * 3.141592653589793 / 180; // along a meridian
const QString kDocs = QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents/");
// Some writes are sent here instead of as a PATCH to a document, so a check that nothing was
// written has to count both. The race tests also slow this path down to hold a write in flight.
const QString kCommit = QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents:commit");

class Dispatch : public AmbulanceTest {
protected:
    void SetUp() override
    {
        AmbulanceTest::SetUp();
        // Sign-in comes before the controller is built, so its first loads already run as this
        // user.
        signIn("rahul.verma@miravonte.in");
        c = std::make_unique<CallCentreController>();
        c->onInit();
        // Both conditions are needed: bookings may finish loading while the vehicle list is still
        // empty.
        ASSERT_TRUE(waitUntil([&] { return !c->isLoadingBookings() && !c->vehicles().isEmpty(); }));
    }
    void TearDown() override
    {
        // The console goes before the base fixture is torn down, so it does not outlive the
        // services it was built on.
        c.reset();
        AmbulanceTest::TearDown();
    }

    // A stored, created booking opened in the workspace.
    CallBookingModel openNew(const QString& category, double lat, double lng)
    {
        c->startNewDraft();
        c->updateDraft([&](const CallBookingModel& d) {
            // The address and both coordinates are set in one copy; distances to vehicles are
            // later measured from this point.
            CallBookingModel n = d.copyWith({.pickupAddress = "Test pickup", .pickupLat = lat, .pickupLng = lng});
            n.callerName = "Pooja Hegde";
            n.callerPhone = "98860 12345";
            n.patientName = "Ramesh Hegde";
            n.ambulanceCategory = category;
            return n;
        });
        const auto saved = waitFor(c->saveBooking(true));
        EXPECT_TRUE(saved);
        CallBookingModel b = *saved;
        // Prefers the console's own list entry over the value returned by the save, and keeps the
        // latter if the list does not hold the booking.
        for (const auto& q : c->callBookings())
            if (q.id == saved->id) b = q;
        c->openBookingForEdit(b);
        c->stopPolling(); // the tests poll by hand
        return b;
    }
    // A vehicle `northKm` north of the point, with an online driver.
    void putVehicle(const QString& id, const QString& uid, const QString& type, double lat, double lng,
                    std::optional<double> northKm, const QString& status = "available")
    {
        // Values are in Firestore's typed JSON form. The ids and names derive from uid, so "ZA"
        // gives driver "drv_ZA" and number "KA 00 ZA", which the tests rely on. isAvailable
        // follows status, so the two agree.
        QJsonObject f{{"customUID", QJsonObject{{"stringValue", uid}}},
                      {"vehicleNumber", QJsonObject{{"stringValue", "KA 00 " + uid}}},
                      {"driverId", QJsonObject{{"stringValue", "drv_" + uid}}},
                      {"driverName", QJsonObject{{"stringValue", "Driver " + uid}}},
                      {"driverPhone", QJsonObject{{"stringValue", "90000" + uid}}},
                      {"driverOnline", QJsonObject{{"booleanValue", true}}},
                      {"status", QJsonObject{{"stringValue", status}}},
                      {"isAvailable", QJsonObject{{"booleanValue", status == "available"}}},
                      {"type", QJsonObject{{"stringValue", type}}}};
        // Without northKm no coordinates are written, which makes a vehicle of unknown position.
        if (northKm) {
            // Moving along a meridian keeps the sum simple: a degree is about 111.19 km, so 12 km
            // north adds about 0.108 degrees of latitude and leaves the longitude alone.
            f["latitude"] = QJsonObject{{"doubleValue", lat + *northKm / kKmPerDegree}};
            f["longitude"] = QJsonObject{{"doubleValue", lng}};
        }
        emulator().putDocument("ambulances", id, f);
    }
    QString storedStatus(const QString& collection, const QString& id)
    {
        // The document must exist, since the result is dereferenced without a check.
        return stored(collection, id)->get("status").toString();
    }
    std::vector<ValueMap> attemptsOf(const QString& id) { return query("dispatch_attempts", ValueMap{{"bookingId", id}}); }
    QStringList eventTypes(const QString& id)
    {
        auto events = query("booking_events", ValueMap{{"bookingId", id}});
        // Events are ordered by the text of their time. The sort is stable, so events with the
        // same time keep the order the query gave them.
        std::stable_sort(events.begin(), events.end(), [](const ValueMap& a, const ValueMap& b) {
            return a.get("at").toString() < b.get("at").toString();
        });
        QStringList out;
        for (const auto& e : events) out << e.get("type").toString();
        return out;
    }
    // Counts direct PATCH requests to this one document. Writes sent through kCommit do not show
    // up here.
    int patchesTo(const QString& collection, const QString& id)
    {
        return requestsAt("PATCH", kDocs + collection + "/" + id).size();
    }

    std::unique_ptr<CallCentreController> c;
};

// Wraps the call so that a test can start it, carry on and read the outcome later. The bool must
// outlive the task.
Task<void> dispatchInto(CallCentreController* c, bool* result) { *result = co_await c->autoDispatch(); }

// Far from every demo vehicle, so only the vehicles a case puts there count.
constexpr double kFarLat = 21.0, kFarLng = 70.0;

TEST_F(Dispatch, RadiusLadder)
{
    // The selected radius is tried first and the search then widens, up to 100 km. A vehicle at 18
    // km with 5 selected is found at 25, and one at 40 km with 50 selected is found at once. A
    // vehicle without a position or at 140 km is not offered at any radius.
    struct Case {
        double selected;
        std::optional<double> northKm; // of the one positioned vehicle
        bool offered;
        QString radius;                 // in the texts
    } cases[] = {
        {5, 18.0, true, "25"},
        {50, 40.0, true, "50"},  // 50 first, before 25
        {5, std::nullopt, false, ""},
        {15, 140.0, false, ""},
    };
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.selected);
        const QString vid = QString("far_%1").arg(++n);
        // Removes the vehicles of earlier cases, so that the current one is the only vehicle near
        // the pickup.
        for (int i = 1; i < n; ++i) emulator().removeDocument("ambulances", QString("far_%1").arg(i));
        putVehicle(vid, QString("Z%1").arg(n), "BLS", kFarLat, kFarLng, k.northKm);
        waitFor(c->loadVehicles());
        const auto b = openNew("BLS", kFarLat, kFarLng);
        c->searchRadiusKm.set(k.selected);
        // Requests and notices from saving the booking are dropped, so the counts below belong to
        // the dispatch alone.
        emulator().clearRequests();
        clearNoticesForTesting();
        EXPECT_EQ(waitFor(c->autoDispatch()), k.offered);
        EXPECT_FALSE(c->isDispatching());
        if (!k.offered) {
            EXPECT_EQ(c->errorMessage(), "No suitable ambulance available within 100 km. Escalate to a supervisor.");
            // The console remembers which booking found no vehicle, apart from the error text.
            ASSERT_TRUE(c->noVehicleBooking());
            EXPECT_EQ(c->noVehicleBooking()->id, b.id);
            // Neither route was used to write and no attempt was recorded, so a search without a
            // result leaves the booking as it was.
            EXPECT_EQ(patchesTo("bookings", b.id) + requestsAt("POST", kCommit).size(), 0);
            EXPECT_TRUE(attemptsOf(b.id).empty());
            continue;
        }
        const auto doc = stored("bookings", b.id);
        EXPECT_EQ(doc->get("status").toString(), "offered");
        EXPECT_EQ(doc->get("offeredVehicleId").toString(), vid);
        EXPECT_EQ(doc->get("offerTimeoutSeconds").toInt(), 90);
        // The local draft moves along with the stored booking, without waiting for a poll.
        EXPECT_EQ(c->currentDraft()->status, "offered");
        const QString number = QString("KA 00 Z%1").arg(n);
        EXPECT_EQ(notice(), std::make_pair(QString("Offer sent"), number + " within " + k.radius + " km \u2014 waiting for driver."));
        const auto attempts = attemptsOf(b.id);
        ASSERT_EQ(attempts.size(), 1u);
        EXPECT_EQ(attempts[0].get("dispatchMode").toString(), "auto");
        EXPECT_EQ(attempts[0].get("outcome").toString(), "offered");
        // An attempt gets its resolvedAt when the offer is answered; until then the field is
        // absent, not null.
        EXPECT_FALSE(attempts[0].contains("resolvedAt"));
        EXPECT_TRUE(eventTypes(b.id).contains("offered"));
        const auto pushes = pushesSent("notify-driver");
        ASSERT_EQ(pushes.size(), 1);
        EXPECT_EQ(pushes[0]["driverId"].toString(), QString("drv_Z%1").arg(n));
        EXPECT_EQ(pushes[0]["trip"].toObject()["dispatchMode"].toString(), "auto");
        EXPECT_EQ(pushes[0]["trip"].toObject()["offerTimeoutSeconds"].toInt(), 90);
    }
}

// The limit is inclusive: a vehicle whose distance equals the radius still gets the offer.
TEST_F(Dispatch, DistanceExactlyAtTheRadiusIsIn)
{
    putVehicle("far_exact", "ZX", "BLS", kFarLat, kFarLng, 12.0);
    waitFor(c->loadVehicles());
    const auto b = openNew("BLS", kFarLat, kFarLng);
    const auto list = c->eligibleVehicles();
    ASSERT_FALSE(list.isEmpty());
    // The radius is taken from the same distance function the console uses. Writing 12.0 could
    // miss by a rounding error, because the latitude was derived through a division.
    c->searchRadiusKm.set(*list.first().distanceFromKm(b.pickupLat, b.pickupLng));
    EXPECT_TRUE(waitFor(c->autoDispatch()));
}

TEST_F(Dispatch, ManualAssignmentChecksTheStoredBookingAndVehicle)
{
    putVehicle("far_a", "ZA", "BLS", kFarLat, kFarLng, 3.0);
    putVehicle("far_b", "ZB", "BLS", kFarLat, kFarLng, 4.0);
    waitFor(c->loadVehicles());
    const auto b = openNew("BLS", kFarLat, kFarLng);
    const auto list = c->eligibleVehicles();
    ASSERT_GE(list.size(), 2);
    const DispatchVehicleModel a = list[0];
    // The list is sorted nearest first, so the vehicle at 3 km comes before the one at 4 km.
    ASSERT_EQ(a.ambulance.id, "far_a");

    // Each status is written straight to the store while the console still shows its older draft.
    // The refusal therefore has to come from reading the booking again, and the message names the
    // stored status.
    for (const char* raw : {"completed", "cancelled", "accepted", "en_route", "arrived", "patient_onboard", "destination"}) {
        const QString s = QString::fromLatin1(raw);
        update("bookings", b.id, ValueMap{{"status", s}});
        EXPECT_FALSE(waitFor(c->assignVehicle(a)));
        EXPECT_EQ(c->errorMessage(), "Booking status has changed (" + s + "). Refresh the queue.");
        EXPECT_FALSE(c->isDispatching());
    }
    // An offered booking may still be assigned by hand, so it is the other vehicle's id that
    // causes this refusal.
    update("bookings", b.id, ValueMap{{"status", "offered"}, {"ambulanceId", "far_b"}});
    EXPECT_FALSE(waitFor(c->assignVehicle(a)));
    EXPECT_EQ(c->errorMessage(), "Another vehicle was already assigned. Refresh the queue.");
    // Clearing the booking's obstacles first leaves the vehicle's own state as the one reason to
    // refuse.
    update("bookings", b.id, ValueMap{{"status", "searching"}, {"ambulanceId", nullptr}});
    update("ambulances", "far_a", ValueMap{{"status", "maintenance"}, {"isAvailable", false}});
    EXPECT_FALSE(waitFor(c->assignVehicle(a)));
    EXPECT_EQ(c->errorMessage(), "Vehicle is no longer available. Refresh the dispatch list.");
    // The refused assignment must not have moved the booking on.
    EXPECT_EQ(storedStatus("bookings", b.id), "searching");

    update("ambulances", "far_a", ValueMap{{"status", "available"}, {"isAvailable", true}});
    emulator().clearRequests();
    clearNoticesForTesting();
    EXPECT_TRUE(waitFor(c->assignVehicle(a)));
    const auto doc = stored("bookings", b.id);
    EXPECT_EQ(doc->get("status").toString(), "accepted");
    EXPECT_EQ(doc->get("ambulanceId").toString(), "far_a");
    EXPECT_EQ(doc->get("driverName").toString(), "Driver ZA");
    // A manual assignment skips the driver's answer, so the booking is assigned and accepted at
    // the same instant.
    EXPECT_EQ(doc->get("assignedAt"), doc->get("acceptedAt"));
    EXPECT_EQ(storedStatus("ambulances", "far_a"), "on_trip");
    // With true as the fallback, a missing field fails the check as well.
    EXPECT_FALSE(stored("ambulances", "far_a")->get("isAvailable").toBool(true));
    EXPECT_EQ(c->currentDraft()->status, "accepted");
    EXPECT_EQ(c->currentDraft()->ambulanceId, std::optional<QString>("far_a"));
    EXPECT_EQ(notice(), std::make_pair(QString("Vehicle assigned"), QString("KA 00 ZA (Driver ZA) is en route.")));
    const auto texts = textsSent();
    ASSERT_EQ(texts.size(), 1);
    // The text to the caller names the vehicle by its short identifier "ZA", while the operator's
    // notice above uses the full number.
    EXPECT_EQ(texts[0]["body"].toString(), "MIRAVONTE: Ref " + b.displayReference() +
                                               " \u2014 Driver ZA is en route in ZA. Please keep your phone nearby.");
    EXPECT_EQ(pushesSent("notify-driver").size(), 1);
    // The flag proves that a manual attempt was found; without it the loop could pass without
    // checking anything.
    bool manual = false;
    for (const auto& at : attemptsOf(b.id))
        if (at.get("dispatchMode").toString() == "manual") {
            manual = true;
            EXPECT_EQ(at.get("outcome").toString(), "accepted");
            // The attempt is opened and resolved in one step, as there is no offer to wait for.
            EXPECT_EQ(at.get("offeredAt"), at.get("resolvedAt"));
        }
    EXPECT_TRUE(manual);
    // The assigned vehicle is held: no longer eligible for another booking.
    openNew("BLS", kFarLat, kFarLng);
    // The vehicles are not reloaded by the test before this check, so the console itself has to
    // know that far_a is taken.
    for (const auto& v : c->eligibleVehicles()) EXPECT_NE(v.ambulance.id, "far_a");
}

// An offer does not put the vehicle on a trip, as an assignment does, so there is nothing to
// release when the booking is cancelled.
TEST_F(Dispatch, CancellingAnOfferedBookingChangesNoVehicle)
{
    putVehicle("far_c", "ZC", "BLS", kFarLat, kFarLng, 2.0);
    waitFor(c->loadVehicles());
    const auto b = openNew("BLS", kFarLat, kFarLng);
    ASSERT_TRUE(waitFor(c->autoDispatch()));
    // Forgets the requests made by the offer, so a PATCH to the vehicle counted below could come
    // from the cancellation alone.
    emulator().clearRequests();
    clearNoticesForTesting();
    EXPECT_TRUE(waitFor(c->cancelBooking("Caller arranged transport")));
    EXPECT_EQ(patchesTo("ambulances", "far_c"), 0);
    const auto doc = stored("bookings", b.id);
    EXPECT_EQ(doc->get("status").toString(), "cancelled");
    EXPECT_EQ(doc->get("cancelReason").toString(), "Caller arranged transport");
    EXPECT_EQ(c->currentDraft()->status, "cancelled");
    EXPECT_EQ(notice(), std::make_pair(QString("Booking cancelled"), b.displayReference()));
    EXPECT_FALSE(c->isClosingTrip());
}

TEST_F(Dispatch, AClosedBookingStaysClosed)
{
    putVehicle("far_d", "ZD", "BLS", kFarLat, kFarLng, 2.0);
    waitFor(c->loadVehicles());
    const auto b = openNew("BLS", kFarLat, kFarLng);
    // far_d, 2 km from the pickup, is the nearest eligible vehicle and so comes first in the list.
    ASSERT_TRUE(waitFor(c->assignVehicle(c->eligibleVehicles().first())));
    ASSERT_TRUE(waitFor(c->completeTrip()));
    // Completing the trip releases the vehicle, which is why a second close would be harmful once
    // it serves someone else.
    EXPECT_EQ(storedStatus("ambulances", "far_d"), "available");
    EXPECT_EQ(textsSent().last()["body"].toString(),
              "MIRAVONTE: Ref " + b.displayReference() + " \u2014 your trip is complete. Thank you for using our service.");
    // The vehicle goes to another trip; the old booking must not free it again.
    update("ambulances", "far_d", ValueMap{{"status", "on_trip"}, {"isAvailable", false}});
    // The count is taken after the booking was closed, so any event added by the refused actions
    // would show.
    const auto eventsBefore = eventTypes(b.id).size();
    emulator().clearRequests();
    EXPECT_FALSE(waitFor(c->cancelBooking("late")));
    EXPECT_EQ(c->errorMessage(), "This booking is already completed.");
    EXPECT_FALSE(waitFor(c->completeTrip()));
    // Escalation returns no result, so its refusal is checked through the message and through the
    // absence of pushes and writes.
    waitFor(c->escalateToSupervisor("late"));
    EXPECT_EQ(c->errorMessage(), "This booking is already completed.");
    EXPECT_EQ(patchesTo("bookings", b.id) + patchesTo("ambulances", "far_d"), 0);
    EXPECT_TRUE(pushesSent("notify-operator").isEmpty());
    EXPECT_EQ(storedStatus("bookings", b.id), "completed");
    // The vehicle still belongs to its new trip.
    EXPECT_EQ(storedStatus("ambulances", "far_d"), "on_trip");
    EXPECT_EQ(eventTypes(b.id).size(), eventsBefore);
    EXPECT_FALSE(c->isClosingTrip());
}

TEST_F(Dispatch, AClosedBookingIsNotOfferedAgain)
{
    for (const char* close : {"cancelled", "completed"}) {
        SCOPED_TRACE(close);
        // The booking is closed before any vehicle is near, so both ways of closing are tried on
        // one that was never assigned.
        const auto b = openNew("BLS", kFarLat, kFarLng);
        if (QString::fromLatin1(close) == "cancelled") ASSERT_TRUE(waitFor(c->cancelBooking("Caller arranged transport")));
        else ASSERT_TRUE(waitFor(c->completeTrip()));
        // A vehicle right at the pickup would take the offer.
        putVehicle(QStringLiteral("near_") + close, "ZN", "BLS", kFarLat, kFarLng, 0.5);
        waitFor(c->loadVehicles());
        emulator().clearRequests();
        const auto eventsBefore = eventTypes(b.id).size();
        // A vehicle half a kilometre away would be a match, so the refusal can come from the
        // closed booking alone.
        EXPECT_FALSE(waitFor(c->autoDispatch()));
        EXPECT_EQ(c->errorMessage(), QStringLiteral("This booking is already ") + close + ".");
        EXPECT_EQ(patchesTo("bookings", b.id), 0);
        EXPECT_TRUE(attemptsOf(b.id).empty());
        EXPECT_EQ(storedStatus("bookings", b.id), close);
        EXPECT_EQ(c->currentDraft()->status, close);
        EXPECT_EQ(eventTypes(b.id).size(), eventsBefore);
        EXPECT_FALSE(c->isDispatching());
        // Takes the vehicle out of service, so the next pass does not find it beside its own.
        update("ambulances", QStringLiteral("near_") + close, ValueMap{{"status", "offline"}, {"isAvailable", false}});
    }
}

TEST_F(Dispatch, EscalationNotifiesActiveSupervisorsAndSaysWhatHappened)
{
    // No vehicle is placed for this booking: escalation does not depend on an earlier dispatch
    // attempt.
    const auto b = openNew("ICU", kFarLat, kFarLng);
    clearNoticesForTesting();
    waitFor(c->escalateToSupervisor("No ICU nearby"));
    QStringList notified;
    for (const auto& p : pushesSent("notify-operator")) {
        notified << p["operatorId"].toString();
        EXPECT_EQ(p["payload"].toObject()["note"].toString(), "No ICU nearby");
        EXPECT_EQ(p["payload"].toObject()["category"].toString(), "ICU");
        EXPECT_EQ(p["payload"].toObject()["bookingReference"].toString(), b.displayReference());
    }
    // The order in which supervisors are notified is not part of what is checked.
    notified.sort();
    EXPECT_EQ(notified, (QStringList{"adm_sup_01", "adm_sup_02"})); // adm_sup_03 is inactive
    const auto doc = stored("bookings", b.id);
    // Escalating moves a booking that was merely requested to "searching".
    EXPECT_EQ(doc->get("status").toString(), "searching");
    EXPECT_EQ(doc->get("escalationNote").toString(), "No ICU nearby");
    EXPECT_EQ(notice().first, "Escalated");
    EXPECT_TRUE(eventTypes(b.id).contains("escalated"));

    // Nobody could be notified: the operator is told so; the event is still recorded.
    const auto b2 = openNew("ICU", kFarLat, kFarLng);
    // The push requests now fail, while writes to the database still go through.
    emulator().setFault("/notify", emu::Emulator::Fault(503));
    clearNoticesForTesting();
    waitFor(c->escalateToSupervisor(""));
    EXPECT_EQ(notice(), std::make_pair(QString("Escalation failed"),
                                       "No online supervisor could be notified. Booking " + b2.displayReference() + " flagged."));
    EXPECT_TRUE(eventTypes(b2.id).contains("escalated"));
    // The empty note is accepted and stored as empty text, with the event recorded all the same.
    EXPECT_EQ(stored("bookings", b2.id)->get("escalationNote").toString(), "");

    // The flag write fails too.
    const auto b3 = openNew("ICU", kFarLat, kFarLng);
    // The fault is limited to this booking's document, so saving it beforehand was not affected.
    emulator().setFault(kDocs + "bookings/" + b3.id, emu::Emulator::Fault(500));
    clearNoticesForTesting();
    waitFor(c->escalateToSupervisor("x"));
    EXPECT_EQ(notice().first, "Escalation failed");
    // The title is the same as when nobody could be notified; it is the text that tells the
    // operator whether the booking was flagged.
    EXPECT_TRUE(notice().second.startsWith("Could not flag booking " + b3.displayReference()));
}

Task<void> assignInto(CallCentreController* c, DispatchVehicleModel v, bool* result)
{
    *result = co_await c->assignVehicle(v);
}

// Two consoles on one database, the second acting 0, 20 and 100 ms after the first's write went
// out (the writes arrive late, so the second always reads before the first's write lands).
class TwoConsoles : public Dispatch {
protected:
    void SetUp() override
    {
        // The base builds the first console and signs in; the second then loads the same data into
        // its own, separate state.
        Dispatch::SetUp();
        other = std::make_unique<CallCentreController>();
        other->onInit();
        ASSERT_TRUE(waitUntil([&] { return !other->isLoadingBookings() && !other->vehicles().isEmpty(); }));
    }
    void TearDown() override
    {
        // The second console is destroyed first, while the services set up by the base are still
        // there.
        other.reset();
        Dispatch::TearDown();
    }
    // A new booking opened in the second console.
    CallBookingModel openInOther()
    {
        // openNew also leaves the booking open in the first console. A caller that needs the first
        // console on a different booking must open that one afterwards.
        const CallBookingModel b = openNew("BLS", kFarLat, kFarLng);
        other->openBookingForEdit(b);
        other->stopPolling();
        return b;
    }
    static DispatchVehicleModel eligible(CallCentreController& console, const QString& id)
    {
        for (const auto& v : console.eligibleVehicles())
            if (v.ambulance.id == id) return v;
        // The failure is not fatal: the test goes on with an empty model, so look at this message
        // first when later checks fail too.
        ADD_FAILURE() << "not eligible: " << id.toStdString();
        return {};
    }
    // Runs the first action, waits until its write is on the way, waits `gapMs`, runs the second.
    void race(const std::function<Task<void>()>& first, const std::function<Task<void>()>& second, int gapMs)
    {
        // Commits are held for 150 ms, longer than the widest gap of 100 ms, so the second action
        // starts while the first write is still under way. A gap above the delay would turn the
        // race into two actions in sequence.
        emulator().setFault(kCommit, emu::Emulator::Fault(200, 150, {}, -1, true));
        // Commits from preparing the case must be gone, or the wait below would end before the
        // first action has written.
        emulator().clearRequests();
        bool done1 = false, done2 = false;
        Task<void> t1 = first();
        t1.start([&] { done1 = true; });
        ASSERT_TRUE(waitUntil([&] { return !requestsAt("POST", kCommit).isEmpty(); }));
        QTest::qWait(gapMs);
        Task<void> t2 = second();
        t2.start([&] { done2 = true; });
        // Both tasks write to local flags through references, so the function waits for both to
        // finish.
        ASSERT_TRUE(waitUntil([&] { return done1 && done2; }));
        // Without this, saving bookings for the next gap would be slowed down as well.
        emulator().clearFaults();
    }

    std::unique_ptr<CallCentreController> other;
};

TEST_F(TwoConsoles, OneVehicleIsNeverAssignedTwice)
{
    for (const int gapMs : {0, 20, 100}) {
        SCOPED_TRACE(gapMs);
        // Each gap gets its own vehicle, as the one before is left on a trip.
        const QString vid = QStringLiteral("race_%1").arg(gapMs);
        putVehicle(vid, QStringLiteral("R%1").arg(gapMs), "BLS", kFarLat, kFarLng, 1.0);
        waitFor(c->loadVehicles());
        waitFor(other->loadVehicles());
        // This has to come before openNew: it opens its booking in both consoles, and openNew then
        // moves the first console to another.
        const CallBookingModel second = openInOther();
        const CallBookingModel first = openNew("BLS", kFarLat, kFarLng);
        bool won1 = false, won2 = false;
        // Both consoles pick the vehicle while it is still free, so neither choice shows the
        // coming conflict.
        const DispatchVehicleModel v1 = eligible(*c, vid), v2 = eligible(*other, vid);
        race([&] { return assignInto(c.get(), v1, &won1); }, [&] { return assignInto(other.get(), v2, &won2); }, gapMs);
        EXPECT_TRUE(won1);
        EXPECT_FALSE(won2);
        // The loser sees the same message as for a vehicle that was already taken when read.
        EXPECT_EQ(other->errorMessage(), "Vehicle is no longer available. Refresh the dispatch list.");
        EXPECT_FALSE(other->isDispatching());
        EXPECT_EQ(stored("bookings", first.id)->get("ambulanceId").toString(), vid);
        // The losing booking keeps its status and gets no vehicle, so nothing of the failed
        // assignment is left behind.
        EXPECT_EQ(storedStatus("bookings", second.id), "requested");
        EXPECT_FALSE(stored("bookings", second.id)->contains("ambulanceId"));
        EXPECT_EQ(storedStatus("ambulances", vid), "on_trip");
    }
}

TEST_F(TwoConsoles, AutoDispatchMovesOnFromAVehicleJustAssignedElsewhere)
{
    for (const int gapMs : {0, 20, 100}) {
        SCOPED_TRACE(gapMs);
        const QString nearest = QStringLiteral("near_%1").arg(gapMs), next = QStringLiteral("next_%1").arg(gapMs);
        // At 0.5 and 0.6 km both vehicles lie within any radius tried, and the nearer one is the
        // automatic choice until it is lost.
        putVehicle(nearest, QStringLiteral("N%1").arg(gapMs), "BLS", kFarLat, kFarLng, 0.5);
        putVehicle(next, QStringLiteral("X%1").arg(gapMs), "BLS", kFarLat, kFarLng, 0.6);
        waitFor(c->loadVehicles());
        waitFor(other->loadVehicles());
        const CallBookingModel offered = openInOther();
        const CallBookingModel assigned = openNew("BLS", kFarLat, kFarLng);
        bool won1 = false, won2 = false;
        const DispatchVehicleModel v = eligible(*c, nearest);
        race([&] { return assignInto(c.get(), v, &won1); }, [&] { return dispatchInto(other.get(), &won2); }, gapMs);
        EXPECT_TRUE(won1);
        // Losing the nearest vehicle is not a failure for automatic dispatch: it carries on with
        // the next one.
        EXPECT_TRUE(won2);
        EXPECT_EQ(stored("bookings", assigned.id)->get("ambulanceId").toString(), nearest);
        EXPECT_EQ(stored("bookings", offered.id)->get("offeredVehicleId").toString(), next);
        // No attempt may be left for the nearest vehicle, since its driver was not offered this
        // booking.
        for (const auto& at : attemptsOf(offered.id)) EXPECT_EQ(at.get("vehicleId").toString(), next);
        emulator().removeDocument("ambulances", nearest);
        // This vehicle was offered but not taken, so it would still be free at the same distance
        // as the next pass's second choice.
        emulator().removeDocument("ambulances", next);
    }
}

TEST_F(Dispatch, AResultForABookingNoLongerOpenIsDropped)
{
    putVehicle("far_e", "ZE", "BLS", kFarLat, kFarLng, 2.0);
    waitFor(c->loadVehicles());
    const auto other = openNew("BLS", kFarLat + 1, kFarLng);
    // Opened last, so this booking is the current draft when the dispatch starts.
    const auto a = openNew("BLS", kFarLat, kFarLng);
    // The offer's booking write answers late; meanwhile the operator opens another booking.
    emulator().setFault(kCommit, emu::Emulator::Fault(200, 600, {}, -1, true));
    bool done = false, result = false;
    auto task = dispatchInto(c.get(), &result);
    task.start([&] { done = true; });
    // The flag is set before the task first waits, so it can be seen as soon as start returns.
    EXPECT_TRUE(c->isDispatching());
    CallBookingModel reopened = other;
    for (const auto& q : c->callBookings())
        if (q.id == other.id) reopened = q;
    c->openBookingForEdit(reopened);
    // The flag describes the booking on screen. Opening another one clears it, even though the
    // first dispatch is still running.
    EXPECT_FALSE(c->isDispatching());
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The dispatch itself succeeds and reports so; what is dropped is its effect on the draft now
    // open.
    EXPECT_TRUE(result);
    EXPECT_EQ(storedStatus("bookings", a.id), "offered"); // the write stays made
    ASSERT_TRUE(c->currentDraft());
    EXPECT_EQ(c->currentDraft()->id, other.id);
    EXPECT_EQ(c->currentDraft()->status, "requested");
    EXPECT_FALSE(c->isDispatching());
    // The late result must not mix the first booking's attempts into the list shown for the
    // second.
    for (const auto& at : c->dispatchAttempts()) EXPECT_EQ(at.bookingId, other.id);
}

class Polling : public Dispatch {
protected:
    void SetUp() override
    {
        Dispatch::SetUp();
        // At a pace of 50, an answer due after 12 script seconds comes after 0.24 real seconds,
        // and a 90 s offer lapses in 1.8.
        emu::DriversClientOptions o;
        o.pace = 50;            // script seconds per real second
        o.tripStepSeconds = 50; // 1 s a trip status
        o.tickMs = 20;
        emulator().startDriversClient(o);
    }
    // Polls until the open booking's local status is `status`.
    bool pollUntil(const QString& status, int timeoutMs = 10000)
    {
        // openNew stopped the timer, so each check runs one tick itself and waits for it. A status
        // that came and went between two ticks would be missed, which is why the trip steps are
        // kept a second long.
        return waitUntil([&] {
            waitFor(c->_pollTick());
            return c->currentDraft() && c->currentDraft()->status == status;
        }, timeoutMs);
    }
    std::vector<ValueMap> attemptsWith(const QString& id, const QString& outcome)
    {
        return query("dispatch_attempts", ValueMap{{"bookingId", id}, {"outcome", outcome}});
    }
};

TEST_F(Polling, AcceptedOfferFollowedThroughTheTripToCompletion)
{
    // At Anand Kumar's vehicle (BLS, AM5), whose script accepts after 12 s.
    const auto b = openNew("BLS", 12.9250, 77.5938);
    ASSERT_TRUE(waitFor(c->autoDispatch()));
    // The rest depends on this driver's script, so the test stops if another vehicle got the
    // offer.
    ASSERT_EQ(stored("bookings", b.id)->get("offeredVehicleId").toString(), "amb_ka03_1101");
    ASSERT_TRUE(pollUntil("accepted"));
    const auto d = *c->currentDraft();
    // The draft was opened without a vehicle; the tick fills in the vehicle and driver from the
    // driver's answer.
    EXPECT_EQ(d.ambulanceId, std::optional<QString>("amb_ka03_1101"));
    EXPECT_EQ(d.ambulanceCustomUID, std::optional<QString>("AM5"));
    EXPECT_EQ(d.driverName, std::optional<QString>("Anand Kumar"));
    EXPECT_TRUE(d.acceptedAt);
    EXPECT_EQ(attemptsWith(b.id, "accepted").size(), 1u);
    // The answer updates the attempt made by the offer. One accepted and none still offered means
    // no second record was added.
    EXPECT_TRUE(attemptsWith(b.id, "offered").empty());
    // The statuses are awaited in trip order, since one that has already passed would not come
    // back.
    for (const char* s : {"en_route", "arrived", "patient_onboard", "destination"}) ASSERT_TRUE(pollUntil(QString::fromLatin1(s))) << s;
    // The exact list shows that each change was recorded once, even though many ticks saw the same
    // status.
    EXPECT_EQ(eventTypes(b.id), (QStringList{"requested", "offered", "accepted", "en_route", "arrived", "patient_onboard",
                                             "destination"}));
    // The vehicle drove to the pickup and on to the destination, reporting as it went.
    const auto vehicle = stored("ambulances", "amb_ka03_1101");
    EXPECT_EQ(vehicle->get("status").toString(), "on_trip");
    EXPECT_TRUE(vehicle->get("lastGpsAt").isInstant());

    // The script ends at the destination; it is the operator who completes the trip, and that
    // frees the vehicle.
    ASSERT_TRUE(waitFor(c->completeTrip()));
    EXPECT_EQ(storedStatus("ambulances", "amb_ka03_1101"), "available");
    EXPECT_EQ(storedStatus("bookings", b.id), "completed");
    // A completed booking is not polled any more.
    emulator().clearRequests();
    waitFor(c->_pollTick());
    // The tick sends no request at all, not even a read of the booking.
    EXPECT_TRUE(emulator().requests().isEmpty());
}

TEST_F(Polling, RejectedOfferWithItsReason)
{
    // At Shabnam Begum's vehicle (ALS, AM6), whose script rejects after 8 s.
    const auto b = openNew("ALS", 13.0358, 77.5970);
    ASSERT_TRUE(waitFor(c->autoDispatch()));
    ASSERT_EQ(stored("bookings", b.id)->get("offeredVehicleId").toString(), "amb_ka04_2202");
    // A rejection puts the booking back to "searching", ready for another vehicle.
    ASSERT_TRUE(pollUntil("searching"));
    const auto attempts = attemptsWith(b.id, "rejected");
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].get("rejectionReason").toString(), "Vehicle refuelling");
    EXPECT_TRUE(attempts[0].contains("resolvedAt"));
    const auto doc = stored("bookings", b.id);
    // The offer is cleared with a stored null: the field is still there but holds nothing.
    EXPECT_TRUE(doc->get("offeredVehicleId").isNull() && doc->contains("offeredVehicleId"));
    EXPECT_TRUE(doc->get("offeredAt").isNull());
    ASSERT_TRUE(c->lastDriverResponse());
    EXPECT_EQ(c->lastDriverResponse()->get("type").toString(), "rejected");
    EXPECT_EQ(c->lastDriverResponse()->get("message").toString(), "Driver rejected. Try the next vehicle.");
    // The driver's reason is kept in two places, on the attempt and as the note of the event.
    const auto events = query("booking_events", ValueMap{{"bookingId", b.id}, {"type", "rejected"}});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].get("note").toString(), "Vehicle refuelling");
    // A later tick changes nothing more.
    waitFor(c->_pollTick());
    // The draft already says "searching", so a further tick sees no change and must not record the
    // rejection twice.
    EXPECT_EQ(query("booking_events", ValueMap{{"bookingId", b.id}, {"type", "rejected"}}).size(), 1u);
}

TEST_F(Polling, OfferThatLapsesIsATimeout)
{
    // At Ravi Shetty's vehicle (ICU, AM7), whose driver never answers: the offer lapses.
    const auto b = openNew("ICU", 12.8452, 77.6602);
    ASSERT_TRUE(waitFor(c->autoDispatch()));
    ASSERT_EQ(stored("bookings", b.id)->get("offeredVehicleId").toString(), "amb_ka51_3303");
    // The console's clock is past the offer's 90 s when it sees the answer.
    const QDateTime later = QDateTime::currentDateTime().addSecs(95);
    // The time is captured by value, so the console's clock stands still at that moment for all
    // the ticks that follow.
    Clock::setForTesting([later] { return later; });
    ASSERT_TRUE(pollUntil("searching"));
    EXPECT_EQ(attemptsWith(b.id, "timeout").size(), 1u);
    // The booking returns to "searching" as after a rejection; the outcome and this message are
    // what set a timeout apart.
    EXPECT_EQ(c->lastDriverResponse()->get("message").toString(), "Driver did not respond. Try the next vehicle.");
    EXPECT_TRUE(eventTypes(b.id).contains("timeout"));
}

TEST_F(Polling, TimerPollsTheOpenBooking)
{
    const auto b = openNew("BLS", 12.9250, 77.5938);
    // Shortened before polling starts, so the timer is created with this interval.
    c->pollIntervalMs = 50;
    c->startPollingForBooking();
    update("bookings", b.id, ValueMap{{"status", "draft"}}); // another console
    // No tick is run by hand here, so the change can reach the draft through the timer alone.
    ASSERT_TRUE(waitUntil([&] { return c->currentDraft()->status == "draft"; }));
    const auto events = query("booking_events", ValueMap{{"bookingId", b.id}, {"type", "draft"}});
    // The timer may fire several times after the change, yet the new status is recorded as one
    // event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].get("description").toString(), "Status: draft");
    c->stopPolling();
    // Stopping also clears the timer, so a null pollTimer means that no polling is going on.
    EXPECT_FALSE(c->pollTimer);
}

} // namespace
