/*
 * Keeps the identity of the open booking, writes the event and attempt records, and passes the
 * remaining work to six parts that share this controller's state. An operation that waits for the
 * network notes `_openSerial` first and asks `_stillOpen` before it touches the workspace again;
 * `_setOpen` advances the number when another booking takes its place. Opening the controller
 * starts the queue and fleet loads, closing it stops the search and the poll. On destruction,
 * suspended work is cancelled before the parts it runs in are destroyed.
 */
#include "modules/call_centre/call_centre_controller.h"

#include "core/clock.h"
#include "core/state/registry.h"
#include "modules/auth/auth_controller.h"
#include "modules/call_centre/call_centre_parts.h"
#include "services/firestore_rest.h"

using namespace CallCentreStore;

// Collection names handed to the Firestore calls. They are set up during static initialisation,
// whose order across source files is not fixed, so another file's global must not be built from
// them.
const QString CallCentreStore::kBookings = QStringLiteral("bookings");
const QString CallCentreStore::kAmbulances = QStringLiteral("ambulances");
const QString CallCentreStore::kEvents = QStringLiteral("booking_events");
const QString CallCentreStore::kAttempts = QStringLiteral("dispatch_attempts");
const QString CallCentreStore::kAdmins = QStringLiteral("admins");
const QString CallCentreStore::kShareRequests = QStringLiteral("location_share_requests");

// Midnight in local time, so the instant it stands for differs between time zones.
QDateTime CallCentreStore::undatedTime() { return QDateTime(QDate(2000, 1, 1), QTime(0, 0)); }

// Builds a map of one entry, for instance the role = supervisor condition of the escalation query.
ValueMap CallCentreStore::oneKey(const QString& key, Value value)
{
    ValueMap m;
    m.append(key, std::move(value));
    return m;
}

// Null reads as empty text, so a caller testing isEmpty() treats both alike, as assignVehicle does
// with a booking's ambulanceId.
QString CallCentreStore::storedText(const ValueMap& doc, const QString& key)
{
    const Value& v = doc.get(key);
    return v.isNull() ? QString() : v.text();
}

// Members are initialised in declaration order: the observables and `_openSerial` exist before the
// first part is built, but the pointers to later parts do not. A part's constructor must therefore
// not call a controller method that forwards to another part. `auth` can be null, and the code
// below checks for it.
CallCentreController::CallCentreController()
    : auth(Registry::instance().find<AuthController>()),
      queue_(std::make_unique<CallCentreQueue>(*this)),
      drafts_(std::make_unique<CallCentreDrafts>(*this)),
      dispatch_(std::make_unique<CallCentreDispatch>(*this)),
      polling_(std::make_unique<CallCentrePolling>(*this)),
      map_(std::make_unique<CallCentreMap>(*this)),
      share_(std::make_unique<CallCentreShare>(*this))
{
}

// Work still suspended in the parts is cancelled while they exist.
CallCentreController::~CallCentreController() { scope.cancelAll(); }

// Neither load is awaited here; the lists fill through their observables.
void CallCentreController::onInit()
{
    run(loadBookings());
    run(loadVehicles());
}

// Stops the two things that could start new work by themselves, the delayed search and the poll
// timer.
void CallCentreController::onClose()
{
    map_->cancelSearch();
    stopPolling();
}

// Two bookings count as the same only when both have the same non-empty id, so an unsaved draft is
// always replaced as a different one. Example: with serial 4 and booking A open, opening A again
// keeps 4, while opening B or nothing makes it 5, and a reply that started under 4 is then
// dropped.
void CallCentreController::_setOpen(std::optional<CallBookingModel> booking)
{
    const bool sameBooking = booking && currentDraft() && !booking->id.isEmpty() && booking->id == currentDraft()->id;
    if (!sameBooking) {
        // Advanced before the first set(), so code reacting to the cleared lists already sees
        // earlier replies as out of date.
        ++_openSerial;
        // Another booking's lists and running actions are not this one's.
        dispatchAttempts.set({});
        bookingEvents.set({});
        attemptsLoadFailed.set(false);
        // An operation on the previous booking skips clearing its flag once `_stillOpen` is false.
        // Without this reset the new booking would look busy.
        isDispatching.set(false);
        isClosingTrip.set(false);
        activeShareRequest.set(std::nullopt);
    }
    // Runs for the same booking too, so a newer copy replaces the held one while its lists stay.
    currentDraft.set(std::move(booking));
}

void CallCentreController::_reportFor(quint64 openSerial, const QString& text)
{
    if (_stillOpen(openSerial)) errorMessage.set(text);
}

// ---- histories -------------------------------------------------------------------------------

Task<void> CallCentreController::recordEvent(QString bookingId, QString bookingReference, QString description,
                                             QString type, std::optional<QString> note)
{
    // The token is fetched inside the try as well, so a failed sign-in cannot stop the operation
    // that wanted the event recorded. The parameters are values because the coroutine may go on
    // after the caller's own strings are gone.
    try {
        const QString token = co_await freshToken(auth);
        // Read after the wait, so the actor is whoever is signed in when the event is written.
        const auto admin = auth ? auth->currentAdmin() : nullptr;
        BookingEventModel e;
        e.bookingId = bookingId;
        e.bookingReference = bookingReference;
        e.type = type;
        e.description = description;
        e.actor = admin ? admin->name : QStringLiteral("System");
        e.note = note;
        e.at = Clock::now();
        co_await FirestoreRest::createDocument(kEvents, e.toMap(), token);
    } catch (...) {
        // A lost event leaves a gap in the trail, nothing more.
    }
}

// The caller decides whether the attempt is still open: autoDispatch passes "offered" with no
// resolvedAt, assignVehicle passes "accepted" with the same time for offeredAt and resolvedAt.
Task<void> CallCentreController::_writeAttempt(QString bookingId, QString bookingReference, QString dispatchMode,
                                               QDateTime offeredAt, QString outcome,
                                               std::optional<QDateTime> resolvedAt, DispatchVehicleModel vehicle)
{
    try {
        const QString token = co_await freshToken(auth);
        const auto admin = auth ? auth->currentAdmin() : nullptr;
        const AmbulanceModel& v = vehicle.ambulance;
        DispatchAttemptModel a;
        a.bookingId = bookingId;
        a.bookingReference = bookingReference;
        a.vehicleId = v.id;
        a.vehicleCustomUID = v.customUID;
        a.vehicleNumber = v.vehicleNumber;
        // hasDriver() guards the dereference; without a driver the model keeps its default
        // driverId.
        if (v.hasDriver()) a.driverId = *v.driverId;
        a.driverName = v.driverName;
        a.outcome = outcome;
        // With nobody signed in the operator stays empty, unlike the "System" actor of an event.
        a.operatorId = admin ? admin->id : QString();
        a.operatorName = admin ? admin->name : QString();
        a.dispatchMode = dispatchMode;
        a.offeredAt = offeredAt;
        a.resolvedAt = resolvedAt;
        co_await FirestoreRest::createDocument(kAttempts, a.toMap(), token);
    } catch (...) {
        // A lost attempt leaves a gap in the list, nothing more.
    }
}

// ---- the parts' operations -------------------------------------------------------------------

Task<void> CallCentreController::loadBookings() { return queue_->loadBookings(); }
// The forwarders are not coroutines. They return the part's own task, so by-value arguments are
// moved on into it and nothing refers back to this call.
Task<void> CallCentreController::loadVehicles() { return queue_->loadVehicles(); }
QList<CallBookingModel> CallCentreController::filteredBookings() const { return queue_->filteredBookings(); }
QList<DispatchVehicleModel> CallCentreController::eligibleVehicles() const { return queue_->eligibleVehicles(); }
QList<DispatchVehicleModel> CallCentreController::eligibleVehiclesWithinRadius(double radiusKm) const
{
    return queue_->eligibleVehiclesWithinRadius(radiusKm);
}

Task<void> CallCentreController::loadEventsForCurrentDraft() { return drafts_->loadEventsForCurrentDraft(); }
Task<void> CallCentreController::loadAttemptsForCurrentDraft() { return drafts_->loadAttemptsForCurrentDraft(); }
void CallCentreController::startNewDraft() { drafts_->startNewDraft(); }
void CallCentreController::updateDraft(const std::function<CallBookingModel(const CallBookingModel&)>& transform)
{
    drafts_->updateDraft(transform);
}
void CallCentreController::cancelDraft() { drafts_->cancelDraft(); }
std::optional<QString> CallCentreController::validateDraft(bool isDraft) const
{
    return drafts_->validateDraft(isDraft);
}
Task<std::optional<CallBookingModel>> CallCentreController::saveBooking(bool confirm)
{
    return drafts_->saveBooking(confirm);
}
void CallCentreController::openBookingForEdit(const CallBookingModel& booking) { drafts_->openBookingForEdit(booking); }
void CallCentreController::checkDuplicate(const QString& phone) { drafts_->checkDuplicate(phone); }
void CallCentreController::dismissDuplicateWarning() { duplicateBooking.set(std::nullopt); }
void CallCentreController::setPickupLandmark(const QString& text) { drafts_->setPickupLandmark(text); }

// Keeps the digits 0 to 9 and then the last ten, so numbers that differ only in prefix or spacing
// compare equal. "+00 12345 67890" becomes "001234567890" and then "1234567890". Shorter numbers
// are kept whole, and text without digits gives an empty string.
QString CallCentreController::_normalizePhone(const QString& phone)
{
    QString digits;
    digits.reserve(phone.size());
    for (const QChar c : phone)
        if (c >= u'0' && c <= u'9') digits += c;
    return digits.size() > 10 ? digits.right(10) : digits;
}

Task<bool> CallCentreController::autoDispatch() { return dispatch_->autoDispatch(); }
Task<bool> CallCentreController::assignVehicle(DispatchVehicleModel vehicle)
{
    return dispatch_->assignVehicle(std::move(vehicle));
}
// The status text is stored as it stands and also picks the branch in closeBooking, so it has to
// be exactly "cancelled".
Task<bool> CallCentreController::cancelBooking(QString reason)
{
    return dispatch_->closeBooking(QStringLiteral("cancelled"), std::move(reason));
}
Task<bool> CallCentreController::completeTrip()
{
    // Without a reason, closeMap leaves the cancelReason key out.
    return dispatch_->closeBooking(QStringLiteral("completed"), std::nullopt);
}
Task<void> CallCentreController::escalateToSupervisor(QString note)
{
    return dispatch_->escalateToSupervisor(std::move(note));
}

void CallCentreController::startPollingForBooking() { polling_->start(); }
void CallCentreController::stopPolling() { polling_->stop(); }
Task<void> CallCentreController::_pollTick() { return polling_->tick(); }
Task<void> CallCentreController::_refreshAfterStatusChange() { return polling_->refreshAfterStatusChange(); }
Task<void> CallCentreController::_resolveOpenAttempt(QString bookingId, QString outcome,
                                                     std::optional<QString> rejectionReason)
{
    return polling_->resolveOpenAttempt(std::move(bookingId), std::move(outcome), std::move(rejectionReason));
}

QString CallCentreController::_statusDescription(const QString& status)
{
    return BookingEventModel::statusDescription(status);
}

void CallCentreController::onSearchChanged(const QString& text) { map_->onSearchChanged(text); }
Task<void> CallCentreController::_runSearch(QString text) { return map_->runSearch(std::move(text)); }
Task<void> CallCentreController::pickSearchResult(GeocodeResult result)
{
    return map_->pickSearchResult(std::move(result));
}
// A tap carries no address text, so the hint stays empty. The task goes through run() because this
// method cannot await it.
void CallCentreController::onMapTap(LatLng point) { run(_setPinFromCoords(point)); }
Task<void> CallCentreController::_setPinFromCoords(LatLng point, std::optional<QString> addressHint)
{
    return map_->setPinFromCoords(point, std::move(addressHint));
}
void CallCentreController::setPickupAddressManually(const QString& text) { map_->setPickupAddressManually(text); }

Task<void> CallCentreController::requestLocationShare() { return share_->requestLocationShare(); }
Task<void> CallCentreController::_openSmsComposer(QString body, QString phone)
{
    return share_->openSmsComposer(std::move(body), std::move(phone));
}
Task<void> CallCentreController::cancelShareRequest() { return share_->cancelShareRequest(); }
Task<void> CallCentreController::_loadActiveShareRequest() { return share_->loadActiveShareRequest(); }
Task<void> CallCentreController::_pollShareRequest() { return share_->pollShareRequest(); }
