#pragma once

#include "core/async.h"
#include "core/state/controller.h"
#include "core/state/observable.h"
#include "core/task.h"
#include "core/value.h"
#include "models/admin_model.h"

#include <QList>
#include <QString>

#include <optional>

class AuthController;

// Orders two doctor options by their "name" text (missing counts as ""), case-sensitive.
bool compareOptionsByName(const ValueMap& a, const ValueMap& b);

// The receptionist accounts and their one linked doctor. Every link change reads the doctors
// afresh and writes both sides (and the released or displaced ones) in one commit.
class ReceptionistsController : public Controller {
    Q_OBJECT
public:
    ReceptionistsController();

    AuthController* auth;
    Observable<QList<AdminModel>> receptionists;
    Observable<bool> isLoading{true};
    Observable<QString> searchText;        // as typed
    Observable<QString> errorText;         // of the last receptionists load; empty when none
    Observable<QList<ValueMap>> doctorOptions; // raw doctor maps with "id", by name
    Observable<bool> isLoadingDoctors{true};
    Observable<QString> doctorsErrorText;  // of the last doctors load; empty when none

    void onInit() override;

    // Only the latest of overlapping loads is applied; a failure keeps the list and sets the
    // error text. Never raise.
    Task<void> loadReceptionists();
    Task<void> loadDoctorOptions();
    Task<void> refreshAll();

    QList<AdminModel> filteredReceptionists() const;

    // Makes the identity account, then writes the account record (and the doctor link) in one
    // commit; a failure after the account was made deletes it again. Raises the failure.
    Task<void> createReceptionist(QString email, std::optional<QString> doctorId, QString name, QString password,
                                  QString phone);
    Task<void> updateReceptionist(QString id, ValueMap data);
    Task<void> setActive(QString id, bool value);
    // Moves the receptionist to `doctorId` (none: unlinks it), together with `fields` of the
    // receptionist (e.g. a new name and phone), in one commit. Raises the failure.
    Task<void> setLinkedDoctor(AdminModel receptionist, std::optional<QString> doctorId, ValueMap fields = {});

    static const QString kLoadFailed;

private:
    SequenceGuard receptionistLoads_, doctorLoads_;
};
