/*
 * Keeps the fleet, the drivers and the ambulance requests as lists read from Firestore, and writes
 * changes to them back. A saving method gets a token, builds field maps with the helpers above,
 * sends them, and then reads the affected collections again instead of editing the lists in place.
 * The loads turn their own failures into flags and an error text, so a failed reload does not look
 * like a failed save. Driver and vehicle each store the link to the other, and the writes that
 * keep both sides in step are worked out from the loaded lists.
 */
#include "modules/ambulances/ambulances_controller.h"

#include "core/state/registry.h"
#include "core/errors.h"
#include "core/local_time.h"
#include "models/record_fields.h"
#include "modules/ambulances/ambulance_requests.h"
#include "models/record_utils.h"
#include "modules/auth/auth_controller.h"
#include "services/counter_service.h"
#include "services/firebase_auth_rest.h"
#include "services/firestore_rest.h"
#include "services/new_account.h"
#include "services/notification_service.h"

#include <QDateTime>

#include <algorithm>

using RecordFields::hasText;

namespace {

const QString kAmbulances = QStringLiteral("ambulances");
const QString kDrivers = QStringLiteral("drivers");
const QString kBookings = QStringLiteral("bookings");

// Maps are built outside the coroutines: brace lists may not live across a suspension.
ValueMap statusChange(const QString& status)
{
    // Derives isAvailable from the status so that the two fields change together: "available"
    // gives true, and another text such as "on_trip" gives false.
    ValueMap m;
    m.append(QStringLiteral("status"), status);
    m.append(QStringLiteral("isAvailable"), status == QLatin1String("available"));
    return m;
}

// Explicit nulls keep both fields in the write, so the link and the copied vehicle number are
// cleared together.
ValueMap unlinkedDriver()
{
    ValueMap m;
    m.append(QStringLiteral("linkedAmbulanceId"), Value());
    m.append(QStringLiteral("linkedAmbulanceVehicleNumber"), Value());
    return m;
}

ValueMap linkedDriver(const QString& ambulanceId, const QString& vehicleNumber)
{
    ValueMap m;
    m.append(QStringLiteral("linkedAmbulanceId"), ambulanceId);
    m.append(QStringLiteral("linkedAmbulanceVehicleNumber"), vehicleNumber);
    return m;
}

// Takes the driver id as a Value so that one function serves both directions: an id sets the
// driver, while a null with two empty texts clears it.
ValueMap vehicleDriver(const Value& driverId, const QString& name, const QString& phone)
{
    ValueMap m;
    m.append(QStringLiteral("driverId"), driverId);
    m.append(QStringLiteral("driverName"), name);
    m.append(QStringLiteral("driverPhone"), phone);
    return m;
}

// A driver added here starts approved, active and offline. The password is left out of the
// document; it goes only to the account creation in createDriver.
ValueMap newDriverDocument(const AmbulancesController::NewDriver& d, const QString& customUID,
                           const std::optional<QString>& vehicleNumber)
{
    ValueMap m;
    m.append(QStringLiteral("customUID"), customUID);
    m.append(QStringLiteral("name"), d.name);
    m.append(QStringLiteral("email"), d.email);
    m.append(QStringLiteral("phone"), d.phone);
    if (hasText(d.licenseNumber)) m.append(QStringLiteral("licenseNumber"), *d.licenseNumber);
    m.append(QStringLiteral("isActive"), true);
    m.append(QStringLiteral("isOnline"), false);
    m.append(QStringLiteral("approvalStatus"), QStringLiteral("approved"));
    // The link and the number are tested separately: a link to a vehicle that is not in the loaded
    // fleet is stored without a number.
    if (d.linkedAmbulanceId) m.append(QStringLiteral("linkedAmbulanceId"), *d.linkedAmbulanceId);
    if (vehicleNumber) m.append(QStringLiteral("linkedAmbulanceVehicleNumber"), *vehicleNumber);
    return m;
}

// Copies both identifiers of the vehicle and its driver onto the request and confirms it in the
// same write. A vehicle without a driver gives an explicit null driverId instead of leaving the
// field out.
ValueMap assignedRequest(const AmbulanceModel& vehicle)
{
    ValueMap m;
    m.append(QStringLiteral("ambulanceId"), vehicle.id);
    m.append(QStringLiteral("ambulanceCustomUID"), vehicle.customUID);
    m.append(QStringLiteral("driverId"), vehicle.driverId ? Value(*vehicle.driverId) : Value());
    m.append(QStringLiteral("status"), QStringLiteral("confirmed"));
    return m;
}

ValueMap completedRequest()
{
    ValueMap m;
    m.append(QStringLiteral("status"), QStringLiteral("completed"));
    return m;
}

ValueMap cancelledRequest(const QString& reason)
{
    ValueMap m;
    m.append(QStringLiteral("status"), QStringLiteral("cancelled"));
    m.append(QStringLiteral("cancelReason"), reason);
    // The cancel time comes from this machine's clock at the moment the map is built.
    m.append(QStringLiteral("cancelledAt"), LocalTime::localIsoText(QDateTime::currentDateTime()));
    return m;
}

// Builds the details for the driver's notification. A null request, meaning one not found in the
// loaded list, still gives the booking id, with empty patient and contact texts.
ValueMap tripOf(const QString& bookingId, const AmbulanceBookingModel* request)
{
    ValueMap m;
    m.append(QStringLiteral("id"), bookingId);
    m.append(QStringLiteral("patientName"), request ? request->patientName : QString());
    m.append(QStringLiteral("contactNumber"), request ? request->contactNumber.value_or(QString()) : QString());
    return m;
}

// The text of a changed or current value.
QString changedText(const ValueMap& changes, const QString& key, const QString& current)
{
    // With a current name of "Ann", no entry under the key keeps "Ann", a null entry gives an
    // empty text, and an entry "Bea" gives "Bea".
    const Value* v = changes.find(key);
    return v ? (v->isNull() ? QString() : v->text()) : current;
}

} // namespace

AmbulancesController::AmbulancesController() : auth(Registry::instance().find<AuthController>()) {}

AmbulancesController::~AmbulancesController() = default;

// Starts three loads that do not wait for one another. Each fills its own list and flags; they
// share only errorText, where a later failure replaces an earlier one.
void AmbulancesController::onInit()
{
    run(loadFleet());
    run(loadBookings());
    run(loadDrivers());
}

Task<QString> AmbulancesController::_freshToken()
{
    if (!auth) co_return QString();
    // The refresh has to finish before the token is read, or an outdated one could be returned.
    co_await auth->ensureFreshToken();
    co_return auth->token();
}

// Builds the new list aside and puts it in place in one step. An exception, including one from the
// token refresh, ends here as an error text and fleetLoadFailed, and the list shown before stays
// as it was.
Task<void> AmbulancesController::loadFleet()
{
    // Numbers this load so that overlapping loads cannot replace newer data with older. If load 2
    // starts while load 1 is still reading, load 1 drops its list or its error, whichever of them
    // finishes first.
    const quint64 load = _fleetLoad.next();
    isLoadingFleet.set(true);
    try {
        const QString token = co_await _freshToken();
        const std::vector<ValueMap> docs = co_await FirestoreRest::queryCollection(kAmbulances, token);
        QList<AmbulanceModel> list;
        list.reserve(qsizetype(docs.size()));
        for (const ValueMap& doc : docs) list.append(AmbulanceModel::fromMap(doc, doc.get(QStringLiteral("id")).toString()));
        std::stable_sort(list.begin(), list.end(), [](const AmbulanceModel& a, const AmbulanceModel& b) {
            return QString::compare(a.customUID, b.customUID, Qt::CaseSensitive) < 0;
        });
        if (_fleetLoad.isLatest(load)) {
            fleet.set(std::move(list));
            fleetLoadFailed.set(false);
        }
    } catch (...) {
        if (_fleetLoad.isLatest(load)) {
            errorText.set(QStringLiteral("Could not load fleet. Try refreshing."));
            fleetLoadFailed.set(true);
        }
    }
    // An overtaken load leaves the flag alone, because the newer load is either still running or
    // has already turned it off.
    if (_fleetLoad.isLatest(load)) isLoadingFleet.set(false);
}

// Follows the same steps as loadFleet but counts its loads separately, so a fleet load running at
// the same time does not make this one count as overtaken.
Task<void> AmbulancesController::loadDrivers()
{
    const quint64 load = _driversLoad.next();
    isLoadingDrivers.set(true);
    try {
        const QString token = co_await _freshToken();
        const std::vector<ValueMap> docs = co_await FirestoreRest::queryCollection(kDrivers, token);
        QList<DriverModel> list;
        list.reserve(qsizetype(docs.size()));
        for (const ValueMap& doc : docs) list.append(DriverModel::fromMap(doc, doc.get(QStringLiteral("id")).toString()));
        std::stable_sort(list.begin(), list.end(), nameLess<DriverModel>);
        if (_driversLoad.isLatest(load)) {
            driverList.set(std::move(list));
            driversLoadFailed.set(false);
        }
    } catch (...) {
        if (_driversLoad.isLatest(load)) {
            errorText.set(QStringLiteral("Could not load drivers. Try refreshing."));
            driversLoadFailed.set(true);
        }
    }
    if (_driversLoad.isLatest(load)) isLoadingDrivers.set(false);
}

// Used after writes that can touch both a driver and a vehicle. Each load handles its own failure,
// so one failing does not keep the other's list from being shown.
Task<void> AmbulancesController::_reloadBoth()
{
    std::vector<Task<void>> loads;
    loads.push_back(loadDrivers());
    loads.push_back(loadFleet());
    co_await waitAll(std::move(loads));
}

// Matches any one of four fields, ignoring case and spaces around the search text. The order of
// the fleet list is kept, so the result needs no sorting.
QList<AmbulanceModel> AmbulancesController::filteredFleet() const
{
    const QString q = fleetSearch().trimmed().toLower();
    if (q.isEmpty()) return fleet();
    QList<AmbulanceModel> out;
    for (const AmbulanceModel& a : fleet()) {
        if (a.vehicleNumber.toLower().contains(q) || a.driverName.toLower().contains(q)
            || a.customUID.toLower().contains(q) || a.location.toLower().contains(q))
            out.append(a);
    }
    return out;
}

// Goes by isPendingApproval and does not itself look at the isActive field that setDriverActive
// writes.
QList<DriverModel> AmbulancesController::activeDrivers() const
{
    QList<DriverModel> out;
    for (const DriverModel& d : driverList())
        if (!d.isPendingApproval()) out.append(d);
    return out;
}

// Starts from activeDrivers, so a driver left out there cannot be found by searching either.
QList<DriverModel> AmbulancesController::filteredDrivers() const
{
    const QString q = driverSearch().trimmed().toLower();
    QList<DriverModel> out;
    for (const DriverModel& d : activeDrivers()) {
        if (q.isEmpty() || d.name.toLower().contains(q) || d.phone.toLower().contains(q)
            || d.customUID.toLower().contains(q))
            out.append(d);
    }
    return out;
}

// An exception from the write skips the reload and reaches the caller. Once the document is
// created, a failed reload shows only in the load flags.
Task<void> AmbulancesController::createAmbulance(AmbulanceModel vehicle)
{
    const QString token = co_await _freshToken();
    co_await FirestoreRest::createDocument(kAmbulances, vehicle.toMap(), token);
    co_await loadFleet();
}

// Takes the id and the map by value, so the coroutine holds its own copies and the caller's may go
// away while a request is running.
Task<void> AmbulancesController::updateAmbulance(QString id, ValueMap changes)
{
    const QString token = co_await _freshToken();
    co_await FirestoreRest::updateDocument(kAmbulances, id, changes, token);
    co_await loadFleet();
}

// Goes through statusChange, so the status is saved together with its matching isAvailable.
Task<void> AmbulancesController::setVehicleStatus(QString id, QString status)
{
    co_await updateAmbulance(id, statusChange(status));
}

// The identifier comes from the counter service and not from the loaded fleet, which may be out of
// date.
Task<QString> AmbulancesController::generateNextCustomUID()
{
    const QString token = co_await _freshToken();
    co_return co_await CounterService::generateCustomUID(token, QStringLiteral("ambulance"));
}

Task<QString> AmbulancesController::generateNextDriverUID()
{
    const QString token = co_await _freshToken();
    co_return co_await CounterService::generateCustomUID(token, QStringLiteral("driver"));
}

// Builds the writes that give a vehicle to a driver but does not send them, so that a caller can
// join them with its own in one commit. The new driver's own document is not among them and is
// left to the caller.
std::vector<FirestoreWrite> AmbulancesController::_assignDriverToVehicle(const QString& ambulanceId,
                                                                         const QString& driverId, const QString& name,
                                                                         const QString& phone) const
{
    std::vector<FirestoreWrite> writes;
    const AmbulanceModel* vehicle = findById(fleet(), ambulanceId);
    // The driver the vehicle had is unlinked first. With D1 on the vehicle and D2 given, D1 loses
    // the link and the vehicle then gets D2; with D2 already on it, only the vehicle write remains
    // and renews the name and phone. The earlier driver is known from the loaded fleet alone.
    if (vehicle && vehicle->hasDriver() && *vehicle->driverId != driverId)
        writes.push_back(FirestoreWrite::update(kDrivers, *vehicle->driverId, unlinkedDriver()));
    writes.push_back(FirestoreWrite::update(kAmbulances, ambulanceId, vehicleDriver(driverId, name, phone)));
    return writes;
}

std::vector<FirestoreWrite> AmbulancesController::_clearVehicleDriver(const QString& ambulanceId,
                                                                      const QString& driverId) const
{
    std::vector<FirestoreWrite> writes;
    const AmbulanceModel* vehicle = findById(fleet(), ambulanceId);
    // When the loaded fleet shows a different driver or none, nothing is written, or the other
    // driver's entry would be wiped. A vehicle missing from the loaded fleet cannot be checked
    // this way and is cleared.
    if (vehicle && vehicle->driverId.value_or(QString()) != driverId) return writes;
    writes.push_back(FirestoreWrite::update(kAmbulances, ambulanceId, vehicleDriver(Value(), QString(), QString())));
    return writes;
}

// The sign-in account comes first because its id becomes the id of the driver document. The
// document and the vehicle's side of the link then go into one commit, so after a failure only the
// account is left to undo.
Task<void> AmbulancesController::createDriver(NewDriver driver)
{
    // The token is not used here. Refreshing before the account exists means that an exception at
    // this point leaves nothing to undo.
    co_await _freshToken();
    const ValueMap account = co_await FirebaseAuthRest::createUser(driver.email, driver.password);
    const QString id = account.get(QStringLiteral("localId")).toString();
    const QString ownToken = account.get(QStringLiteral("idToken")).toString();
    // C++ does not allow co_await inside a catch block, so the exception is kept and the undo runs
    // after the block.
    std::exception_ptr failure;
    try {
        // The number is copied out of the fleet before the next suspension, since the list may be
        // replaced while this coroutine waits. It stays empty if the vehicle is not loaded.
        std::optional<QString> vehicleNumber;
        if (driver.linkedAmbulanceId)
            if (const AmbulanceModel* v = findById(fleet(), *driver.linkedAmbulanceId)) vehicleNumber = v->vehicleNumber;
        const QString customUID = co_await generateNextDriverUID();
        std::vector<FirestoreWrite> writes;
        writes.push_back(FirestoreWrite::set(kDrivers, id, newDriverDocument(driver, customUID, vehicleNumber)));
        if (driver.linkedAmbulanceId)
            for (FirestoreWrite& w : _assignDriverToVehicle(*driver.linkedAmbulanceId, id, driver.name, driver.phone))
                writes.push_back(std::move(w));
        // Asked for again just before the commit, because the account creation and the counter
        // request may have taken some time.
        const QString token = co_await _freshToken();
        co_await FirestoreRest::commit(std::move(writes), token);
    } catch (...) {
        failure = std::current_exception();
    }
    // No half-made driver: the new sign-in account goes again.
    if (failure) {
        std::vector<NewAccount> made;
        made.push_back(NewAccount{driver.email, ownToken});
        co_await undoNewAccounts(std::move(made), failure);
    }
    co_await _reloadBoth();
}

Task<void> AmbulancesController::updateDriver(QString id, ValueMap changes)
{
    const QString token = co_await _freshToken();
    const DriverModel* known = findById(driverList(), id);
    const bool linkChanges = changes.contains(QStringLiteral("linkedAmbulanceId"));
    // A loaded driver whose link is not being changed takes this one-commit path. Otherwise the
    // list cannot tell which vehicle the driver will have, so the update below goes first and the
    // drivers are read again.
    if (known && !linkChanges) {
        // The driver and the vehicle's copy of the driver's name and phone change together.
        std::vector<FirestoreWrite> writes;
        writes.push_back(FirestoreWrite::update(kDrivers, id, changes));
        // The vehicle write sets both name and phone, so the unchanged one is filled in from the
        // loaded driver. A change of phone alone thus keeps the name on the vehicle.
        if (known->isLinked())
            for (FirestoreWrite& w : _assignDriverToVehicle(*known->linkedAmbulanceId, id,
                                                             changedText(changes, QStringLiteral("name"), known->name),
                                                             changedText(changes, QStringLiteral("phone"), known->phone)))
                writes.push_back(std::move(w));
        co_await FirestoreRest::commit(std::move(writes), token);
        co_await _reloadBoth();
        co_return;
    }
    co_await FirestoreRest::updateDocument(kDrivers, id, changes, token);
    co_await loadDrivers();
    const DriverModel* reloaded = findById(driverList(), id);
    if (reloaded && reloaded->isLinked()) {
        const QString fresh = co_await _freshToken();
        co_await FirestoreRest::commit(
            _assignDriverToVehicle(*reloaded->linkedAmbulanceId, id, reloaded->name, reloaded->phone), fresh);
        co_await loadFleet();
    }
}

// The change does not name the link, so for a loaded driver updateDriver takes its one-commit
// path.
Task<void> AmbulancesController::setDriverActive(QString id, bool active)
{
    ValueMap changes;
    changes.append(QStringLiteral("isActive"), active);
    co_await updateDriver(id, std::move(changes));
}

// Without an ambulanceId the driver is unlinked. Moving D1 from vehicle A to vehicle B, which D2
// drives, gives four writes in one commit: A loses D1, D1 links to B, D2 is unlinked and B gets
// D1.
Task<void> AmbulancesController::setLinkedAmbulance(DriverModel driver, std::optional<QString> ambulanceId)
{
    const QString token = co_await _freshToken();
    std::vector<FirestoreWrite> writes;
    // The old vehicle is cleared only if the driver leaves it. Choosing the same vehicle again
    // skips this step, while unlinking compares the old id with an empty text and so clears it.
    if (driver.isLinked() && *driver.linkedAmbulanceId != ambulanceId.value_or(QString()))
        writes = _clearVehicleDriver(*driver.linkedAmbulanceId, driver.id);
    if (!ambulanceId) {
        writes.push_back(FirestoreWrite::update(kDrivers, driver.id, unlinkedDriver()));
    } else {
        const AmbulanceModel* vehicle = findById(fleet(), *ambulanceId);
        writes.push_back(FirestoreWrite::update(kDrivers, driver.id,
                                                linkedDriver(*ambulanceId, vehicle ? vehicle->vehicleNumber : QString())));
        for (FirestoreWrite& w : _assignDriverToVehicle(*ambulanceId, driver.id, driver.name, driver.phone))
            writes.push_back(std::move(w));
    }
    co_await FirestoreRest::commit(std::move(writes), token);
    co_await _reloadBoth();
}

// Uses the load numbering of loadFleet with a counter of its own; a failed read keeps the requests
// already shown.
Task<void> AmbulancesController::loadBookings()
{
    const quint64 load = _bookingsLoad.next();
    isLoadingBookings.set(true);
    try {
        const QString token = co_await _freshToken();
        // The filter goes along with the query, so the list built below is not checked for its
        // booking type again.
        ValueMap filter;
        filter.append(QStringLiteral("bookingType"), QStringLiteral("ambulance"));
        const std::vector<ValueMap> docs = co_await FirestoreRest::queryCollection(kBookings, token, filter);
        QList<AmbulanceBookingModel> list;
        list.reserve(qsizetype(docs.size()));
        for (const ValueMap& doc : docs)
            list.append(AmbulanceBookingModel::fromMap(doc, doc.get(QStringLiteral("id")).toString()));
        // Sorting before the list is put in place lets filteredBookings, which keeps the given
        // order, do without a sort.
        AmbulanceRequests::sortNewestFirst(list);
        if (_bookingsLoad.isLatest(load)) {
            ambulanceBookings.set(std::move(list));
            bookingsLoadFailed.set(false);
        }
    } catch (...) {
        if (_bookingsLoad.isLatest(load)) {
            errorText.set(QStringLiteral("Could not load ambulance requests. Try refreshing."));
            bookingsLoadFailed.set(true);
        }
    }
    if (_bookingsLoad.isLatest(load)) isLoadingBookings.set(false);
}

QList<AmbulanceBookingModel> AmbulancesController::filteredBookings() const
{
    return AmbulanceRequests::filtered(ambulanceBookings(), statusFilter(), requestSearch());
}

// Reflects the last fleet load only. A vehicle listed here may have been taken since, which is why
// assignAmbulance reads the stored document again.
QList<AmbulanceModel> AmbulancesController::availableAmbulances() const
{
    QList<AmbulanceModel> out;
    for (const AmbulanceModel& a : fleet())
        if (a.isAvailable) out.append(a);
    return out;
}

// Used after a request is assigned, completed or cancelled, since those changes can alter the
// vehicle as well as the request.
Task<void> AmbulancesController::_reloadFleetAndBookings()
{
    std::vector<Task<void>> loads;
    loads.push_back(loadFleet());
    loads.push_back(loadBookings());
    co_await waitAll(std::move(loads));
}

// Confirms the request and takes the vehicle in one commit, reloads both lists, and then notifies
// the vehicle's driver if it has one.
Task<void> AmbulancesController::assignAmbulance(QString bookingId, QString ambulanceId)
{
    const QString token = co_await _freshToken();
    const AmbulanceModel* found = findById(fleet(), ambulanceId);
    if (!found)
        throw GeneralException(QStringLiteral("This ambulance is no longer in the fleet. Refresh and choose another."));
    // A copy, because found points into the fleet list, which another load can replace while this
    // coroutine is suspended.
    const AmbulanceModel vehicle = *found;
    const QString taken = QStringLiteral("This ambulance was just assigned elsewhere. Choose another.");
    // The vehicle is taken only while it is as the read that found it available: another
    // console's assignment in between makes the commit fail and nothing is written.
    for (int attempt = 0;; ++attempt) {
        const std::optional<StoredDocument> stored = co_await FirestoreRest::readDocument(kAmbulances, vehicle.id, token);
        if (!stored)
            throw GeneralException(QStringLiteral("This ambulance is no longer in the fleet. Refresh and choose another."));
        // Both fields have to agree: a vehicle with isAvailable true but a status other than
        // "available" is refused.
        if (!stored->fields.get(QStringLiteral("isAvailable")).isTrue()
            || stored->fields.get(QStringLiteral("status")).text() != QLatin1String("available"))
            throw AppException(taken);
        std::vector<FirestoreWrite> writes;
        writes.push_back(FirestoreWrite::update(kBookings, bookingId, assignedRequest(vehicle)));
        // The condition is on the vehicle write alone, yet it protects the request too, because a
        // commit is stored as a whole or not at all.
        writes.push_back(FirestoreWrite::update(kAmbulances, vehicle.id, statusChange(QStringLiteral("on_trip")))
                             .unchangedSince(stored->updateTime));
        try {
            co_await FirestoreRest::commit(std::move(writes), token);
            break;
        } catch (const FirestoreRestException& e) {
            // Changed since the read (a position report, or another assignment): read again.
            if (!e.changedSinceRead()) throw;
            // Attempts run 0, 1, 2, so the third changed commit in a row gives up. After a mere
            // position change the repeated read still finds the vehicle available and the next
            // commit can pass; after another assignment the check above refuses it.
            if (attempt == 2) throw AppException(taken);
        }
    }
    co_await _reloadFleetAndBookings();
    // Comes after the commit, so the driver hears only of a stored assignment. The id is from the
    // copy made at the start, the same one written to the request, while the trip details come
    // from the reloaded list.
    const QString driverId = vehicle.driverId.value_or(QString());
    if (!driverId.isEmpty())
        co_await NotificationService::notifyDriver(driverId, tripOf(bookingId, findById(ambulanceBookings(), bookingId)));
}

// Completing the request and freeing its vehicle share one commit, so the vehicle does not stay on
// a trip that has ended.
Task<void> AmbulancesController::completeTrip(AmbulanceBookingModel booking)
{
    const QString token = co_await _freshToken();
    std::vector<FirestoreWrite> writes;
    writes.push_back(FirestoreWrite::update(kBookings, booking.id, completedRequest()));
    // A missing and an empty id both mean that there is no vehicle to free; the commit then holds
    // the request's write alone.
    if (booking.ambulanceId && !booking.ambulanceId->isEmpty())
        writes.push_back(FirestoreWrite::update(kAmbulances, *booking.ambulanceId, statusChange(QStringLiteral("available"))));
    co_await FirestoreRest::commit(std::move(writes), token);
    co_await _reloadFleetAndBookings();
}

// Works like completeTrip but also stores the reason, exactly as passed in and without a check for
// empty text.
Task<void> AmbulancesController::cancelBooking(AmbulanceBookingModel booking, QString reason)
{
    const QString token = co_await _freshToken();
    std::vector<FirestoreWrite> writes;
    writes.push_back(FirestoreWrite::update(kBookings, booking.id, cancelledRequest(reason)));
    // A request cancelled before a vehicle was assigned has none to free, so only its own document
    // is written.
    if (booking.ambulanceId && !booking.ambulanceId->isEmpty())
        writes.push_back(FirestoreWrite::update(kAmbulances, *booking.ambulanceId, statusChange(QStringLiteral("available"))));
    co_await FirestoreRest::commit(std::move(writes), token);
    co_await _reloadFleetAndBookings();
}
