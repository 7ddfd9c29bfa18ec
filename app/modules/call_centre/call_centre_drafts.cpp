// CallCentreController's drafts part: the booking open in the workspace. Starting, changing and
// discarding it, validating and saving it, opening a saved one; its events and attempts; the
// caller panel's checks.
#include "modules/call_centre/call_centre_parts.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/number_input.h"
#include "core/state/notifications.h"
#include "modules/auth/auth_controller.h"
#include "services/counter_service.h"
#include "services/firestore_rest.h"
#include "services/notification_service.h"

#include <QRegularExpression>

#include <algorithm>

using namespace CallCentreStore;

namespace {

// Anything other than the two early states counts as past "requested", and that includes an empty
// status. saveBooking therefore tests for empty before it relies on this answer.
bool isPastRequested(const QString& status)
{
    return status != QLatin1String("draft") && status != QLatin1String("requested");
}

// Keys a save of a booking past "requested" leaves as stored.
const QStringList& dispatchOwnedKeys()
{
    // status and isDraft are in the list, so the confirm flag of a later save cannot pull a
    // booking that has moved on back to "requested" or "draft".
    static const QStringList k{QStringLiteral("status"),
                               QStringLiteral("isDraft"),
                               QStringLiteral("cancelReason"),
                               QStringLiteral("cancelledAt"),
                               QStringLiteral("completedAt"),
                               QStringLiteral("ambulanceId"),
                               QStringLiteral("ambulanceCustomUID"),
                               QStringLiteral("driverId"),
                               QStringLiteral("driverName"),
                               QStringLiteral("driverPhone"),
                               QStringLiteral("assignedAt"),
                               QStringLiteral("acceptedAt")};
    return k;
}

// The save map of a record. Optional texts the operator emptied on a stored booking are
// written empty, so the stored text goes too (the record map leaves empty texts out).
ValueMap saveMap(const CallBookingModel& record, bool confirm, const QString& reference, bool keepDispatchState)
{
    // The record stays untouched: copyWith gives a changed copy, and the keys set below replace
    // whatever toMap wrote for them.
    ValueMap map = record.copyWith({.isDraft = !confirm}).toMap();
    map.set(QStringLiteral("bookingReference"), reference);
    map.set(QStringLiteral("bookingType"), QStringLiteral("ambulance_call"));
    map.set(QStringLiteral("status"), confirm ? QStringLiteral("requested") : QStringLiteral("draft"));
    // The same normaliser runs in checkDuplicate. The two must stay in step, or a stored
    // fingerprint would no longer equal the one computed from the typed phone.
    map.set(QStringLiteral("phoneFingerprint"), CallCentreController::_normalizePhone(record.callerPhone));
    // A booking without an id has no stored document yet, so there is no old text to clear.
    if (!record.id.isEmpty()) {
        // The pairs hold pointers into record, which outlives the loop, so no text is copied.
        const std::pair<QString, const std::optional<QString>*> emptiable[] = {
            {QStringLiteral("patientPhone"), &record.patientPhone},
            {QStringLiteral("patientAge"), &record.patientAge},
            {QStringLiteral("medicalNotes"), &record.medicalNotes},
            {QStringLiteral("pickupAddress"), &record.pickupAddress},
            {QStringLiteral("pickupLandmark"), &record.pickupLandmark},
            {QStringLiteral("destinationAddress"), &record.destinationAddress},
        };
        // Only a field that is present and empty is written. A patientAge of "" puts an empty text
        // in the map, while an unset patientAge adds nothing.
        for (const auto& [key, field] : emptiable)
            if (*field && (*field)->isEmpty()) map.set(key, QString());
    }
    // The removal has to come last, because status was set a few lines above and would otherwise
    // return to the map.
    if (keepDispatchState)
        for (const QString& key : dispatchOwnedKeys()) map.remove(key);
    return map;
}

} // namespace

// Does nothing without a signed-in admin, leaving the open booking as it is. The id is not filled
// in here, and saveBooking takes an empty id as the sign to create a document.
void CallCentreDrafts::startNewDraft()
{
    const auto admin = c_.auth ? c_.auth->currentAdmin() : nullptr;
    if (!admin) return;
    CallBookingModel draft;
    draft.status = QStringLiteral("draft");
    draft.operatorId = admin->id;
    draft.operatorName = admin->name;
    // The first entry of each list is the default, so both lists must hold at least one.
    draft.serviceType = c_.serviceTypes.first();
    draft.ambulanceCategory = c_.ambulanceCategories.first();
    draft.priority = QStringLiteral("routine");
    draft.isDraft = true;
    draft.createdAt = Clock::now();
    draft.createdByName = admin->name;
    // The draft is moved away here, so every field has to be set above this line.
    c_._setOpen(std::move(draft));
    c_.pickupPin.set(std::nullopt);
    c_.destinationPin.set(std::nullopt);
    c_.duplicateBooking.set(std::nullopt);
    c_.searchResults.set({});
    // An earlier booking may have left the map close up on its own pickup, so the view goes back
    // to a fixed start.
    c_.mapZoom.set(5);
    c_.mapCenter.set(LatLng{20.5937, 78.9629});
}

// Replaces the whole model through the observable instead of editing it in place. The transform
// runs before this returns, so callers may capture locals by reference, and without an open
// booking the call is a no-op.
void CallCentreDrafts::updateDraft(const std::function<CallBookingModel(const CallBookingModel&)>& transform)
{
    if (!c_.currentDraft() || !transform) return;
    c_.currentDraft.set(transform(*c_.currentDraft()));
}

// Clears the workspace only and deletes nothing in the store, which is why saveBooking can also
// use it to close a booking it has just written.
void CallCentreDrafts::cancelDraft()
{
    c_.stopPolling();
    c_._setOpen(std::nullopt);
    c_.pickupPin.set(std::nullopt);
    c_.destinationPin.set(std::nullopt);
    c_.duplicateBooking.set(std::nullopt);
    c_.lastDriverResponse.set(std::nullopt);
    c_.searchResults.set({});
    c_.bookingEvents.set({});
    c_.dispatchAttempts.set({});
}

// Returns the message of the first check that fails, or nullopt when all pass. A draft is excused
// only from the pickup coordinates; names and phone are required either way.
std::optional<QString> CallCentreDrafts::validateDraft(bool isDraft) const
{
    const auto& d = c_.currentDraft();
    if (!d) return QStringLiteral("No booking in progress.");
    if (d->callerName.trimmed().isEmpty()) return QStringLiteral("Caller name is required.");
    // Counts characters of the trimmed text, not digits: "98-76" has five and is refused.
    if (d->callerPhone.trimmed().size() < 6) return QStringLiteral("Caller phone number looks incomplete.");
    if (d->patientName.trimmed().isEmpty()) return QStringLiteral("Patient name is required.");
    // Age is optional, so unset or blank text passes. The pattern turns away "-1", "4.5" and "5
    // months", and parseBounded then checks the upper limit.
    if (const QString age = d->patientAge.value_or(QString()); !age.trimmed().isEmpty()) {
        static const QRegularExpression digits(QStringLiteral("^\\s*\\d+\\s*$"));
        if (!digits.match(age).hasMatch() || parseBounded(age, kMaxAge).status != ParsedNumber::Ok)
            return QStringLiteral("Age must be a whole number from 0 to ") + limitText(kMaxAge)
                   + QStringLiteral(".");
    }
    // Tests whether the coordinates are present, not their value, so a latitude of 0 counts as
    // set.
    if (!isDraft && (!d->pickupLat || !d->pickupLng))
        return QStringLiteral("Set the pickup location on the map (or enter coordinates).");
    return std::nullopt;
}

// Yields the saved booking, or nullopt when validation or a request fails. The record is written
// first; the workspace is closed, the list reloaded and the event recorded only after that.
Task<std::optional<CallBookingModel>> CallCentreDrafts::saveBooking(bool confirm)
{
    if (!c_.currentDraft()) co_return std::nullopt;
    if (const auto message = validateDraft(!confirm)) {
        c_.errorMessage.set(*message);
        co_return std::nullopt;
    }
    // Raised only after validation, so the early returns above have no flag to clear.
    Observable<bool>& busy = confirm ? c_.isCreating : c_.isSavingDraft;
    busy.set(true);
    // A copy taken before the first co_await, since the open booking can change or close while the
    // save is suspended. The serial below tells afterwards whether it is still the same one.
    const CallBookingModel record = *c_.currentDraft();
    const quint64 serial = c_._openSerial;
    try {
        const QString token = co_await freshToken(c_.auth);
        // A booking already past "requested" keeps its dispatch state; only its details change.
        bool keepDispatchState = false;
        if (!record.id.isEmpty()) {
            // The status is read from the store because the copy open in the workspace may be
            // older than what dispatch has done since.
            const std::optional<ValueMap> stored = co_await FirestoreRest::getDocument(kBookings, record.id, token);
            const QString storedStatus = stored ? storedText(*stored, QStringLiteral("status")) : QString();
            keepDispatchState = stored && !storedStatus.isEmpty() && isPastRequested(storedStatus);
        }
        QString reference = record.bookingReference.value_or(QString());
        // A booking that already has a reference keeps it. A new one is drawn before the write
        // because the map must carry it.
        if (reference.isEmpty())
            reference = co_await CounterService::generateCustomUID(token, QStringLiteral("callbooking"));
        const ValueMap map = saveMap(record, confirm, reference, keepDispatchState);
        QString id = record.id;
        if (id.isEmpty())
            id = co_await FirestoreRest::createDocument(kBookings, map, token);
        else
            co_await FirestoreRest::updateDocument(kBookings, id, map, token);
        // Built from the map just written, not read back, so keys removed to keep the dispatch
        // state are not in it.
        const CallBookingModel saved = CallBookingModel::fromMap(map, id);

        // If another booking was opened during the waits, closing now would throw that one away.
        if (c_._stillOpen(serial)) cancelDraft();
        co_await c_.loadBookings();
        const QString ref = saved.displayReference();
        // Tested before confirm, so confirming a booking past "requested" logs a details update
        // and does not send the creation message again.
        if (keepDispatchState) {
            co_await c_.recordEvent(id, ref, QStringLiteral("Booking details updated by operator"),
                                    QStringLiteral("details_updated"));
            showNotice(QStringLiteral("Booking updated"),
                       QStringLiteral("Reference ") + ref + QStringLiteral(" details saved."), NoticeKind::Info);
        } else if (confirm) {
            co_await c_.recordEvent(id, ref, QStringLiteral("Booking created by operator"),
                                    QStringLiteral("requested"));
            co_await CallCentreNotifications::sendBookingCreated(saved.callerPhone, saved.pickupSummary(), ref);
            showNotice(QStringLiteral("Booking created"),
                       QStringLiteral("Reference ") + ref + QStringLiteral(" is ready to dispatch."),
                       NoticeKind::Success);
        } else {
            co_await c_.recordEvent(id, ref, QStringLiteral("Draft saved by operator"),
                                    QStringLiteral("draft_created"));
            showNotice(QStringLiteral("Draft saved"),
                       QStringLiteral("Reference ") + ref + QStringLiteral(" saved as draft."), NoticeKind::Info);
        }
        c_.isCreating.set(false);
        c_.isSavingDraft.set(false);
        co_return saved;
    } catch (...) {
        // The handler cannot use co_await, so it only reports; the flags are cleared below it.
        c_._reportFor(serial, QStringLiteral("Could not save booking. ") + errorText(std::current_exception()));
        showNotice(QStringLiteral("Save failed"), QStringLiteral("Could not save the booking. Check your connection."),
                   NoticeKind::Failure);
    }
    c_.isCreating.set(false);
    c_.isSavingDraft.set(false);
    co_return std::nullopt;
}

// The booking must be opened first, because the loaders started below read currentDraft to learn
// which id to query.
void CallCentreDrafts::openBookingForEdit(const CallBookingModel& booking)
{
    c_._setOpen(booking);
    // A pin needs both halves; with only one coordinate stored it is cleared.
    const bool hasPickup = booking.pickupLat && booking.pickupLng;
    c_.pickupPin.set(hasPickup ? std::optional<LatLng>(LatLng{*booking.pickupLat, *booking.pickupLng}) : std::nullopt);
    c_.destinationPin.set(booking.destinationLat && booking.destinationLng
                              ? std::optional<LatLng>(LatLng{*booking.destinationLat, *booking.destinationLng})
                              : std::nullopt);
    if (hasPickup) {
        c_.mapZoom.set(14);
        c_.mapCenter.set(*c_.pickupPin());
    }
    c_.duplicateBooking.set(std::nullopt);
    c_.searchResults.set({});
    c_.run(loadAttemptsForCurrentDraft());
    c_.run(loadEventsForCurrentDraft());
    c_.run(c_._loadActiveShareRequest());
    c_.startPollingForBooking();
    if (booking.status == QLatin1String("draft"))
        c_.run(c_.recordEvent(booking.id, booking.displayReference(), QStringLiteral("Draft reopened by operator"),
                              QStringLiteral("draft_opened")));
}

// Fills the event trail, oldest first. A booking without an id has nothing stored to query, so the
// trail is emptied.
Task<void> CallCentreDrafts::loadEventsForCurrentDraft()
{
    const auto open = c_.currentDraft();
    if (!open || open->id.isEmpty()) {
        c_.bookingEvents.set({});
        co_return;
    }
    const quint64 serial = c_._openSerial;
    // Two guards are needed: the serial catches a switch to another booking, the ticket a newer
    // load of the same one.
    const quint64 load = eventsLoad_.next();
    try {
        const QString token = co_await freshToken(c_.auth);
        const std::vector<ValueMap> docs =
            co_await FirestoreRest::queryCollection(kEvents, token, oneKey(QStringLiteral("bookingId"), open->id));
        QList<BookingEventModel> list;
        list.reserve(qsizetype(docs.size()));
        for (const ValueMap& doc : docs) list.append(BookingEventModel::fromMap(doc));
        std::stable_sort(list.begin(), list.end(),
                         [](const BookingEventModel& a, const BookingEventModel& b) { return a.at < b.at; });
        if (eventsLoad_.isLatest(load) && c_._stillOpen(serial)) {
            c_.bookingEvents.set(std::move(list));
            // Moves only with a result that was applied, so a failed or outdated load does not
            // look like a fresh poll.
            c_.lastPolledAt.set(Clock::now());
        }
    } catch (...) {
        // The trail keeps what it showed.
    }
}

// Works like the event load, but sorts newest first and makes a failure visible.
Task<void> CallCentreDrafts::loadAttemptsForCurrentDraft()
{
    const auto open = c_.currentDraft();
    if (!open || open->id.isEmpty()) {
        c_.dispatchAttempts.set({});
        co_return;
    }
    const quint64 serial = c_._openSerial;
    const quint64 load = attemptsLoad_.next();
    try {
        const QString token = co_await freshToken(c_.auth);
        const std::vector<ValueMap> docs =
            co_await FirestoreRest::queryCollection(kAttempts, token, oneKey(QStringLiteral("bookingId"), open->id));
        QList<DispatchAttemptModel> list;
        list.reserve(qsizetype(docs.size()));
        for (const ValueMap& doc : docs) list.append(DispatchAttemptModel::fromMap(doc));
        std::stable_sort(list.begin(), list.end(), [](const DispatchAttemptModel& a, const DispatchAttemptModel& b) {
            return a.offeredAt > b.offeredAt;
        });
        if (attemptsLoad_.isLatest(load) && c_._stillOpen(serial)) {
            c_.dispatchAttempts.set(std::move(list));
            c_.attemptsLoadFailed.set(false);
        }
    } catch (...) {
        // An outdated load that fails must not raise the flag over a newer one. The attempts
        // already shown stay.
        if (attemptsLoad_.isLatest(load) && c_._stillOpen(serial)) c_.attemptsLoadFailed.set(true);
    }
}

// Searches the bookings already loaded, without a request, and stops at the first active match.
void CallCentreDrafts::checkDuplicate(const QString& phone)
{
    const QString fingerprint = c_._normalizePhone(phone);
    // Too short to compare, as while the number is still being typed; an earlier match is
    // withdrawn.
    if (fingerprint.size() < 6) {
        c_.duplicateBooking.set(std::nullopt);
        return;
    }
    for (const CallBookingModel& b : c_.callBookings()) {
        if (b.isActive() && b.phoneFingerprint && *b.phoneFingerprint == fingerprint) {
            c_.duplicateBooking.set(b);
            return;
        }
    }
    c_.duplicateBooking.set(std::nullopt);
}

// Emptying the box sets an empty text, which saveMap needs to clear the stored one.
void CallCentreDrafts::setPickupLandmark(const QString& text)
{
    updateDraft([&](const CallBookingModel& b) {
        CallBookingModel::Changes c;
        c.pickupLandmark = text;
        return b.copyWith(c);
    });
}
