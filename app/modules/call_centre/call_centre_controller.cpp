#include "modules/call_centre/call_centre_controller.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/number_input.h"
#include "core/state/notifications.h"
#include "core/state/registry.h"
#include "models/record_fields.h"
#include "modules/auth/auth_controller.h"
#include "services/counter_service.h"
#include "services/firestore_rest.h"
#include "services/notification_service.h"

#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <algorithm>

using RecordFields::hasText;
using RecordFields::isoText;

namespace {

const QString kBookings = QStringLiteral("bookings");
const QString kAmbulances = QStringLiteral("ambulances");
const QString kEvents = QStringLiteral("booking_events");
const QString kAttempts = QStringLiteral("dispatch_attempts");
const QString kAdmins = QStringLiteral("admins");

// Undated records sort as if made at local midnight of 1 January 2000.
QDateTime undatedTime() { return QDateTime(QDate(2000, 1, 1), QTime(0, 0)); }

// Maps are built outside the coroutines: brace lists may not live across a suspension.
ValueMap oneKey(const QString& key, Value value)
{
    ValueMap m;
    m.append(key, std::move(value));
    return m;
}

ValueMap twoKeys(const QString& k1, Value v1, const QString& k2, Value v2)
{
    ValueMap m;
    m.append(k1, std::move(v1));
    m.append(k2, std::move(v2));
    return m;
}

ValueMap vehicleStatusChange(bool available)
{
    return twoKeys(QStringLiteral("status"), available ? QStringLiteral("available") : QStringLiteral("on_trip"),
                   QStringLiteral("isAvailable"), available);
}

QString radiusText(double km) { return QString::number(km, 'f', 0); }

bool isPastRequested(const QString& status)
{
    return status != QLatin1String("draft") && status != QLatin1String("requested");
}

// Keys a save of a booking past "requested" leaves as stored.
const QStringList& dispatchOwnedKeys()
{
    static const QStringList k{QStringLiteral("status"), QStringLiteral("isDraft"), QStringLiteral("cancelReason"),
        QStringLiteral("cancelledAt"), QStringLiteral("completedAt"), QStringLiteral("ambulanceId"),
        QStringLiteral("ambulanceCustomUID"), QStringLiteral("driverId"), QStringLiteral("driverName"),
        QStringLiteral("driverPhone"), QStringLiteral("assignedAt"), QStringLiteral("acceptedAt")};
    return k;
}

// The save map of a record. Optional texts the operator emptied on a stored booking are
// written empty, so the stored text goes too (the record map leaves empty texts out).
ValueMap saveMap(const CallBookingModel& record, bool confirm, const QString& reference, bool keepDispatchState)
{
    ValueMap map = record.copyWith({.isDraft = !confirm}).toMap();
    map.set(QStringLiteral("bookingReference"), reference);
    map.set(QStringLiteral("bookingType"), QStringLiteral("ambulance_call"));
    map.set(QStringLiteral("status"), confirm ? QStringLiteral("requested") : QStringLiteral("draft"));
    map.set(QStringLiteral("phoneFingerprint"), CallCentreController::_normalizePhone(record.callerPhone));
    if (!record.id.isEmpty()) {
        const std::pair<QString, const std::optional<QString>*> emptiable[] = {
            {QStringLiteral("patientPhone"), &record.patientPhone},
            {QStringLiteral("patientAge"), &record.patientAge},
            {QStringLiteral("medicalNotes"), &record.medicalNotes},
            {QStringLiteral("pickupAddress"), &record.pickupAddress},
            {QStringLiteral("pickupLandmark"), &record.pickupLandmark},
            {QStringLiteral("destinationAddress"), &record.destinationAddress},
        };
        for (const auto& [key, field] : emptiable)
            if (*field && (*field)->isEmpty()) map.set(key, QString());
    }
    if (keepDispatchState)
        for (const QString& key : dispatchOwnedKeys()) map.remove(key);
    return map;
}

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

ValueMap assignMap(const DispatchVehicleModel& v, const QDateTime& now)
{
    const AmbulanceModel& a = v.ambulance;
    ValueMap m;
    m.append(QStringLiteral("status"), QStringLiteral("accepted"));
    m.append(QStringLiteral("ambulanceId"), a.id);
    m.append(QStringLiteral("ambulanceCustomUID"), a.customUID);
    m.append(QStringLiteral("driverId"), a.driverId ? Value(*a.driverId) : Value());
    m.append(QStringLiteral("driverName"), a.driverName);
    m.append(QStringLiteral("driverPhone"), a.driverPhone);
    m.append(QStringLiteral("assignedAt"), isoText(now));
    m.append(QStringLiteral("acceptedAt"), isoText(now));
    return m;
}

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

ValueMap clearedOffer()
{
    ValueMap m;
    m.append(QStringLiteral("offeredVehicleId"), Value());
    m.append(QStringLiteral("offeredVehicleCustomUID"), Value());
    m.append(QStringLiteral("offeredAt"), Value());
    return m;
}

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

ValueMap manualTrip(const CallBookingModel& b)
{
    ValueMap m;
    m.append(QStringLiteral("id"), b.id);
    m.append(QStringLiteral("patientName"), b.patientName);
    m.append(QStringLiteral("contactNumber"), b.callerPhone);
    return m;
}

ValueMap escalationPayload(const CallBookingModel& b, const QString& note)
{
    ValueMap m;
    m.append(QStringLiteral("bookingReference"), b.displayReference());
    m.append(QStringLiteral("pickupSummary"), b.pickupSummary());
    m.append(QStringLiteral("category"), b.ambulanceCategory);
    m.append(QStringLiteral("note"), note);
    return m;
}

ValueMap resolutionMap(const QString& outcome, const std::optional<QString>& reason)
{
    ValueMap m;
    m.append(QStringLiteral("outcome"), outcome);
    m.append(QStringLiteral("resolvedAt"), RecordFields::nowText());
    if (reason) m.append(QStringLiteral("rejectionReason"), *reason);
    return m;
}

ValueMap driverResponse(const QString& outcome)
{
    ValueMap m;
    m.append(QStringLiteral("type"), outcome);
    m.append(QStringLiteral("message"), outcome == QLatin1String("rejected")
                                            ? QStringLiteral("Driver rejected. Try the next vehicle.")
                                            : QStringLiteral("Driver did not respond. Try the next vehicle."));
    return m;
}

QString storedText(const ValueMap& doc, const QString& key)
{
    const Value& v = doc.get(key);
    return v.isNull() ? QString() : v.text();
}

std::optional<QString> storedOptionalText(const ValueMap& doc, const QString& key)
{
    return RecordFields::optionalText(doc, key);
}

bool isFreeVehicle(const ValueMap& stored)
{
    return stored.get(QStringLiteral("isAvailable")).isTrue()
        && storedText(stored, QStringLiteral("status")) == QLatin1String("available");
}

} // namespace

CallCentreController::CallCentreController() : auth(Registry::instance().find<AuthController>()) {}

CallCentreController::~CallCentreController() = default;

void CallCentreController::onInit()
{
    run(loadBookings());
    run(loadVehicles());
}

void CallCentreController::onClose()
{
    if (searchDebounce) searchDebounce->cancel();
    stopPolling();
}

Task<QString> CallCentreController::_freshToken()
{
    if (!auth) co_return QString();
    co_await auth->ensureFreshToken();
    co_return auth->token();
}

QString CallCentreController::_currentToken() const { return auth ? auth->token() : QString(); }

void CallCentreController::_setOpen(std::optional<CallBookingModel> booking)
{
    const bool sameBooking = booking && currentDraft() && !booking->id.isEmpty() && booking->id == currentDraft()->id;
    if (!sameBooking) {
        ++_openSerial;
        // Another booking's lists and running actions are not this one's.
        dispatchAttempts.set({});
        bookingEvents.set({});
        attemptsLoadFailed.set(false);
        isDispatching.set(false);
        isClosingTrip.set(false);
        activeShareRequest.set(std::nullopt);
    }
    currentDraft.set(std::move(booking));
}

void CallCentreController::_reportFor(quint64 openSerial, const QString& text)
{
    if (_stillOpen(openSerial)) errorMessage.set(text);
}

// ---- loads -----------------------------------------------------------------------------------

Task<void> CallCentreController::loadBookings()
{
    const quint64 load = _bookingsLoad.next();
    isLoadingBookings.set(true);
    errorMessage.set(QString());
    try {
        const QString token = co_await _freshToken();
        const std::vector<ValueMap> docs = co_await FirestoreRest::queryCollection(
            kBookings, token, oneKey(QStringLiteral("bookingType"), QStringLiteral("ambulance_call")));
        QList<CallBookingModel> list;
        list.reserve(qsizetype(docs.size()));
        for (const ValueMap& doc : docs) list.append(CallBookingModel::fromMap(doc, doc.get(QStringLiteral("id")).toString()));
        const QDateTime undated = undatedTime();
        std::stable_sort(list.begin(), list.end(), [&](const CallBookingModel& a, const CallBookingModel& b) {
            return a.createdAt.value_or(undated) > b.createdAt.value_or(undated);
        });
        if (_bookingsLoad.isLatest(load)) callBookings.set(std::move(list));
    } catch (...) {
        if (_bookingsLoad.isLatest(load)) errorMessage.set(QStringLiteral("Could not load call-centre bookings. Try refreshing."));
    }
    if (_bookingsLoad.isLatest(load)) isLoadingBookings.set(false);
}

Task<void> CallCentreController::loadVehicles()
{
    const quint64 load = _vehiclesLoad.next();
    isLoadingVehicles.set(true);
    try {
        const QString token = co_await _freshToken();
        const std::vector<ValueMap> docs = co_await FirestoreRest::queryCollection(kAmbulances, token);
        QList<DispatchVehicleModel> list;
        list.reserve(qsizetype(docs.size()));
        for (const ValueMap& doc : docs)
            list.append(DispatchVehicleModel::fromMap(doc, doc.get(QStringLiteral("id")).toString()));
        if (_vehiclesLoad.isLatest(load)) {
            vehicles.set(std::move(list));
            vehiclesLoadFailed.set(false);
        }
    } catch (...) {
        if (_vehiclesLoad.isLatest(load)) vehiclesLoadFailed.set(true);
    }
    if (_vehiclesLoad.isLatest(load)) isLoadingVehicles.set(false);
}

Task<void> CallCentreController::loadEventsForCurrentDraft()
{
    const auto open = currentDraft();
    if (!open || open->id.isEmpty()) {
        bookingEvents.set({});
        co_return;
    }
    const quint64 serial = _openSerial;
    const quint64 load = _eventsLoad.next();
    try {
        const QString token = co_await _freshToken();
        const std::vector<ValueMap> docs
            = co_await FirestoreRest::queryCollection(kEvents, token, oneKey(QStringLiteral("bookingId"), open->id));
        QList<BookingEventModel> list;
        list.reserve(qsizetype(docs.size()));
        for (const ValueMap& doc : docs) list.append(BookingEventModel::fromMap(doc));
        std::stable_sort(list.begin(), list.end(),
                         [](const BookingEventModel& a, const BookingEventModel& b) { return a.at < b.at; });
        if (_eventsLoad.isLatest(load) && _stillOpen(serial)) {
            bookingEvents.set(std::move(list));
            lastPolledAt.set(Clock::now());
        }
    } catch (...) {
        // The trail keeps what it showed.
    }
}

Task<void> CallCentreController::loadAttemptsForCurrentDraft()
{
    const auto open = currentDraft();
    if (!open || open->id.isEmpty()) {
        dispatchAttempts.set({});
        co_return;
    }
    const quint64 serial = _openSerial;
    const quint64 load = _attemptsLoad.next();
    try {
        const QString token = co_await _freshToken();
        const std::vector<ValueMap> docs
            = co_await FirestoreRest::queryCollection(kAttempts, token, oneKey(QStringLiteral("bookingId"), open->id));
        QList<DispatchAttemptModel> list;
        list.reserve(qsizetype(docs.size()));
        for (const ValueMap& doc : docs) list.append(DispatchAttemptModel::fromMap(doc));
        std::stable_sort(list.begin(), list.end(), [](const DispatchAttemptModel& a, const DispatchAttemptModel& b) {
            return a.offeredAt > b.offeredAt;
        });
        if (_attemptsLoad.isLatest(load) && _stillOpen(serial)) {
            dispatchAttempts.set(std::move(list));
            attemptsLoadFailed.set(false);
        }
    } catch (...) {
        if (_attemptsLoad.isLatest(load) && _stillOpen(serial)) attemptsLoadFailed.set(true);
    }
}

// ---- the open booking ------------------------------------------------------------------------

void CallCentreController::startNewDraft()
{
    const auto admin = auth ? auth->currentAdmin() : nullptr;
    if (!admin) return;
    CallBookingModel draft;
    draft.status = QStringLiteral("draft");
    draft.operatorId = admin->id;
    draft.operatorName = admin->name;
    draft.serviceType = serviceTypes.first();
    draft.ambulanceCategory = ambulanceCategories.first();
    draft.priority = QStringLiteral("routine");
    draft.isDraft = true;
    draft.createdAt = Clock::now();
    draft.createdByName = admin->name;
    _setOpen(std::move(draft));
    pickupPin.set(std::nullopt);
    destinationPin.set(std::nullopt);
    duplicateBooking.set(std::nullopt);
    searchResults.set({});
    mapZoom.set(5);
    mapCenter.set(LatLng{20.5937, 78.9629});
}

void CallCentreController::updateDraft(const std::function<CallBookingModel(const CallBookingModel&)>& transform)
{
    if (!currentDraft() || !transform) return;
    currentDraft.set(transform(*currentDraft()));
}

void CallCentreController::cancelDraft()
{
    stopPolling();
    _setOpen(std::nullopt);
    pickupPin.set(std::nullopt);
    destinationPin.set(std::nullopt);
    duplicateBooking.set(std::nullopt);
    lastDriverResponse.set(std::nullopt);
    searchResults.set({});
    bookingEvents.set({});
    dispatchAttempts.set({});
}

void CallCentreController::stopPolling()
{
    if (!pollTimer) return;
    pollTimer->stop();
    pollTimer->deleteLater();
    pollTimer = nullptr;
}

std::optional<QString> CallCentreController::validateDraft(bool isDraft) const
{
    const auto& d = currentDraft();
    if (!d) return QStringLiteral("No booking in progress.");
    if (d->callerName.trimmed().isEmpty()) return QStringLiteral("Caller name is required.");
    if (d->callerPhone.trimmed().size() < 6) return QStringLiteral("Caller phone number looks incomplete.");
    if (d->patientName.trimmed().isEmpty()) return QStringLiteral("Patient name is required.");
    if (const QString age = d->patientAge.value_or(QString()); !age.trimmed().isEmpty()) {
        static const QRegularExpression digits(QStringLiteral("^\\s*\\d+\\s*$"));
        if (!digits.match(age).hasMatch() || parseBounded(age, kMaxAge).status != ParsedNumber::Ok)
            return QStringLiteral("Age must be a whole number from 0 to ") + QString::number(int(kMaxAge)) + QStringLiteral(".");
    }
    if (!isDraft && (!d->pickupLat || !d->pickupLng))
        return QStringLiteral("Set the pickup location on the map (or enter coordinates).");
    return std::nullopt;
}

QString CallCentreController::_normalizePhone(const QString& phone)
{
    QString digits;
    digits.reserve(phone.size());
    for (const QChar c : phone)
        if (c >= u'0' && c <= u'9') digits += c;
    return digits.size() > 10 ? digits.right(10) : digits;
}

Task<std::optional<CallBookingModel>> CallCentreController::saveBooking(bool confirm)
{
    if (!currentDraft()) co_return std::nullopt;
    if (const auto message = validateDraft(!confirm)) {
        errorMessage.set(*message);
        co_return std::nullopt;
    }
    Observable<bool>& busy = confirm ? isCreating : isSavingDraft;
    busy.set(true);
    const CallBookingModel record = *currentDraft();
    const quint64 serial = _openSerial;
    try {
        const QString token = co_await _freshToken();
        // A booking already past "requested" keeps its dispatch state; only its details change.
        bool keepDispatchState = false;
        if (!record.id.isEmpty()) {
            const std::optional<ValueMap> stored = co_await FirestoreRest::getDocument(kBookings, record.id, token);
            const QString storedStatus = stored ? storedText(*stored, QStringLiteral("status")) : QString();
            keepDispatchState = stored && !storedStatus.isEmpty() && isPastRequested(storedStatus);
        }
        QString reference = record.bookingReference.value_or(QString());
        if (reference.isEmpty()) reference = co_await CounterService::generateCustomUID(token, QStringLiteral("callbooking"));
        const ValueMap map = saveMap(record, confirm, reference, keepDispatchState);
        QString id = record.id;
        if (id.isEmpty()) id = co_await FirestoreRest::createDocument(kBookings, map, token);
        else co_await FirestoreRest::updateDocument(kBookings, id, map, token);
        const CallBookingModel saved = CallBookingModel::fromMap(map, id);

        if (_stillOpen(serial)) cancelDraft();
        co_await loadBookings();
        const QString ref = saved.displayReference();
        if (keepDispatchState) {
            co_await recordEvent(id, ref, QStringLiteral("Booking details updated by operator"),
                                 QStringLiteral("details_updated"));
            showNotice(QStringLiteral("Booking updated"),
                       QStringLiteral("Reference ") + ref + QStringLiteral(" details saved."), NoticeKind::Info);
        } else if (confirm) {
            co_await recordEvent(id, ref, QStringLiteral("Booking created by operator"), QStringLiteral("requested"));
            co_await CallCentreNotifications::sendBookingCreated(saved.callerPhone, saved.pickupSummary(), ref);
            showNotice(QStringLiteral("Booking created"),
                       QStringLiteral("Reference ") + ref + QStringLiteral(" is ready to dispatch."),
                       NoticeKind::Success);
        } else {
            co_await recordEvent(id, ref, QStringLiteral("Draft saved by operator"), QStringLiteral("draft_created"));
            showNotice(QStringLiteral("Draft saved"), QStringLiteral("Reference ") + ref + QStringLiteral(" saved as draft."),
                       NoticeKind::Info);
        }
        isCreating.set(false);
        isSavingDraft.set(false);
        co_return saved;
    } catch (...) {
        _reportFor(serial, QStringLiteral("Could not save booking. ") + errorText(std::current_exception()));
        showNotice(QStringLiteral("Save failed"), QStringLiteral("Could not save the booking. Check your connection."),
                   NoticeKind::Failure);
    }
    isCreating.set(false);
    isSavingDraft.set(false);
    co_return std::nullopt;
}

void CallCentreController::openBookingForEdit(const CallBookingModel& booking)
{
    _setOpen(booking);
    const bool hasPickup = booking.pickupLat && booking.pickupLng;
    pickupPin.set(hasPickup ? std::optional<LatLng>(LatLng{*booking.pickupLat, *booking.pickupLng}) : std::nullopt);
    destinationPin.set(booking.destinationLat && booking.destinationLng
                           ? std::optional<LatLng>(LatLng{*booking.destinationLat, *booking.destinationLng})
                           : std::nullopt);
    if (hasPickup) {
        mapZoom.set(14);
        mapCenter.set(*pickupPin());
    }
    duplicateBooking.set(std::nullopt);
    searchResults.set({});
    run(loadAttemptsForCurrentDraft());
    run(loadEventsForCurrentDraft());
    run(_loadActiveShareRequest());
    startPollingForBooking();
    if (booking.status == QLatin1String("draft"))
        run(recordEvent(booking.id, booking.displayReference(), QStringLiteral("Draft reopened by operator"),
                        QStringLiteral("draft_opened")));
}

// ---- histories -------------------------------------------------------------------------------

Task<void> CallCentreController::recordEvent(QString bookingId, QString bookingReference, QString description,
                                             QString type, std::optional<QString> note)
{
    try {
        const QString token = _currentToken();
        if (token.isEmpty()) co_return;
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

Task<void> CallCentreController::_writeAttempt(QString bookingId, QString bookingReference, QString dispatchMode,
                                               QDateTime offeredAt, QString outcome,
                                               std::optional<QDateTime> resolvedAt, DispatchVehicleModel vehicle)
{
    try {
        const QString token = _currentToken();
        if (token.isEmpty()) co_return;
        const auto admin = auth ? auth->currentAdmin() : nullptr;
        const AmbulanceModel& v = vehicle.ambulance;
        DispatchAttemptModel a;
        a.bookingId = bookingId;
        a.bookingReference = bookingReference;
        a.vehicleId = v.id;
        a.vehicleCustomUID = v.customUID;
        a.vehicleNumber = v.vehicleNumber;
        if (v.hasDriver()) a.driverId = *v.driverId;
        a.driverName = v.driverName;
        a.outcome = outcome;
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

// ---- views -----------------------------------------------------------------------------------

QList<CallBookingModel> CallCentreController::filteredBookings() const
{
    const QString status = queueStatusFilter();
    const QString category = categoryFilter();
    const QString query = queueSearch().trimmed().toLower();
    QList<CallBookingModel> out;
    for (const CallBookingModel& b : callBookings()) {
        if (status == QLatin1String("active") && !b.isActive()) continue;
        if ((status == QLatin1String("completed") || status == QLatin1String("cancelled")) && b.status != status)
            continue;
        if (category != QLatin1String("all") && b.ambulanceCategory != category) continue;
        if (!query.isEmpty() && !b.patientName.toLower().contains(query) && !b.callerName.toLower().contains(query)
            && !b.callerPhone.contains(query) && !b.displayReference().toLower().contains(query))
            continue;
        out.append(b);
    }
    return out;
}

QList<DispatchVehicleModel> CallCentreController::eligibleVehicles() const
{
    const auto& open = currentDraft();
    return Dispatch::eligibleVehicles(open ? &*open : nullptr, callBookings(), vehicles());
}

QList<DispatchVehicleModel> CallCentreController::eligibleVehiclesWithinRadius(double radiusKm) const
{
    const auto& open = currentDraft();
    if (!open) return {};
    return Dispatch::withinRadius(eligibleVehicles(), *open, radiusKm);
}

// ---- dispatch --------------------------------------------------------------------------------

Task<bool> CallCentreController::autoDispatch()
{
    const auto open = currentDraft();
    if (!open || open->id.isEmpty()) {
        errorMessage.set(QStringLiteral("Save the booking before dispatching."));
        co_return false;
    }
    if (!open->pickupLat || !open->pickupLng) {
        errorMessage.set(QStringLiteral("Pickup coordinates are required for auto-dispatch."));
        co_return false;
    }
    const CallBookingModel b = *open;
    const quint64 serial = _openSerial;
    isDispatching.set(true);
    noVehicleBooking.set(std::nullopt);
    try {
        const QString token = co_await _freshToken();
        if (!_stillOpen(serial)) co_return false;
        // A closed booking is not offered to a driver again.
        if (const std::optional<QString> refusal = co_await _closedRefusal(b.id, token)) {
            _reportFor(serial, *refusal);
            if (_stillOpen(serial)) isDispatching.set(false);
            co_return false;
        }
        QList<double> radii{searchRadiusKm()};
        radii.append(radiusLadderKm);
        std::optional<DispatchVehicleModel> chosen;
        double radius = 0;
        QDateTime now;
        QSet<QString> taken; // found no longer available when offered
        for (const double r : radii) {
            // The vehicles for the booking being dispatched, which may no longer be the open one.
            const QList<DispatchVehicleModel> candidates =
                Dispatch::withinRadius(Dispatch::eligibleVehicles(&b, callBookings(), vehicles()), b, r);
            for (const DispatchVehicleModel& v : candidates) {
                if (!v.hasPosition() || taken.contains(v.ambulance.id)) continue;
                now = Clock::now();
                if (co_await _offerVehicle(b.id, v, now, token)) {
                    chosen = v;
                    radius = r;
                    break;
                }
                taken.insert(v.ambulance.id);
            }
            if (chosen) break;
        }
        if (!chosen) {
            noVehicleBooking.set(b);
            errorMessage.set(QStringLiteral("No suitable ambulance available within ")
                             + radiusText(radiusLadderKm.last()) + QStringLiteral(" km. Escalate to a supervisor."));
            isDispatching.set(false);
            co_return false;
        }
        const DispatchVehicleModel v = *chosen;
        const QString ref = b.displayReference();
        co_await _writeAttempt(b.id, ref, QStringLiteral("auto"), now, QStringLiteral("offered"), std::nullopt, v);
        co_await recordEvent(b.id, ref,
                             QStringLiteral("Offer sent to ") + v.ambulance.vehicleNumber + QStringLiteral(" within ")
                                 + radiusText(radius) + QStringLiteral(" km"),
                             QStringLiteral("offered"));
        if (v.ambulance.hasDriver())
            co_await NotificationService::notifyDriver(*v.ambulance.driverId, autoTrip(b, defaultOfferTimeoutSeconds));
        if (_stillOpen(serial)) updateDraft([](const CallBookingModel& d) {
            return d.copyWith({.status = QStringLiteral("offered")});
        });
        co_await loadBookings();
        co_await loadAttemptsForCurrentDraft();
        co_await loadEventsForCurrentDraft();
        showNotice(QStringLiteral("Offer sent"),
                   v.ambulance.vehicleNumber + QStringLiteral(" within ") + radiusText(radius)
                       + QStringLiteral(" km \u2014 waiting for driver."),
                   NoticeKind::Info);
        if (_stillOpen(serial)) isDispatching.set(false);
        co_return true;
    } catch (...) {
        if (_stillOpen(serial)) {
            errorMessage.set(QStringLiteral("Auto-dispatch failed: ") + errorText(std::current_exception()));
            isDispatching.set(false);
        }
    }
    co_return false;
}

Task<bool> CallCentreController::_offerVehicle(QString bookingId, DispatchVehicleModel v, QDateTime now, QString token)
{
    // The offer goes only while the vehicle is as the read that found it available.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::optional<StoredDocument> vehicle = co_await FirestoreRest::readDocument(kAmbulances, v.ambulance.id, token);
        if (!vehicle || !isFreeVehicle(vehicle->fields)) co_return false;
        std::vector<FirestoreWrite> writes;
        writes.push_back(FirestoreWrite::update(kBookings, bookingId, offerMap(v, now, defaultOfferTimeoutSeconds)));
        writes.push_back(FirestoreWrite::verify(kAmbulances, v.ambulance.id, vehicle->updateTime));
        try {
            co_await FirestoreRest::commit(std::move(writes), token);
            co_return true;
        } catch (const FirestoreRestException& e) {
            if (!e.changedSinceRead()) throw;
        }
    }
    co_return false;
}

Task<bool> CallCentreController::assignVehicle(DispatchVehicleModel v)
{
    const auto open = currentDraft();
    if (!open || open->id.isEmpty()) {
        errorMessage.set(QStringLiteral("Save the booking before assigning a vehicle."));
        co_return false;
    }
    const CallBookingModel b = *open;
    const quint64 serial = _openSerial;
    isDispatching.set(true);
    const auto refuse = [this, serial](const QString& text) {
        if (!_stillOpen(serial)) return;
        errorMessage.set(text);
        isDispatching.set(false);
    };
    try {
        const QString token = co_await _freshToken();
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
            static const QStringList refused{QStringLiteral("completed"), QStringLiteral("cancelled"),
                QStringLiteral("accepted"), QStringLiteral("en_route"), QStringLiteral("arrived"),
                QStringLiteral("patient_onboard"), QStringLiteral("destination")};
            if (refused.contains(status)) {
                refuse(QStringLiteral("Booking status has changed (") + status + QStringLiteral("). Refresh the queue."));
                co_return false;
            }
            const QString assigned = storedText(*stored, QStringLiteral("ambulanceId"));
            if (!assigned.isEmpty() && assigned != v.ambulance.id) {
                refuse(QStringLiteral("Another vehicle was already assigned. Refresh the queue."));
                co_return false;
            }
            const std::optional<StoredDocument> vehicle = co_await FirestoreRest::readDocument(kAmbulances, v.ambulance.id, token);
            if (!vehicle) {
                refuse(QStringLiteral("Vehicle no longer exists. Refresh."));
                co_return false;
            }
            if (!isFreeVehicle(vehicle->fields) || attempt == 3) {
                refuse(QStringLiteral("Vehicle is no longer available. Refresh the dispatch list."));
                co_return false;
            }
            now = Clock::now();
            std::vector<FirestoreWrite> writes;
            writes.push_back(FirestoreWrite::update(kBookings, b.id, assignMap(v, now)).unchangedSince(booking->updateTime));
            writes.push_back(FirestoreWrite::update(kAmbulances, v.ambulance.id, vehicleStatusChange(false))
                                 .unchangedSince(vehicle->updateTime));
            try {
                co_await FirestoreRest::commit(std::move(writes), token);
                break;
            } catch (const FirestoreRestException& e) {
                if (!e.changedSinceRead()) throw;
            }
        }
        const QString ref = b.displayReference();
        co_await _writeAttempt(b.id, ref, QStringLiteral("manual"), now, QStringLiteral("accepted"), now, v);
        co_await recordEvent(b.id, ref,
                             QStringLiteral("Vehicle ") + v.ambulance.vehicleNumber + QStringLiteral(" assigned manually"),
                             QStringLiteral("accepted"));
        co_await CallCentreNotifications::sendDriverAssigned(v.ambulance.driverName, b.callerPhone, ref,
                                                             v.ambulance.customUID);
        if (v.ambulance.hasDriver()) co_await NotificationService::notifyDriver(*v.ambulance.driverId, manualTrip(b));
        {
            std::vector<Task<void>> loads;
            loads.push_back(loadBookings());
            loads.push_back(loadVehicles());
            co_await waitAll(std::move(loads));
        }
        co_await loadAttemptsForCurrentDraft();
        co_await loadEventsForCurrentDraft();
        if (_stillOpen(serial)) {
            const AmbulanceModel a = v.ambulance;
            updateDraft([&](const CallBookingModel& d) {
                return d.copyWith({.status = QStringLiteral("accepted"),
                                   .ambulanceId = a.id,
                                   .ambulanceCustomUID = a.customUID,
                                   .driverId = a.driverId,
                                   .driverName = a.driverName,
                                   .driverPhone = a.driverPhone,
                                   .assignedAt = now,
                                   .acceptedAt = now});
            });
            isDispatching.set(false);
        }
        showNotice(QStringLiteral("Vehicle assigned"),
                   v.ambulance.vehicleNumber + QStringLiteral(" (") + v.ambulance.driverName
                       + QStringLiteral(") is en route."),
                   NoticeKind::Success);
        co_return true;
    } catch (...) {
        refuse(QStringLiteral("Assignment failed: ") + errorText(std::current_exception()));
        showNotice(QStringLiteral("Assignment failed"), QStringLiteral("Could not assign the vehicle. Check your connection."),
                   NoticeKind::Failure);
    }
    co_return false;
}

Task<std::optional<QString>> CallCentreController::_closedRefusal(QString bookingId, QString token)
{
    const std::optional<ValueMap> stored = co_await FirestoreRest::getDocument(kBookings, bookingId, token);
    if (!stored) co_return QStringLiteral("Booking no longer exists. Refresh.");
    const QString status = storedText(*stored, QStringLiteral("status"));
    if (status == QLatin1String("completed")) co_return QStringLiteral("This booking is already completed.");
    if (status == QLatin1String("cancelled")) co_return QStringLiteral("This booking is already cancelled.");
    co_return std::nullopt;
}

Task<bool> CallCentreController::cancelBooking(QString reason)
{
    co_return co_await _closeBooking(QStringLiteral("cancelled"), reason);
}

Task<bool> CallCentreController::completeTrip()
{
    co_return co_await _closeBooking(QStringLiteral("completed"), std::nullopt);
}

Task<bool> CallCentreController::_closeBooking(QString status, std::optional<QString> reason)
{
    const auto open = currentDraft();
    if (!open || open->id.isEmpty()) co_return false;
    const bool cancel = status == QLatin1String("cancelled");
    const CallBookingModel b = *open;
    const QString ref = b.displayReference();
    const quint64 serial = _openSerial;
    isClosingTrip.set(true);
    try {
        const QString token = co_await _freshToken();
        // A closed booking stays closed, and its vehicle is freed once. The vehicle the stored
        // booking holds is the one to free.
        const std::optional<ValueMap> stored = co_await FirestoreRest::getDocument(kBookings, b.id, token);
        const QString storedStatus = stored ? storedText(*stored, QStringLiteral("status")) : QString();
        if (!stored || storedStatus == QLatin1String("completed") || storedStatus == QLatin1String("cancelled")) {
            _reportFor(serial, stored ? QStringLiteral("This booking is already ") + storedStatus + u'.'
                                      : QStringLiteral("Booking no longer exists. Refresh."));
            if (_stillOpen(serial)) isClosingTrip.set(false);
            co_return false;
        }
        const QString vehicleId = storedText(*stored, QStringLiteral("ambulanceId"));
        const QDateTime now = Clock::now();
        co_await FirestoreRest::updateDocument(
            kBookings, b.id,
            closeMap(status, cancel ? QStringLiteral("cancelledAt") : QStringLiteral("completedAt"), now, reason), token);
        if (!vehicleId.isEmpty()) {
            try {
                co_await FirestoreRest::updateDocument(kAmbulances, vehicleId, vehicleStatusChange(true), token);
            } catch (...) {
                // The vehicle stays "on_trip"; the fleet row can set it free.
            }
        }
        co_await loadBookings();
        co_await loadVehicles();
        if (_stillOpen(serial)) updateDraft([&](const CallBookingModel& d) {
            return cancel ? d.copyWith({.status = status, .cancelReason = reason, .cancelledAt = now})
                          : d.copyWith({.status = status, .completedAt = now});
        });
        if (cancel)
            co_await recordEvent(b.id, ref, QStringLiteral("Booking cancelled"), QStringLiteral("cancelled"), reason);
        else
            co_await recordEvent(b.id, ref, QStringLiteral("Trip completed"), QStringLiteral("completed"));
        co_await loadEventsForCurrentDraft();
        if (cancel) {
            showNotice(QStringLiteral("Booking cancelled"), ref, NoticeKind::Failure);
        } else {
            co_await CallCentreNotifications::sendCompleted(b.callerPhone, ref);
            showNotice(QStringLiteral("Trip completed"), ref, NoticeKind::Success);
        }
        if (_stillOpen(serial)) isClosingTrip.set(false);
        co_return true;
    } catch (...) {
        if (_stillOpen(serial)) {
            errorMessage.set((cancel ? QStringLiteral("Cancel failed: ") : QStringLiteral("Complete failed: "))
                             + errorText(std::current_exception()));
            isClosingTrip.set(false);
        }
    }
    co_return false;
}

Task<void> CallCentreController::escalateToSupervisor(QString note)
{
    const auto open = currentDraft();
    if (!open) co_return;
    const CallBookingModel b = *open;
    const quint64 serial = _openSerial;
    int notified = 0;
    bool flagged = false;
    // A closed booking is not handed to the supervisors again.
    if (!b.id.isEmpty()) {
        try {
            const QString token = co_await _freshToken();
            const std::optional<QString> refusal = co_await _closedRefusal(b.id, token);
            if (refusal) {
                _reportFor(serial, *refusal);
                co_return;
            }
        } catch (...) {
            // The steps below report what they could not do.
        }
    }
    try {
        const QString token = co_await _freshToken();
        const std::vector<ValueMap> admins
            = co_await FirestoreRest::queryCollection(kAdmins, token, oneKey(QStringLiteral("role"), QStringLiteral("supervisor")));
        for (const ValueMap& admin : admins) {
            const QString id = admin.get(QStringLiteral("id")).toString();
            if (id.isEmpty() || !admin.get(QStringLiteral("isActive")).isTrue()) continue;
            const bool delivered = co_await NotificationService::notifyOperatorDelivered(b.id, id, escalationPayload(b, note));
            if (delivered) ++notified;
        }
    } catch (...) {
        // Reported below as nobody notified.
    }
    try {
        if (b.id.isEmpty()) throw AppException(QStringLiteral("unsaved booking"));
        const QString token = co_await _freshToken();
        co_await FirestoreRest::updateDocument(kBookings, b.id, escalationMap(Clock::now(), note), token);
        flagged = true;
        co_await loadBookings();
    } catch (...) {
        // Reported below.
    }
    co_await recordEvent(b.id, b.displayReference(), QStringLiteral("Escalated to supervisor"), QStringLiteral("escalated"),
                         note);
    co_await loadEventsForCurrentDraft();
    if (noVehicleBooking() && noVehicleBooking()->id == b.id) noVehicleBooking.set(std::nullopt);
    const QString ref = b.displayReference();
    if (notified > 0 && flagged) {
        showNotice(QStringLiteral("Escalated"),
                   QStringLiteral("Supervisor has been notified. Booking ") + ref + QStringLiteral(" flagged."),
                   NoticeKind::Warning);
    } else if (flagged) {
        showNotice(QStringLiteral("Escalation failed"),
                   QStringLiteral("No online supervisor could be notified. Booking ") + ref + QStringLiteral(" flagged."),
                   NoticeKind::Failure);
    } else {
        showNotice(QStringLiteral("Escalation failed"),
                   QStringLiteral("Could not flag booking ") + ref + QStringLiteral(". ")
                       + (notified > 0 ? QStringLiteral("Supervisor has been notified.")
                                       : QStringLiteral("No supervisor could be notified.")),
                   NoticeKind::Failure);
    }
}

// ---- status polling --------------------------------------------------------------------------

void CallCentreController::startPollingForBooking()
{
    stopPolling();
    pollTimer = new PeriodicTimer(this, scope, pollIntervalMs, [this] { return _pollTick(); });
    pollTimer->start();
}

QString CallCentreController::_statusDescription(const QString& status)
{
    return BookingEventModel::statusDescription(status);
}

Task<void> CallCentreController::_refreshAfterStatusChange()
{
    std::vector<Task<void>> loads;
    loads.push_back(loadBookings());
    loads.push_back(loadVehicles());
    loads.push_back(loadAttemptsForCurrentDraft());
    co_await waitAll(std::move(loads));
}

Task<void> CallCentreController::_pollTick()
{
    const auto open = currentDraft();
    if (!open || open->id.isEmpty() || !open->isActive()) co_return;
    const CallBookingModel b = *open;
    const quint64 serial = _openSerial;
    try {
        const QString token = co_await _freshToken();
        co_await _pollShareRequest();
        const std::optional<ValueMap> doc = co_await FirestoreRest::getDocument(kBookings, b.id, token);
        if (doc && _stillOpen(serial)) {
            const QString local = b.status;
            const Value& statusValue = doc->get(QStringLiteral("status"));
            const QString stored = statusValue.isNull() ? local : statusValue.text();
            const QString ref = b.displayReference();
            bool ended = false;
            if (local == QLatin1String("offered") && stored == QLatin1String("accepted")) {
                const QString vehicleId = storedText(*doc, QStringLiteral("ambulanceId"));
                const std::optional<QString> vehicleUid = storedOptionalText(*doc, QStringLiteral("ambulanceCustomUID"));
                const QString driverId = storedText(*doc, QStringLiteral("driverId"));
                const QString driverName = storedText(*doc, QStringLiteral("driverName"));
                const QString driverPhone = storedText(*doc, QStringLiteral("driverPhone"));
                const QDateTime now = Clock::now();
                updateDraft([&](const CallBookingModel& d) {
                    return d.copyWith({.status = QStringLiteral("accepted"),
                                       .ambulanceId = vehicleId,
                                       .ambulanceCustomUID = vehicleUid,
                                       .driverId = driverId,
                                       .driverName = driverName,
                                       .driverPhone = driverPhone,
                                       .acceptedAt = now});
                });
                co_await _resolveOpenAttempt(b.id, QStringLiteral("accepted"));
                co_await recordEvent(b.id, ref,
                                     QStringLiteral("Driver ") + driverName + QStringLiteral(" accepted the offer"),
                                     QStringLiteral("accepted"));
                co_await _refreshAfterStatusChange();
                ended = true;
            } else if (local == QLatin1String("offered") && stored == QLatin1String("searching")) {
                const std::optional<QString> reason = storedOptionalText(*doc, QStringLiteral("rejectionReason"));
                QString outcome;
                if (hasText(reason)) {
                    outcome = QStringLiteral("rejected");
                } else {
                    const Value& offeredValue = doc->get(QStringLiteral("offeredAt"));
                    const std::optional<QDateTime> offeredAt
                        = offeredValue.isString() ? RecordFields::dateTime(offeredValue) : std::nullopt;
                    const Value& timeoutValue = doc->get(QStringLiteral("offerTimeoutSeconds"));
                    const qint64 timeout = timeoutValue.isNumber() ? timeoutValue.toInt() : defaultOfferTimeoutSeconds;
                    if (!offeredAt) outcome = QStringLiteral("timeout");
                    else
                        outcome = offeredAt->msecsTo(Clock::now()) / 1000 < timeout ? QStringLiteral("rejected")
                                                                                    : QStringLiteral("timeout");
                }
                co_await _resolveOpenAttempt(b.id, outcome, reason);
                co_await recordEvent(b.id, ref,
                                     outcome == QLatin1String("timeout") ? QStringLiteral("Driver did not respond in time")
                                                                         : QStringLiteral("Driver rejected the offer"),
                                     outcome, reason);
                if (_stillOpen(serial)) lastDriverResponse.set(driverResponse(outcome));
                co_await FirestoreRest::updateDocument(kBookings, b.id, clearedOffer(), token);
                if (_stillOpen(serial)) updateDraft([](const CallBookingModel& d) {
                    return d.copyWith({.status = QStringLiteral("searching")});
                });
                co_await _refreshAfterStatusChange();
                ended = true;
            } else if (stored != local) {
                updateDraft([&](const CallBookingModel& d) { return d.copyWith({.status = stored}); });
                co_await recordEvent(b.id, ref, _statusDescription(stored), stored);
                co_await _refreshAfterStatusChange();
            }
            if (!ended) {
                co_await loadEventsForCurrentDraft();
                if (_stillOpen(serial)) lastPolledAt.set(Clock::now());
            }
        }
    } catch (...) {
        // The next tick tries again.
    }
}

Task<void> CallCentreController::_resolveOpenAttempt(QString bookingId, QString outcome,
                                                     std::optional<QString> rejectionReason)
{
    try {
        const QString token = co_await _freshToken();
        ValueMap filters;
        filters.append(QStringLiteral("bookingId"), bookingId);
        filters.append(QStringLiteral("outcome"), QStringLiteral("offered"));
        const std::vector<ValueMap> docs = co_await FirestoreRest::queryCollection(kAttempts, token, filters);
        if (docs.empty()) co_return;
        const QDateTime undated = undatedTime();
        const ValueMap* newest = nullptr;
        QDateTime newestAt;
        for (const ValueMap& doc : docs) {
            const Value& offered = doc.get(QStringLiteral("offeredAt"));
            const QDateTime at = RecordFields::dateTime(offered).value_or(undated);
            if (!newest || at > newestAt) {
                newest = &doc;
                newestAt = at;
            }
        }
        const QString id = newest->get(QStringLiteral("id")).toString();
        if (id.isEmpty()) co_return;
        co_await FirestoreRest::updateDocument(kAttempts, id, resolutionMap(outcome, rejectionReason), token);
    } catch (...) {
        // The attempt stays open; the event and the booking update still follow.
    }
}
