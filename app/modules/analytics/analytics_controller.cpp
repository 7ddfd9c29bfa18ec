/*
 * Loads the page's eight query replies side by side, has a worker reduce them to records and
 * figures, and publishes the result through observables. loadAll runs that path: fetchInto fills
 * one byte array per query, replySource hands each array's documents to
 * AnalyticsData::fromSources, and figuresOf computes the figures. The records stay in `data_`, so
 * a new period or sort is answered by computeMetrics or sortDoctors without another query. A
 * ticket from `guard_` is taken at the start of each load and checked before it writes its result,
 * so a superseded load changes nothing on the page.
 */
#include "modules/analytics/analytics_controller.h"

#include "core/clock.h"
#include "core/heap.h"
#include "core/state/registry.h"
#include "core/worker.h"
#include "modules/auth/auth_controller.h"
#include "services/firestore_rest.h"

using namespace Analytics;

namespace {

// Only the fields the figures read are asked for; the reply is read on a worker.
Task<void> fetchInto(QByteArray& out, QString collection, ValueMap filters, QStringList fields, QString token)
{
    auto query = FirestoreRest::queryReply(std::move(collection), std::move(token), std::move(filters),
                                           std::move(fields));
    // `out` refers to an array owned by the caller, which has to outlive this task. The other
    // parameters are taken by value so that the coroutine keeps its own copies across the
    // suspension.
    out = co_await query;
}

// A reply's documents read one at a time, without a map per document.
AnalyticsData::DocSource replySource(const QByteArray& body, const QStringList& fields)
{
    // Both captures are references, so the reply and the field list must outlive the source. In
    // loadAll the worker's lambda holds the replies, and the field lists are statics.
    return [&body, &fields](const std::function<void(std::size_t)>& expect,
                            const std::function<void(const ValueMap&)>& use) {
        FirestoreRest::forEachResult(body, fields, expect, use);
    };
}

ValueMap oneFilter(const char* key, const char* value)
{
    return ValueMap{{QString::fromLatin1(key), QString::fromLatin1(value)}};
}

// Every figure of one period and sort, worked out away from the page.
struct Figures {
    OverviewStats overview;
    QList<ChartPoint> revenueTrend;
    QList<BookingVolumePoint> bookingVolume;
    QList<DoctorAnalyticsStat> doctorStats;
    QList<ChartPoint> patientGrowth;
    AmbulanceStats ambulanceStats;
    QList<ChartPoint> ambulanceTripTrend;
    LabStats labStats;
    QList<ChartPoint> labTrend;
    AirAmbulanceStats airStats;
};

Figures figuresOf(const AnalyticsData& data, Period period, const QString& sortKey, bool descending, const QDateTime& now)
{
    const Buckets buckets = bucketsAt(period, now);
    // The values are matched to the members of Figures by position, and several share the type
    // QList<ChartPoint>, so a swapped pair would still compile. One set of buckets serves each
    // trend, which keeps their labels aligned.
    return {Analytics::overview(data, now), Analytics::revenueTrend(data, buckets), Analytics::bookingVolume(data, buckets),
        Analytics::doctorStats(data, sortKey, descending), Analytics::patientGrowth(data, buckets),
        Analytics::ambulanceStats(data), Analytics::ambulanceTripTrend(data, buckets), Analytics::labStats(data),
        Analytics::labTrend(data, buckets), Analytics::airStats(data)};
}

} // namespace

// loadAll tests this pointer before using it, so a null one ends in the error text.
AnalyticsController::AnalyticsController() : auth(Registry::instance().find<AuthController>()) {}

void AnalyticsController::onInit()
{
    run(loadAll());
    // Only the period is listened to here. Sort changes go through sortDoctors, which refreshes
    // the doctor table itself.
    period.listen(this, [this](const QString&) { computeMetrics(); });
}

Task<void> AnalyticsController::loadAll()
{
    // Taken before the first suspension, so that loads started later are known to be newer,
    // whichever order they finish in.
    const quint64 ticket = guard_.next();
    isLoading.set(true);
    bool failed = false;
    try {
        // The texts of these exceptions are not shown: the catch below only notes the failure, and
        // the page gets kLoadError.
        if (!auth) throw std::runtime_error("no session");
        const QString token = co_await freshToken(auth);
        if (token.isEmpty()) throw std::runtime_error("not signed in");
        // The tasks write into these locals by reference, so they have to stay in place until
        // waitAll has returned. Only then are they moved to the worker.
        QByteArray appointments, ambulanceBookings, labBookings, patients, ambulances, airQueries, doctors, ledger;
        std::vector<Task<void>> loads;
        const QString bookings = QStringLiteral("bookings");
        loads.push_back(fetchInto(appointments, bookings, oneFilter("bookingType", "appointment"),
                                  AnalyticsData::appointmentFields(), token));
        loads.push_back(fetchInto(ambulanceBookings, bookings, oneFilter("bookingType", "ambulance"),
                                  AnalyticsData::bookingFields(), token));
        loads.push_back(
            fetchInto(labBookings, bookings, oneFilter("bookingType", "lab"), AnalyticsData::bookingFields(), token));
        loads.push_back(fetchInto(patients, QStringLiteral("users"), oneFilter("role", "patient"),
                                  AnalyticsData::patientFields(), token));
        loads.push_back(
            fetchInto(ambulances, QStringLiteral("ambulances"), ValueMap(), AnalyticsData::statusFields(), token));
        loads.push_back(fetchInto(airQueries, QStringLiteral("air_ambulance_queries"), ValueMap(),
                                  AnalyticsData::statusFields(), token));
        loads.push_back(fetchInto(doctors, QStringLiteral("doctors"), ValueMap(), AnalyticsData::doctorFields(), token));
        loads.push_back(fetchInto(ledger, QStringLiteral("doctor_fee_ledger"), ValueMap(),
                                  AnalyticsData::ledgerFields(), token));
        co_await waitAll(std::move(loads));
        // Only what the figures read is kept; the replies are read and freed on a worker, where the
        // figures of the shown period are worked out too.
        const QString shownPeriod = period(), shownSort = sortKey();
        const bool shownDescending = sortDescending();
        auto reduce = offThread([kind = periodOf(shownPeriod), shownSort, shownDescending, now = Clock::now(),
                                    appointments = std::move(appointments), ambulanceBookings = std::move(ambulanceBookings),
                                    labBookings = std::move(labBookings), patients = std::move(patients),
                                    ambulances = std::move(ambulances), airQueries = std::move(airQueries),
                                    doctors = std::move(doctors), ledger = std::move(ledger)] {
            // Each reply is read with the same field list its query was sent with. The order of
            // the arguments decides how a reply is decoded, since all eight have the same type.
            AnalyticsData records = AnalyticsData::fromSources(
                replySource(appointments, AnalyticsData::appointmentFields()),
                replySource(ambulanceBookings, AnalyticsData::bookingFields()),
                replySource(labBookings, AnalyticsData::bookingFields()),
                replySource(patients, AnalyticsData::patientFields()),
                replySource(ambulances, AnalyticsData::statusFields()),
                replySource(airQueries, AnalyticsData::statusFields()),
                replySource(doctors, AnalyticsData::doctorFields()), replySource(ledger, AnalyticsData::ledgerFields()));
            Figures shown = figuresOf(records, kind, shownSort, shownDescending, now);
            return std::make_pair(std::move(records), std::move(shown));
        });
        std::pair<AnalyticsData, Figures> result = co_await reduce;
        Figures& figures = result.second;
        if (guard_.isLatest(ticket)) {
            // The new records must be in `data_` before the branch below, because computeMetrics
            // reads them from there.
            freeOffThread(std::exchange(data_, std::move(result.first))); // the replaced records go on a worker
            trimHeapSoon(); // the replies, freed by now, go back to the system
            // Cleared before computeMetrics may run, so that a failure in there can still show its
            // own message.
            errorText.set(QString());
            // If the user goes from monthly to weekly during the load, the listener has already
            // drawn weekly figures from the old records. The worker's monthly figures no longer
            // fit, so the weekly ones are computed again from the new records.
            if (period() != shownPeriod || sortKey() != shownSort || sortDescending() != shownDescending) {
                computeMetrics(); // the page changed period or sort meanwhile
            } else {
                overview.set(std::move(figures.overview));
                revenueTrend.set(std::move(figures.revenueTrend));
                bookingVolume.set(std::move(figures.bookingVolume));
                doctorStats.set(std::move(figures.doctorStats));
                patientGrowth.set(std::move(figures.patientGrowth));
                ambulanceStats.set(std::move(figures.ambulanceStats));
                ambulanceTripTrend.set(std::move(figures.ambulanceTripTrend));
                labStats.set(std::move(figures.labStats));
                labTrend.set(std::move(figures.labTrend));
                airStats.set(std::move(figures.airStats));
            }
        }
    } catch (...) {
        failed = true;
    }
    // A superseded load leaves without touching `isLoading`, which now belongs to the newer load.
    // The check sits after the catch so that it covers failures too.
    if (!guard_.isLatest(ticket)) co_return;
    if (failed) errorText.set(kLoadError);
    isLoading.set(false);
}

void AnalyticsController::computeMetrics()
{
    try {
        // One reading of the clock serves both the overview's "today" and the buckets, so they
        // agree even when the call runs across midnight.
        const QDateTime now = Clock::now();
        const Buckets buckets = bucketsAt(periodOf(period()), now);
        overview.set(Analytics::overview(data_, now));
        revenueTrend.set(Analytics::revenueTrend(data_, buckets));
        bookingVolume.set(Analytics::bookingVolume(data_, buckets));
        doctorStats.set(Analytics::doctorStats(data_, sortKey(), sortDescending()));
        patientGrowth.set(Analytics::patientGrowth(data_, buckets));
        ambulanceStats.set(Analytics::ambulanceStats(data_));
        ambulanceTripTrend.set(Analytics::ambulanceTripTrend(data_, buckets));
        labStats.set(Analytics::labStats(data_));
        labTrend.set(Analytics::labTrend(data_, buckets));
        airStats.set(Analytics::airStats(data_));
    } catch (...) {
        errorText.set(kLoadError);
    }
}

void AnalyticsController::sortDoctors(const QString& key)
{
    // From the initial "bookings", descending, a click on "bookings" gives ascending; a click on
    // "revenue" then gives revenue, descending again.
    if (key == sortKey()) {
        sortDescending.set(!sortDescending());
    } else {
        sortKey.set(key);
        sortDescending.set(true);
    }
    try {
        // Of all the figures only the doctor table depends on the sort, so the rest are left
        // alone.
        doctorStats.set(Analytics::doctorStats(data_, sortKey(), sortDescending()));
    } catch (...) {
        errorText.set(kLoadError);
    }
}

void AnalyticsController::setDataForTesting(AnalyticsData data)
{
    // No ticket is taken and `isLoading` is not changed, so a load still running may replace these
    // records later.
    data_ = std::move(data);
    computeMetrics();
}
