/*
 * Turns the stored maps of doctors, appointments and ambulance bookings into the dashboard's
 * counts, sums and two lists, keeping no state between calls. computeBookings fixes the day and
 * month bounds once from `now`, then one pass over the appointments feeds the month sums, today's
 * counts and the groups by doctor, and notes a sort key for each booking. A partial sort of those
 * keys then picks the recent bookings. The field lists use the same constants as the counting
 * code, so a field newly read here belongs in them too.
 */
#include "modules/dashboard/dashboard_figures.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

const QString kDate = QStringLiteral("date");
const QString kCreatedAt = QStringLiteral("createdAt");
const QString kStatus = QStringLiteral("status");
const QString kFee = QStringLiteral("consultationFee");
const QString kFeePaid = QStringLiteral("doctorFeePaid");
const QString kDoctorId = QStringLiteral("doctorId");
const QString kDoctorName = QStringLiteral("doctorName");
const QString kPatientName = QStringLiteral("patientName");
const QString kIsActive = QStringLiteral("isActive");

// Marks a value that is not a timestamp. As the smallest qint64 it sorts behind every real time
// when the newest come first, so the comparison needs no extra case for undated bookings.
constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();

qint64 msOf(const Value& v) { return v.isInstant() ? v.toInstant().toMSecsSinceEpoch() : kNoTime; }

qint64 localMidnightMs(const QDate& day) { return QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch(); }

// A stored value's text form; `fallback` when absent or null.
QString textOr(const Value& v, const QString& fallback = {}) { return v.isNull() ? fallback : v.text(); }

double revenueOf(const ValueMap& m)
{
    if (m.get(kStatus).toString() != QLatin1String("completed") || !m.get(kFeePaid).isTrue()) return 0.0;
    const Value& fee = m.get(kFee);
    return fee.isNumber() ? fee.toDouble() : 0.0;
}

} // namespace

namespace DashboardFigures {

const QStringList& doctorFields()
{
    static const QStringList fields{kIsActive};
    return fields;
}

const QStringList& appointmentFields()
{
    static const QStringList fields{kDate, kCreatedAt, kStatus, kFee, kFeePaid, kDoctorId, kDoctorName, kPatientName};
    return fields;
}

const QStringList& ambulanceFields()
{
    static const QStringList fields{kCreatedAt};
    return fields;
}

DoctorCounts countDoctors(const std::vector<ValueMap>& doctors)
{
    DoctorCounts c;
    c.total = int(doctors.size());
    for (const ValueMap& d : doctors)
        if (d.get(kIsActive).isTrue()) ++c.active;
    return c;
}

BookingFigures computeBookings(const std::vector<ValueMap>& appointments, const std::vector<ValueMap>& ambulanceBookings,
                               const QDateTime& now)
{
    const QDate today = now.toLocalTime().date();
    const qint64 todayStart = localMidnightMs(today);
    // Taken from the calendar date, not by adding 24 hours, so a day of 23 or 25 hours at a clock
    // change still ends at the next local midnight.
    const qint64 todayEnd = localMidnightMs(today.addDays(1));
    const QDate first(today.year(), today.month(), 1);
    const qint64 monthStart = localMidnightMs(first);
    const qint64 monthEnd = localMidnightMs(first.addMonths(1));

    BookingFigures f;
    QHash<QString, int> groupOf;
    std::vector<std::pair<qint64, int>> byAge; // (newest-first key, index in the reply)
    byAge.reserve(appointments.size());

    for (int i = 0; i < int(appointments.size()); ++i) {
        const ValueMap& m = appointments[std::size_t(i)];
        const qint64 date = msOf(m.get(kDate));
        const qint64 created = msOf(m.get(kCreatedAt));
        // Noted before the undated bookings are skipped, so a booking without a date is left out
        // of the counts but can still appear among the recent ones.
        byAge.emplace_back(created != kNoTime ? created : date, i);
        if (date == kNoTime) continue;

        // The month comes before the test for today, which ends the round for other days: on 15
        // May a booking dated 3 May adds to the month figures and to nothing below.
        if (date >= monthStart && date < monthEnd) {
            ++f.monthBookings;
            f.monthRevenue += revenueOf(m);
        }
        if (date < todayStart || date >= todayEnd) continue;

        const QString status = m.get(kStatus).toString();
        const double revenue = revenueOf(m);
        // A status other than the four below still counts here, so the four can add up to less
        // than the total.
        ++f.todayTotal;
        if (status == QLatin1String("confirmed")) ++f.todayConfirmed;
        else if (status == QLatin1String("pending")) ++f.todayPending;
        else if (status == QLatin1String("completed")) ++f.todayCompleted;
        else if (status == QLatin1String("cancelled")) ++f.todayCancelled;
        f.todayRevenue += revenue;

        const Value& idValue = m.get(kDoctorId);
        const QString key = idValue.isNull() ? QStringLiteral("unknown") : idValue.text();
        auto it = groupOf.find(key);
        if (it == groupOf.end()) {
            // The hash keeps the group's index, not a pointer, because append may move the
            // elements. The size before the append is the new index: the third doctor met gets 2.
            it = groupOf.insert(key, int(f.doctorBreakdown.size()));
            f.doctorBreakdown.append(
                DashboardStat{textOr(m.get(kDoctorName), QStringLiteral("Unknown")), 0, 0, 0, 0.0});
        }
        DashboardStat& s = f.doctorBreakdown[*it];
        ++s.total;
        if (status == QLatin1String("confirmed")) ++s.confirmed;
        else if (status == QLatin1String("pending")) ++s.pending;
        s.revenue += revenue;
    }

    for (const ValueMap& m : ambulanceBookings) {
        const qint64 created = msOf(m.get(kCreatedAt));
        if (created != kNoTime && created >= todayStart && created < todayEnd) ++f.ambulanceToday;
    }

    // Newest first; equal or missing times keep the reply's order.
    const auto newer = [](const std::pair<qint64, int>& a, const std::pair<qint64, int>& b) {
        // partial_sort is not stable, so the index has to settle ties.
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    };
    // Keeps the sort's middle iterator inside the vector: with 4 appointments n is 4 and all of
    // them are sorted, with none it is 0.
    const std::size_t n = std::min<std::size_t>(kRecentCount, byAge.size());
    std::partial_sort(byAge.begin(), byAge.begin() + std::ptrdiff_t(n), byAge.end(), newer);
    for (std::size_t k = 0; k < n; ++k) {
        const ValueMap& m = appointments[std::size_t(byAge[k].second)];
        const Value& date = m.get(kDate);
        f.recentBookings.append(RecentBooking{textOr(m.get(kPatientName), QStringLiteral("Unknown")),
                                              textOr(m.get(kDoctorName)), textOr(m.get(kStatus)),
                                              date.isInstant() ? date.toInstant() : QDateTime()});
    }
    return f;
}

} // namespace DashboardFigures
