/*
 * Feeds small hand-built booking, ambulance and doctor maps to the static functions of
 * DashboardFigures and compares the returned figures. The instant kNow is passed in as "now", so
 * no test depends on the day it runs. computeBookings takes the bookings first and the ambulance
 * records second, and fills one BookingFigures with day and month counts, revenue, a per-doctor
 * breakdown and the recent list. Stored values often have the wrong type on purpose, since which
 * types count is a rule checked here.
 */
#include "modules/dashboard/dashboard_figures.h"

#include <gtest/gtest.h>

namespace {

// An instant given in the machine's local time (the suite runs in two zones).
QDateTime local(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    // Built in local time but handed over in UTC, as a stored timestamp might be. In Asia/Kolkata
    // local midnight of 7 March is 18:30 UTC on 6 March, so figures that took the day from the UTC
    // date would fail there while still passing under UTC.
    return QDateTime(QDate(y, m, d), QTime(h, mi, s, ms)).toUTC();
}

// Friday 2025-03-07, mid-morning.
const QDateTime kNow = local(2025, 3, 7, 10, 15);

// The defaults give a booking that counts everywhere: completed, paid, fee 100. A test then spoils
// one property at a time. Passing Value() stores a null under the key, which stands for an absent
// value in the tables below.
ValueMap appointment(Value date, QString status = QStringLiteral("completed"), Value fee = 100,
                     Value feePaid = true)
{
    return ValueMap{{"bookingType", "appointment"}, {"date", std::move(date)}, {"status", std::move(status)},
                    {"consultationFee", std::move(fee)}, {"doctorFeePaid", std::move(feePaid)}};
}

} // namespace

TEST(DashboardFigures, TodayAndThisMonthAreLocalHalfOpenWindows)
{
    struct Case {
        const char* what;
        Value date;
        bool today, month;
    };
    // Both windows include their start and exclude their end: 7 March 23:59:59.999 is still today,
    // 8 March 00:00 is not. The month runs to 1 April 00:00 rather than to kNow, so tomorrow's
    // booking already counts for the month. Text that spells today's date counts for neither
    // window.
    const Case cases[] = {
        {"today at local midnight (a reschedule)", local(2025, 3, 7), true, true},
        {"a second after midnight", local(2025, 3, 7, 0, 0, 1), true, true},
        {"half past midnight", local(2025, 3, 7, 0, 30), true, true},
        {"last moment of today", local(2025, 3, 7, 23, 59, 59, 999), true, true},
        {"tomorrow at midnight", local(2025, 3, 8), false, true},
        {"last moment of yesterday", local(2025, 3, 6, 23, 59, 59, 999), false, true},
        {"the 1st at midnight", local(2025, 3, 1), false, true},
        {"last moment of last month", local(2025, 2, 28, 23, 59, 59, 999), false, false},
        {"the 1st of next month", local(2025, 4, 1), false, false},
        {"later next month", local(2025, 4, 20, 9), false, false},
        {"a date stored as text", "2025-03-07T10:00:00", false, false},
        {"no date", Value(), false, false},
    };
    for (const Case& c : cases) {
        // One booking per call, so each count is 0 or 1 and a failure points to a single date.
        const BookingFigures f = DashboardFigures::computeBookings({appointment(c.date)}, {}, kNow);
        EXPECT_EQ(f.todayTotal, c.today ? 1 : 0) << c.what;
        EXPECT_EQ(f.todayCompleted, c.today ? 1 : 0) << c.what;
        EXPECT_EQ(f.todayRevenue, c.today ? 100.0 : 0.0) << c.what;
        EXPECT_EQ(f.monthBookings, c.month ? 1 : 0) << c.what;
        EXPECT_EQ(f.monthRevenue, c.month ? 100.0 : 0.0) << c.what;
        // The breakdown covers today's bookings, so one from elsewhere in the month adds to
        // monthBookings but gives no doctor row.
        EXPECT_EQ(f.doctorBreakdown.size(), c.today ? 1 : 0) << c.what;
    }
}

TEST(DashboardFigures, RevenueCountsPaidFeesOfCompletedAppointmentsOnly)
{
    struct Case {
        const char* what;
        ValueMap booking;
        double revenue;
    };
    // Later than kNow (10:15) but still today: revenue is not cut off at the current time.
    const QDateTime at = local(2025, 3, 7, 11);
    // Three conditions must hold together: status "completed", doctorFeePaid as the boolean true,
    // and a numeric fee. The texts "true" and "500" are not converted, so each of them brings the
    // revenue to 0.
    const Case cases[] = {
        {"integer fee", appointment(at, "completed", 500, true), 500.0},
        {"double fee", appointment(at, "completed", 1250.5, true), 1250.5},
        {"fee paid absent", appointment(at, "completed", 500, Value()), 0.0},
        {"fee paid false", appointment(at, "completed", 500, false), 0.0},
        {"fee paid as text", appointment(at, "completed", 500, "true"), 0.0},
        {"confirmed", appointment(at, "confirmed", 500, true), 0.0},
        {"fee as text", appointment(at, "completed", "500", true), 0.0},
        {"fee absent", appointment(at, "completed", Value(), true), 0.0},
    };
    for (const Case& c : cases) {
        const BookingFigures f = DashboardFigures::computeBookings({c.booking}, {}, kNow);
        EXPECT_EQ(f.todayRevenue, c.revenue) << c.what;
        EXPECT_EQ(f.monthRevenue, c.revenue) << c.what;
        // The booking gets a doctor row even when it earns nothing. The assertion stops the test
        // before the next line indexes an empty list.
        ASSERT_EQ(f.doctorBreakdown.size(), 1) << c.what;
        EXPECT_EQ(f.doctorBreakdown[0].revenue, c.revenue) << c.what;
    }
}

TEST(DashboardFigures, StatusCountsAndBreakdownByDoctorInFirstMetOrder)
{
    const QDateTime at = local(2025, 3, 7, 9);
    std::vector<ValueMap> bookings;
    // Each booking carries a fee of 300 but is unpaid unless told otherwise, so the third one
    // alone brings in revenue.
    const auto add = [&](Value doctorId, Value doctorName, const char* status, Value feePaid = false) {
        ValueMap m = appointment(at, status, 300, std::move(feePaid));
        m.set("doctorId", std::move(doctorId));
        m.set("doctorName", std::move(doctorName));
        bookings.push_back(m);
    };
    add("doc_b", "Dr. B", "confirmed");
    add("doc_a", "Dr. A", "pending");
    // Same id under a new name: it joins the existing row, which keeps the first name it met, "Dr.
    // B".
    add("doc_b", "Dr. B renamed", "completed", true);
    // Bookings without a doctor id share one row. It is named "Unknown" here, and the name given
    // by the next booking does not replace it.
    add(Value(), Value(), "no_show");
    add(Value(), "Dr. Nobody", "pending");
    add(42, "Dr. Numeric", "cancelled");
    add("42", "Dr. Text", "confirmed");

    const BookingFigures f = DashboardFigures::computeBookings(bookings, {}, kNow);
    // The four status counts add up to 6, not 7, because "no_show" counts in the total and in no
    // status figure.
    EXPECT_EQ(f.todayTotal, 7);
    EXPECT_EQ(f.todayConfirmed, 2);
    EXPECT_EQ(f.todayPending, 2);
    EXPECT_EQ(f.todayCompleted, 1);
    EXPECT_EQ(f.todayCancelled, 1);
    EXPECT_EQ(f.todayRevenue, 300.0);

    // After the name come total, confirmed, pending and revenue. Dr. B has one confirmed and one
    // completed booking, hence 2, 1, 0 and the single paid fee of 300. The comparison also fixes
    // the row order.
    const QList<DashboardStat> expected = {
        {"Dr. B", 2, 1, 0, 300.0},
        {"Dr. A", 1, 0, 1, 0.0},
        {"Unknown", 2, 0, 1, 0.0},
        {"Dr. Numeric", 2, 1, 0, 0.0}, // the number 42 and the text 42 are one doctor
    };
    EXPECT_EQ(f.doctorBreakdown, expected);
}

TEST(DashboardFigures, AmbulanceTodayCountsCreatedTimestampsOfToday)
{
    // The first two entries fall within today. The text names today's date but is not a timestamp,
    // and the last entry has no createdAt, so neither counts.
    const std::vector<ValueMap> ambulance = {
        {{"createdAt", local(2025, 3, 7)}},
        {{"createdAt", local(2025, 3, 7, 0, 20)}},
        {{"createdAt", local(2025, 3, 8)}},
        {{"createdAt", local(2025, 3, 6, 23, 59)}},
        {{"createdAt", "2025-03-07T10:00:00"}},
        {{"status", "pending"}},
    };
    EXPECT_EQ(DashboardFigures::computeBookings({}, ambulance, kNow).ambulanceToday, 2);
}

TEST(DashboardFigures, RecentAreTheTenNewestByCreatedElseDate)
{
    std::vector<ValueMap> bookings;
    // Twelve created on 1..12 March in a shuffled order, one with only a date, one with neither.
    for (int day : {5, 12, 1, 9, 3, 11, 7, 2, 10, 6, 4, 8}) {
        // Every date here is 1 April, later than each createdAt. Sorting by date would leave these
        // twelve tied, so the expected order can come only from createdAt.
        bookings.push_back(ValueMap{{"patientName", QStringLiteral("P%1").arg(day)},
                                    {"createdAt", local(2025, 3, day, 8)},
                                    {"date", local(2025, 4, 1)},
                                    {"status", "pending"}});
    }
    // Without createdAt its date is used: noon on 10 March falls between P11 (11 March, 08:00) and
    // P10 (10 March, 08:00).
    bookings.push_back(ValueMap{{"patientName", "Dated only"}, {"date", local(2025, 3, 10, 12)}});
    // The text would be the newest if it were parsed. As it is not a timestamp, this booking has
    // no time to sort by and drops out of the ten.
    bookings.push_back(ValueMap{{"createdAt", "2025-03-20T08:00:00"}});

    const BookingFigures f = DashboardFigures::computeBookings(bookings, {}, kNow);
    QStringList names;
    for (const RecentBooking& r : f.recentBookings) names << r.patientName;
    EXPECT_EQ(names, (QStringList{"P12", "P11", "Dated only", "P10", "P9", "P8", "P7", "P6", "P5", "P4"}));
    // The entry shows the booking's own date, not the createdAt that decided its place.
    EXPECT_EQ(f.recentBookings[0].date, local(2025, 4, 1));
    EXPECT_EQ(f.recentBookings[0].status, "pending");

    // Fewer than ten: all, the one without any time last; absent texts take their defaults.
    const BookingFigures few = DashboardFigures::computeBookings(
        {ValueMap{{"date", "2025-03-07"}, {"patientName", 7}}, ValueMap{{"createdAt", local(2025, 1, 1)}}}, {}, kNow);
    ASSERT_EQ(few.recentBookings.size(), 2);
    // This booking was second in the input and moved up because it has a creation time. Its date
    // stays invalid: createdAt serves for sorting and is not copied into the shown date.
    EXPECT_EQ(few.recentBookings[0], (RecentBooking{"Unknown", "", "", QDateTime()}));
    EXPECT_EQ(few.recentBookings[1], (RecentBooking{"7", "", "", QDateTime()}));
}

TEST(DashboardFigures, NothingAtAll)
{
    const BookingFigures f = DashboardFigures::computeBookings({}, {}, kNow);
    EXPECT_EQ(f.todayTotal + f.todayConfirmed + f.todayPending + f.todayCompleted + f.todayCancelled, 0);
    EXPECT_EQ(f.monthBookings + f.ambulanceToday, 0);
    EXPECT_EQ(f.todayRevenue, 0.0);
    EXPECT_EQ(f.monthRevenue, 0.0);
    EXPECT_TRUE(f.recentBookings.isEmpty());
    EXPECT_TRUE(f.doctorBreakdown.isEmpty());
}

TEST(DashboardFigures, DoctorsCountActiveOnlyForBooleanTrue)
{
    // A missing isActive counts as inactive here, whereas HospitalModel::fromMap and
    // LabModel::fromMap read it as active.
    const DoctorCounts c = DashboardFigures::countDoctors(
        {ValueMap{{"isActive", true}}, ValueMap{{"isActive", false}}, ValueMap{}, ValueMap{{"isActive", "true"}}});
    EXPECT_EQ(c.total, 4);
    EXPECT_EQ(c.active, 1);
}
