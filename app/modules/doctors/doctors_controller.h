#pragma once

#include "core/async.h"
#include "core/state/controller.h"
#include "core/state/observable.h"
#include "core/task.h"
#include "core/value.h"
#include "models/doctor_model.h"
#include "services/firestore_rest.h"

#include <QList>
#include <QString>
#include <QStringList>

class AuthController;

// The doctors of the platform: list, search, the on/off switch, partial updates, the next
// "DR" identifier, the login index and the creation of a doctor with its receptionist.
class DoctorsController : public Controller {
    Q_OBJECT
public:
    DoctorsController();

    AuthController* auth;
    Observable<QList<DoctorModel>> doctors; // by identifier, as last loaded
    Observable<bool> isLoading{true};
    Observable<QString> searchText;         // as typed
    Observable<QString> errorText;          // of the last load; empty when none

    void onInit() override;

    // Only the latest of overlapping loads is applied. A failure keeps the list and sets
    // `errorText`; unreadable records are left out and counted in a notice. Never raises.
    Task<void> loadDoctors();
    QList<DoctorModel> filteredDoctors() const;

    // These raise the failure of the token refresh or of the write; on success the list reloads.
    Task<void> setActive(QString id, bool value);
    Task<void> updateDoctor(QString id, ValueMap data);

    // The next free "DR" identifier over every stored doctor; raises a failed query.
    Task<QString> generateNextCustomUID();

    struct BackfillResult {
        int indexed = 0; // doctors whose entries were all written
        int unindexable = 0; // doctors that give no entry (no identifier, no ten-digit phone)
        int total = 0;   // doctors found
        QStringList refused; // why entries were not moved to a doctor, one text each
        int failed() const { return total - indexed - unindexable; }
    };
    // Rewrites the login-index entries of every doctor, one doctor after another; raises a
    // failed token refresh or doctor query.
    Task<BackfillResult> backfillLoginIndex();

    // Creates both identity accounts, then writes the doctor (linked to the receptionist), its
    // login-index entries and the receptionist's staff account (linked to the doctor) in one
    // commit. A failure after an account was made deletes that account again. Raises the
    // failure of the step that failed.
    Task<void> createDoctorWithReceptionist(QString doctorEmail, ValueMap doctorData, QString doctorPassword,
                                            QString receptionistEmail, QString receptionistName,
                                            QString receptionistPassword, QString receptionistPhone);

    // Runs work in this controller's scope; the task must catch its own failures.
    void run(Task<void> task) { scope.launch(std::move(task)); }

    static const QString kLoadFailed;

private:
    Task<QString> freshToken();
    // Writes the entries in one commit; false (and a printed warning) on a failure. An entry that
    // already signs in another doctor is not moved: nothing is written and `refusal` names that doctor.
    Task<bool> _writeLoginIndex(QString customUID, QString email, QString phone, QString doctorUid,
                                QString* refusal = nullptr);
    // Raises when another doctor already stores `customUID`.
    Task<void> ensureCustomUIDFree(QString customUID, QString token);
    // Raises when another doctor already stores the login e-mail.
    Task<void> ensureEmailFree(QString email, QString token);
    // The writes of a doctor's login-index entries: created where none is, replaced only while
    // as read; or, when an entry already signs in another doctor, the refusal naming that doctor.
    struct LoginIndexPlan {
        std::vector<FirestoreWrite> writes;
        QString refusal;
    };
    Task<LoginIndexPlan> _planLoginIndex(QString customUID, QString email, QString phone, QString doctorUid,
                                         QString token);

    SequenceGuard loads_;
};
