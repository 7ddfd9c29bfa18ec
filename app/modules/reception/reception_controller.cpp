/*
 * Loads the linked doctor's appointments from Firestore, publishes them as an observable list,
 * then fills a map of patient phones beside it. Each load takes a serial and rechecks it after
 * suspending, so overlapping loads cannot overwrite a newer result. The queries for today's and
 * the filtered bookings compute from the published list on each call and store nothing. Writes are
 * handed to a BookingWriter that was given loadBookings as its reload step.
 */
#include "modules/reception/reception_controller.h"

#include "core/clock.h"
#include "core/local_time.h"
#include "core/state/registry.h"
#include "modules/auth/auth_controller.h"
#include "services/firestore_rest.h"

#include <QSet>

namespace {
const QString kBookings = QStringLiteral("bookings");

// Built outside the coroutines: brace lists may not live across a suspension.
ValueMap doctorAppointments(const QString& doctorId)
{
    return ValueMap{{QStringLiteral("doctorId"), doctorId}, {QStringLiteral("bookingType"), QStringLiteral("appointment")}};
}
} // namespace

const QString ReceptionController::kLoadFailed = QStringLiteral("Could not load bookings. Try refreshing.");

// The writer receives auth, so auth must be initialised first; its earlier place in the class
// ensures that.
ReceptionController::ReceptionController()
    : auth(Registry::instance().find<AuthController>()), writer_(auth, [this] { return loadBookings(); })
{
}

// The leading :: selects the free function; without it the name would resolve to this member
// itself.
std::optional<QString> ReceptionController::linkedDoctorId() const { return ::linkedDoctorId(auth); }
std::optional<QString> ReceptionController::linkedDoctorName() const { return ::linkedDoctorName(auth); }
bool ReceptionController::hasLinkedDoctor() const { return ::hasLinkedDoctor(auth); }

// isLoading starts out true, so without a linked doctor it has to be cleared here, as no load will
// do it.
void ReceptionController::onInit()
{
    if (hasLinkedDoctor()) scope.launch(loadBookings());
    else isLoading.set(false);
}

Task<void> ReceptionController::loadBookings()
{
    // Leaves before a serial is taken, so linkedDoctorId can be dereferenced below.
    if (!hasLinkedDoctor()) co_return;
    const quint64 serial = loads_.start(isLoading, errorText);
    try {
        const QString token = co_await freshToken(auth);
        const std::vector<ValueMap> docs = co_await FirestoreRest::queryCollection(
            kBookings, token, doctorAppointments(*linkedDoctorId()), std::nullopt, QStringLiteral("date"), true,
            AdminBookingModel::storedFields());
        // If load 2 starts while load 1 awaits its reply, load 1 fails this test and its documents
        // are dropped.
        if (loads_.isLatest(serial)) {
            QList<AdminBookingModel> list;
            list.reserve(qsizetype(docs.size()));
            for (const ValueMap& doc : docs)
                list.append(AdminBookingModel::fromMap(doc, doc.get(QStringLiteral("id")).text()));
            sortByInstant(list);
            bookings.set(std::move(list));
            // The bookings are already published here, but isLoading stays true until the phone
            // look-ups finish.
            co_await _loadPatientPhones(token);
        }
    } catch (...) {
        if (loads_.isLatest(serial)) errorText.set(kLoadFailed);
    }
    // Reached after success and failure alike; an outdated load leaves the flag to the newer one.
    if (loads_.isLatest(serial)) isLoading.set(false);
}

// Starts one look-up per patient whose phone is not yet known. For bookings of P1, P1 and P2 with
// P2 already in the map, only P1 is asked for, once.
Task<void> ReceptionController::_loadPatientPhones(QString token)
{
    QSet<QString> seen;
    std::vector<Task<void>> lookUps;
    for (const AdminBookingModel& b : bookings()) {
        if (b.patientId.isEmpty() || patientPhones().contains(b.patientId) || seen.contains(b.patientId)) continue;
        seen.insert(b.patientId);
        lookUps.push_back(lookUpPhone(b.patientId, token));
    }
    if (!lookUps.empty()) co_await waitAll(std::move(lookUps));
}

// The parameters are taken by value because the coroutine outlives the loop iteration that starts
// it. Failures stay inside, so one bad look-up does not fail the load.
Task<void> ReceptionController::lookUpPhone(QString patientId, QString token)
{
    try {
        const auto doc = co_await FirestoreRest::getDocument(QStringLiteral("users"), patientId, token);
        if (!doc) co_return;
        const Value& phone = doc->get(QStringLiteral("phone"));
        // No suspension lies between copying the map and setting it, so look-ups that interleave
        // keep each other's entries. A null phone is stored as an empty string, which counts as
        // known and is not fetched again; a missing document stores nothing.
        auto phones = patientPhones();
        phones.insert(patientId, phone.isNull() ? QString() : phone.text());
        patientPhones.set(std::move(phones));
    } catch (...) {
        // Tried again at the next load.
    }
}

// Gives an empty string both for a patient without a phone and for one not looked up yet.
QString ReceptionController::phoneFor(const QString& patientId) const { return patientPhones().value(patientId); }

QList<AdminBookingModel> ReceptionController::todaysBookings() const
{
    // The day is taken from the clock on each call; bookings without a date are never part of it.
    const LocalTime::TimeWindow today = LocalTime::dayWindow(Clock::now().toLocalTime().date());
    QList<AdminBookingModel> out;
    for (const AdminBookingModel& b : bookings())
        if (b.hasDate() && today.contains(b.date)) out.append(b);
    return out;
}

int ReceptionController::todayCount(const QString& status) const
{
    int n = 0;
    for (const AdminBookingModel& b : todaysBookings())
        if (b.status == status) ++n;
    return n;
}

QList<AdminBookingModel> ReceptionController::filteredBookings() const
{
    return filterBookings(bookings(), statusFilter(), searchText(), false, fromDate(), toDate());
}

// These are two separate changes, so a listener may see the start cleared while the end is still
// set.
void ReceptionController::clearDateFilter()
{
    fromDate.set(std::nullopt);
    toDate.set(std::nullopt);
}

Task<void> ReceptionController::updateStatus(QString id, QString status, std::optional<QString> reason)
{
    return writer_.updateStatus(std::move(id), std::move(status), std::move(reason));
}

Task<void> ReceptionController::reschedule(QString id, QDate day, QString timeSlot)
{
    return writer_.reschedule(std::move(id), day, std::move(timeSlot));
}

// Unlike the two writes above, this one supplies its own failure text to the general write call.
Task<void> ReceptionController::saveReceptionistNote(QString id, QString text)
{
    return writer_.write(std::move(id), AppointmentUpdate::note(text), QStringLiteral("Could not save note. Try again."));
}
