/*
 * Loads the receptionist accounts and the doctors from Firestore, filters the accounts for display
 * and writes changes back. Data comes in through the two load tasks, which publish into
 * observables; each takes a serial, so that an overtaken load leaves the state alone. A link is
 * stored twice, on the receptionist and on the doctor, so code that changes one side has to queue
 * the other as well. Those writes are gathered in a vector and sent as one commit, and afterwards
 * the lists are loaded again rather than patched.
 */
#include "modules/receptionists/receptionists_controller.h"

#include "core/errors.h"
#include "core/state/registry.h"
#include "modules/auth/auth_controller.h"
#include "services/firebase_auth_rest.h"
#include "services/firestore_rest.h"
#include "services/new_account.h"

#include <algorithm>

namespace {
const QString kAdmins = QStringLiteral("admins");
const QString kDoctors = QStringLiteral("doctors");

// A null value reads as empty text, so callers can test a link with isEmpty() whether it is null
// or blank.
QString textOf(const ValueMap& map, const char* key)
{
    const Value& v = map.get(QLatin1String(key));
    return v.isNull() ? QString() : v.text();
}

// Returns a pointer into `doctors`, so the vector has to outlive its use; null when no entry has
// the id.
const ValueMap* findDoctor(const std::vector<ValueMap>& doctors, const QString& id)
{
    for (const ValueMap& d : doctors)
        if (textOf(d, "id") == id) return &d;
    return nullptr;
}

ValueMap unlinkedReceptionist()
{
    return ValueMap{{QStringLiteral("linkedDoctorId"), nullptr}, {QStringLiteral("linkedDoctorName"), nullptr}};
}

// The doctor-side writes of giving `doctor` to the receptionist: a displaced receptionist is
// unlinked, then the doctor points at this one.
void assignDoctorLink(std::vector<FirestoreWrite>& writes, const ValueMap& doctor, const QString& receptionistName,
                      const QString& receptionistId)
{
    // For a doctor held by R1 and given to R2 this queues two writes: R1 loses its link, then the
    // doctor names R2. With no holder, or with R2 already there, only the doctor's write is
    // queued.
    const QString other = textOf(doctor, "linkedReceptionistId");
    if (!other.isEmpty() && other != receptionistId)
        writes.push_back(FirestoreWrite::update(kAdmins, other, unlinkedReceptionist()));
    writes.push_back(FirestoreWrite::update(kDoctors, textOf(doctor, "id"),
                                            ValueMap{{QStringLiteral("linkedReceptionistId"), receptionistId},
                                                     {QStringLiteral("linkedReceptionistName"), receptionistName}}));
}

// Releases `doctor` when it still points at the receptionist.
void clearDoctorBackref(std::vector<FirestoreWrite>& writes, const ValueMap* doctor, const QString& receptionistId)
{
    // The doctor may be gone, or may have been given to someone else since; clearing it then would
    // wipe another receptionist's link.
    if (!doctor || textOf(*doctor, "linkedReceptionistId") != receptionistId) return;
    writes.push_back(FirestoreWrite::update(kDoctors, textOf(*doctor, "id"),
                                            ValueMap{{QStringLiteral("linkedReceptionistId"), nullptr},
                                                     {QStringLiteral("linkedReceptionistName"), nullptr}}));
}

AppException doctorGone()
{
    return AppException(QStringLiteral("The chosen doctor no longer exists. Refresh and choose again."));
}

// Brace lists are built outside the coroutines: they may not live across a suspension.
ValueMap roleFilter() { return ValueMap{{QStringLiteral("role"), QStringLiteral("receptionist")}}; }
ValueMap oneKey(const QString& key, Value value) { return ValueMap{{key, std::move(value)}}; }

ValueMap newRecord(const QString& name, const QString& email, const QString& phone)
{
    return ValueMap{{QStringLiteral("name"), name},
                    {QStringLiteral("email"), email},
                    {QStringLiteral("phone"), phone},
                    {QStringLiteral("role"), QStringLiteral("receptionist")},
                    {QStringLiteral("isActive"), true}};
}

ValueMap receptionistPermissions()
{
    return ValueMap{{QStringLiteral("viewBookings"), true},
                    {QStringLiteral("manageBookings"), true},
                    {QStringLiteral("rescheduleBookings"), true}};
}
} // namespace

bool compareOptionsByName(const ValueMap& a, const ValueMap& b) { return textOf(a, "name") < textOf(b, "name"); }

const QString ReceptionistsController::kLoadFailed = QStringLiteral("Could not load receptionists.");

ReceptionistsController::ReceptionistsController() : auth(Registry::instance().find<AuthController>()) {}

void ReceptionistsController::onInit()
{
    scope.launch(loadReceptionists());
    scope.launch(loadDoctorOptions());
}

Task<QString> ReceptionistsController::freshToken()
{
    if (!auth) throw AppException(QStringLiteral("Not signed in."));
    co_await auth->ensureFreshToken();
    co_return auth->token();
}

Task<void> ReceptionistsController::loadReceptionists()
{
    // Taken before the first suspension: once a second call starts, this one is no longer the
    // latest, and its list, error and busy flag are all dropped.
    const quint64 serial = receptionistLoads_.next();
    isLoading.set(true);
    errorText.set(QString());
    try {
        const QString token = co_await freshToken();
        const std::vector<ValueMap> docs = co_await FirestoreRest::queryCollection(
            kAdmins, token, roleFilter());
        if (receptionistLoads_.isLatest(serial)) {
            QList<AdminModel> list;
            for (const ValueMap& doc : docs) {
                // A record that fromMap rejects with an AppException is left out, so one bad entry
                // does not cost the whole list; other exceptions end the load in the outer
                // handler.
                try {
                    list.append(AdminModel::fromMap(doc, textOf(doc, "id")));
                } catch (const AppException&) {
                }
            }
            receptionists.set(std::move(list));
        }
    } catch (...) {
        // The :: is needed because the member errorText hides the free function of that name.
        if (receptionistLoads_.isLatest(serial))
            errorText.set(kLoadFailed + QLatin1Char(' ') + ::errorText(std::current_exception()));
    }
    // An overtaken load must not end the busy state while the newer one is still running.
    if (receptionistLoads_.isLatest(serial)) isLoading.set(false);
}

Task<void> ReceptionistsController::loadDoctorOptions()
{
    const quint64 serial = doctorLoads_.next();
    isLoadingDoctors.set(true);
    doctorsErrorText.set(QString());
    try {
        const QString token = co_await freshToken();
        std::vector<ValueMap> docs = co_await FirestoreRest::queryCollection(kDoctors, token);
        if (doctorLoads_.isLatest(serial)) {
            std::stable_sort(docs.begin(), docs.end(), compareOptionsByName);
            doctorOptions.set(QList<ValueMap>(docs.begin(), docs.end()));
        }
    } catch (...) {
        if (doctorLoads_.isLatest(serial))
            doctorsErrorText.set(QStringLiteral("Could not load doctors. ") + ::errorText(std::current_exception()));
    }
    if (doctorLoads_.isLatest(serial)) isLoadingDoctors.set(false);
}

Task<void> ReceptionistsController::refreshAll()
{
    std::vector<Task<void>> loads;
    loads.push_back(loadReceptionists());
    loads.push_back(loadDoctorOptions());
    co_await waitAll(std::move(loads));
}

QList<AdminModel> ReceptionistsController::filteredReceptionists() const
{
    // The match is a case-insensitive substring test: " ANN " becomes "ann" and finds "Joanna".
    // Blank input returns the full list.
    const QString query = searchText().trimmed().toLower();
    if (query.isEmpty()) return receptionists();
    QList<AdminModel> out;
    for (const AdminModel& r : receptionists())
        if (r.name.toLower().contains(query) || r.email.toLower().contains(query)
            || r.linkedDoctorName.value_or(QString()).toLower().contains(query))
            out.append(r);
    return out;
}

Task<void> ReceptionistsController::createReceptionist(QString email, std::optional<QString> doctorId, QString name,
                                                        QString password, QString phone)
{
    if (doctorId && doctorId->isEmpty()) doctorId.reset();
    // The token is not kept; the call makes a missing sign-in fail before an account exists that
    // would have to be undone.
    co_await freshToken();
    // Stands outside the try block: when this raises, there is no id or token to undo with.
    const ValueMap reply = co_await FirebaseAuthRest::createUser(email, password);
    const QString newId = textOf(reply, "localId");
    const QString newToken = textOf(reply, "idToken");
    // C++ does not allow co_await inside a handler, so the exception is kept here and the undo
    // runs after the block.
    std::exception_ptr failure;
    try {
        if (newId.isEmpty()) throw AuthRestException(QStringLiteral("Account creation failed"));
        // The commit runs under the signed-in user's token; newToken belongs to the new account
        // and is used only for the undo.
        const QString token = co_await freshToken();
        ValueMap record = newRecord(name, email, phone);
        std::vector<FirestoreWrite> writes;
        if (doctorId) {
            // Read now rather than taken from doctorOptions, so that a displaced receptionist is
            // the one the doctor has at this moment.
            const std::vector<ValueMap> doctors = co_await FirestoreRest::queryCollection(kDoctors, token);
            const ValueMap* doctor = findDoctor(doctors, *doctorId);
            if (!doctor) throw doctorGone();
            record.set(QStringLiteral("linkedDoctorId"), *doctorId);
            record.set(QStringLiteral("linkedDoctorName"), textOf(*doctor, "name"));
            assignDoctorLink(writes, *doctor, name, newId);
        }
        record.set(QStringLiteral("permissions"), receptionistPermissions());
        writes.insert(writes.begin(), FirestoreWrite::create(kAdmins, newId, record));
        co_await FirestoreRest::commit(std::move(writes), token);
    } catch (...) {
        failure = std::current_exception();
    }
    // Undo the account, so that the same e-mail works on a retry.
    if (failure) {
        std::vector<NewAccount> made;
        made.push_back(NewAccount{email, newToken});
        co_await undoNewAccounts(std::move(made), failure);
    }
    // Both lists, because a link also changes the doctor entry that the picker labels as linked.
    co_await refreshAll();
}

Task<void> ReceptionistsController::updateReceptionist(QString id, ValueMap data)
{
    const QString token = co_await freshToken();
    co_await FirestoreRest::updateDocument(kAdmins, id, data, token);
    co_await loadReceptionists();
}

Task<void> ReceptionistsController::setActive(QString id, bool value)
{
    co_await updateReceptionist(std::move(id), oneKey(QStringLiteral("isActive"), value));
}

Task<void> ReceptionistsController::setLinkedDoctor(AdminModel receptionist, std::optional<QString> doctorId,
                                                    ValueMap fields)
{
    if (doctorId && doctorId->isEmpty()) doctorId.reset();
    const QString token = co_await freshToken();
    const std::vector<ValueMap> doctors = co_await FirestoreRest::queryCollection(kDoctors, token);
    // The doctor side carries the name the receptionist has after this save.
    const QString name = fields.contains(QStringLiteral("name")) ? textOf(fields, "name") : receptionist.name;
    std::vector<FirestoreWrite> writes;
    // The link keys are set on top of this copy, so they win over same-named entries in `fields`.
    ValueMap record = fields;
    const QString oldId = receptionist.linkedDoctorId.value_or(QString());
    // Moving R1 from D1 to D2, held by R9, ends up as four writes: R1's record, D1 cleared, R9
    // unlinked, D2 pointed at R1. When the doctor stays the same nothing is released, since
    // assignDoctorLink writes that doctor anyway.
    if (!oldId.isEmpty() && oldId != doctorId.value_or(QString()))
        clearDoctorBackref(writes, findDoctor(doctors, oldId), receptionist.id);
    if (!doctorId) {
        record.set(QStringLiteral("linkedDoctorId"), nullptr);
        record.set(QStringLiteral("linkedDoctorName"), nullptr);
    } else {
        const ValueMap* doctor = findDoctor(doctors, *doctorId);
        // Raised before the commit, so a release queued above is not sent either.
        if (!doctor) throw doctorGone();
        record.set(QStringLiteral("linkedDoctorId"), *doctorId);
        record.set(QStringLiteral("linkedDoctorName"), textOf(*doctor, "name"));
        assignDoctorLink(writes, *doctor, name, receptionist.id);
    }
    writes.insert(writes.begin(), FirestoreWrite::update(kAdmins, receptionist.id, record));
    co_await FirestoreRest::commit(std::move(writes), token);
    co_await refreshAll();
}
