#pragma once

#include "core/async.h"
#include "core/state/controller.h"
#include "core/state/observable.h"
#include "core/task.h"
#include "core/value.h"
#include "models/admin_model.h"

#include <QList>
#include <QString>

class AuthController;

// Staff accounts: the whole "admins" collection, the search text, and the account writes.
class AdminUsersController : public Controller {
    Q_OBJECT
public:
    AdminUsersController();

    AuthController* auth;                 // the session, looked up at construction
    Observable<QList<AdminModel>> adminUsers; // every account as last loaded, super admins included
    Observable<bool> isLoading{true};
    Observable<QString> loadError;        // the last load's failure, "" after a good load
    Observable<QString> searchQuery;      // as typed

    void onInit() override;

    // Loads every account; only the latest of overlapping loads is applied. A failure sets
    // `loadError` (the list keeps what it held).
    Task<void> loadAdmins();
    // Accounts without super admins, then matching the trimmed, lower-cased search text by
    // name, e-mail or role. In the order of the last load.
    QList<AdminModel> filteredAdmins() const;

    // These fail with the failure of their first failing step, and reload the list on success.
    Task<void> createAdmin(QString name, QString email, QString phone, QString password, QString role,
                           AdminPermissions permissions);
    Task<void> updateAdmin(QString id, ValueMap fields);
    Task<void> setActive(QString id, bool value);
    Task<void> updatePermissions(QString id, AdminPermissions permissions);

private:
    SequenceGuard loads_;
    Task<QString> freshToken();
    Task<void> writeNewAdmin(QString uid, ValueMap document);
};
