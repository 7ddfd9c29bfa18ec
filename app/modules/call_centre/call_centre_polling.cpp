// CallCentreController's polling part: the open booking's status poll. Each tick checks the share
// request, reads the stored booking and follows what the driver did: accepted, rejected or timed
// out, or another status change.
#include "modules/call_centre/call_centre_parts.h"

#include "core/clock.h"
#include "models/record_fields.h"
#include "modules/auth/auth_controller.h"
#include "services/firestore_rest.h"

using namespace CallCentreStore;
using RecordFields::hasText;

namespace {

// The three keys are present with null values, so the update names the offer fields it empties.
ValueMap clearedOffer()
{
    ValueMap m;
    m.append(QStringLiteral("offeredVehicleId"), Value());
    m.append(QStringLiteral("offeredVehicleCustomUID"), Value());
    m.append(QStringLiteral("offeredAt"), Value());
    return m;
}

// The reason is added only when one is given. The test is for presence and not for content, so an
// accepted offer resolved without a reason sends just the outcome and the time.
ValueMap resolutionMap(const QString& outcome, const std::optional<QString>& reason)
{
    ValueMap m;
    m.append(QStringLiteral("outcome"), outcome);
    m.append(QStringLiteral("resolvedAt"), RecordFields::nowText());
    if (reason) m.append(QStringLiteral("rejectionReason"), *reason);
    return m;
}

// The type repeats the outcome unchanged. Only "rejected" gets the rejection wording; whatever
// else comes in reads as a driver who did not respond.
ValueMap driverResponse(const QString& outcome)
{
    ValueMap m;
    m.append(QStringLiteral("type"), outcome);
    m.append(QStringLiteral("message"), outcome == QLatin1String("rejected")
                                            ? QStringLiteral("Driver rejected. Try the next vehicle.")
                                            : QStringLiteral("Driver did not respond. Try the next vehicle."));
    return m;
}

// Keeps the result optional, where storedText would turn a missing field into "". The rejection
// reason and the vehicle's custom UID are passed on in that form.
std::optional<QString> storedOptionalText(const ValueMap& doc, const QString& key)
{
    return RecordFields::optionalText(doc, key);
}

} // namespace

// Stopping first means a repeated start replaces the timer instead of leaving two polls running.
// The timer's callback holds this part, so the part has to outlive the timer.
void CallCentrePolling::start()
{
    stop();
    c_.pollTimer = new PeriodicTimer(&c_, c_.scope, c_.pollIntervalMs, [this] { return tick(); });
    c_.pollTimer->start();
}

// Does nothing when no timer runs, so start() can call it blindly. deleteLater leaves the object
// alive until control is back in the event loop, which matters if the stop is reached from the
// timer's own callback. The pointer is cleared at once so that a later stop does not touch the old
// timer.
void CallCentrePolling::stop()
{
    if (!c_.pollTimer) return;
    c_.pollTimer->stop();
    c_.pollTimer->deleteLater();
    c_.pollTimer = nullptr;
}

// Compares the status held on screen with the stored one and carries the difference into the
// draft, the attempt and the event log. The user may close the booking or open another during a
// suspension, so the work uses a copy of the draft, and its serial is checked again after awaits
// before screen state is changed.
Task<void> CallCentrePolling::tick()
{
    const auto open = c_.currentDraft();
    // A booking that was never saved has no id to read by, and one that is no longer active has
    // nothing left to follow.
    if (!open || open->id.isEmpty() || !open->isActive()) co_return;
    const CallBookingModel b = *open;
    const quint64 serial = c_._openSerial;
    try {
        const QString token = co_await freshToken(c_.auth);
        co_await c_._pollShareRequest();
        const std::optional<ValueMap> doc = co_await FirestoreRest::getDocument(kBookings, b.id, token);
        // With no stored record, or with another booking open by now, the tick ends here and
        // lastPolledAt keeps its old value.
        if (doc && c_._stillOpen(serial)) {
            const QString local = b.status;
            const Value& statusValue = doc->get(QStringLiteral("status"));
            // A null stored status counts as unchanged; otherwise it would fall through to the
            // last branch and blank the draft's status.
            const QString stored = statusValue.isNull() ? local : statusValue.text();
            const QString ref = b.displayReference();
            bool ended = false;
            if (local == QLatin1String("offered") && stored == QLatin1String("accepted")) {
                const QString vehicleId = storedText(*doc, QStringLiteral("ambulanceId"));
                const std::optional<QString> vehicleUid =
                    storedOptionalText(*doc, QStringLiteral("ambulanceCustomUID"));
                const QString driverId = storedText(*doc, QStringLiteral("driverId"));
                const QString driverName = storedText(*doc, QStringLiteral("driverName"));
                const QString driverPhone = storedText(*doc, QStringLiteral("driverPhone"));
                // This is the moment the poll noticed the acceptance, not the moment the driver
                // accepted, so it runs late by the wait for the tick.
                const QDateTime now = Clock::now();
                // No suspension lies between the serial check and this call, so the draft being
                // changed is still the one that was polled.
                c_.updateDraft([&](const CallBookingModel& d) {
                    return d.copyWith({.status = QStringLiteral("accepted"),
                                       .ambulanceId = vehicleId,
                                       .ambulanceCustomUID = vehicleUid,
                                       .driverId = driverId,
                                       .driverName = driverName,
                                       .driverPhone = driverPhone,
                                       .acceptedAt = now});
                });
                // The attempt is resolved before the reload below, so the attempts list read there
                // can already carry the new outcome.
                co_await resolveOpenAttempt(b.id, QStringLiteral("accepted"));
                co_await c_.recordEvent(b.id, ref,
                                        QStringLiteral("Driver ") + driverName + QStringLiteral(" accepted the offer"),
                                        QStringLiteral("accepted"));
                co_await refreshAfterStatusChange();
                ended = true;
            } else if (local == QLatin1String("offered") && stored == QLatin1String("searching")) {
                // Going from offered back to searching means the offer ended without acceptance. A
                // written reason proves a rejection; without one the elapsed time has to decide.
                const std::optional<QString> reason = storedOptionalText(*doc, QStringLiteral("rejectionReason"));
                QString outcome;
                if (hasText(reason)) {
                    outcome = QStringLiteral("rejected");
                } else {
                    const Value& offeredValue = doc->get(QStringLiteral("offeredAt"));
                    const std::optional<QDateTime> offeredAt =
                        offeredValue.isString() ? RecordFields::dateTime(offeredValue) : std::nullopt;
                    const Value& timeoutValue = doc->get(QStringLiteral("offerTimeoutSeconds"));
                    // The booking's own limit wins; the controller's default applies when the
                    // stored value is not a number.
                    const qint64 timeout =
                        timeoutValue.isNumber() ? timeoutValue.toInt() : c_.defaultOfferTimeoutSeconds;
                    // With no readable offer time the outcome is a timeout. Otherwise whole
                    // seconds are compared: with a limit of 60, an offer that ended after 40 s
                    // counts as rejected, while 60 s or more counts as a timeout. Since the end is
                    // measured at this tick, a slow poll pushes the result towards timeout.
                    if (!offeredAt)
                        outcome = QStringLiteral("timeout");
                    else
                        outcome = offeredAt->msecsTo(Clock::now()) / 1000 < timeout ? QStringLiteral("rejected")
                                                                                    : QStringLiteral("timeout");
                }
                co_await resolveOpenAttempt(b.id, outcome, reason);
                co_await c_.recordEvent(b.id, ref,
                                        outcome == QLatin1String("timeout")
                                            ? QStringLiteral("Driver did not respond in time")
                                            : QStringLiteral("Driver rejected the offer"),
                                        outcome, reason);
                if (c_._stillOpen(serial)) c_.lastDriverResponse.set(driverResponse(outcome));
                // Runs even if the user has moved on, because it concerns the stored booking and
                // not the screen. It must follow the reading of offeredAt above, which it empties.
                co_await FirestoreRest::updateDocument(kBookings, b.id, clearedOffer(), token);
                // Checked afresh, since the update just awaited gave the user time to open another
                // booking.
                if (c_._stillOpen(serial))
                    c_.updateDraft(
                        [](const CallBookingModel& d) { return d.copyWith({.status = QStringLiteral("searching")}); });
                co_await refreshAfterStatusChange();
                ended = true;
            } else if (stored != local) {
                // Covers the remaining changes, such as accepted to completed. It leaves ended
                // false, so the events are reloaded and the poll time is set below as on a quiet
                // tick.
                c_.updateDraft([&](const CallBookingModel& d) { return d.copyWith({.status = stored}); });
                co_await c_.recordEvent(b.id, ref, c_._statusDescription(stored), stored);
                co_await refreshAfterStatusChange();
            }
            if (!ended) {
                co_await c_.loadEventsForCurrentDraft();
                if (c_._stillOpen(serial)) c_.lastPolledAt.set(Clock::now());
            }
        }
    } catch (...) {
        // The next tick tries again.
    }
}

// Goes through the controller's operations instead of the other parts. The three loads are awaited
// together, and the caller resumes when they have finished.
Task<void> CallCentrePolling::refreshAfterStatusChange()
{
    std::vector<Task<void>> loads;
    loads.push_back(c_.loadBookings());
    loads.push_back(c_.loadVehicles());
    loads.push_back(c_.loadAttemptsForCurrentDraft());
    co_await waitAll(std::move(loads));
}

// Finds the booking's attempt that is still marked offered and writes the outcome to it. The texts
// are taken by value because the coroutine needs them after its suspensions, when a caller's
// temporaries may be gone.
Task<void> CallCentrePolling::resolveOpenAttempt(QString bookingId, QString outcome,
                                                 std::optional<QString> rejectionReason)
{
    try {
        const QString token = co_await freshToken(c_.auth);
        ValueMap filters;
        filters.append(QStringLiteral("bookingId"), bookingId);
        filters.append(QStringLiteral("outcome"), QStringLiteral("offered"));
        const std::vector<ValueMap> docs = co_await FirestoreRest::queryCollection(kAttempts, token, filters);
        if (docs.empty()) co_return;
        // Stands in for an attempt without a readable offer time, so that a dated one wins over
        // it.
        const QDateTime undated = undatedTime();
        const ValueMap* newest = nullptr;
        QDateTime newestAt;
        for (const ValueMap& doc : docs) {
            const Value& offered = doc.get(QStringLiteral("offeredAt"));
            const QDateTime at = RecordFields::dateTime(offered).value_or(undated);
            // The first record is taken whatever its date, and the strict comparison keeps the
            // earlier entry on a tie. Of two open attempts from 10:00 and 10:05 the second is
            // resolved and the first stays as it is.
            if (!newest || at > newestAt) {
                newest = &doc;
                newestAt = at;
            }
        }
        // newest points into docs, which therefore has to stay unchanged until the id is copied
        // out.
        const QString id = newest->get(QStringLiteral("id")).toString();
        if (id.isEmpty()) co_return;
        co_await FirestoreRest::updateDocument(kAttempts, id, resolutionMap(outcome, rejectionReason), token);
    } catch (...) {
        // The attempt stays open; the event and the booking update still follow.
    }
}
