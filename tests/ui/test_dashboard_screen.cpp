#include "ui_support.h"

#include "modules/dashboard/dashboard_controller.h"
#include "modules/dashboard/dashboard_screen.h"
#include "widgets/breakdown_item.h"
#include "widgets/color_pane.h"

#include <QAbstractButton>
#include <QStackedWidget>

namespace {

QJsonObject typedTime(const QDateTime& t) { return {{"timestampValue", t.toUTC().toString(Qt::ISODate)}}; }

class DashboardScreenTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        signIn(QStringLiteral("admin@miravonte.in"));
        ASSERT_EQ(router().currentRoute(), "/dashboard");
        controller = Registry::instance().find<DashboardController>();
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !controller->isLoading(); }));
        QTest::qWait(20);
    }

    QString page() const { return find<QStackedWidget>("dashboardBody")->currentWidget()->objectName(); }
    QString statValue(const char* card) const { return find<QWidget>(card)->findChild<QLabel*>("statValue")->text(); }

    void addTodayAppointment(const QString& id, const char* status)
    {
        emulator().putDocument("bookings", id,
                               {{"bookingType", typedString("appointment")}, {"doctorId", typedString("doc_new")},
                                {"doctorName", typedString("Dr. New")}, {"patientName", typedString("  meena  devi ")},
                                {"status", typedString(status)},
                                {"date", typedTime(QDateTime(QDate::currentDate(), QTime(0, 0)))},
                                // Newer than any demo booking, whose times are set relative to today.
                                {"createdAt", typedTime(QDateTime::currentDateTime().addDays(400))}});
    }

    DashboardController* controller = nullptr;
};

} // namespace

TEST_F(DashboardScreenTest, ShowsTheFiguresAndRefreshesThemInPlaceOnEachTick)
{
    EXPECT_EQ(page(), "dashboardContent");
    EXPECT_EQ(statValue("statDoctors"), QString::number(controller->activeDoctors()));
    EXPECT_EQ(find<QWidget>("statDoctors")->findChild<QLabel*>("statSubtitle")->text(),
              QString::number(controller->totalDoctors()) + " total");
    const int before = controller->todayTotal();
    EXPECT_EQ(statValue("statTodayBookings"), QString::number(before));
    EXPECT_FALSE(find<QLabel>("dashboardDate")->text().isEmpty());

    // A booking rescheduled to today's midnight counts today; the next tick shows it in place.
    addTodayAppointment("bk_new_midnight", "confirmed");
    controller->reloadTimer->setInterval(30);
    ASSERT_TRUE(waitUntil([&] { return controller->todayTotal() == before + 1; }));
    QTest::qWait(20);
    EXPECT_EQ(page(), "dashboardContent");
    EXPECT_EQ(statValue("statTodayBookings"), QString::number(before + 1));
    EXPECT_EQ(find<BreakdownItem>("breakdownConfirmed")->count(), controller->todayConfirmed());
    EXPECT_EQ(find<BreakdownItem>("breakdownConfirmed")->total(), before + 1);
    // The newest booking heads the recent list, with the patient's initials.
    auto* first = find<QWidget>("recentRow_0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->findChild<QLabel*>("recentPatient")->text(), "  meena  devi ");
    EXPECT_EQ(first->findChild<InitialsCircle*>("recentAvatar")->text(), "MD");
}

TEST_F(DashboardScreenTest, AFailureStaysUntilALoadSucceeds)
{
    fixture->emulator().setFault(QStringLiteral("/v1/projects/"), emu::Emulator::Fault(503));
    waitFor(controller->loadDashboard());
    EXPECT_EQ(page(), "dashboardFailed");
    EXPECT_EQ(find<QLabel>("dashboardError")->text(), "Could not load dashboard data.");

    click(find<QAbstractButton>("dashboardRetry"));
    EXPECT_EQ(page(), "dashboardFailed"); // no zeros while the retry runs
    ASSERT_TRUE(waitUntil([&] { return !controller->loadRunning(); }));
    EXPECT_EQ(page(), "dashboardFailed");

    fixture->emulator().clearFaults();
    click(find<QAbstractButton>("dashboardRetry"));
    ASSERT_TRUE(waitUntil([&] { return page() == "dashboardContent"; }));
}

TEST_F(DashboardScreenTest, ListsStackAtEightHundredPixelsAndStandSideBySideAbove)
{
    auto* lists = find<QWidget>("dashboardLists");
    ASSERT_NE(lists, nullptr);
    lists->resize(800, lists->height());
    EXPECT_FALSE(lists->property("sideBySide").toBool());
    lists->resize(801, lists->height());
    EXPECT_TRUE(lists->property("sideBySide").toBool());
}

TEST(DashboardInitials, OfPatientNames)
{
    struct Case {
        const char *name, *initials;
    };
    for (const Case& c : {Case{"", "?"}, Case{"   ", "?"}, Case{"ravi", "R"}, Case{"anita rao kumar", "AR"},
                          Case{"  meena  devi ", "MD"}})
        EXPECT_EQ(DashboardScreen::initials(QString::fromUtf8(c.name)), c.initials) << c.name;
}
