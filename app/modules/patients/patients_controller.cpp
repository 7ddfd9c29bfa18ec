/*
 * Loads the user records whose role is "patient" into an observable list sorted by name, filters
 * that list in memory, and writes edits back. An edit is followed by a full reload, so the list
 * shows what the database returned. Overlapping loads are told apart by serial, and only the
 * latest one may publish its result.
 */
#include "modules/patients/patients_controller.h"

#include "core/state/registry.h"
#include "modules/auth/auth_controller.h"
#include "services/firestore_rest.h"

#include <algorithm>

namespace {
ValueMap patientsOnly() { return ValueMap{{QStringLiteral("role"), QStringLiteral("patient")}}; }
ValueMap blockedKey(bool blocked) { return ValueMap{{QStringLiteral("isBlocked"), blocked}}; }
} // namespace

// searchName is derived from name and has to be written with it, or the two drift apart. The input
// " Test User " gives the name "Test User" and the searchName "test user".
ValueMap patientUpdate(const QString& name, const QString& phone, const QString& district, const QString& state,
                       const QString& address)
{
    return ValueMap{{QStringLiteral("name"), name.trimmed()},
                    {QStringLiteral("searchName"), name.trimmed().toLower()},
                    {QStringLiteral("phone"), phone.trimmed()},
                    {QStringLiteral("district"), district.trimmed()},
                    {QStringLiteral("state"), state.trimmed()},
                    {QStringLiteral("addressDetails"), address.trimmed()}};
}

PatientsController::PatientsController() : auth(Registry::instance().find<AuthController>()) {}

void PatientsController::onInit() { scope.launch(loadPatients()); }

Task<void> PatientsController::loadPatients()
{
    const quint64 serial = loads_.start(isLoading, errorText);
    try {
        const QString token = co_await freshToken(auth);
        const std::vector<ValueMap> docs =
            co_await FirestoreRest::queryCollection(QStringLiteral("users"), token, patientsOnly());
        // An outdated load skips the conversion and sorting as well as the publishing.
        if (loads_.isLatest(serial)) {
            QList<PatientModel> list;
            list.reserve(qsizetype(docs.size()));
            for (const ValueMap& doc : docs) list.append(PatientModel::fromMap(doc, doc.get(QStringLiteral("id")).text()));
            // Comparing lower-case copies puts "bob" before "Carl"; a plain comparison would put
            // the capital first.
            std::stable_sort(list.begin(), list.end(),
                             [](const PatientModel& a, const PatientModel& b) { return a.name.toLower() < b.name.toLower(); });
            patients.set(std::move(list));
        }
    } catch (...) {
        // The patients loaded earlier stay in the list, and the exception goes no further.
        if (loads_.isLatest(serial)) errorText.set(QStringLiteral("Could not load patients. Try refreshing."));
    }
    if (loads_.isLatest(serial)) isLoading.set(false);
}

QList<PatientModel> PatientsController::filteredPatients() const
{
    QList<PatientModel> out;
    for (const PatientModel& p : patients())
        if (p.matches(searchQuery())) out.append(p);
    return out;
}

Task<void> PatientsController::updatePatient(QString id, ValueMap data)
{
    // A failed token refresh or write reaches the caller and skips the reload.
    const QString token = co_await freshToken(auth);
    co_await FirestoreRest::updateDocument(QStringLiteral("users"), id, data, token);
    co_await loadPatients();
}

Task<void> PatientsController::setBlocked(QString id, bool blocked)
{
    co_await updatePatient(std::move(id), blockedKey(blocked));
}
