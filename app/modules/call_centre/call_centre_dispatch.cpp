// CallCentreController's dispatch part: who serves the open booking and closing it. Offers and
// assignments are written in one commit with the vehicle's stored version as precondition.
#include "modules/call_centre/call_centre_parts.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/state/notifications.h"
#include "models/record_fields.h"
#include "modules/auth/auth_controller.h"
#include "services/firestore_rest.h"
#include "services/notification_service.h"

#include <QSet>

using namespace CallCentreStore;
using RecordFields::isoText;

namespace {

// The values are taken by value and moved in, so callers can pass text and flags alike.
ValueMap twoKeys(const QString& k1, Value v1, const QString& k2, Value v2)
{
    ValueMap m;
    m.append(k1, std::move(v1));
    m.append(k2, std::move(v2));
    return m;
}

// The two keys change together because isFreeVehicle needs both. Freeing a vehicle through one key
// alone would leave it refused for every later offer or assignment.
ValueMap vehicleStatusChange(bool available)
{
    return twoKeys(QStringLiteral("status"), available ? QStringLiteral("available") : QStringLiteral("on_trip"),
                   QStringLiteral("isAvailable"), available);
}

// Rounds to whole kilometres for messages: 15.0 gives "15" and 7.6 gives "8".
QString radiusText(double km) { return QString::number(km, 'f', 0); }

// Names the vehicle under the offered keys and leaves ambulanceId alone, since the driver has not
// accepted yet. Start and length are stored together, so the end can be worked out: offered at
// 10:00:00 with 90 seconds, it runs until 10:01:30.
ValueMap offerMap(const DispatchVehicleModel& v, const QDateTime& now, int timeoutSeconds)
{
    ValueMap m;
    m.append(QStringLiteral("status"), QStringLiteral("offered"));
    m.append(QStringLiteral("offeredVehicleId"), v.ambulance.id);
    m.append(QStringLiteral("offeredVehicleCustomUID"), v.ambulance.customUID);
    m.append(QStringLiteral("offeredAt"), isoText(now));
    m.append(QStringLiteral("offerTimeoutSeconds"), timeoutSeconds);
    return m;
}

// For a vehicle assigned by hand. Both times are equal because no driver's answer is waited for.
ValueMap assignMap(const DispatchVehicleModel& v, const QDateTime& now)
{
    const AmbulanceModel& a = v.ambulance;
    ValueMap m;
    m.append(QStringLiteral("status"), QStringLiteral("accepted"));
    m.append(QStringLiteral("ambulanceId"), a.id);
    m.append(QStringLiteral("ambulanceCustomUID"), a.customUID);
    // A vehicle without a driver writes an explicit null, so the id of an earlier driver does not
    // stay on the booking.
    m.append(QStringLiteral("driverId"), a.driverId ? Value(*a.driverId) : Value());
    m.append(QStringLiteral("driverName"), a.driverName);
    m.append(QStringLiteral("driverPhone"), a.driverPhone);
    m.append(QStringLiteral("assignedAt"), isoText(now));
    m.append(QStringLiteral("acceptedAt"), isoText(now));
    return m;
}

// The caller names the time key to match the status. A cancellation with a reason gives status,
// cancelReason and cancelledAt; a completion gives only status and completedAt.
ValueMap closeMap(const QString& status, const QString& timeKey, const QDateTime& now,
                  const std::optional<QString>& reason)
{
    ValueMap m;
    m.append(QStringLiteral("status"), status);
    if (reason) m.append(QStringLiteral("cancelReason"), *reason);
    m.append(timeKey, isoText(now));
    return m;
}

ValueMap escalationMap(const QDateTime& now, const QString& note)
{
    ValueMap m;
    m.append(QStringLiteral("status"), QStringLiteral("searching"));
    m.append(QStringLiteral("escalatedAt"), isoText(now));
    m.append(QStringLiteral("escalationNote"), note);
    return m;
}

// Carries the same timeout that offerMap stores on the booking, so the driver's side and the
// record agree on how long the offer lasts.
ValueMap autoTrip(const CallBookingModel& b, int timeoutSeconds)
{
    ValueMap m;
    m.append(QStringLiteral("id"), b.id);
    m.append(QStringLiteral("patientName"), b.patientName);
    m.append(QStringLiteral("contactNumber"), b.callerPhone);
    m.append(QStringLiteral("dispatchMode"), QStringLiteral("auto"));
    m.append(QStringLiteral("offerTimeoutSeconds"), timeoutSeconds);
    return m;
}

// Has no mode and no timeout: the booking is already accepted when this is sent, so there is no
// offer to run out.
ValueMap manualTrip(const CallBookingModel& b)
{
    ValueMap m;
    m.append(QStringLiteral("id"), b.id);
    m.append(QStringLiteral("patientName"), b.patientName);
    m.append(QStringLiteral("contactNumber"), b.callerPhone);
    return m;
}

// Holds the readable reference only; the booking's id is passed to the notification call
// separately.
ValueMap escalationPayload(const CallBookingModel& b, const QString& note)
{
    ValueMap m;
    m.append(QStringLiteral("bookingReference"), b.displayReference());
    m.append(QStringLiteral("pickupSummary"), b.pickupSummary());
    m.append(QStringLiteral("category"), b.ambulanceCategory);
    m.append(QStringLiteral("note"), note);
    return m;
}

// Both fields have to agree. A vehicle with status "available" but isAvailable false, or with
// either one null, is not free.
bool isFreeVehicle(const ValueMap& stored)
{
    return stored.get(QStringLiteral("isAvailable")).isTrue()
           && storedText(stored, QStringLiteral("status")) == QLatin1String("available");
}

} // namespace

// Offers the booking to one vehicle at a time, from the first radius onwards, until an offer is
// stored. Then it writes the history, notifies the driver and reloads. The result is true only
// when the offer and the steps after it went through; a refusal, an exhausted search or an
// exception gives false.
Task<bool> CallCentreDispatch::autoDispatch()
{
    const auto open = c_.currentDraft();
    // The offer is an update of the stored booking, so a draft without an id has nothing to write
    // to.
    if (!open || open->id.isEmpty()) {
        c_.errorMessage.set(QStringLiteral("Save the booking before dispatching."));
        co_return false;
    }
    if (!open->pickupLat || !open->pickupLng) {
        c_.errorMessage.set(QStringLiteral("Pickup coordinates are required for auto-dispatch."));
        co_return false;
    }
    // The operator can open another booking during any co_await. From here on the work uses this
    // copy, and the serial decides whether the workspace may still be changed.
    const CallBookingModel b = *open;
    const quint64 serial = c_._openSerial;
    c_.isDispatching.set(true);
    c_.noVehicleBooking.set(std::nullopt);
    try {
        const QString token = co_await freshToken(c_.auth);
        // Nothing has been written so far, so leaving the booking simply ends the dispatch.
        // `_setOpen` has already reset isDispatching for the booking that replaced it.
        if (!c_._stillOpen(serial)) co_return false;
        // A closed booking is not offered to a driver again.
        if (const std::optional<QString> refusal = co_await closedRefusal(b.id, token)) {
            c_._reportFor(serial, *refusal);
            if (c_._stillOpen(serial)) c_.isDispatching.set(false);
            co_return false;
        }
        // With the defaults the radii are 15, 25, 50 and 100 km. The list is not sorted: a search
        // radius of 60 gives 60, 25, 50, 100, and vehicles already tried at 60 are skipped through
        // `taken`.
        QList<double> radii{c_.searchRadiusKm()};
        radii.append(c_.radiusLadderKm);
        std::optional<DispatchVehicleModel> chosen;
        double radius = 0;
        // Ends up as the time of the offer that succeeded, so the attempt record carries the same
        // offeredAt as the booking.
        QDateTime now;
        QSet<QString> taken; // found no longer available when offered
        // Candidates are worked out again for each radius, so a fleet reload that arrives during
        // the waits is taken into account. A wider radius includes the narrower ones, which is why
        // refused vehicles are remembered.
        for (const double r : radii) {
            // The c_.vehicles for the booking being dispatched, which may no longer be the open one.
            const QList<DispatchVehicleModel> candidates =
                Dispatch::withinRadius(Dispatch::eligibleVehicles(&b, c_.callBookings(), c_.vehicles()), b, r);
            for (const DispatchVehicleModel& v : candidates) {
                // Without a position there is no distance to judge, so such a vehicle is left to
                // manual assignment.
                if (!v.hasPosition() || taken.contains(v.ambulance.id)) continue;
                now = Clock::now();
                if (co_await offerVehicle(b.id, v, now, token)) {
                    chosen = v;
                    radius = r;
                    break;
                }
                // Only a vehicle that was refused gets here; an offer that throws ends the whole
                // dispatch instead.
                taken.insert(v.ambulance.id);
            }
            if (chosen) break;
        }
        if (!chosen) {
            // Keeps a copy of the booking, which escalateToSupervisor later compares by id before
            // clearing it.
            c_.noVehicleBooking.set(b);
            c_.errorMessage.set(QStringLiteral("No suitable ambulance available within ")
                                + radiusText(c_.radiusLadderKm.last())
                                + QStringLiteral(" km. Escalate to a supervisor."));
            c_.isDispatching.set(false);
            co_return false;
        }
        const DispatchVehicleModel v = *chosen;
        const QString ref = b.displayReference();
        // The offer is stored by now, so the remaining steps run even if the operator has moved
        // on. The attempt has no resolved time because the driver has yet to answer.
        co_await c_._writeAttempt(b.id, ref, QStringLiteral("auto"), now, QStringLiteral("offered"), std::nullopt, v);
        co_await c_.recordEvent(b.id, ref,
                                QStringLiteral("Offer sent to ") + v.ambulance.vehicleNumber
                                    + QStringLiteral(" within ") + radiusText(radius) + QStringLiteral(" km"),
                                QStringLiteral("offered"));
        if (v.ambulance.hasDriver())
            co_await NotificationService::notifyDriver(*v.ambulance.driverId,
                                                       autoTrip(b, c_.defaultOfferTimeoutSeconds));
        // Shows the new status in the workspace at once, before the reloads below have finished.
        if (c_._stillOpen(serial))
            c_.updateDraft([](const CallBookingModel& d) { return d.copyWith({.status = QStringLiteral("offered")}); });
        co_await c_.loadBookings();
        co_await c_.loadAttemptsForCurrentDraft();
        co_await c_.loadEventsForCurrentDraft();
        // Shown whichever booking is open, as it names the vehicle concerned.
        showNotice(QStringLiteral("Offer sent"),
                   v.ambulance.vehicleNumber + QStringLiteral(" within ") + radiusText(radius)
                       + QStringLiteral(" km \u2014 waiting for driver."),
                   NoticeKind::Info);
        if (c_._stillOpen(serial)) c_.isDispatching.set(false);
        co_return true;
    } catch (...) {
        // An error belongs to the booking it happened on, so after a switch neither the banner nor
        // the flag is touched.
        if (c_._stillOpen(serial)) {
            c_.errorMessage.set(QStringLiteral("Auto-dispatch failed: ") + errorText(std::current_exception()));
            c_.isDispatching.set(false);
        }
    }
    co_return false;
}

// Reads the vehicle, checks that it is free and commits the offer on condition that the vehicle
// has not changed since. False means the vehicle is gone, taken or changed three times in a row,
// and autoDispatch goes on to the next one. Other failures are thrown.
Task<bool> CallCentreDispatch::offerVehicle(QString bookingId, DispatchVehicleModel v, QDateTime now, QString token)
{
    // The offer goes only while the vehicle is as the read that found it available.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Read again in each round, because the commit needs the current updateTime; the old one
        // would fail every time.
        const std::optional<StoredDocument> vehicle =
            co_await FirestoreRest::readDocument(kAmbulances, v.ambulance.id, token);
        // Answers from the stored record, not from the fleet list in memory, which can be older.
        if (!vehicle || !isFreeVehicle(vehicle->fields)) co_return false;
        std::vector<FirestoreWrite> writes;
        writes.push_back(FirestoreWrite::update(kBookings, bookingId, offerMap(v, now, c_.defaultOfferTimeoutSeconds)));
        // The vehicle is checked but not written, so it still counts as available while the driver
        // considers the offer. Being in the same commit, a failed check also keeps the offer off
        // the booking.
        writes.push_back(FirestoreWrite::verify(kAmbulances, v.ambulance.id, vehicle->updateTime));
        try {
            co_await FirestoreRest::commit(std::move(writes), token);
            co_return true;
        } catch (const FirestoreRestException& e) {
            // Only a changed record is worth another round. Anything else, such as a lost
            // connection, goes up to autoDispatch and ends it there.
            if (!e.changedSinceRead()) throw;
        }
    }
    co_return false;
}

// Assigns the vehicle the operator picked. The booking and the vehicle are read, checked and
// written in one conditional commit; the history, the messages, the reloads and the draft follow
// once that has succeeded.
Task<bool> CallCentreDispatch::assignVehicle(DispatchVehicleModel v)
{
    const auto open = c_.currentDraft();
    if (!open || open->id.isEmpty()) {
        c_.errorMessage.set(QStringLiteral("Save the booking before assigning a vehicle."));
        co_return false;
    }
    const CallBookingModel b = *open;
    const quint64 serial = c_._openSerial;
    c_.isDispatching.set(true);
    // Used for each way out that fails. If another booking is open by then, both the text and the
    // flag are left alone, since `_setOpen` has already reset the flag.
    const auto refuse = [this, serial](const QString& text) {
        if (!c_._stillOpen(serial)) return;
        c_.errorMessage.set(text);
        c_.isDispatching.set(false);
    };
    try {
        const QString token = co_await freshToken(c_.auth);
        // Declared outside the loop because the attempt record and the draft reuse the time that
        // was stored.
        QDateTime now;
        // The booking and the vehicle are written only while both are as read: another console's
        // change in between makes the commit fail, and they are read again.
        for (int attempt = 0;; ++attempt) {
            const std::optional<StoredDocument> booking = co_await FirestoreRest::readDocument(kBookings, b.id, token);
            if (!booking) {
                refuse(QStringLiteral("Booking no longer exists. Refresh."));
                co_return false;
            }
            const ValueMap* stored = &booking->fields;
            const QString status = storedText(*stored, QStringLiteral("status"));
            // Closed bookings and those already under way with a vehicle. "searching" and
            // "offered" are not listed, so a booking with an offer still waiting can be assigned
            // by hand.
            static const QStringList refused{QStringLiteral("completed"),  QStringLiteral("cancelled"),
                                             QStringLiteral("accepted"),   QStringLiteral("en_route"),
                                             QStringLiteral("arrived"),    QStringLiteral("patient_onboard"),
                                             QStringLiteral("destination")};
            if (refused.contains(status)) {
                refuse(QStringLiteral("Booking status has changed (") + status
                       + QStringLiteral("). Refresh the queue."));
                co_return false;
            }
            const QString assigned = storedText(*stored, QStringLiteral("ambulanceId"));
            // Only a different vehicle blocks the assignment. With "A1" stored, assigning "A1"
            // passes and "A2" is refused; an empty value passes as well.
            if (!assigned.isEmpty() && assigned != v.ambulance.id) {
                refuse(QStringLiteral("Another vehicle was already assigned. Refresh the queue."));
                co_return false;
            }
            const std::optional<StoredDocument> vehicle =
                co_await FirestoreRest::readDocument(kAmbulances, v.ambulance.id, token);
            if (!vehicle) {
                refuse(QStringLiteral("Vehicle no longer exists. Refresh."));
                co_return false;
            }
            // This is what ends the loop. Conflicts in rounds 0, 1 and 2 lead to a fourth read,
            // where the more exact refusals above still get their chance, and then it stops
            // without a fourth commit.
            if (!isFreeVehicle(vehicle->fields) || attempt == 3) {
                refuse(QStringLiteral("Vehicle is no longer available. Refresh the dispatch list."));
                co_return false;
            }
            // Taken anew in each round, so the stored times are those of the commit that went
            // through.
            now = Clock::now();
            std::vector<FirestoreWrite> writes;
            // Each write depends on the version just read, and a Firestore commit applies all its
            // writes or none. So the booking cannot name a vehicle that still counts as free, nor
            // can a vehicle be marked "on_trip" for a booking that was not updated.
            writes.push_back(
                FirestoreWrite::update(kBookings, b.id, assignMap(v, now)).unchangedSince(booking->updateTime));
            writes.push_back(FirestoreWrite::update(kAmbulances, v.ambulance.id, vehicleStatusChange(false))
                                 .unchangedSince(vehicle->updateTime));
            try {
                co_await FirestoreRest::commit(std::move(writes), token);
                // Leaves the retry loop; the code below it is reached only after a successful
                // commit.
                break;
            } catch (const FirestoreRestException& e) {
                // The next round has to start outside this handler, as C++ does not allow co_await
                // inside a catch block.
                if (!e.changedSinceRead()) throw;
            }
        }
        const QString ref = b.displayReference();
        // Offered and resolved at the same moment, since a manual assignment has no waiting time.
        co_await c_._writeAttempt(b.id, ref, QStringLiteral("manual"), now, QStringLiteral("accepted"), now, v);
        co_await c_.recordEvent(
            b.id, ref, QStringLiteral("Vehicle ") + v.ambulance.vehicleNumber + QStringLiteral(" assigned manually"),
            QStringLiteral("accepted"));
        co_await CallCentreNotifications::sendDriverAssigned(v.ambulance.driverName, b.callerPhone, ref,
                                                             v.ambulance.customUID);
        // hasDriver() guards the dereference; a vehicle without a driver is assigned without a
        // driver message.
        if (v.ambulance.hasDriver()) co_await NotificationService::notifyDriver(*v.ambulance.driverId, manualTrip(b));
        {
            // Both lists are reloaded because the commit changed a booking and a vehicle. They are
            // waited for together, as neither needs the other's result.
            std::vector<Task<void>> loads;
            loads.push_back(c_.loadBookings());
            loads.push_back(c_.loadVehicles());
            co_await waitAll(std::move(loads));
        }
        co_await c_.loadAttemptsForCurrentDraft();
        co_await c_.loadEventsForCurrentDraft();
        if (c_._stillOpen(serial)) {
            const AmbulanceModel a = v.ambulance;
            // Repeats in the draft the fields assignMap wrote, with the same time, so the
            // workspace matches the stored booking.
            c_.updateDraft([&](const CallBookingModel& d) {
                return d.copyWith({.status = QStringLiteral("accepted"),
                                   .ambulanceId = a.id,
                                   .ambulanceCustomUID = a.customUID,
                                   .driverId = a.driverId,
                                   .driverName = a.driverName,
                                   .driverPhone = a.driverPhone,
                                   .assignedAt = now,
                                   .acceptedAt = now});
            });
            c_.isDispatching.set(false);
        }
        showNotice(QStringLiteral("Vehicle assigned"),
                   v.ambulance.vehicleNumber + QStringLiteral(" (") + v.ambulance.driverName
                       + QStringLiteral(") is en route."),
                   NoticeKind::Success);
        co_return true;
    } catch (...) {
        // The banner appears only if the booking is still open, while the notice below appears in
        // any case, so an operator who has moved on still learns of the failure.
        refuse(QStringLiteral("Assignment failed: ") + errorText(std::current_exception()));
        showNotice(QStringLiteral("Assignment failed"),
                   QStringLiteral("Could not assign the vehicle. Check your connection."), NoticeKind::Failure);
    }
    co_return false;
}

// Gives the reason why the booking can't be worked on, or nullopt when it may go on. It asks the
// store rather than the draft, because another console may have closed the booking since it was
// opened. A failed read is thrown, and the callers differ: autoDispatch stops,
// escalateToSupervisor carries on.
Task<std::optional<QString>> CallCentreDispatch::closedRefusal(QString bookingId, QString token)
{
    const std::optional<ValueMap> stored = co_await FirestoreRest::getDocument(kBookings, bookingId, token);
    if (!stored) co_return QStringLiteral("Booking no longer exists. Refresh.");
    const QString status = storedText(*stored, QStringLiteral("status"));
    if (status == QLatin1String("completed")) co_return QStringLiteral("This booking is already completed.");
    if (status == QLatin1String("cancelled")) co_return QStringLiteral("This booking is already cancelled.");
    co_return std::nullopt;
}

// Serves both cancelling and completing; a status other than "cancelled" takes the completion
// path. The booking is closed first, then its vehicle is freed, and the lists, the draft and the
// history follow.
Task<bool> CallCentreDispatch::closeBooking(QString status, std::optional<QString> reason)
{
    const auto open = c_.currentDraft();
    // Ends without a message, unlike the dispatch methods: an unsaved draft has no stored booking
    // to close.
    if (!open || open->id.isEmpty()) co_return false;
    const bool cancel = status == QLatin1String("cancelled");
    const CallBookingModel b = *open;
    const QString ref = b.displayReference();
    const quint64 serial = c_._openSerial;
    c_.isClosingTrip.set(true);
    try {
        const QString token = co_await freshToken(c_.auth);
        // A closed booking stays closed, and its vehicle is freed once. The vehicle the stored
        // booking holds is the one to free.
        const std::optional<ValueMap> stored = co_await FirestoreRest::getDocument(kBookings, b.id, token);
        const QString storedStatus = stored ? storedText(*stored, QStringLiteral("status")) : QString();
        // A missing booking is tested first, so the dereference further down is reached only with
        // a record in hand.
        if (!stored || storedStatus == QLatin1String("completed") || storedStatus == QLatin1String("cancelled")) {
            c_._reportFor(serial, stored ? QStringLiteral("This booking is already ") + storedStatus + u'.'
                                         : QStringLiteral("Booking no longer exists. Refresh."));
            if (c_._stillOpen(serial)) c_.isClosingTrip.set(false);
            co_return false;
        }
        const QString vehicleId = storedText(*stored, QStringLiteral("ambulanceId"));
        const QDateTime now = Clock::now();
        // Closing comes before freeing the vehicle. If this write throws, the vehicle is left as
        // it was and cannot be given away while its trip is still open.
        co_await FirestoreRest::updateDocument(
            kBookings, b.id,
            closeMap(status, cancel ? QStringLiteral("cancelledAt") : QStringLiteral("completedAt"), now, reason),
            token);
        if (!vehicleId.isEmpty()) {
            // Has its own try, because the booking is already closed and a failure here must not
            // be reported as a failed closing.
            try {
                co_await FirestoreRest::updateDocument(kAmbulances, vehicleId, vehicleStatusChange(true), token);
            } catch (...) {
                // The vehicle stays "on_trip"; the fleet row can set it free.
            }
        }
        co_await c_.loadBookings();
        co_await c_.loadVehicles();
        if (c_._stillOpen(serial))
            c_.updateDraft([&](const CallBookingModel& d) {
                // Uses the same status and time as the stored record, and sets only the time field
                // that belongs to the status.
                return cancel ? d.copyWith({.status = status, .cancelReason = reason, .cancelledAt = now})
                              : d.copyWith({.status = status, .completedAt = now});
            });
        // The cancel reason is kept in the history too, as the event's note.
        if (cancel)
            co_await c_.recordEvent(b.id, ref, QStringLiteral("Booking cancelled"), QStringLiteral("cancelled"),
                                    reason);
        else
            co_await c_.recordEvent(b.id, ref, QStringLiteral("Trip completed"), QStringLiteral("completed"));
        co_await c_.loadEventsForCurrentDraft();
        if (cancel) {
            showNotice(QStringLiteral("Booking cancelled"), ref, NoticeKind::Failure);
        } else {
            // Only a completed trip sends a message to the caller's number from here.
            co_await CallCentreNotifications::sendCompleted(b.callerPhone, ref);
            showNotice(QStringLiteral("Trip completed"), ref, NoticeKind::Success);
        }
        if (c_._stillOpen(serial)) c_.isClosingTrip.set(false);
        co_return true;
    } catch (...) {
        if (c_._stillOpen(serial)) {
            // A step after the closing write can also lead here. The stored status is then already
            // final, so a second try is turned away by the check near the top.
            c_.errorMessage.set((cancel ? QStringLiteral("Cancel failed: ") : QStringLiteral("Complete failed: "))
                                + errorText(std::current_exception()));
            c_.isClosingTrip.set(false);
        }
    }
    co_return false;
}

// Notifies the active supervisors and flags the booking as two separate steps. Each one swallows
// its own failure, and the outcome is kept in `notified` and `flagged`, from which the closing
// notice is chosen.
Task<void> CallCentreDispatch::escalateToSupervisor(QString note)
{
    const auto open = c_.currentDraft();
    // An unsaved booking may go on: supervisors can still be told about it, even though there is
    // no stored record to flag.
    if (!open) co_return;
    const CallBookingModel b = *open;
    const quint64 serial = c_._openSerial;
    int notified = 0;
    bool flagged = false;
    // A closed booking is not handed to the supervisors again.
    if (!b.id.isEmpty()) {
        try {
            const QString token = co_await freshToken(c_.auth);
            const std::optional<QString> refusal = co_await closedRefusal(b.id, token);
            if (refusal) {
                // The only early end after the start. The refusal goes to the banner, and neither
                // a message nor an event is written.
                c_._reportFor(serial, *refusal);
                co_return;
            }
        } catch (...) {
            // The steps below report what they could not do.
        }
    }
    try {
        // Each step fetches its own token, so a failure in one does not take away the other's
        // chance.
        const QString token = co_await freshToken(c_.auth);
        const std::vector<ValueMap> admins = co_await FirestoreRest::queryCollection(
            kAdmins, token, oneKey(QStringLiteral("role"), QStringLiteral("supervisor")));
        for (const ValueMap& admin : admins) {
            const QString id = admin.get(QStringLiteral("id")).toString();
            // Skips entries without an id and those whose isActive is anything but true.
            if (id.isEmpty() || !admin.get(QStringLiteral("isActive")).isTrue()) continue;
            const bool delivered =
                co_await NotificationService::notifyOperatorDelivered(b.id, id, escalationPayload(b, note));
            // Counts deliveries, not tries: of three supervisors, one inactive and one not
            // reached, `notified` becomes 1.
            if (delivered) ++notified;
        }
    } catch (...) {
        // Reported below as nobody notified.
    }
    try {
        // Jumps to the handler below, so `flagged` stays false and no write is tried with an empty
        // id.
        if (b.id.isEmpty()) throw AppException(QStringLiteral("unsaved booking"));
        const QString token = co_await freshToken(c_.auth);
        co_await FirestoreRest::updateDocument(kBookings, b.id, escalationMap(Clock::now(), note), token);
        // Set before the reload, so a failing reload does not make a stored flag look lost.
        flagged = true;
        co_await c_.loadBookings();
    } catch (...) {
        // Reported below.
    }
    // Recorded whatever the two steps achieved, so the history shows that an escalation was tried.
    // recordEvent swallows its own failures and cannot stop the notice below.
    co_await c_.recordEvent(b.id, b.displayReference(), QStringLiteral("Escalated to supervisor"),
                            QStringLiteral("escalated"), note);
    co_await c_.loadEventsForCurrentDraft();
    // Compared by id because another booking may have run out of vehicles during the waits, and
    // its prompt has to stay.
    if (c_.noVehicleBooking() && c_.noVehicleBooking()->id == b.id) c_.noVehicleBooking.set(std::nullopt);
    const QString ref = b.displayReference();
    // Full success needs both results. With two supervisors reached but no flag stored, the last
    // branch runs and its text reports both facts; with a flag but nobody reached, the middle one
    // does.
    if (notified > 0 && flagged) {
        showNotice(QStringLiteral("Escalated"),
                   QStringLiteral("Supervisor has been notified. Booking ") + ref + QStringLiteral(" flagged."),
                   NoticeKind::Warning);
    } else if (flagged) {
        showNotice(QStringLiteral("Escalation failed"),
                   QStringLiteral("No online supervisor could be notified. Booking ") + ref
                       + QStringLiteral(" flagged."),
                   NoticeKind::Failure);
    } else {
        showNotice(QStringLiteral("Escalation failed"),
                   QStringLiteral("Could not flag booking ") + ref + QStringLiteral(". ")
                       + (notified > 0 ? QStringLiteral("Supervisor has been notified.")
                                       : QStringLiteral("No supervisor could be notified.")),
                   NoticeKind::Failure);
    }
}
