#pragma once

#include "core/async.h"
#include "core/state/controller.h"
#include "core/state/observable.h"
#include "core/task.h"
#include "core/value.h"
#include "models/patient_model.h"

#include <QList>
#include <QString>

class AuthController;

// The platform's patients: list, search, block / unblock and corrections.
class PatientsController : public Controller {
    Q_OBJECT
public:
    PatientsController();

    AuthController* auth;
    Observable<QList<PatientModel>> patients; // by name
    Observable<bool> isLoading{true};
    Observable<QString> errorText;
    Observable<QString> searchQuery;

    void onInit() override;
    // Only the latest of overlapping loads is applied; a failure keeps the list and sets `errorText`.
    Task<void> loadPatients();
    QList<PatientModel> filteredPatients() const;
    // Raise the failure of the write; on success the list reloads.
    Task<void> updatePatient(QString id, ValueMap data);
    Task<void> setBlocked(QString id, bool blocked);

private:
    SequenceGuard loads_;
};

// The six keys the edit dialog writes, trimmed, in order.
ValueMap patientUpdate(const QString& name, const QString& phone, const QString& district, const QString& state,
                       const QString& address);
