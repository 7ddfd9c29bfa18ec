/*
 * Checks the figures, charts and texts of the analytics module against small sets of stored
 * records and a fixed "now". A test fills the lists in Docs, turns them into AnalyticsData with
 * data(), and passes that to a metric function, together with kNow or with the buckets that
 * bucketsAt derives from it. A trend has one point per bucket, in the same order, which is why
 * tests can pick a day by index. Dates are built through local(), so the expected days hold in
 * whatever zone the tests run.
 */
#include "modules/analytics/analytics_metrics.h"

#include <gtest/gtest.h>

using namespace Analytics;

namespace {

// An instant given in the machine's local time (the suite runs in two zones).
QDateTime local(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    // The parts are read as local time and then converted, so the instant differs between zones
    // while its local calendar day stays the same. Writing UTC times directly would move records
    // near midnight into another day in some zones.
    return QDateTime(QDate(y, m, d), QTime(h, mi, s)).toUTC();
}

// Friday 2025-03-07 at noon.
const QDateTime kNow = local(2025, 3, 7, 12);

struct Docs {
    std::vector<ValueMap> appointments, ambulanceBookings, labBookings, patients, ambulances, airQueries, doctors,
        ledger;
    AnalyticsData data() const
    {
        // The eight lists have the same type, so a swapped pair would still compile. Keep this
        // order in step with the parameters of fromDocs.
        return AnalyticsData::fromDocs(appointments, ambulanceBookings, labBookings, patients, ambulances, airQueries,
                                       doctors, ledger);
    }
};

// The key of the one bucket a single appointment counted in, or "" when it counted nowhere.
QString countedIn(Period period, const ValueMap& appointment)
{
    Docs docs;
    docs.appointments = {appointment};
    const Buckets b = bucketsAt(period, kNow);
    const QList<BookingVolumePoint> volume = bookingVolume(docs.data(), b);
    // Keys are appended rather than returned at the first hit, so an appointment counted in two
    // buckets gives a joined text that matches no expected key. This relies on volume and b.keys
    // running in parallel.
    QString key;
    for (int i = 0; i < volume.size(); ++i)
        if (volume[i].appointments) key += b.keys[i];
    return key;
}

ValueMap paid(Value portalFee, Value gst, QString paymentStatus = QStringLiteral("paid"))
{
    // The creation day, 2 March, decides the bucket in which the revenue trend must show these
    // amounts.
    return ValueMap{{"paymentStatus", paymentStatus}, {"portalFee", std::move(portalFee)}, {"gstAmount", std::move(gst)},
                    {"createdAt", local(2025, 3, 2, 10)}};
}

} // namespace

TEST(AnalyticsBuckets, KeysLabelsAndStartOfEachPeriod)
{
    struct Case {
        Period period;
        int count;
        const char *firstKey, *lastKey, *firstLabel, *lastLabel;
        QDateTime start;
    };
    // The last bucket is the one holding kNow. A week is keyed by its Monday: Friday 7 March 2025
    // belongs to 3 March, and eleven weeks earlier is 16 December 2024. Twelve months ending in
    // March 2025 begin with April 2024.
    for (const Case& c : {Case{Period::Daily, 30, "2025-02-06", "2025-03-07", "06 Feb", "07 Mar", local(2025, 2, 6)},
                          Case{Period::Weekly, 12, "2024-12-16", "2025-03-03", "16/Dec", "03/Mar", local(2024, 12, 16)},
                          Case{Period::Monthly, 12, "2024-04", "2025-03", "Apr 24", "Mar 25", local(2024, 4, 1)}}) {
        const Buckets b = bucketsAt(c.period, kNow);
        // An assertion rather than an expectation, because front() and back() below need a list
        // that is not empty.
        ASSERT_EQ(b.size(), c.count);
        EXPECT_EQ(b.keys.front(), c.firstKey);
        EXPECT_EQ(b.keys.back(), c.lastKey);
        EXPECT_EQ(b.labels.front(), c.firstLabel);
        EXPECT_EQ(b.labels.back(), c.lastLabel);
        EXPECT_EQ(b.start(), c.start);
        // removeDuplicates changes the list and returns how many entries it dropped, so it works
        // on a copy, and 0 means the keys are unique.
        QStringList keys = b.keys;
        EXPECT_EQ(keys.removeDuplicates(), 0);
    }
    // Months before January roll back into the previous year.
    EXPECT_EQ(bucketsAt(Period::Monthly, local(2025, 1, 15)).keys.front(), "2024-02");
    // 9 March 2025 is a Sunday, the last day of the week that began on Monday the 3rd.
    EXPECT_EQ(bucketKey(Period::Weekly, QDate(2025, 3, 9)), "2025-03-03");
    // The year is written without leading zeros, while the month keeps two digits.
    EXPECT_EQ(bucketKey(Period::Monthly, QDate(987, 1, 31)), "987-01");
    EXPECT_EQ(periodOf("daily"), Period::Daily);
    // An unknown period name falls back to monthly.
    EXPECT_EQ(periodOf("hourly"), Period::Monthly);
}

TEST(AnalyticsBuckets, LabelsOfOddKeys)
{
    struct Case {
        Period period;
        const char *key, *label;
    };
    // A daily or monthly key with too few parts is returned unchanged. When the parts are there
    // but the month cannot be used, as with "y" or 13, January stands in, so "2025-13" reads "Jan
    // 25".
    for (const Case& c : {Case{Period::Daily, "2025-03", "2025-03"}, Case{Period::Weekly, "x-y-07", "07/Jan"},
                          Case{Period::Monthly, "2025", "2025"}, Case{Period::Monthly, "2025-13", "Jan 25"},
                          Case{Period::Daily, "2025-12-31", "31 Dec"}})
        EXPECT_EQ(bucketLabel(c.period, c.key), c.label) << c.key;
}

TEST(AnalyticsBuckets, RecordsCountUnderTheLocalDayOfTheirInstant)
{
    struct Case {
        const char* what;
        Period period;
        ValueMap booking;
        const char* key; // "" = counted nowhere
    };
    // What counts is whether a bucket exists for the local day, not whether the instant is past. 8
    // March lies after kNow but still falls in the March bucket, while the daily list ends on 7
    // March and leaves it out. createdAt takes precedence over date, and date is used only when
    // createdAt is not a timestamp; without a usable timestamp the record counts nowhere.
    const Case cases[] = {
        {"before the monthly period", Period::Monthly, {{"createdAt", local(2024, 3, 31, 12)}}, ""},
        {"first instant of the monthly period", Period::Monthly, {{"createdAt", local(2024, 4, 1)}}, "2024-04"},
        {"date next month, no createdAt", Period::Monthly, {{"date", local(2025, 3, 8)}}, "2025-03"},
        {"date next month, daily", Period::Daily, {{"date", local(2025, 3, 8)}}, ""},
        {"half past midnight today", Period::Daily, {{"createdAt", local(2025, 3, 7, 0, 30)}}, "2025-03-07"},
        {"midnight today", Period::Daily, {{"createdAt", local(2025, 3, 7)}}, "2025-03-07"},
        {"first day of the daily period", Period::Daily, {{"createdAt", local(2025, 2, 6, 0, 10)}}, "2025-02-06"},
        {"just before the daily period", Period::Daily, {{"createdAt", local(2025, 2, 5, 23, 59, 59)}}, ""},
        {"Sunday night of this week", Period::Weekly, {{"createdAt", local(2025, 3, 9, 23, 59)}}, "2025-03-03"},
        {"Monday of next week", Period::Weekly, {{"createdAt", local(2025, 3, 10)}}, ""},
        {"Sunday before the weekly period", Period::Weekly, {{"createdAt", local(2024, 12, 15, 23)}}, ""},
        {"createdAt as text falls back to date", Period::Monthly,
         {{"createdAt", "2025-01-02T10:00:00"}, {"date", local(2025, 1, 20)}}, "2025-01"},
        {"createdAt before date", Period::Monthly,
         {{"createdAt", local(2024, 12, 30)}, {"date", local(2025, 1, 20)}}, "2024-12"},
        {"neither a timestamp", Period::Monthly, {{"createdAt", "2025-01-02"}, {"date", 20250102}}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(countedIn(c.period, c.booking), c.key) << c.what;
}

TEST(AnalyticsMetrics, OverviewFigures)
{
    Docs docs;
    // Revenue adds portalFee and gstAmount of appointments whose paymentStatus is exactly "paid":
    // 57.82 from the first, nothing from "Paid", 8.82 where the fee is text, and 10 where it is
    // null. Held doctor fees need a paid appointment, a selected fee and the status
    // "held_by_platform". That leaves 500, and the cancelled status of that appointment does not
    // exclude it.
    docs.appointments = {
        paid(49, 8.82),
        paid(49, 8.82, "Paid"),
        paid("49", 8.82),                    // a fee of the wrong kind reads 0
        paid(Value(), 10),
        ValueMap{{"paymentStatus", "paid"}, {"doctorFeeSelected", true}, {"doctorFeeStatus", "held_by_platform"},
                 {"consultationFee", 500}, {"status", "cancelled"}},
        ValueMap{{"paymentStatus", "paid"}, {"doctorFeeSelected", true}, {"doctorFeeStatus", "released"},
                 {"consultationFee", 700}},
        ValueMap{{"paymentStatus", "paid"}, {"doctorFeeSelected", true}, {"doctorFeeStatus", "held_by_platform"},
                 {"consultationFee", "800"}}, // reads 0
        ValueMap{{"paymentStatus", "pending"}, {"doctorFeeSelected", true}, {"doctorFeeStatus", "held_by_platform"},
                 {"consultationFee", 900}},
        ValueMap{{"status", "pending"}, {"date", local(2025, 3, 7)}},
        ValueMap{{"status", "pending"}, {"date", local(2025, 3, 7, 23, 59, 59)}},
        ValueMap{{"status", "confirmed"}, {"date", local(2025, 3, 8)}},   // tomorrow: not today
        ValueMap{{"status", "confirmed"}, {"date", local(2025, 3, 6, 23)}},
    };
    // Payouts count by size whatever their sign, and reversals are taken off: 1000 + 200 - 300 =
    // 900. The entry with another reason is ignored, and the amount given as text reads 0.
    docs.ledger = {
        {{"reason", "settlement_paid"}, {"amount", 1000}},
        {{"reason", "settlement_paid"}, {"amount", -200.0}},
        {{"reason", "settlement_reversal"}, {"amount", 300}},
        {{"reason", "consultation_fee"}, {"amount", 5000}},
        {{"reason", "settlement_paid"}, {"amount", "7"}},
    };
    docs.patients = {{}, {}, {}};
    // Only the boolean true marks a doctor as active; the text "true" does not, so the total is 2
    // and the active count 1.
    docs.doctors = {{{"isActive", true}}, {{"isActive", "true"}}};
    docs.ambulanceBookings = {{}, {}};
    docs.labBookings = {{}};
    docs.airQueries = {{}, {}, {}, {}};

    const OverviewStats o = overview(docs.data(), kNow);
    // The sum is compared with a tolerance because amounts such as 8.82 have no exact binary form.
    EXPECT_NEAR(o.platformRevenue, 57.82 + 8.82 + 10, 1e-9);
    EXPECT_EQ(o.doctorFeesHeld, 500.0);
    EXPECT_EQ(o.doctorFeesSettled, 900.0);
    // Today's bookings go by date and not by createdAt: the four made by paid() carry no date, and
    // the two dated 7 March are counted up to its last second.
    EXPECT_EQ(o.bookingsToday, 2);
    EXPECT_EQ(o.pendingBookings, 2);
    EXPECT_EQ(o.totalPatients, 3);
    EXPECT_EQ(o.totalDoctors, 2);
    EXPECT_EQ(o.activeDoctors, 1);
    EXPECT_EQ(o.ambulanceTrips, 2);
    EXPECT_EQ(o.labBookings, 1);
    EXPECT_EQ(o.airQueries, 4);

    // The reversals now exceed the payouts, 1200 - 1300 = -100, and the figure stops at 0 instead
    // of going negative.
    docs.ledger.push_back({{"reason", "settlement_reversal"}, {"amount", 1000}});
    EXPECT_EQ(overview(docs.data(), kNow).doctorFeesSettled, 0.0);

    // The revenue trend takes the same amounts, in the bucket of `createdAt`.
    const QList<ChartPoint> trend = revenueTrend(docs.data(), bucketsAt(Period::Daily, kNow));
    // Daily bucket 0 is 6 February, so 28 February is 22 and 2 March is 24.
    EXPECT_NEAR(trend[24].value, 57.82 + 8.82 + 10, 1e-9); // 2025-03-02
    EXPECT_EQ(trend[24].label, "02 Mar");
}

TEST(AnalyticsMetrics, DoctorFiguresJoinSortAndBreakTiesByName)
{
    Docs docs;
    // The payment status is fixed at "paid", so differences in revenue between the rows come from
    // the fee and from whether it was selected.
    const auto appt = [](Value doctorId, Value name, const char* status, Value fee = 0, bool selected = true) {
        return ValueMap{{"doctorId", std::move(doctorId)}, {"doctorName", std::move(name)}, {"status", status},
                        {"paymentStatus", "paid"}, {"doctorFeeSelected", selected},
                        {"consultationFee", std::move(fee)}};
    };
    // Appointments are grouped by doctorId, and the numeric 42 joins the doctor whose id is the
    // text "42". The name comes from the first appointment of a group: doc_c starts with a null
    // name and stays "Unknown" although a later one has a name.
    docs.appointments = {
        appt(42, "Dr. Zed", "completed", 500),
        appt("doc_a", "Dr. Asha", "pending"),
        appt("doc_a", "Dr. Asha", "completed", 300, false), // not selected: no revenue
        appt("doc_b", "dr. bala", "completed", "900"),       // fee as text: 0
        appt("doc_c", Value(), "completed", 200),
        appt("", "Nobody", "completed", 100),               // no doctor id: skipped
        appt(Value(), "Nobody", "completed", 100),
        appt("doc_c", "Ignored later name", "cancelled"),
    };
    // This list only supplies the customUID. doc_x has no appointments and therefore gets no row,
    // and doc_b has no customUID, which leaves that text empty.
    docs.doctors = {{{"id", "42"}, {"customUID", "DR0042"}}, {{"id", "doc_a"}, {"customUID", "DR0001"}},
                    {{"id", "doc_x"}, {"customUID", "DR0099"}}, {{"id", "doc_b"}}};
    const AnalyticsData data = docs.data();

    const auto names = [](const QList<DoctorAnalyticsStat>& stats) {
        QStringList out;
        for (const auto& s : stats) out << s.name;
        return out;
    };
    const QList<DoctorAnalyticsStat> byBookings = doctorStats(data, "bookings", true);
    ASSERT_EQ(byBookings.size(), 4);
    // Ties on 2 bookings and on 1 booking go by name, case aside.
    EXPECT_EQ(names(byBookings), (QStringList{"Dr. Asha", "Unknown", "dr. bala", "Dr. Zed"}));
    // The values are name, customUID, bookings, completed bookings and revenue. Revenue is 0 here
    // because the fee of 300 was not selected.
    EXPECT_EQ(byBookings[0], (DoctorAnalyticsStat{"Dr. Asha", "DR0001", 2, 1, 0.0}));
    EXPECT_EQ(byBookings[1], (DoctorAnalyticsStat{"Unknown", "", 2, 1, 200.0}));
    EXPECT_EQ(byBookings[2], (DoctorAnalyticsStat{"dr. bala", "", 1, 1, 0.0}));
    EXPECT_EQ(byBookings[3], (DoctorAnalyticsStat{"Dr. Zed", "DR0042", 1, 1, 500.0}));

    // Here "Dr. Asha" and "dr. bala" tie at 0. They keep their name order in both directions, so
    // the descending order is not simply the ascending one reversed.
    EXPECT_EQ(names(doctorStats(data, "revenue", true)), (QStringList{"Dr. Zed", "Unknown", "Dr. Asha", "dr. bala"}));
    EXPECT_EQ(names(doctorStats(data, "revenue", false)), (QStringList{"Dr. Asha", "dr. bala", "Unknown", "Dr. Zed"}));
    // Two doctors have a rate of 1 and two of 0.5. A plain character comparison would put "Dr.
    // Zed" before "dr. bala", since capitals sort first.
    EXPECT_EQ(names(doctorStats(data, "rate", true)), (QStringList{"dr. bala", "Dr. Zed", "Dr. Asha", "Unknown"}));
    EXPECT_EQ(byBookings[0].completionRate(), 0.5);
    // With no bookings the rate is 0 rather than the result of a division by zero.
    EXPECT_EQ(DoctorAnalyticsStat{}.completionRate(), 0.0);
}

TEST(AnalyticsMetrics, PatientGrowthIsCumulativeFromThePatientsBefore)
{
    Docs docs;
    for (int i = 0; i < 4; ++i) docs.patients.push_back({{"createdAt", local(2024, 1, 1 + i)}});
    docs.patients.push_back({{"createdAt", "2024-05-01"}}); // not a timestamp: counted before the period
    docs.patients.push_back({{"createdAt", local(2024, 4, 1)}});
    docs.patients.push_back({{"createdAt", local(2024, 4, 30, 23, 59)}});
    docs.patients.push_back({{"createdAt", local(2025, 3, 31)}});
    docs.patients.push_back({{"createdAt", local(2025, 4, 1)}}); // after the period: nowhere

    // Four patients from January 2024 and the one with a text date form the starting count of 5.
    // The two from April make the first point 7, which is carried through the months without new
    // patients. 31 March 2025 lies after kNow but inside the last bucket and raises it to 8.
    const QList<ChartPoint> growth = patientGrowth(docs.data(), bucketsAt(Period::Monthly, kNow));
    ASSERT_EQ(growth.size(), 12);
    EXPECT_EQ(growth.front(), (ChartPoint{"Apr 24", 7}));
    for (int i = 1; i < 11; ++i) EXPECT_EQ(growth[i].value, 7) << i;
    EXPECT_EQ(growth.back(), (ChartPoint{"Mar 25", 8}));
}

TEST(AnalyticsMetrics, FleetLabAndAirCounts)
{
    Docs docs;
    // The text "retired" and the record without a status, added below, match none of the usual
    // states.
    for (const char* s : {"available", "available", "available", "offline", "on_trip", "maintenance", "retired"})
        docs.ambulances.push_back({{"status", s}});
    docs.ambulances.push_back({});
    const auto booking = [](const char* status, QDateTime created) {
        return ValueMap{{"status", status}, {"createdAt", created}};
    };
    docs.ambulanceBookings = {booking("completed", local(2025, 3, 7, 1)), booking("cancelled", local(2025, 3, 7, 2)),
                              booking("pending", local(2025, 3, 6)), booking("completed", local(2024, 1, 1))};
    for (const char* s : {"pending", "confirmed", "sample_collected", "report_ready", "completed", "cancelled",
                          "cancelled", "lost"})
        docs.labBookings.push_back(booking(s, local(2025, 3, 7, 3)));
    for (const char* s : {"pending", "pending", "contacted", "contacted", "quoted", "confirmed", "completed",
                          "declined", "declined", "declined"})
        docs.airQueries.push_back({{"status", s}});
    const AnalyticsData data = docs.data();

    // The first four counts, 3 + 1 + 1 + 3, add up to the eight ambulances, so unknown and missing
    // states go into one of the groups instead of being dropped. The last two are the 4 trips and
    // the 2 completed ones, with no limit by period: the trip of January 2024 is included.
    EXPECT_EQ(ambulanceStats(data), (AmbulanceStats{3, 1, 1, 3, 4, 2}));
    EXPECT_EQ(ambulanceStats(data).tripCompletionRate(), 0.5);
    const QList<ChartPoint> trips = ambulanceTripTrend(data, bucketsAt(Period::Daily, kNow));
    EXPECT_EQ(trips.back().value, 1); // the cancelled one is left out
    // Index 28 of 30 is yesterday, 6 March, where the pending trip counts: the trend leaves out
    // cancelled trips but does not require completion.
    EXPECT_EQ(trips[28].value, 1);

    const LabStats lab = labStats(data);
    // The unknown status "lost" is in none of the six counts, so total() is 7 of 8 records and the
    // cancel rate is 2 / 7, shown as 28.6%. The trend below has no such filter.
    EXPECT_EQ(lab, (LabStats{1, 1, 1, 1, 1, 2}));
    EXPECT_EQ(lab.total(), 7);
    EXPECT_EQ(percentText(lab.cancelRate(), 1), "28.6%");
    EXPECT_EQ(labTrend(data, bucketsAt(Period::Daily, kNow)).back().value, 8); // every status

    const AirAmbulanceStats air = airStats(data);
    EXPECT_EQ(air.total, 10);
    // Each stage includes the later ones: 2 contacted, 1 quoted, 1 confirmed and 1 completed give
    // 5, 3, 2 and 1. Declined queries count in the total only, and conversion is confirmed or
    // later over total, 2 / 10.
    EXPECT_EQ(QList<int>({air.total, air.contactedOrLater(), air.quotedOrLater(), air.confirmedOrLater(), air.completed}),
              QList<int>({10, 5, 3, 2, 1}));
    EXPECT_EQ(percentText(air.conversionRate(), 1), "20.0%");
    EXPECT_EQ(percentText(air.declineRate(), 1), "30.0%");
    EXPECT_EQ(air.pending, 2);
}

TEST(AnalyticsMetrics, NothingLoaded)
{
    const AnalyticsData data = Docs{}.data();
    EXPECT_EQ(overview(data, kNow), OverviewStats{});
    EXPECT_TRUE(doctorStats(data, "bookings", true).isEmpty());
    EXPECT_EQ(ambulanceStats(data), AmbulanceStats{});
    // Without trips there is no completion rate at all, unlike the lab and air rates, which read
    // 0.
    EXPECT_EQ(ambulanceStats(data).tripCompletionRate(), std::nullopt);
    EXPECT_EQ(labStats(data).cancelRate(), 0.0);
    EXPECT_EQ(airStats(data).conversionRate(), 0.0);
    for (Period p : {Period::Daily, Period::Weekly, Period::Monthly}) {
        const Buckets b = bucketsAt(p, kNow);
        for (const QList<ChartPoint>& s : {revenueTrend(data, b), patientGrowth(data, b), labTrend(data, b),
                                           ambulanceTripTrend(data, b)}) {
            // Empty data still yields a point for each bucket, with the value 0, so a chart keeps
            // its full axis.
            ASSERT_EQ(s.size(), b.size());
            EXPECT_EQ(maxValue(s), 0.0);
        }
        EXPECT_EQ(maxStacked(bookingVolume(data, b)), 0.0);
    }
    // A series without points gives 1 as its maximum, whereas a series of zeros gives 0.
    EXPECT_EQ(maxValue({}), 1.0);
    EXPECT_EQ(maxStacked({}), 1.0);
}

TEST(AnalyticsFormats, MoneyAndPercentages)
{
    struct Money {
        double amount;
        const char* text;
    };
    // The unit is chosen from the amount before rounding: 999.6 stays plain and shows as 1000, and
    // 99999 is divided by 1000 and shows as 100.0K. L starts at 100000 and is also used for 1e7.
    // Halves round away from zero, so 1250 gives 1.3K and -2.5 gives -3, and -0.4 loses its minus
    // sign.
    for (const Money& c : {Money{0, "₹0"}, Money{999, "₹999"}, Money{999.4, "₹999"}, Money{999.6, "₹1000"},
                           Money{999.5, "₹1000"}, Money{1000, "₹1.0K"}, Money{1240, "₹1.2K"}, Money{1250, "₹1.3K"},
                           Money{1500, "₹1.5K"}, Money{99999, "₹100.0K"}, Money{100000, "₹1.0L"},
                           Money{12345678, "₹123.5L"}, Money{1e7, "₹100.0L"}, Money{-500, "₹-500"},
                           Money{-0.4, "₹0"}, Money{-2.5, "₹-3"}})
        EXPECT_EQ(formatCurrency(c.amount), QString::fromUtf8(c.text)) << c.amount;

    struct Percent {
        double fraction;
        int decimals;
        const char* text;
    };
    // Halves round up here too: 0.0625 is 6.25 percent and shows as 6.3%, and 0.005 shows as 1%
    // without decimals.
    for (const Percent& c : {Percent{0, 1, "0.0%"}, Percent{0.125, 1, "12.5%"}, Percent{0.0625, 1, "6.3%"},
                             Percent{1.0 / 3, 1, "33.3%"}, Percent{2.0 / 3, 0, "67%"}, Percent{0.005, 0, "1%"},
                             Percent{0.75, 0, "75%"}, Percent{1, 0, "100%"}})
        EXPECT_EQ(percentText(c.fraction, c.decimals), c.text) << c.fraction;
}

TEST(AnalyticsFormats, SparseAxisLabels)
{
    const auto labels = [](int n) {
        QStringList out;
        for (int i = 0; i < n; ++i) out << QString::number(i);
        return out;
    };
    // Labels that were thinned out remain as empty texts, so the positions of the others still
    // match their data points.
    const auto kept = [](const QStringList& sparse) {
        QList<int> out;
        for (int i = 0; i < sparse.size(); ++i)
            if (!sparse[i].isEmpty()) out << i;
        return out;
    };
    EXPECT_EQ(kept(sparseLabels(labels(7))), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    // Up to seven labels all stay. Beyond that a fixed step applies, 2 for 8 or 12 labels and 5
    // for 30, and the last label is kept even when the step misses it.
    EXPECT_EQ(kept(sparseLabels(labels(8))), (QList<int>{0, 2, 4, 6, 7}));
    EXPECT_EQ(kept(sparseLabels(labels(12))), (QList<int>{0, 2, 4, 6, 8, 10, 11}));
    EXPECT_EQ(kept(sparseLabels(labels(30))), (QList<int>{0, 5, 10, 15, 20, 25, 29}));
    EXPECT_TRUE(sparseLabels({}).isEmpty());

    const QStringList sparse = sparseLabels(labels(12));
    struct Case {
        double position;
        const char* label;
    };
    // The fraction is cut off towards zero, so 4.6 finds label 4 and -0.5 still finds label 0,
    // where rounding down would give -1. Positions out of range, and positions whose label was
    // thinned out such as 3, give an empty text.
    for (const Case& c : {Case{4.6, "4"}, Case{-0.5, "0"}, Case{11.9, "11"}, Case{12, ""}, Case{3, ""}, Case{-1, ""}})
        EXPECT_EQ(labelAtPosition(sparse, c.position), c.label) << c.position;
}
