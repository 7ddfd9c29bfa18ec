/*
 * Reads and writes the "hospitals" collection over REST and keeps the result in observables that a
 * page can listen to. Each request first awaits a fresh token for the session. Each write then
 * awaits a full reload, so the list is replaced as a whole and not patched in place. Overlapping
 * loads are told apart by a serial number, and an overtaken one leaves the observables alone.
 */
#include "modules/hospitals/hospitals_controller.h"

#include "core/state/registry.h"
#include "models/record_utils.h"
#include "modules/auth/auth_controller.h"
#include "services/counter_service.h"
#include "services/firestore_rest.h"

#include <algorithm>

namespace {
const QString kHospitals = QStringLiteral("hospitals");

ValueMap activeOnly(bool on) { return ValueMap{{QStringLiteral("isActive"), on}}; }
} // namespace

HospitalsController::HospitalsController() : auth(Registry::instance().find<AuthController>()) {}

void HospitalsController::onInit() { scope.launch(loadHospitals()); }

Task<void> HospitalsController::loadHospitals()
{
    const quint64 serial = loads_.start(isLoading, errorText);
    try {
        const QString token = co_await freshToken(auth);
        const std::vector<ValueMap> docs = co_await FirestoreRest::queryCollection(kHospitals, token);
        QList<HospitalModel> list;
        list.reserve(qsizetype(docs.size()));
        for (const ValueMap& doc : docs)
            list.append(HospitalModel::fromMap(doc, doc.get(QStringLiteral("id")).toString()));
        // Hospitals with equal names keep the order in which the query returned them.
        std::stable_sort(list.begin(), list.end(), nameLess<HospitalModel>);
        if (loads_.isLatest(serial)) hospitals.set(std::move(list));
    } catch (...) {
        if (loads_.isLatest(serial)) errorText.set(QStringLiteral("Could not load hospitals. Try refreshing."));
    }
    // An overtaken load must not clear the flag, because the newer load may still be running.
    if (loads_.isLatest(serial)) isLoading.set(false);
}

QList<HospitalModel> HospitalsController::filteredHospitals() const
{
    const QString query = searchQuery().trimmed().toLower();
    // A search of blanks alone trims to nothing and gives the whole list.
    if (query.isEmpty()) return hospitals();
    QList<HospitalModel> out;
    for (const HospitalModel& h : hospitals())
        if (matchesNameIdDistrict(h, query)) out.append(h);
    return out;
}

Task<void> HospitalsController::createHospital(HospitalModel hospital)
{
    const QString token = co_await freshToken(auth);
    co_await FirestoreRest::createDocument(kHospitals, hospital.toMap(), token);
    co_await loadHospitals();
}

Task<void> HospitalsController::updateHospital(QString id, ValueMap data)
{
    const QString token = co_await freshToken(auth);
    co_await FirestoreRest::updateDocument(kHospitals, id, std::move(data), token);
    // loadHospitals() catches its own failures, so a failed reload shows in errorText and does not
    // reach the caller as a failed write.
    co_await loadHospitals();
}

Task<void> HospitalsController::setActive(QString id, bool isActive)
{
    co_await updateHospital(std::move(id), activeOnly(isActive));
}

Task<QString> HospitalsController::generateNextCustomUID()
{
    const QString token = co_await freshToken(auth);
    co_return co_await CounterService::generateCustomUID(token, QStringLiteral("hospital"));
}
