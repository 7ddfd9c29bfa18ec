#pragma once

#include "core/async.h"
#include "core/state/controller.h"
#include "core/state/observable.h"
#include "core/task.h"
#include "core/value.h"
#include "models/hospital_model.h"

#include <QList>
#include <QString>

class AuthController;

// The hospitals directory: the whole "hospitals" collection, its search and its writes.
class HospitalsController : public Controller {
    Q_OBJECT
public:
    HospitalsController();

    AuthController* auth;                     // the session, looked up at construction
    Observable<QList<HospitalModel>> hospitals; // sorted by name
    Observable<bool> isLoading{true};
    Observable<QString> errorText;            // the standing load failure, "" when none
    Observable<QString> searchQuery;          // as typed

    void onInit() override;

    // Reloads the list; a failure goes to errorText and the list keeps what it held. Only the
    // latest of overlapping loads is applied.
    Task<void> loadHospitals();
    // The hospitals matching the trimmed, lower-cased search, in list order.
    QList<HospitalModel> filteredHospitals() const;

    // Writes fail with the failure of the write (or the token refresh); the list is then
    // reloaded after a successful write.
    Task<void> createHospital(HospitalModel hospital);
    Task<void> updateHospital(QString id, ValueMap data);
    Task<void> setActive(QString id, bool isActive);
    // "HP" and the next number of the shared counter (the counter advances).
    Task<QString> generateNextCustomUID();

private:
    SequenceGuard loads_;
};
