/*
 * Drives the analytics page on the demo data plus seven added bookings and compares what its
 * widgets show with the figures its controller holds. The fixture opens the page and waits for the
 * first load; the tests then switch the period, sort the doctor table, or make a refresh fail.
 * Changing the period must work on the records already loaded, which is checked by counting
 * queries. Rows are replaced when the order changes, so a test settles before it reads them again.
 * The axis labels are tested on their own, without the page.
 */
#include "ui_support.h"

#include "modules/analytics/analytics_controller.h"
#include "widgets/charts/chart_parts.h"
#include "widgets/charts/share_bar.h"
#include "widgets/charts/stacked_bar_chart.h"
#include "widgets/charts/trend_chart.h"

#include <QAbstractButton>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QStackedBarSeries>
#include <QCategoryAxis>
#include <QLineSeries>
#include <QStackedWidget>

namespace {

// The controller is looked up anew for each test, after the page has been opened, and is only
// borrowed from the registry.
class AnalyticsScreenTest : public UiTest {
protected:
    // The extra bookings go in before the page opens, since later period changes do not query
    // again. Their fees run from 100 for Dr. Extra 0 to 100 * (6 + 1) = 700 for Dr. Extra 6, the
    // largest revenue that the sorting test relies on.
    void SetUp() override
    {
        UiTest::SetUp();
        // Twelve doctors with bookings: the table shows ten and counts the rest.
        for (int i = 0; i < 7; ++i)
            emulator().putDocument("bookings", QStringLiteral("x_%1").arg(i),
                                   {{"bookingType", typedString("appointment")},
                                    {"doctorId", typedString(QStringLiteral("x_doc_%1").arg(i))},
                                    {"doctorName", typedString(QStringLiteral("Dr. Extra %1").arg(i))},
                                    {"status", typedString("completed")},
                                    {"paymentStatus", typedString("paid")},
                                    {"doctorFeeSelected", typedBool(true)},
                                    {"consultationFee", QJsonObject{{"integerValue", QString::number(100 * (i + 1))}}}});
        signIn(QStringLiteral("admin@miravonte.in"));
        router().offAllNamed(QStringLiteral("/analytics"));
        controller = Registry::instance().find<AnalyticsController>();
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !controller->isLoading(); }));
        settle();
    }

    // Lets rebuilt rows get their geometry and replaced ones go.
    static void settle()
    {
        // The order matters: the wait lets pending handlers replace and lay out rows, and only
        // then are the old rows deleted. Otherwise a look-up by name could still meet an old row.
        QTest::qWait(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Counts the Firestore queries in the emulator's log. Tests compare two readings, so what the
    // page asked for while loading does not matter.
    int queries() const
    {
        int n = 0;
        for (const auto& r : fixture->emulator().requests()) n += r.path.endsWith(QLatin1String(":runQuery"));
        return n;
    }

    // The pages of the stack all exist at once, so finding one says nothing about what is shown;
    // the name of the current page does.
    QString bodyPage() const { return find<QStackedWidget>("analyticsBody")->currentWidget()->objectName(); }

    AnalyticsController* controller = nullptr;
};

QStringList axisLabels(QCategoryAxis* axis) { return axis->categoriesLabels(); }

} // namespace

TEST_F(AnalyticsScreenTest, PeriodSwitchRedrawsChartsFromLoadedRecords)
{
    auto* revenue = find<TrendChart>("revenueChart");
    auto* volume = find<StackedBarChart>("volumeChart");
    ASSERT_NE(revenue, nullptr);
    ASSERT_NE(volume, nullptr);
    // Kept to show later that switching the period fills this same series and does not make
    // another.
    QLineSeries* line = revenue->line();
    // With the months at positions 0 to 11, the labels stand at 0, 2, 4, 6, 8, 10 and 11, which
    // makes seven.
    EXPECT_EQ(axisLabels(revenue->bottomAxis()).size(), 7); // twelve months, every other one and the last
    EXPECT_FALSE(find<QWidget>("analyticsSummary")->isHidden());

    const int before = queries();
    click(find<QAbstractButton>("periodDaily"));
    EXPECT_EQ(controller->period(), "daily");
    EXPECT_EQ(queries(), before);
    EXPECT_EQ(revenue->line(), line); // the same series, new points
    EXPECT_EQ(axisLabels(revenue->bottomAxis()).size(), 7);
    EXPECT_EQ(volume->segment(0)->count(), 30);
    for (const QPointF& p : line->points()) {
        EXPECT_GE(p.y(), 0.0);
        EXPECT_LE(p.y(), controller->maxRevenue());
    }
    // The axis ends a fifth above the highest revenue, at 1200 for a maximum of 1000. With no
    // revenue it ends at 1, so that it still has a height.
    EXPECT_DOUBLE_EQ(revenue->top(), controller->maxRevenue() > 0 ? controller->maxRevenue() * 1.2 : 1.0);

    // Bars keep their pixel width whatever the number of groups and the chart's width.
    const auto barPixels = [&] {
        QTest::qWait(20);
        // Qt takes the bar width as a share of one category, so pixels are that share times the
        // width of a category. On a 600 px plot with 30 days a category is 20 px wide, and a share
        // of 0.4 gives 8 px.
        return volume->series()->barWidth() * volume->view()->chart()->plotArea().width() / volume->segment(0)->count();
    };
    // Thirty groups here, then twelve, then twelve in a wider window: the bar stays at 8 px within
    // half a pixel. A fixed share would make it two and a half times as wide after the switch to
    // twelve.
    EXPECT_NEAR(barPixels(), 8.0, 0.5);
    click(find<QAbstractButton>("periodWeekly"));
    EXPECT_EQ(volume->segment(0)->count(), 12);
    EXPECT_NEAR(barPixels(), 8.0, 0.5);
    root->resize(1600, 720);
    EXPECT_NEAR(barPixels(), 8.0, 0.5);
    EXPECT_EQ(queries(), before);
}

// Value labels stand where their text is true: a format too coarse for the quarters of the
// axis labels 0 and the top only.
TEST(ChartValueLabels, QuartersThatTheFormatCannotTellApartAreLeftOut)
{
    // One format rounds and the other cuts off. For a top of 1 the quarters would read ₹0, ₹1 and
    // ₹1, repeating the ends. For a top of 6 they read 1, 3 and 4, which differ, so these labels
    // stay although 1.5 and 4.5 are cut.
    const auto rupees = [](double v) { return QStringLiteral("₹%1").arg(qRound(v)); };
    const auto count = [](double v) { return QString::number(int(v)); };
    const struct {
        double top;
        std::function<QString(double)> format;
        QList<std::pair<QString, double>> labels;
    } cases[] = {
        {1.0, rupees, {{"₹0", 0.0}, {"₹1", 1.0}}},
        {1.2, count, {{"0", 0.0}, {"1", 1.2}}},
        {6000.0, rupees, {{"₹0", 0.0}, {"₹1500", 1500.0}, {"₹3000", 3000.0}, {"₹4500", 4500.0}, {"₹6000", 6000.0}}},
        {6.0, count, {{"0", 0.0}, {"1", 1.5}, {"3", 3.0}, {"4", 4.5}, {"6", 6.0}}},
    };
    for (const auto& c : cases) {
        QCategoryAxis axis;
        ChartParts::setValueLabels(&axis, 99, c.format); // labels of an earlier top go
        ChartParts::setValueLabels(&axis, c.top, c.format);
        QList<std::pair<QString, double>> got;
        // A category axis needs unique label texts, so a label can serve as the key for its
        // position; endValue is the upper end of its category.
        for (const QString& label : axis.categoriesLabels()) got.append({label, axis.endValue(label)});
        EXPECT_EQ(got, c.labels) << "top " << c.top;
    }
}

TEST_F(AnalyticsScreenTest, DoctorTableSortsByTheClickedColumn)
{
    // Reads the shown rows by index, from top to bottom. A missing row is skipped, so it shows up
    // as a shorter list.
    const auto names = [&] {
        QStringList out;
        for (int i = 0; i < 10; ++i)
            if (auto* row = find<QWidget>(QStringLiteral("doctorRow_%1").arg(i)))
                out << row->findChild<QLabel*>("doctorName")->text();
        return out;
    };
    EXPECT_EQ(names().size(), 10);
    // With ten doctors or fewer there would be no rest to count and the label checked next would
    // mean nothing.
    ASSERT_GT(controller->doctorStats().size(), 10);
    EXPECT_EQ(find<QLabel>("moreDoctors")->text(),
              QStringLiteral("+ %1 more doctors").arg(controller->doctorStats().size() - 10));
    EXPECT_EQ(find<QWidget>("sortBookings")->property("arrow").toString(), "down");

    click(find<QAbstractButton>("sortRevenue"));
    settle();
    EXPECT_EQ(controller->sortKey(), "revenue");
    EXPECT_EQ(find<QWidget>("sortRevenue")->property("arrow").toString(), "down");
    // An invalid value means the property was taken away, so one column at a time carries the
    // arrow.
    EXPECT_FALSE(find<QWidget>("sortBookings")->property("arrow").isValid());
    const QStringList descending = names();
    const QList<Analytics::DoctorAnalyticsStat> stats = controller->doctorStats();
    for (int i = 1; i < stats.size(); ++i) EXPECT_GE(stats[i - 1].revenue, stats[i].revenue);

    click(find<QAbstractButton>("sortRevenue"));
    settle();
    EXPECT_EQ(find<QWidget>("sortRevenue")->property("arrow").toString(), "up");
    // The second click on the same column turns the order round, which puts the 700 of Dr. Extra 6
    // at the end.
    EXPECT_EQ(controller->doctorStats().back().name, "Dr. Extra 6"); // the largest revenue, last
    EXPECT_NE(names(), descending);
}

TEST_F(AnalyticsScreenTest, AFailedRefreshShowsTheErrorUntilALoadSucceeds)
{
    // The page opens on months, so choosing days here lets the last line tell whether the choice
    // outlived the failed loads.
    click(find<QAbstractButton>("periodDaily"));
    // This fault stays until clearFaults, so both the refresh and the first retry meet it.
    fixture->emulator().setFault(QStringLiteral("/v1/projects/"), emu::Emulator::Fault(503));
    click(find<QAbstractButton>("analyticsRefresh"));
    ASSERT_TRUE(waitUntil([&] { return !controller->isLoading(); }));
    EXPECT_EQ(bodyPage(), "analyticsFailed");
    EXPECT_TRUE(find<QLabel>("analyticsError")->isVisible());
    EXPECT_EQ(find<QLabel>("analyticsError")->text(), "Could not load analytics data. Try refreshing.");

    // A retry that fails again leaves the message; one that succeeds brings the figures back.
    click(find<QAbstractButton>("analyticsRetry"));
    // Checked right after the click, while the load is still running: the button is off, so a
    // second retry cannot start, and the message stays in place.
    EXPECT_FALSE(find<QAbstractButton>("analyticsRetry")->isEnabled());
    EXPECT_TRUE(find<QLabel>("analyticsError")->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !controller->isLoading(); }));
    EXPECT_TRUE(find<QLabel>("analyticsError")->isVisible());
    fixture->emulator().clearFaults();
    click(find<QAbstractButton>("analyticsRetry"));
    ASSERT_TRUE(waitUntil([&] { return !controller->isLoading(); }));
    EXPECT_EQ(bodyPage(), "analyticsContent");
    EXPECT_TRUE(find<QWidget>("revenueChart")->isVisible());
    EXPECT_EQ(controller->period(), "daily");
}

TEST_F(AnalyticsScreenTest, StatusSectionsShowTheirCounts)
{
    // The statistics are optional values, and reading them is sound here because SetUp has waited
    // for the load to end.
    const Analytics::LabStats lab = *controller->labStats();
    auto* pending = find<ShareBar>("labBar_Pending");
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->count(), lab.pending);
    EXPECT_EQ(pending->total(), lab.total());
    const Analytics::AirAmbulanceStats air = *controller->airStats();
    // Without requests there is no share to work out, as the total is the divisor.
    if (air.total > 0) {
        auto* contacted = find<ShareBar>("funnelBar_Contacted");
        EXPECT_EQ(contacted->count(), air.contactedOrLater());
        // Count and whole percentage in one text: 3 of 4 requests would read "3 (75%)".
        EXPECT_EQ(contacted->trailingText(),
                  QString::number(air.contactedOrLater()) + " ("
                      + Analytics::fixedText(100.0 * air.contactedOrLater() / air.total, 0) + "%)");
    }
    const Analytics::AmbulanceStats fleet = *controller->ambulanceStats();
    EXPECT_EQ(find<QWidget>("fleetLegend_0")->findChild<QLabel*>()->text(), "Available " + QString::number(fleet.available));
    auto* trips = find<QWidget>("statTotalTrips")->findChild<QLabel*>("miniStatValue");
    EXPECT_EQ(trips->text(), QString::number(fleet.totalTrips));
}
