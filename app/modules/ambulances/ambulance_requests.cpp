/*
 * Orders, filters and words the loaded requests without keeping state of its own, so each result
 * depends on the arguments alone; sorting is the one function that changes the list it is given.
 */
#include "modules/ambulances/ambulance_requests.h"

#include <algorithm>

namespace AmbulanceRequests {

void sortNewestFirst(QList<AmbulanceBookingModel>& requests)
{
    const QDateTime undated(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime);
    // The sort is stable, so requests with equal or missing dates keep the order they came in.
    std::stable_sort(requests.begin(), requests.end(), [&](const AmbulanceBookingModel& a, const AmbulanceBookingModel& b) {
        return a.createdAt.value_or(undated) > b.createdAt.value_or(undated);
    });
}

QList<AmbulanceBookingModel> filtered(const QList<AmbulanceBookingModel>& requests, const QString& statusFilter,
                                      const QString& search)
{
    const QString q = search.trimmed().toLower();
    QList<AmbulanceBookingModel> out;
    for (const AmbulanceBookingModel& r : requests) {
        if (statusFilter != QLatin1String("all") && r.status != statusFilter) continue;
        // An empty search skips the text test. A missing contact number is compared as empty text.
        if (!q.isEmpty() && !r.patientName.toLower().contains(q) && !r.contactNumber.value_or(QString()).toLower().contains(q)
            && !r.id.toLower().contains(q))
            continue;
        out.append(r);
    }
    return out;
}

QString routeText(const AmbulanceBookingModel& r)
{
    const bool hasPickup = r.pickupLocation && !r.pickupLocation->isEmpty();
    const QString to = r.destination();
    if (!hasPickup && to.isEmpty()) return {};
    // The location stands in for a missing pickup only when there is a destination: location "Ward
    // 2" and destination "City" give "Ward 2 → City", while location "Ward 2" alone gives "".
    QString from = hasPickup ? *r.pickupLocation : r.location.value_or(QString());
    if (from.isEmpty()) from = QStringLiteral("—");
    return from + QStringLiteral(" → ") + (to.isEmpty() ? QStringLiteral("—") : to);
}

QString cancelReason(const QString& typed, const std::optional<QString>& chip)
{
    const QString t = typed.trimmed();
    if (!t.isEmpty()) return t;
    return chip.value_or(QString());
}

} // namespace AmbulanceRequests
