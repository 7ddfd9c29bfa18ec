/*
 * Reduces stored documents to compact records and derives the page's figures from them.
 * AnalyticsData::fromSources decodes each kind of document once, turning status words into flags,
 * codes or counts and links to doctors into indexes. bucketsAt lays out the local calendar
 * windows, and the trend functions place each record in one through Buckets::indexOf. The figure
 * functions only read the records they are given and return new values, so they can run on a
 * worker. The last functions scale, format and label the charts.
 */
#include "modules/analytics/analytics_metrics.h"

#include <QHash>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Analytics {

namespace {

// A double has 53 significant bits and 1000 needs 10, so their product takes at most 63 and fits a
// 64-bit mantissa exactly. A platform whose long double is a plain double stops here at compile
// time.
static_assert(LDBL_MANT_DIG >= 64, "rounding needs an exact product of a double and 1000");

// The same constants name the fields in the query lists and in the reads below, so the two cannot
// drift apart in spelling. `id` is in none of the lists, yet fromSources reads it from doctor
// documents, so the source has to supply it.
const QString kId = QStringLiteral("id");
const QString kDate = QStringLiteral("date");
const QString kCreatedAt = QStringLiteral("createdAt");
const QString kStatus = QStringLiteral("status");
const QString kPaymentStatus = QStringLiteral("paymentStatus");
const QString kFeeSelected = QStringLiteral("doctorFeeSelected");
const QString kFeeStatus = QStringLiteral("doctorFeeStatus");
const QString kPortalFee = QStringLiteral("portalFee");
const QString kGst = QStringLiteral("gstAmount");
const QString kConsultationFee = QStringLiteral("consultationFee");
const QString kDoctorId = QStringLiteral("doctorId");
const QString kDoctorName = QStringLiteral("doctorName");
const QString kIsActive = QStringLiteral("isActive");
const QString kCustomUid = QStringLiteral("customUID");
const QString kReason = QStringLiteral("reason");
const QString kAmount = QStringLiteral("amount");

constexpr qint64 kNoTime = AnalyticsData::kNoTime;

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Only a real timestamp counts; a date stored as text or as a number is treated as having no time.
qint64 msOf(const Value& v) { return v.isInstant() ? v.toInstant().toMSecsSinceEpoch() : kNoTime; }

// Local days can last 23 or 25 hours when the clocks change. Day arithmetic is therefore done on
// QDate and converted here, not by adding 24 hours of milliseconds.
qint64 localMidnightMs(const QDate& day) { return QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch(); }

// A stored value's text form; empty when absent or null (which then equals no known word).
QString textOf(const Value& v) { return v.isNull() ? QString() : v.text(); }

QString twoDigits(int n) { return QString::number(n).rightJustified(2, u'0'); }

// Qt numbers the days from Monday 1 to Sunday 7. Sunday 2025-03-09 moves by 1 - 7 = -6 days to
// Monday 2025-03-03.
QDate mondayOf(const QDate& day) { return day.addDays(1 - day.dayOfWeek()); }

QString monthName(const QString& part)
{
    bool ok = false;
    const int m = part.toInt(&ok);
    // The range check keeps the index inside the table: "0", "13" and "x" all give "Jan".
    return QString::fromLatin1(kMonths[ok && m >= 1 && m <= 12 ? m - 1 : 0]);
}

// Counts the items that pass `counts` in the bucket of the instant `countingOf` returns. Items
// without a time or outside the period are dropped, and empty buckets still yield a point of 0, so
// the series has one point per bucket.
template <class T>
QList<ChartPoint> countSeries(const Buckets& buckets, const std::vector<T>& items, auto countingOf, auto counts)
{
    std::vector<double> sums(std::size_t(buckets.size()), 0.0);
    for (const T& item : items) {
        if (!counts(item)) continue;
        const int i = buckets.indexOf(countingOf(item));
        if (i >= 0) sums[std::size_t(i)] += 1.0;
    }
    QList<ChartPoint> out;
    out.reserve(buckets.size());
    for (int i = 0; i < buckets.size(); ++i) out.append(ChartPoint{buckets.labels[i], sums[std::size_t(i)]});
    return out;
}

} // namespace

Period periodOf(const QString& key)
{
    if (key == QLatin1String("daily")) return Period::Daily;
    if (key == QLatin1String("weekly")) return Period::Weekly;
    return Period::Monthly;
}

QString bucketKey(Period period, const QDate& localDay)
{
    // A week is keyed by its Monday, even across a year's end: Wednesday 2025-01-01 gets
    // "2024-12-30". Zero padding makes keys with four-digit years sort as text in date order.
    const QDate d = period == Period::Weekly ? mondayOf(localDay) : localDay;
    QString key = QString::number(d.year()) + u'-' + twoDigits(d.month());
    if (period != Period::Monthly) key += u'-' + twoDigits(d.day());
    return key;
}

QString bucketLabel(Period period, const QString& key)
{
    const QStringList parts = key.split(u'-');
    if (period == Period::Monthly) {
        if (parts.size() < 2) return key;
        // mid(2) drops the century, so "2025-03" becomes "Mar 25".
        return monthName(parts[1]) + u' ' + parts[0].mid(2);
    }
    if (parts.size() < 3) return key;
    return parts[2] + (period == Period::Daily ? u' ' : u'/') + monthName(parts[1]);
}

QDateTime Buckets::start() const
{
    // Buckets without edges give an invalid QDateTime.
    return edges.empty() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(edges.front());
}

int Buckets::indexOf(qint64 ms) const
{
    // kNoTime and instants outside the window are refused first, so the search below can only land
    // on a real bucket. It relies on the edges being in ascending order.
    if (ms == kNoTime || edges.size() < 2 || ms < edges.front() || ms >= edges.back()) return -1;
    // upper_bound finds the first edge after the instant, and the bucket begins one edge earlier.
    // With edges 0, 10, 20 the instant 10 finds edge 2 and so lands in bucket 1: a start belongs
    // to its own bucket.
    return int(std::upper_bound(edges.begin(), edges.end(), ms) - edges.begin()) - 1;
}

Buckets bucketsAt(Period period, const QDateTime& now)
{
    const QDate today = now.toLocalTime().date();
    std::vector<QDate> starts;
    QDate end;
    if (period == Period::Daily) {
        for (int n = 29; n >= 0; --n) starts.push_back(today.addDays(-n));
        // The window closes at the end of the current day, week or month, not at `now`, so
        // instants later in the current bucket still count.
        end = today.addDays(1);
    } else if (period == Period::Weekly) {
        const QDate monday = mondayOf(today);
        for (int n = 11; n >= 0; --n) starts.push_back(monday.addDays(-7 * n));
        end = monday.addDays(7);
    } else {
        // Stepping from the first of the month avoids clamping: one month back from 31 March would
        // be the last day of February.
        const QDate first(today.year(), today.month(), 1);
        for (int n = 11; n >= 0; --n) starts.push_back(first.addMonths(-n));
        end = first.addMonths(1);
    }
    Buckets b;
    b.period = period;
    for (const QDate& d : starts) {
        b.keys.append(bucketKey(period, d));
        b.labels.append(bucketLabel(period, b.keys.back()));
        b.edges.push_back(localMidnightMs(d));
    }
    // The closing edge makes one more edge than there are keys, which gives the newest bucket its
    // end.
    b.edges.push_back(localMidnightMs(end));
    return b;
}

double moneyOf(const Value& v)
{
    if (!v.isNumber()) return 0.0;
    const double d = v.toDouble();
    // A NaN would spread through every sum it joined and upset the comparisons in sortDoctorStats,
    // so non-finite numbers count as 0 too.
    return std::isfinite(d) ? d : 0.0;
}

// The list must name each field that fromSources reads from an appointment; one left out would not
// be asked for and would quietly read as 0, false or empty. It is a static, so references to it
// stay valid while a worker reads a reply.
const QStringList& AnalyticsData::appointmentFields()
{
    static const QStringList fields{kDate, kCreatedAt, kPortalFee, kGst, kConsultationFee, kStatus, kPaymentStatus,
                                    kFeeSelected, kFeeStatus, kDoctorId, kDoctorName};
    return fields;
}

const QStringList& AnalyticsData::bookingFields()
{
    // Both times are needed, because a booking without a `createdAt` timestamp is counted by its
    // `date`.
    static const QStringList fields{kCreatedAt, kDate, kStatus};
    return fields;
}

const QStringList& AnalyticsData::patientFields()
{
    static const QStringList fields{kCreatedAt};
    return fields;
}

const QStringList& AnalyticsData::statusFields()
{
    static const QStringList fields{kStatus};
    return fields;
}

const QStringList& AnalyticsData::doctorFields()
{
    static const QStringList fields{kIsActive, kCustomUid};
    return fields;
}

const QStringList& AnalyticsData::ledgerFields()
{
    static const QStringList fields{kReason, kAmount};
    return fields;
}

AnalyticsData::DocSource AnalyticsData::listOf(const std::vector<ValueMap>& docs)
{
    // The source keeps a reference, so the vector has to outlive it.
    return [&docs](const std::function<void(std::size_t)>& expect, const std::function<void(const ValueMap&)>& use) {
        expect(docs.size());
        for (const ValueMap& m : docs) use(m);
    };
}

AnalyticsData AnalyticsData::fromDocs(const std::vector<ValueMap>& appointments,
                                      const std::vector<ValueMap>& ambulanceBookings,
                                      const std::vector<ValueMap>& labBookings, const std::vector<ValueMap>& patients,
                                      const std::vector<ValueMap>& ambulances, const std::vector<ValueMap>& airQueries,
                                      const std::vector<ValueMap>& doctorDocs, const std::vector<ValueMap>& ledger)
{
    return fromSources(listOf(appointments), listOf(ambulanceBookings), listOf(labBookings), listOf(patients),
                       listOf(ambulances), listOf(airQueries), listOf(doctorDocs), listOf(ledger));
}

AnalyticsData AnalyticsData::fromSources(const DocSource& appointments, const DocSource& ambulanceBookings,
                                         const DocSource& labBookings, const DocSource& patients,
                                         const DocSource& ambulances, const DocSource& airQueries,
                                         const DocSource& doctorDocs, const DocSource& ledger)
{
    AnalyticsData d;
    // Maps a doctor's id to a position in `d.doctors`. The appointments fill it and the doctor
    // documents look it up, so their order cannot be changed. The callbacks hold it by reference
    // and must not be kept after this call.
    QHash<QString, int> doctorIndex;
    appointments([&d](std::size_t n) { d.appointments.reserve(n); }, [&d, &doctorIndex](const ValueMap& m) {
        Appointment a;
        a.date = msOf(m.get(kDate));
        a.created = msOf(m.get(kCreatedAt));
        a.platformFee = moneyOf(m.get(kPortalFee)) + moneyOf(m.get(kGst));
        a.consultationFee = moneyOf(m.get(kConsultationFee));
        const QString status = textOf(m.get(kStatus));
        a.pending = status == QLatin1String("pending");
        a.completed = status == QLatin1String("completed");
        a.paid = textOf(m.get(kPaymentStatus)) == QLatin1String("paid");
        a.feeSelected = m.get(kFeeSelected).isTrue();
        a.feeHeld = textOf(m.get(kFeeStatus)) == QLatin1String("held_by_platform");
        const QString doctorId = textOf(m.get(kDoctorId));
        if (!doctorId.isEmpty()) {
            auto it = doctorIndex.find(doctorId);
            // A doctor's first appointment creates the entry and fixes the name; later ones only
            // reuse the index. Appointments for doctors A, B, A get 0, 1, 0. The index is taken
            // before push_back, when the size is still the new entry's position.
            if (it == doctorIndex.end()) {
                const Value& name = m.get(kDoctorName);
                it = doctorIndex.insert(doctorId, int(d.doctors.size()));
                d.doctors.push_back({doctorId, name.isNull() ? QStringLiteral("Unknown") : name.text()});
            }
            a.doctor = *it;
        }
        d.appointments.push_back(a);
    });

    // Shared by ambulance and lab bookings, which differ only in how `statusCode` turns the status
    // word into a number.
    const auto bookingsOf = [](const DocSource& docs, auto statusCode) {
        std::vector<Booking> out;
        docs([&out](std::size_t n) { out.reserve(n); }, [&out, &statusCode](const ValueMap& m) {
            const qint64 created = msOf(m.get(kCreatedAt));
            out.push_back({created != kNoTime ? created : msOf(m.get(kDate)), statusCode(textOf(m.get(kStatus)))});
        });
        return out;
    };
    d.ambulanceBookings = bookingsOf(ambulanceBookings, [](const QString& s) -> quint8 {
        // ambulanceStats tests for 1 and ambulanceTripTrend for 2, so these codes have to change
        // together with them.
        return s == QLatin1String("completed") ? 1 : s == QLatin1String("cancelled") ? 2 : 0;
    });
    d.labBookings = bookingsOf(labBookings, [](const QString& s) -> quint8 {
        // A word's position is its LabStatus value ("sample_collected" is 2, LabSampleCollected),
        // so the table and the enum must keep the same order.
        static const char* const words[] = {"pending", "confirmed", "sample_collected", "report_ready", "completed",
                                            "cancelled"};
        for (quint8 i = 0; i < 6; ++i)
            if (s == QLatin1String(words[i])) return i;
        return LabOther;
    });

    // Patients without a timestamp are stored too, since the length of this list is the total
    // number of patients.
    patients([&d](std::size_t n) { d.patientsCreated.reserve(n); },
             [&d](const ValueMap& m) { d.patientsCreated.push_back(msOf(m.get(kCreatedAt))); });

    ambulances([](std::size_t) {}, [&d](const ValueMap& m) {
        const QString s = textOf(m.get(kStatus));
        if (s == QLatin1String("available")) ++d.fleet.available;
        else if (s == QLatin1String("on_trip")) ++d.fleet.onTrip;
        else if (s == QLatin1String("maintenance")) ++d.fleet.maintenance;
        else ++d.fleet.offline;
    });

    airQueries([](std::size_t) {}, [&d](const ValueMap& m) {
        // Counted before the status is looked at: a query with an unknown status raises the total
        // but none of the stages.
        ++d.air.total;
        const QString s = textOf(m.get(kStatus));
        if (s == QLatin1String("pending")) ++d.air.pending;
        else if (s == QLatin1String("contacted")) ++d.air.contacted;
        else if (s == QLatin1String("quoted")) ++d.air.quoted;
        else if (s == QLatin1String("confirmed")) ++d.air.confirmed;
        else if (s == QLatin1String("completed")) ++d.air.completed;
        else if (s == QLatin1String("declined")) ++d.air.declined;
    });

    // One empty entry per doctor met in the appointments, made before the doctor documents are
    // read so that each index found below is valid.
    d.doctorUids = QStringList(qsizetype(d.doctors.size()), QString());
    doctorDocs([](std::size_t) {}, [&d, &doctorIndex](const ValueMap& m) {
        ++d.doctorCount;
        if (m.get(kIsActive).isTrue()) ++d.activeDoctorCount;
        // A doctor without appointments is counted but finds no entry here. Neither does a
        // document without an id, because empty ids never enter the index.
        const auto it = doctorIndex.constFind(textOf(m.get(kId)));
        if (it != doctorIndex.constEnd()) d.doctorUids[*it] = textOf(m.get(kCustomUid));
    });

    ledger([](std::size_t) {}, [&d](const ValueMap& m) {
        const QString reason = textOf(m.get(kReason));
        // The reason decides the direction and the stored sign is ignored: a payment of -500 and a
        // reversal of 200 give 500 - 200 = 300.
        if (reason == QLatin1String("settlement_paid")) d.settled += std::fabs(moneyOf(m.get(kAmount)));
        else if (reason == QLatin1String("settlement_reversal")) d.settled -= std::fabs(moneyOf(m.get(kAmount)));
    });
    // Clamped once at the end so that the order of the entries does not matter. Clamping at each
    // step would turn a reversal of 200 followed by a payment of 500 into 500 instead of 300.
    if (d.settled < 0) d.settled = 0.0;
    return d;
}

OverviewStats overview(const AnalyticsData& data, const QDateTime& now)
{
    const QDate today = now.toLocalTime().date();
    const qint64 todayStart = localMidnightMs(today);
    const qint64 todayEnd = localMidnightMs(today.addDays(1));
    OverviewStats o;
    for (const auto& a : data.appointments) {
        // Goes by `date` alone, without falling back to the creation time.
        if (a.date != kNoTime && a.date >= todayStart && a.date < todayEnd) ++o.bookingsToday;
        if (a.pending) ++o.pendingBookings;
        // Pending appointments are counted whether paid or not; the money below comes from paid
        // ones only.
        if (!a.paid) continue;
        o.platformRevenue += a.platformFee;
        if (a.feeSelected && a.feeHeld) o.doctorFeesHeld += a.consultationFee;
    }
    o.doctorFeesSettled = data.settled;
    // These totals cover all loaded records and do not depend on the chosen period.
    o.totalPatients = int(data.patientsCreated.size());
    o.totalDoctors = data.doctorCount;
    o.activeDoctors = data.activeDoctorCount;
    o.ambulanceTrips = int(data.ambulanceBookings.size());
    o.labBookings = int(data.labBookings.size());
    o.airQueries = data.air.total;
    return o;
}

QList<ChartPoint> revenueTrend(const AnalyticsData& data, const Buckets& buckets)
{
    std::vector<double> sums(std::size_t(buckets.size()), 0.0);
    for (const auto& a : data.appointments) {
        if (!a.paid) continue;
        // Uses the creation time with no fallback to `date`. A paid appointment without one is
        // part of the overview's revenue but of no bucket.
        const int i = buckets.indexOf(a.created);
        if (i >= 0) sums[std::size_t(i)] += a.platformFee;
    }
    QList<ChartPoint> out;
    out.reserve(buckets.size());
    for (int i = 0; i < buckets.size(); ++i) out.append(ChartPoint{buckets.labels[i], sums[std::size_t(i)]});
    return out;
}

QList<BookingVolumePoint> bookingVolume(const AnalyticsData& data, const Buckets& buckets)
{
    QList<BookingVolumePoint> out;
    out.reserve(buckets.size());
    for (int i = 0; i < buckets.size(); ++i) out.append(BookingVolumePoint{buckets.labels[i], 0, 0, 0});
    // No status is filtered out here, so cancelled ambulance bookings count in the volume although
    // ambulanceTripTrend leaves them out.
    for (const auto& a : data.appointments)
        if (const int i = buckets.indexOf(a.counting()); i >= 0) ++out[i].appointments;
    for (const auto& b : data.ambulanceBookings)
        if (const int i = buckets.indexOf(b.counting); i >= 0) ++out[i].ambulance;
    for (const auto& b : data.labBookings)
        if (const int i = buckets.indexOf(b.counting); i >= 0) ++out[i].lab;
    return out;
}

QList<ChartPoint> patientGrowth(const AnalyticsData& data, const Buckets& buckets)
{
    const qint64 start = buckets.edges.empty() ? kNoTime : buckets.edges.front();
    std::vector<int> counts(std::size_t(buckets.size()), 0);
    int base = 0;
    for (const qint64 created : data.patientsCreated) {
        // Patients from before the window, or with no known time, form the starting level, so they
        // are in the curve from its first point.
        if (created == kNoTime || created < start) {
            ++base;
            continue;
        }
        if (const int i = buckets.indexOf(created); i >= 0) ++counts[std::size_t(i)];
    }
    QList<ChartPoint> out;
    out.reserve(buckets.size());
    // The curve is cumulative: a base of 5 with 2, 0 and 3 new patients gives 7, 7 and 10.
    int running = base;
    for (int i = 0; i < buckets.size(); ++i) {
        running += counts[std::size_t(i)];
        out.append(ChartPoint{buckets.labels[i], double(running)});
    }
    return out;
}

AmbulanceStats ambulanceStats(const AnalyticsData& data)
{
    // The copied fleet holds vehicle counts only, and the trips are filled in here. Cancelled
    // bookings are part of the total, so they lower the completion rate.
    AmbulanceStats s = data.fleet;
    s.totalTrips = int(data.ambulanceBookings.size());
    s.completedTrips = int(std::count_if(data.ambulanceBookings.begin(), data.ambulanceBookings.end(),
                                         [](const AnalyticsData::Booking& b) { return b.status == 1; }));
    return s;
}

QList<ChartPoint> ambulanceTripTrend(const AnalyticsData& data, const Buckets& buckets)
{
    return countSeries(buckets, data.ambulanceBookings, [](const AnalyticsData::Booking& b) { return b.counting; },
                       [](const AnalyticsData::Booking& b) { return b.status != 2; });
}

LabStats labStats(const AnalyticsData& data)
{
    LabStats s;
    for (const auto& b : data.labBookings) {
        switch (b.status) {
        case AnalyticsData::LabPending: ++s.pending; break;
        case AnalyticsData::LabConfirmed: ++s.confirmed; break;
        case AnalyticsData::LabSampleCollected: ++s.sampleCollected; break;
        case AnalyticsData::LabReportReady: ++s.reportReady; break;
        case AnalyticsData::LabCompleted: ++s.completed; break;
        case AnalyticsData::LabCancelled: ++s.cancelled; break;
        // LabOther is in none of the counts, so LabStats::total() can be smaller than the
        // overview's number of lab bookings, which includes it.
        default: break;
        }
    }
    return s;
}

QList<ChartPoint> labTrend(const AnalyticsData& data, const Buckets& buckets)
{
    // Cancelled lab bookings count here, unlike cancelled ambulance trips in their trend.
    return countSeries(buckets, data.labBookings, [](const AnalyticsData::Booking& b) { return b.counting; },
                       [](const AnalyticsData::Booking&) { return true; });
}

AirAmbulanceStats airStats(const AnalyticsData& data) { return data.air; }

QList<DoctorAnalyticsStat> doctorStats(const AnalyticsData& data, const QString& sortKey, bool descending)
{
    QList<DoctorAnalyticsStat> out;
    out.reserve(qsizetype(data.doctors.size()));
    // Row i belongs to doctor i, which lets the appointments below address rows by index. Sorting
    // breaks that link, so it has to come last.
    for (std::size_t i = 0; i < data.doctors.size(); ++i)
        out.append(DoctorAnalyticsStat{data.doctors[i].name, data.doctorUids.value(qsizetype(i)), 0, 0, 0.0});
    for (const auto& a : data.appointments) {
        if (a.doctor < 0) continue;
        DoctorAnalyticsStat& s = out[a.doctor];
        ++s.total;
        // A completed but unpaid appointment raises the completion rate and adds no revenue; one
        // that is paid but not completed does neither.
        if (!a.completed) continue;
        ++s.completed;
        if (a.paid && a.feeSelected) s.revenue += a.consultationFee;
    }
    sortDoctorStats(out, sortKey, descending);
    return out;
}

void sortDoctorStats(QList<DoctorAnalyticsStat>& stats, const QString& sortKey, bool descending)
{
    const auto valueOf = [&sortKey](const DoctorAnalyticsStat& s) {
        if (sortKey == QLatin1String("revenue")) return s.revenue;
        if (sortKey == QLatin1String("rate")) return s.completionRate();
        return double(s.total);
    };
    std::stable_sort(stats.begin(), stats.end(), [&](const DoctorAnalyticsStat& a, const DoctorAnalyticsStat& b) {
        const double va = valueOf(a), vb = valueOf(b);
        // The direction applies to the value only; doctors with equal values are listed by name
        // from A to Z either way.
        if (va != vb) return descending ? va > vb : va < vb;
        const int byName = QString::compare(a.name.toLower(), b.name.toLower());
        if (byName != 0) return byName < 0;
        // Splits names that differ only in case, such as "Ann" before "ann". Identical names
        // compare equal, and the stable sort keeps them in the order they came in.
        return a.name < b.name;
    });
}

double maxValue(const QList<ChartPoint>& series)
{
    // Only an empty series gives 1.0. A series of zeros gives 0, and one of negative values a
    // negative maximum, because the search starts from the first value.
    if (series.isEmpty()) return 1.0;
    double m = series.front().value;
    for (const ChartPoint& p : series) m = std::max(m, p.value);
    return m;
}

double maxStacked(const QList<BookingVolumePoint>& series)
{
    if (series.isEmpty()) return 1.0;
    int m = series.front().total();
    for (const BookingVolumePoint& p : series) m = std::max(m, p.total());
    return double(m);
}

QString formatCurrency(double amount)
{
    if (!std::isfinite(amount)) amount = 0.0;
    const QString rupee = QStringLiteral("\u20B9");
    // The unit follows from the signed amount: 150000 becomes 1.5 and "₹1.5L", while -2500 passes
    // both limits and is written in full as "₹-2500".
    if (amount >= 100000) return rupee + fixedText(amount / 100000, 1) + u'L';
    if (amount >= 1000) return rupee + fixedText(amount / 1000, 1) + u'K';
    return rupee + fixedText(amount, 0);
}

QStringList sparseLabels(const QStringList& labels)
{
    const qsizetype n = labels.size();
    if (n <= 7) return labels;
    // Rounds n / 6 up. 30 labels give a step of 5 and keep 0, 5, 10, 15, 20, 25 and the last, 29.
    // The others become blank but stay in the list, so positions still match the chart's points.
    const qsizetype step = (n + 5) / 6;
    QStringList out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) out.append(i % step == 0 || i == n - 1 ? labels[i] : QString());
    return out;
}

QString labelAtPosition(const QStringList& sparse, double position)
{
    if (!std::isfinite(position)) return {};
    const double cut = std::trunc(position);
    // The range is checked while the value is still a double, because converting one too large for
    // qsizetype is undefined. A position of -0.4 is cut to zero and gives the first label.
    if (cut < 0 || cut >= double(sparse.size())) return {};
    return sparse[qsizetype(cut)];
}

} // namespace Analytics
