#pragma once

#include "core/text.h"
#include "core/value.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

// The analytics page's figures as plain functions over the loaded records.
//
// Calendar: every day, week (Monday first) and month is a local one; a stored instant counts
// under the local date it falls on, and windows are half-open [start, end). A money value of the
// wrong kind reads as 0, so one odd record never stops the figures.
namespace Analytics {

enum class Period { Daily, Weekly, Monthly };
// "daily", "weekly"; anything else is monthly.
Period periodOf(const QString& key);

// The key of the bucket that holds a local day: "2025-03-07" (daily; weekly: its Monday) or
// "2025-03" (monthly).
QString bucketKey(Period period, const QDate& localDay);
// "07 Mar" (daily), "07/Mar" (weekly), "Mar 25" (monthly); a key with too few parts is its own
// label, a month part that is not a number reads as January.
QString bucketLabel(Period period, const QString& key);

// The buckets of a period as of `now`, oldest first: 30 days, 12 weeks or 12 months ending
// with the current one. Bucket i is the instants [edges[i], edges[i + 1]).
struct Buckets {
    Period period = Period::Monthly;
    QStringList keys;
    QStringList labels;
    std::vector<qint64> edges; // ms since the epoch, local midnights; keys.size() + 1 of them

    int size() const { return int(keys.size()); }
    QDateTime start() const; // the first instant the period counts
    // The bucket of an instant; -1 outside the period.
    int indexOf(qint64 ms) const;
};
Buckets bucketsAt(Period period, const QDateTime& now);

// Result records (money in rupees).
struct OverviewStats {
    int totalPatients = 0;
    int totalDoctors = 0;
    int activeDoctors = 0;
    int bookingsToday = 0;
    int pendingBookings = 0;
    double platformRevenue = 0.0;
    double doctorFeesHeld = 0.0;
    double doctorFeesSettled = 0.0;
    int ambulanceTrips = 0;
    int labBookings = 0;
    int airQueries = 0;
    bool operator==(const OverviewStats&) const = default;
};

struct ChartPoint {
    QString label;
    double value = 0.0;
    bool operator==(const ChartPoint&) const = default;
};

struct BookingVolumePoint {
    QString label;
    int appointments = 0;
    int ambulance = 0;
    int lab = 0;
    int total() const { return appointments + ambulance + lab; }
    bool operator==(const BookingVolumePoint&) const = default;
};

struct DoctorAnalyticsStat {
    QString name;
    QString customUID;
    int total = 0;
    int completed = 0;
    double revenue = 0.0;
    double completionRate() const { return total < 1 ? 0.0 : double(completed) / total; }
    bool operator==(const DoctorAnalyticsStat&) const = default;
};

struct AmbulanceStats {
    int available = 0;
    int onTrip = 0;
    int maintenance = 0;
    int offline = 0;
    int totalTrips = 0;
    int completedTrips = 0;
    int fleet() const { return available + onTrip + maintenance + offline; }
    std::optional<double> tripCompletionRate() const
    {
        if (totalTrips < 1) return std::nullopt;
        return double(completedTrips) / totalTrips;
    }
    bool operator==(const AmbulanceStats&) const = default;
};

struct LabStats {
    int pending = 0;
    int confirmed = 0;
    int sampleCollected = 0;
    int reportReady = 0;
    int completed = 0;
    int cancelled = 0;
    int total() const { return pending + confirmed + sampleCollected + reportReady + completed + cancelled; }
    double cancelRate() const { return total() < 1 ? 0.0 : double(cancelled) / total(); }
    bool operator==(const LabStats&) const = default;
};

struct AirAmbulanceStats {
    int total = 0;
    int pending = 0;
    int contacted = 0;
    int quoted = 0;
    int confirmed = 0;
    int completed = 0;
    int declined = 0;
    int contactedOrLater() const { return contacted + quoted + confirmed + completed; }
    int quotedOrLater() const { return quoted + confirmed + completed; }
    int confirmedOrLater() const { return confirmed + completed; }
    double conversionRate() const { return total < 1 ? 0.0 : double(confirmed + completed) / total; }
    double declineRate() const { return total < 1 ? 0.0 : double(declined) / total; }
    bool operator==(const AirAmbulanceStats&) const = default;
};

// The loaded records, reduced to what the figures read (the stored maps are not kept).
struct AnalyticsData {
    static constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();

    enum LabStatus : quint8 { LabPending, LabConfirmed, LabSampleCollected, LabReportReady, LabCompleted, LabCancelled,
                              LabOther };

    struct Appointment {
        qint64 date = kNoTime;     // `date` when a timestamp
        qint64 created = kNoTime;  // `createdAt` when a timestamp
        double platformFee = 0.0;  // `portalFee` + `gstAmount`
        double consultationFee = 0.0;
        int doctor = -1;           // index into `doctors`, -1 without a `doctorId`
        bool pending = false;
        bool completed = false;
        bool paid = false;         // `paymentStatus` "paid"
        bool feeSelected = false;  // `doctorFeeSelected` true
        bool feeHeld = false;      // `doctorFeeStatus` "held_by_platform"
        qint64 counting() const { return created != kNoTime ? created : date; }
    };
    struct Booking {
        qint64 counting = kNoTime; // `createdAt`, else `date`, when a timestamp
        quint8 status = 0;         // ambulance: 1 completed, 2 cancelled, 0 other; lab: LabStatus
    };
    struct DoctorEntry {
        QString id;   // `doctorId` as text, in first-met order
        QString name; // `doctorName` of its first appointment, "Unknown" when absent
    };

    std::vector<Appointment> appointments;
    std::vector<Booking> ambulanceBookings;
    std::vector<Booking> labBookings;
    std::vector<qint64> patientsCreated; // `createdAt` of each patient, kNoTime when not a timestamp
    std::vector<DoctorEntry> doctors;    // doctors met in appointments
    QStringList doctorUids;              // `customUID` per entry of `doctors` ("" when no record)
    int doctorCount = 0;
    int activeDoctorCount = 0;
    AmbulanceStats fleet;                // vehicle counts only; trips are counted from the bookings
    AirAmbulanceStats air;
    double settled = 0.0;                // paid settlements minus reversals, never below 0

    // The stored fields fromDocs reads of each kind of document (the queries need bring no others):
    // appointments; ambulance and lab bookings; patients; ambulances and air-ambulance queries;
    // doctors; ledger entries.
    static const QStringList& appointmentFields();
    static const QStringList& bookingFields();
    static const QStringList& patientFields();
    static const QStringList& statusFields();
    static const QStringList& doctorFields();
    static const QStringList& ledgerFields();

    static AnalyticsData fromDocs(const std::vector<ValueMap>& appointments,
                                  const std::vector<ValueMap>& ambulanceBookings,
                                  const std::vector<ValueMap>& labBookings, const std::vector<ValueMap>& patients,
                                  const std::vector<ValueMap>& ambulances, const std::vector<ValueMap>& airQueries,
                                  const std::vector<ValueMap>& doctorDocs, const std::vector<ValueMap>& ledger);

    // One kind's documents handed over one at a time: `expect` first hears how many, then `use`
    // gets each, in a map valid during the call (a decoded list, or a reply read document by
    // document, which needs no map per document).
    using DocSource = std::function<void(const std::function<void(std::size_t)>& expect,
                                         const std::function<void(const ValueMap&)>& use)>;
    static DocSource listOf(const std::vector<ValueMap>& docs);
    // The same records as fromDocs, read from sources (in this order: the doctors after the
    // appointments).
    static AnalyticsData fromSources(const DocSource& appointments, const DocSource& ambulanceBookings,
                                     const DocSource& labBookings, const DocSource& patients,
                                     const DocSource& ambulances, const DocSource& airQueries,
                                     const DocSource& doctorDocs, const DocSource& ledger);
};

// A number as double; anything else (absent, null, text) is 0.
double moneyOf(const Value& v);

OverviewStats overview(const AnalyticsData& data, const QDateTime& now);
QList<ChartPoint> revenueTrend(const AnalyticsData& data, const Buckets& buckets);
QList<BookingVolumePoint> bookingVolume(const AnalyticsData& data, const Buckets& buckets);
QList<ChartPoint> patientGrowth(const AnalyticsData& data, const Buckets& buckets);
AmbulanceStats ambulanceStats(const AnalyticsData& data);
QList<ChartPoint> ambulanceTripTrend(const AnalyticsData& data, const Buckets& buckets);
LabStats labStats(const AnalyticsData& data);
QList<ChartPoint> labTrend(const AnalyticsData& data, const Buckets& buckets);
AirAmbulanceStats airStats(const AnalyticsData& data);

// Per doctor, all-time, sorted by `sortKey` ("revenue", "rate", anything else: bookings);
// equal values by name, then in first-met order.
QList<DoctorAnalyticsStat> doctorStats(const AnalyticsData& data, const QString& sortKey, bool descending);
void sortDoctorStats(QList<DoctorAnalyticsStat>& stats, const QString& sortKey, bool descending);

// Chart scales: the largest value; 1.0 for an empty series.
double maxValue(const QList<ChartPoint>& series);
double maxStacked(const QList<BookingVolumePoint>& series);

// Number formats of the page: no grouping, a point as separator, ties rounded away from zero.
QString formatCurrency(double amount);                // ₹1.2L, ₹1.5K, ₹999, ₹-500
using ::fixedText;
using ::percentText;

// Axis labels: every label up to 7; else those at multiples of ceil(n / 6) and the last.
QStringList sparseLabels(const QStringList& labels);
// The label at an axis position (cut toward zero to an index); "" outside or blank.
QString labelAtPosition(const QStringList& sparse, double position);

} // namespace Analytics
