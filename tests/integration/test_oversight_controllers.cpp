/*
 * Checks the dashboard and analytics controllers against a small seeded database: their figures,
 * what survives a failed load and how many queries they send. SetUp places bookings around today's
 * midnight and puts a signed-in AuthController in the registry before a test creates its
 * controller there. A controller starts loading as soon as it is created, so a fault meant for the
 * first load must be set before that. Later loads are started by hand, through a timer tick or a
 * direct call, and the tests wait on the controller's state while the event loop runs.
 */
#include "core/clock.h"
#include "core/state/registry.h"
#include "modules/analytics/analytics_controller.h"
#include "modules/auth/auth_controller.h"
#include "modules/dashboard/dashboard_controller.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Local times are turned into UTC, so a booking at local midnight keeps its exact instant in the
// seed.
QJsonObject ts(const QDateTime& t) { return {{"$ts", t.toUTC().toString(Qt::ISODate)}}; }

// Dashboard and analytics controllers on a small hand-made platform in the emulator.
class Oversight : public ::testing::Test {
protected:
    void SetUp() override
    {
        today = QDate::currentDate();
        const QDateTime midnight(today, QTime(0, 0));
        // The bookings sit on the edges of the day: one exactly at midnight, one at 00:30 and one
        // a second before midnight. The last has neither createdAt nor a patient name, which
        // exercises the fallbacks for both. The midnight booking was made two days earlier, so
        // counting by visit and counting by creation give different days.
        QJsonObject bookings{
            {"a_midnight", QJsonObject{{"bookingType", "appointment"}, {"doctorId", "d1"}, {"doctorName", "Dr. One"},
                                       {"patientName", "Asha Rao"}, {"status", "completed"},
                                       {"consultationFee", 500}, {"doctorFeePaid", true}, {"doctorFeeSelected", true}, {"date", ts(midnight)},
                                       {"createdAt", ts(midnight.addDays(-2))}, {"paymentStatus", "paid"},
                                       {"portalFee", 49}, {"gstAmount", "8.82"}}},
            {"a_small_hours", QJsonObject{{"bookingType", "appointment"}, {"doctorId", "d2"}, {"doctorName", "Dr. Two"},
                                          {"patientName", "Vikram"}, {"status", "pending"},
                                          {"date", ts(midnight.addSecs(1800))}, {"createdAt", ts(midnight.addDays(-1))}}},
            {"a_yesterday", QJsonObject{{"bookingType", "appointment"}, {"doctorId", "d1"}, {"doctorName", "Dr. One"},
                                        {"status", "confirmed"}, {"date", ts(midnight.addSecs(-1))}}},
            {"amb_today", QJsonObject{{"bookingType", "ambulance"}, {"status", "completed"},
                                      {"createdAt", ts(midnight.addSecs(60))}}},
            {"call_1", QJsonObject{{"bookingType", "ambulance_call"}, {"status", "requested"},
                                   {"createdAt", ts(midnight.addSecs(60))}}},
        };
        QJsonObject seed{{"collections",
                          QJsonObject{{"doctors", QJsonObject{{"d1", QJsonObject{{"isActive", true}, {"customUID", "DR0001"}}},
                                                              {"d2", QJsonObject{{"isActive", false}}}}},
                                      {"bookings", bookings},
                                      {"users", QJsonObject{{"p1", QJsonObject{{"role", "patient"}}}}}}}};
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a seed
        // that did not load.
        ASSERT_TRUE(env.emulator().loadSeedJson(QJsonDocument(seed).toJson())) << env.emulator().lastError().toStdString();

        auth = &Registry::instance().putPermanent<AuthController>([] { return new AuthController; });
        const QString uid = env.emulator().addUser(QStringLiteral("staff@miravonte.test"), QStringLiteral("secret-1"));
        // The session is written straight into the fields instead of going through a login. The
        // expiry lies an hour ahead, well beyond the length of a test.
        auth->idToken = env.emulator().idTokenFor(uid);
        auth->uid = uid;
        auth->tokenExpiry = QDateTime::currentDateTime().addSecs(3600);
    }

    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the registry is emptied
        // while the emulator still exists.
        Registry::instance().resetForTesting();
        // Objects released with deleteLater() wait for an event loop, which is not running between
        // tests. Sending the deferred deletions here destroys them now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Requests count as soon as the emulator has recorded them, so queries whose replies are still
    // delayed are included.
    int queries()
    {
        int n = 0;
        for (const auto& r : env.emulator().requests()) n += r.path.endsWith(QLatin1String(":runQuery"));
        return n;
    }

    // qWaitFor() keeps processing events, which lets replies and timers proceed. After 10 s it
    // returns false, and the caller's ASSERT ends the test.
    static bool waitUntil(const std::function<bool()>& ready) { return QTest::qWaitFor(ready, 10000); }

    EmulatorFixture env{false};
    QDate today;
    AuthController* auth = nullptr;
};

const QString kDocuments = QStringLiteral("/v1/projects/");

// One tick of a timer, as if its interval had passed.
void tick(QTimer* timer) { QMetaObject::invokeMethod(timer, "timeout"); }

} // namespace

TEST_F(Oversight, DashboardCountsTodayAndKeepsAFailureUntilALoadSucceeds)
{
    env.emulator().setFault(kDocuments, emu::Emulator::Fault(503));
    auto& c = Registry::instance().put<DashboardController>([] { return new DashboardController; });
    ASSERT_TRUE(waitUntil([&] { return !c.isLoading(); }));
    EXPECT_EQ(c.errorText(), "Could not load dashboard data.");

    // The next tick fails too: the message stays and no zeros take its place.
    ASSERT_NE(c.reloadTimer, nullptr);
    EXPECT_EQ(c.reloadTimer->interval(), 30000);
    // The count must rise after the tick. Otherwise the old message could still be there merely
    // because no new load was tried.
    const int before = queries();
    tick(c.reloadTimer);
    // loadRunning() is the condition to wait on, because isLoading() can already be false while a
    // load is under way, as the next test relies on.
    ASSERT_TRUE(waitUntil([&] { return !c.loadRunning(); }));
    EXPECT_GT(queries(), before);
    EXPECT_EQ(c.errorText(), "Could not load dashboard data.");

    env.emulator().clearFaults();
    tick(c.reloadTimer);
    ASSERT_TRUE(waitUntil([&] { return c.errorText().isEmpty(); }));
    EXPECT_EQ(c.totalDoctors(), 2);
    EXPECT_EQ(c.activeDoctors(), 1);
    EXPECT_EQ(c.todayTotal(), 2); // the one at midnight and the one half an hour later
    EXPECT_EQ(c.todayCompleted(), 1);
    EXPECT_EQ(c.todayPending(), 1);
    // The fee of the completed midnight booking; the pending one carries no fee.
    EXPECT_EQ(c.todayRevenue(), 500.0);
    EXPECT_EQ(c.ambulanceToday(), 1); // the call-centre booking is not one
    // The newest comes first by createdAt, or by the visit date when that is absent: one second,
    // one day and two days before midnight. Sorting by visit date alone would put Vikram, at
    // 00:30, on top.
    ASSERT_EQ(c.recentBookings().size(), 3);
    EXPECT_EQ(c.recentBookings()[0].patientName, "Unknown"); // dated a second before midnight, no createdAt
    EXPECT_EQ(c.recentBookings()[1].patientName, "Vikram");
    ASSERT_EQ(c.doctorBreakdown().size(), 2);
    EXPECT_EQ(c.doctorBreakdown()[0].doctorName, "Dr. One");
}

TEST_F(Oversight, DashboardTicksDoNotPileUpAndOnlyTheLatestLoadApplies)
{
    // Every reply of the first load comes late; its queries are answered after the delay.
    env.emulator().setFault(kDocuments, emu::Emulator::Fault(200, 700, {}, 2, true));
    auto& c = Registry::instance().put<DashboardController>([] { return new DashboardController; });
    // The two queries of the first load use up the fault, which covers two requests, so the retry
    // further down is answered without delay.
    ASSERT_TRUE(waitUntil([&] { return queries() == 2; }));
    for (int i = 0; i < 5; ++i) tick(c.reloadTimer); // skipped: a load is running
    // 50 ms gives a wrongly started load time to send its queries, yet is far below the 700 ms
    // that keep the first load running.
    QTest::qWait(50);
    EXPECT_EQ(queries(), 2);

    // A retry overtakes the slow load; a doctor added afterwards is seen by the slow load only.
    c.run(c.loadDashboard());
    // The wait is on the figures and not on loadRunning(), which stays true until the slow load
    // has ended too.
    ASSERT_TRUE(waitUntil([&] { return c.totalDoctors() == 2 && !c.isLoading(); }));
    // The slow queries are answered after this write and would count 3 doctors. The total staying
    // at 2 shows that the outdated result was dropped.
    env.emulator().putDocument("doctors", "d3", QJsonObject{{"isActive", QJsonObject{{"booleanValue", true}}}});
    ASSERT_TRUE(waitUntil([&] { return !c.loadRunning(); }));
    EXPECT_EQ(c.totalDoctors(), 2);
    EXPECT_EQ(c.errorText(), "");
}

TEST_F(Oversight, AnalyticsLoadsSwitchesPeriodWithoutRequestsAndKeepsFiguresOnFailure)
{
    auto& c = Registry::instance().put<AnalyticsController>([] { return new AnalyticsController; });
    ASSERT_TRUE(waitUntil([&] { return !c.isLoading(); }));
    ASSERT_EQ(c.errorText(), "");
    ASSERT_TRUE(c.overview().has_value());
    EXPECT_EQ(c.overview()->totalDoctors, 2);
    EXPECT_EQ(c.overview()->totalPatients, 1);
    EXPECT_EQ(c.overview()->bookingsToday, 2); // today only, from midnight on
    // The portal fee of 49 counts alone; had the text "8.82" been read as a number, the sum would
    // be 57.82.
    EXPECT_EQ(c.overview()->platformRevenue, 49.0); // a GST stored as text reads 0
    EXPECT_EQ(c.revenueTrend().size(), 12);
    ASSERT_EQ(c.doctorStats().size(), 2);
    EXPECT_EQ(c.doctorStats()[0].customUID, "DR0001");
    // A full load takes eight queries. The same count after the period changes shows that the
    // volumes are regrouped from data already held.
    EXPECT_EQ(queries(), 8);

    c.period.set(QStringLiteral("daily"));
    EXPECT_EQ(queries(), 8);
    ASSERT_EQ(c.bookingVolume().size(), 30);
    const auto& last = c.bookingVolume().back();
    EXPECT_EQ(last.appointments, 0); // counted on the days they were made
    EXPECT_EQ(last.ambulance, 1);
    // Index 29 is today, so 27 is two days ago and 28 is yesterday. The midnight booking falls on
    // 27. On 28 fall Vikram's and the one without createdAt, which is counted by its visit date: 1
    // + 2 = 3.
    EXPECT_EQ(c.bookingVolume()[27].appointments + c.bookingVolume()[28].appointments, 3);

    // A newly chosen key sorts in descending order and choosing it again reverses that, so Dr. One
    // with the 500 fee moves from first to last.
    c.sortDoctors(QStringLiteral("revenue"));
    EXPECT_EQ(c.sortKey(), "revenue");
    EXPECT_TRUE(c.sortDescending());
    EXPECT_EQ(c.doctorStats()[0].name, "Dr. One");
    c.sortDoctors(QStringLiteral("revenue"));
    EXPECT_FALSE(c.sortDescending());
    EXPECT_EQ(c.doctorStats()[0].name, "Dr. Two");

    // The fault hits a single request. One failed query out of the eight is enough to fail the
    // whole load, and the old figures and the chosen period must survive it.
    env.emulator().setFault(kDocuments, emu::Emulator::Fault(500, 0, {}, 1));
    waitFor(c.loadAll());
    EXPECT_EQ(c.errorText(), AnalyticsController::kLoadError);
    EXPECT_FALSE(c.isLoading());
    EXPECT_EQ(c.overview()->totalDoctors, 2);
    EXPECT_EQ(c.period(), "daily");
    // No clearFaults() is needed, since the fault was used up by the load before.
    waitFor(c.loadAll());
    EXPECT_EQ(c.errorText(), "");
}
