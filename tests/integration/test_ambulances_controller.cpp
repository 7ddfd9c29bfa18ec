// Fleet and driver operations against the emulator: loads and filters, the vehicle/driver link
// kept on both records, and a driver whose creation fails leaving no account behind.

#include "ambulance_support.h"

#include "models/record_utils.h"
#include "modules/ambulances/ambulances_controller.h"

namespace {

// Each test starts signed in, with an initialised controller whose fleet and driver lists have
// finished loading. The controller is made after the base set-up and destroyed before the base
// tear-down, because it works against what the base provides.
class Fleet : public AmbulanceTest {
protected:
    void SetUp() override
    {
        AmbulanceTest::SetUp();
        signIn("arjun.kulkarni@miravonte.in");
        c = std::make_unique<AmbulancesController>();
        c->onInit();
        // A time-out here is fatal, and GoogleTest then skips the test body, so no test runs on
        // half-loaded lists. Bookings are not waited for.
        ASSERT_TRUE(waitUntil([&] { return !c->isLoadingFleet() && !c->isLoadingDrivers(); }));
    }
    void TearDown() override
    {
        c.reset();
        AmbulanceTest::TearDown();
    }
    // Searches the controller's loaded list, not the emulator, so it shows whether a change was
    // reloaded. An unknown id throws and fails the test instead of yielding an empty record.
    const DriverModel& driver(const QString& id)
    {
        for (const auto& d : c->driverList())
            if (d.id == id) return d;
        throw std::runtime_error("no driver " + id.toStdString());
    }
    // Both sides of a link as stored.
    void expectLinked(const QString& driverId, const QString& vehicleId)
    {
        // The vehicle's copies are compared with the driver's stored fields rather than with
        // literals, so the helper fits any pair, also after a rename.
        const auto d = stored("drivers", driverId);
        const auto v = stored("ambulances", vehicleId);
        EXPECT_EQ(d->get("linkedAmbulanceId").toString(), vehicleId);
        EXPECT_EQ(d->get("linkedAmbulanceVehicleNumber").toString(), v->get("vehicleNumber").toString());
        EXPECT_EQ(v->get("driverId").toString(), driverId);
        EXPECT_EQ(v->get("driverName").toString(), d->get("name").toString());
        EXPECT_EQ(v->get("driverPhone").toString(), d->get("phone").toString());
    }
    std::unique_ptr<AmbulancesController> c;
};

// Turns a refusal into text, so that two assignments can be started side by side and judged later.
// The strings are taken by value because the coroutine can outlive the call that made it; the
// controller and the failure string must outlive the coroutine. On success the string stays empty.
Task<void> assignInto(AmbulancesController* c, QString booking, QString vehicle, QString* failure)
{
    try {
        co_await c->assignAmbulance(booking, vehicle);
    } catch (const AppException& e) {
        *failure = e.text();
    }
}

// Two consoles assign one vehicle to two requests moments apart: the second is refused and writes nothing.
TEST_F(Fleet, TwoConsolesNeverAssignOneVehicleTwice)
{
    // The second controller loads lists of its own, as a separate console would, and so does not
    // learn of the first one's assignment directly.
    AmbulancesController other;
    other.onInit();
    ASSERT_TRUE(waitUntil([&] { return !other.isLoadingFleet() && !other.isLoadingBookings(); }));
    const QString commit = QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents:commit");
    const QString vehicles[] = {"amb_ka03_1101", "amb_ka04_2202", "amb_ka51_3303"};
    // Each gap is shorter than the 150 ms for which commits are held back. Every round takes a
    // vehicle of its own, since the winner leaves its vehicle on a trip.
    const int gaps[] = {0, 20, 100};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(gaps[i]);
        const QString first = QStringLiteral("race_a%1").arg(i), second = QStringLiteral("race_b%1").arg(i);
        for (const QString& id : {first, second})
            emulator().putDocument("bookings", id, {{"bookingType", QJsonObject{{"stringValue", "ambulance"}}},
                                                    {"status", QJsonObject{{"stringValue", "pending"}}}});
        // The commits arrive late, so that the second console reads the vehicle before the first's lands.
        emulator().setFault(commit, emu::Emulator::Fault(200, 150, {}, -1, true));
        // Without this, the wait for a commit below would be satisfied at once by a commit of the
        // previous round.
        emulator().clearRequests();
        QString failure1, failure2;
        bool done1 = false, done2 = false;
        auto t1 = assignInto(c.get(), first, vehicles[i], &failure1);
        t1.start([&] { done1 = true; });
        // Once its commit has been received, the first console is past its own reads. Only then
        // does the gap start to count.
        ASSERT_TRUE(waitUntil([&] { return !requestsAt("POST", commit).isEmpty(); }));
        QTest::qWait(gaps[i]);
        auto t2 = assignInto(&other, second, vehicles[i], &failure2);
        t2.start([&] { done2 = true; });
        ASSERT_TRUE(waitUntil([&] { return done1 && done2; }));
        emulator().clearFaults();
        EXPECT_EQ(failure1, "");
        EXPECT_EQ(failure2, "This ambulance was just assigned elsewhere. Choose another.");
        EXPECT_EQ(stored("bookings", first)->get("ambulanceId").toString(), vehicles[i]);
        // The refused request must be left wholly as it was: still pending, and with no vehicle
        // field at all. Its part of the assignment may not be written when the vehicle's part is
        // refused.
        EXPECT_EQ(stored("bookings", second)->get("status").toString(), "pending");
        EXPECT_FALSE(stored("bookings", second)->contains("ambulanceId"));
        EXPECT_EQ(stored("ambulances", vehicles[i])->get("status").toString(), "on_trip");
    }
}

TEST_F(Fleet, LoadsSortAndFilter)
{
    QStringList uids;
    for (const auto& a : c->fleet()) uids << a.customUID;
    EXPECT_LT(uids.indexOf("AM10"), uids.indexOf("AM2")); // text order
    EXPECT_TRUE(std::is_sorted(uids.begin(), uids.end()));
    // Neighbours are compared with the same function the order is defined by; a result of 0 is
    // allowed, so equal names may stand side by side.
    for (qsizetype i = 1; i < c->driverList().size(); ++i)
        EXPECT_LE(compareByName(c->driverList()[i - 1], c->driverList()[i]), 0);

    for (const auto& d : c->filteredDrivers()) EXPECT_FALSE(d.isPendingApproval()) << d.name.toStdString();
    EXPECT_EQ(c->activeDrivers().size(), c->driverList().size() - 1); // Ganesh More awaits approval
    // The pending driver stays hidden even when searched for by name, so the approval filter
    // applies on top of the search.
    c->driverSearch.set(" ganesh ");
    EXPECT_TRUE(c->filteredDrivers().isEmpty());
    c->driverSearch.set("DV5");
    ASSERT_EQ(c->filteredDrivers().size(), 1);
    EXPECT_EQ(c->filteredDrivers()[0].name, "Anand Kumar");
    c->fleetSearch.set("  whitefield");
    ASSERT_EQ(c->filteredFleet().size(), 1);
    EXPECT_EQ(c->filteredFleet()[0].customUID, "AM9");
    c->fleetSearch.set("ravi shetty");
    EXPECT_EQ(c->filteredFleet().size(), 1);

    // The last argument limits the fault to one request. That is why the second load below
    // succeeds without the fault being cleared.
    emulator().setFault("/v1/projects/miravonte-demo/databases/(default)/documents:runQuery", emu::Emulator::Fault(500, 0, {}, 1));
    const auto before = c->fleet();
    waitFor(c->loadFleet());
    EXPECT_EQ(c->errorText(), "Could not load fleet. Try refreshing.");
    EXPECT_TRUE(c->fleetLoadFailed());
    // A failed load keeps the list already shown instead of emptying it; the error text and the
    // flag are what tell the user.
    EXPECT_EQ(c->fleet(), before);
    waitFor(c->loadFleet());
    EXPECT_FALSE(c->fleetLoadFailed());
}

TEST_F(Fleet, StatusWritesKeepAvailabilityInStep)
{
    waitFor(c->setVehicleStatus("amb_ka03_1101", "maintenance"));
    // The default of true makes an absent field fail this check, so the write must really have
    // stored false.
    EXPECT_FALSE(stored("ambulances", "amb_ka03_1101")->get("isAvailable").toBool(true));
    waitFor(c->setVehicleStatus("amb_ka03_1101", "available"));
    EXPECT_TRUE(stored("ambulances", "amb_ka03_1101")->get("isAvailable").isTrue());
    EXPECT_EQ(waitFor(c->generateNextCustomUID()), "AM18");
}

TEST_F(Fleet, LinkingADriverToAnotherDriversVehicleMovesTheLinkOnBothRecords)
{
    // Naveen Patil (unlinked) takes Anand Kumar's vehicle.
    waitFor(c->setLinkedAmbulance(driver("drv_naveen_p"), QString("amb_ka03_1101")));
    expectLinked("drv_naveen_p", "amb_ka03_1101");
    const auto displaced = stored("drivers", "drv_anand_k");
    EXPECT_TRUE(displaced->get("linkedAmbulanceId").isNull());
    EXPECT_TRUE(displaced->get("linkedAmbulanceVehicleNumber").isNull());
    EXPECT_FALSE(driver("drv_anand_k").isLinked()); // reloaded

    // Moving on to another free vehicle clears the first one.
    emulator().putDocument("ambulances", "amb_free", QJsonObject{{"customUID", QJsonObject{{"stringValue", "AM99"}}},
                                                                 {"vehicleNumber", QJsonObject{{"stringValue", "KA 99 ZZ 9999"}}}});
    // The vehicle was put straight into the emulator, so the controller's own fleet list knows it
    // only after a reload.
    waitFor(c->loadFleet());
    waitFor(c->setLinkedAmbulance(driver("drv_naveen_p"), QString("amb_free")));
    expectLinked("drv_naveen_p", "amb_free");
    const auto old = stored("ambulances", "amb_ka03_1101");
    EXPECT_TRUE(old->get("driverId").isNull());
    EXPECT_EQ(old->get("driverName").toString(), "");

    // Removing the link.
    waitFor(c->setLinkedAmbulance(driver("drv_naveen_p"), std::nullopt));
    // Passing no vehicle clears both ends: the driver's link and the driver id on the vehicle
    // being left.
    EXPECT_TRUE(stored("drivers", "drv_naveen_p")->get("linkedAmbulanceId").isNull());
    EXPECT_TRUE(stored("ambulances", "amb_free")->get("driverId").isNull());
}

TEST_F(Fleet, DriverChangesReachTheLinkedVehicle)
{
    waitFor(c->updateDriver("drv_anand_k", ValueMap{{"name", "Anand K"}, {"phone", "9000000001"}}));
    expectLinked("drv_anand_k", "amb_ka03_1101");
    // The helper above only compares the two records with each other and would also pass if
    // neither had changed, so the new name is checked literally too.
    EXPECT_EQ(stored("ambulances", "amb_ka03_1101")->get("driverName").toString(), "Anand K");
    waitFor(c->setDriverActive("drv_anand_k", false));
    EXPECT_FALSE(stored("drivers", "drv_anand_k")->get("isActive").toBool(true));
    // Deactivating a driver does not unlink the vehicle.
    expectLinked("drv_anand_k", "amb_ka03_1101");
}

TEST_F(Fleet, NewDriverIsLinkedOrLeavesNothingBehind)
{
    AmbulancesController::NewDriver nd{"new.driver@miravonte.in", QString(""), QString("amb_ka05_8808"), "New Driver",
                                       "secret1", "9000000002"};
    waitFor(c->createDriver(nd));
    const auto account = emulator().account("new.driver@miravonte.in");
    ASSERT_TRUE(account);
    // The driver's document is stored under the id of the new account, which is what ties the
    // sign-in to the record.
    const auto doc = stored("drivers", account->localId);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->get("customUID").toString(), "DV19");
    EXPECT_FALSE(doc->contains("licenseNumber")); // empty licence not written
    EXPECT_EQ(doc->get("approvalStatus").toString(), "approved");
    expectLinked(account->localId, "amb_ka05_8808");

    // The document write fails: the new account is deleted again and the failure reaches the form.
    emulator().setFault("/v1/projects/miravonte-demo/databases/(default)/documents:commit", emu::Emulator::Fault(503));
    nd.email = "broken.driver@miravonte.in";
    nd.linkedAmbulanceId.reset();
    // The helper returns "<no failure>" when nothing was thrown, so this asks only that some
    // application error reached the caller, whatever its text.
    EXPECT_NE(failureOf<AppException>(c->createDriver(nd)), "<no failure>");
    EXPECT_FALSE(emulator().account("broken.driver@miravonte.in"));
    emulator().clearFaults();

    // A sign-up refused for an e-mail in use takes no number.
    nd.email = "new.driver@miravonte.in";
    EXPECT_NE(failureOf<AppException>(c->createDriver(nd)), "<no failure>");
    // The first driver took DV19 and the next number is DV20, so neither the failed write nor the
    // refused sign-up used one up.
    EXPECT_EQ(waitFor(c->generateNextDriverUID()), "DV20");
}

} // namespace
