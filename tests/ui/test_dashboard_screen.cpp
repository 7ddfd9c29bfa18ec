/*
 * Checks the dashboard page against an emulated backend: figures, failure page, list layout,
 * patient initials and the painted doctor list. The fixture signs in, lands on the dashboard and
 * waits for the first load, so each of its tests starts from loaded data. From there a test
 * changes the emulator's documents or faults, or sets the controller's state directly, and reads
 * the result from the widgets by object name. Controller and screen meet through the event loop,
 * so a change needs a wait before widgets are read. The initials test needs no fixture, as it
 * calls a static function.
 */
#include "ui_support.h"

#include "modules/dashboard/dashboard_controller.h"
#include "modules/dashboard/dashboard_screen.h"
#include "widgets/breakdown_item.h"
#include "widgets/color_pane.h"

#include "core/text.h"
#include "core/theme.h"

#include <QAbstractButton>
#include <QListView>
#include <QSignalSpy>
#include <QStackedWidget>

namespace {

// Converts to UTC before formatting, so local midnight keeps its instant: in a zone five hours
// ahead of UTC it is written as 19:00 of the day before.
QJsonObject typedTime(const QDateTime& t) { return {{"timestampValue", t.toUTC().toString(Qt::ISODate)}}; }

class DashboardScreenTest : public UiTest {
protected:
    // The order matters: the controller is looked up only after the sign-in has led to the
    // dashboard, and no figure is read until its first load has ended. The short wait afterwards
    // lets the screen take over the loaded values.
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

    // The object name of the stacked page on show, which is how the tests tell the content from
    // the failure page.
    QString page() const { return find<QStackedWidget>("dashboardBody")->currentWidget()->objectName(); }
    // The search starts at the card because the label name is not unique to one card; a search
    // from the root could return another card's figure.
    QString statValue(const char* card) const { return find<QWidget>(card)->findChild<QLabel*>("statValue")->text(); }

    // Puts in a booking for today at local midnight, the earliest instant that still belongs to
    // today. The patient name keeps its stray spaces on purpose, as the row text and the initials
    // treat them differently.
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

    // Borrowed from the registry and looked up again in every SetUp; the fixture does not delete
    // it.
    DashboardController* controller = nullptr;
};

} // namespace

TEST_F(DashboardScreenTest, ShowsTheFiguresAndRefreshesThemInPlaceOnEachTick)
{
    EXPECT_EQ(page(), "dashboardContent");
    EXPECT_EQ(statValue("statDoctors"), QString::number(controller->activeDoctors()));
    EXPECT_EQ(find<QWidget>("statDoctors")->findChild<QLabel*>("statSubtitle")->text(),
              QString::number(controller->totalDoctors()) + " total");
    // The demo data decides how many bookings today has, so the test compares with this starting
    // figure instead of a fixed number.
    const int before = controller->todayTotal();
    EXPECT_EQ(statValue("statTodayBookings"), QString::number(before));
    EXPECT_FALSE(find<QLabel>("dashboardDate")->text().isEmpty());

    // A booking rescheduled to today's midnight counts today; the next tick shows it in place.
    addTodayAppointment("bk_new_midnight", "confirmed");
    // Shortens the reload period to 30 ms so that the next tick comes well within the wait; the
    // test itself never calls a load.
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
    // The row shows the name exactly as stored, while the avatar skips the extra spaces and takes
    // M and D from the two words.
    EXPECT_EQ(first->findChild<QLabel*>("recentPatient")->text(), "  meena  devi ");
    EXPECT_EQ(first->findChild<InitialsCircle*>("recentAvatar")->text(), "MD");
}

TEST_F(DashboardScreenTest, AFailureStaysUntilALoadSucceeds)
{
    // This fault stays until clearFaults, so both the load below and the first retry fail.
    fixture->emulator().setFault(QStringLiteral("/v1/projects/"), emu::Emulator::Fault(503));
    waitFor(controller->loadDashboard());
    EXPECT_EQ(page(), "dashboardFailed");
    EXPECT_EQ(find<QLabel>("dashboardError")->text(), "Could not load dashboard data.");

    click(find<QAbstractButton>("dashboardRetry"));
    EXPECT_EQ(page(), "dashboardFailed"); // no zeros while the retry runs
    // The page name is the same before and after the failed retry, so the end of the load is the
    // only thing to wait for.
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
    // 800 is the last stacked width and 801 the first with both lists in a row. The property is
    // read without a wait, so the switch has to happen within the resize.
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
    // Blank names give a question mark, one word gives one letter, and longer names use the first
    // two words: "anita rao kumar" becomes AR, not AK.
    for (const Case& c : {Case{"", "?"}, Case{"   ", "?"}, Case{"ravi", "R"}, Case{"anita rao kumar", "AR"},
                          Case{"  meena  devi ", "MD"}})
        EXPECT_EQ(DashboardScreen::initials(QString::fromUtf8(c.name)), c.initials) << c.name;
}

// Today's bookings by doctor are painted rows of one list: no widget a doctor, a line under each
// row, the same figures again change nothing, and a long name is cut at the row's width.
TEST_F(DashboardScreenTest, DoctorRowsArePaintedInOneList)
{
    auto* list = find<QListView>("doctorStatList");
    ASSERT_NE(list, nullptr);
    QList<DashboardStat> stats;
    for (int i = 0; i < 300; ++i)
        stats.append({QStringLiteral("Dr. Number %1").arg(i), i % 7, i % 3, i % 4, double(i * 100)});
    // Markup and 200 letters in one name: the tooltip must carry the whole text, passed through
    // plainToolTip so the tags are not taken as formatting.
    stats[1].doctorName = QStringLiteral("<b>Dr.</b> ") + QString(200, u'x');
    controller->doctorBreakdown.set(stats);
    QTest::qWait(20);
    ASSERT_EQ(list->model()->rowCount(), 300);
    EXPECT_EQ(list->model()->index(1, 0).data(Qt::ToolTipRole).toString(), plainToolTip(stats[1].doctorName));
    const int rowHeight = list->visualRect(list->model()->index(0, 0)).height();
    // The list is as tall as its 300 rows together, so it has nothing to scroll by itself.
    EXPECT_EQ(list->height(), 300 * rowHeight);

    // The line under the first row, across the row.
    list->parentWidget()->resize(360, list->parentWidget()->height());
    const QImage image = list->grab(QRect(0, 0, list->width(), 3 * rowHeight)).toImage();
    // Rows count from 0, so rowHeight - 1 is the last pixel line of the first row. The sample at
    // half height must be white, which shows that the line colour does not fill the row.
    EXPECT_EQ(image.pixelColor(list->width() / 2, rowHeight - 1), QColor(AppTheme::kInputBorder));
    EXPECT_EQ(image.pixelColor(list->width() / 2, rowHeight / 2), QColor(AppTheme::kWhite));

    // A reload with the same doctors reports nothing; a changed one reports only its row.
    QSignalSpy reset(list->model(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(list->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(list->model(), &QAbstractItemModel::rowsInserted);
    // One figure of row 5 differs and 299 rows are equal, so exactly one dataChanged is expected;
    // its first argument is the top left index, which gives the row.
    stats[5].total += 1;
    controller->doctorBreakdown.set(stats);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.front().at(0).value<QModelIndex>().row(), 5);

    // With no doctors the list gives way to the empty label, rather than staying as a list of
    // height zero.
    controller->doctorBreakdown.set({});
    QTest::qWait(20);
    EXPECT_TRUE(find<QLabel>("doctorsEmpty")->isVisible());
    EXPECT_FALSE(list->isVisible());
}
