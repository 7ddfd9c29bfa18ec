// CallCentreController's queue part: the loads of the call bookings and the fleet, and the views
// over them (the queue's filter, the eligible vehicles).
#include "modules/call_centre/call_centre_parts.h"

#include "modules/auth/auth_controller.h"
#include "services/firestore_rest.h"

#include <algorithm>

using namespace CallCentreStore;

// Several loads may overlap, for example a refresh click during a poll. Each takes a number, and
// only the holder of the latest one may publish its list, its error or the end of loading.
Task<void> CallCentreQueue::loadBookings()
{
    const quint64 load = bookingsLoad_.next();
    c_.isLoadingBookings.set(true);
    // The message is shared with the rest of the call centre, so starting a load also removes an
    // error that came from elsewhere.
    c_.errorMessage.set(QString());
    try {
        const QString token = co_await freshToken(c_.auth);
        const std::vector<ValueMap> docs = co_await FirestoreRest::queryCollection(
            kBookings, token, oneKey(QStringLiteral("bookingType"), QStringLiteral("ambulance_call")));
        QList<CallBookingModel> list;
        list.reserve(qsizetype(docs.size()));
        for (const ValueMap& doc : docs)
            list.append(CallBookingModel::fromMap(doc, doc.get(QStringLiteral("id")).toString()));
        const QDateTime undated = undatedTime();
        // Newest first, with undated bookings at the end. The stable sort keeps the query's order
        // among equal times, so rows do not swap places between refreshes of the same data.
        std::stable_sort(list.begin(), list.end(), [&](const CallBookingModel& a, const CallBookingModel& b) {
            return a.createdAt.value_or(undated) > b.createdAt.value_or(undated);
        });
        if (bookingsLoad_.isLatest(load)) c_.callBookings.set(std::move(list));
    } catch (...) {
        if (bookingsLoad_.isLatest(load))
            c_.errorMessage.set(QStringLiteral("Could not load call-centre bookings. Try refreshing."));
    }
    // If loads 1 and 2 overlap and 1 ends first, it is no longer the latest and leaves the flag
    // up; load 2 lowers it.
    if (bookingsLoad_.isLatest(load)) c_.isLoadingBookings.set(false);
}

// Numbered like loadBookings, but a failure raises its own flag instead of the shared message. The
// previous fleet stays in place then, and the next success clears the flag.
Task<void> CallCentreQueue::loadVehicles()
{
    const quint64 load = vehiclesLoad_.next();
    c_.isLoadingVehicles.set(true);
    try {
        const QString token = co_await freshToken(c_.auth);
        const std::vector<ValueMap> docs = co_await FirestoreRest::queryCollection(kAmbulances, token);
        QList<DispatchVehicleModel> list;
        list.reserve(qsizetype(docs.size()));
        for (const ValueMap& doc : docs)
            list.append(DispatchVehicleModel::fromMap(doc, doc.get(QStringLiteral("id")).toString()));
        if (vehiclesLoad_.isLatest(load)) {
            c_.vehicles.set(std::move(list));
            c_.vehiclesLoadFailed.set(false);
        }
    } catch (...) {
        if (vehiclesLoad_.isLatest(load)) c_.vehiclesLoadFailed.set(true);
    }
    if (vehiclesLoad_.isLatest(load)) c_.isLoadingVehicles.set(false);
}

// A booking has to pass the status, category and search tests in turn. The order of callBookings
// is kept, so the view is newest first too.
QList<CallBookingModel> CallCentreQueue::filteredBookings() const
{
    const QString status = c_.queueStatusFilter();
    const QString category = c_.categoryFilter();
    const QString query = c_.queueSearch().trimmed().toLower();
    QList<CallBookingModel> out;
    for (const CallBookingModel& b : c_.callBookings()) {
        // Only "active", "completed" and "cancelled" narrow the queue; another status value lets
        // every booking through this step and the next.
        if (status == QLatin1String("active") && !b.isActive()) continue;
        if ((status == QLatin1String("completed") || status == QLatin1String("cancelled")) && b.status != status)
            continue;
        if (category != QLatin1String("all") && b.ambulanceCategory != category) continue;
        // One matching field is enough. The query is already trimmed and in lower case, so " CB-12
        // " is looked for as "cb-12" and the names and the reference are lowered to meet it.
        if (!query.isEmpty() && !b.patientName.toLower().contains(query) && !b.callerName.toLower().contains(query)
            && !b.callerPhone.contains(query) && !b.displayReference().toLower().contains(query))
            continue;
        out.append(b);
    }
    return out;
}

// The rule itself lives in Dispatch. A null pointer tells it that no booking is open, and
// otherwise the pointer is into the draft and serves for this call only.
QList<DispatchVehicleModel> CallCentreQueue::eligibleVehicles() const
{
    const auto& open = c_.currentDraft();
    return Dispatch::eligibleVehicles(open ? &*open : nullptr, c_.callBookings(), c_.vehicles());
}

// A radius needs a booking to measure from, so without one the answer is empty, whereas
// eligibleVehicles still asks Dispatch.
QList<DispatchVehicleModel> CallCentreQueue::eligibleVehiclesWithinRadius(double radiusKm) const
{
    const auto& open = c_.currentDraft();
    if (!open) return {};
    return Dispatch::withinRadius(eligibleVehicles(), *open, radiusKm);
}
