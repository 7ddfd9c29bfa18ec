/*
 * Keeps the staff account list in step with the Firestore collection. Writes first obtain a
 * refreshed session token, then change the stored document, then reload the whole collection, so
 * the list reflects what was stored and not a local guess. Loads carry a serial number, and a load
 * overtaken by a newer one leaves the shared observables alone. The search filter works on the
 * loaded list without a new request.
 */
#include "modules/admin_users/admin_users_controller.h"

#include "core/errors.h"
#include "core/state/notifications.h"
#include "core/state/registry.h"
#include "modules/auth/auth_controller.h"
#include "services/firebase_auth_rest.h"
#include "services/firestore_rest.h"
#include "services/new_account.h"

namespace {
const QString kAdmins = QStringLiteral("admins");

// Built outside the coroutines: brace lists may not live across a suspension.
ValueMap newAdminDocument(const QString& name, const QString& email, const QString& phone, const QString& role,
                          const AdminPermissions& permissions)
{
    // A new account starts active, and its permissions are stored as a nested map.
    return ValueMap{{QStringLiteral("name"), name},
                    {QStringLiteral("email"), email},
                    {QStringLiteral("phone"), phone},
                    {QStringLiteral("role"), role},
                    {QStringLiteral("isActive"), true},
                    {QStringLiteral("permissions"), permissions.toMap()}};
}

ValueMap oneKey(const QString& key, Value value) { return ValueMap{{key, std::move(value)}}; }
} // namespace

AdminUsersController::AdminUsersController() : auth(Registry::instance().find<AuthController>()) {}

void AdminUsersController::onInit() { scope.launch(loadAdmins()); }

// Refreshes before reading, so the token returned is the current one. Without an auth controller
// it is empty.
Task<QString> AdminUsersController::freshToken()
{
    if (!auth) co_return QString();
    co_await auth->ensureFreshToken();
    co_return auth->token();
}

Task<void> AdminUsersController::loadAdmins()
{
    const quint64 serial = loads_.next();
    isLoading.set(true);
    loadError.set(QString());
    try {
        const QString token = co_await freshToken();
        const std::vector<ValueMap> docs = co_await FirestoreRest::queryCollection(kAdmins, token);
        // If load 1 answers after load 2 has started, it stops here and also leaves isLoading
        // alone, because load 2 still owns the progress state.
        if (!loads_.isLatest(serial)) co_return;
        QList<AdminModel> admins;
        admins.reserve(qsizetype(docs.size()));
        for (const ValueMap& doc : docs) admins.append(AdminModel::fromMap(doc, doc.get(QStringLiteral("id")).toString()));
        adminUsers.set(std::move(admins));
    } catch (...) {
        if (!loads_.isLatest(serial)) co_return;
        loadError.set(QStringLiteral("Could not load admin users. Try refreshing."));
    }
    isLoading.set(false);
}

QList<AdminModel> AdminUsersController::filteredAdmins() const
{
    const QString query = searchQuery().trimmed();
    QList<AdminModel> out;
    for (const AdminModel& a : adminUsers()) {
        // Comes before the search test, so no search text can bring up a super admin. A search for
        // " MAN " is trimmed and still matches the role "manager".
        if (a.role == QLatin1String("superadmin")) continue;
        if (!query.isEmpty() && !a.name.contains(query, Qt::CaseInsensitive)
            && !a.email.contains(query, Qt::CaseInsensitive) && !a.role.contains(query, Qt::CaseInsensitive))
            continue;
        out.append(a);
    }
    return out;
}

Task<void> AdminUsersController::createAdmin(QString name, QString email, QString phone, QString password,
                                             QString role, AdminPermissions permissions)
{
    // The token is not used here, but a refresh that throws ends the call before a sign-in account
    // exists.
    co_await freshToken();
    const ValueMap reply = co_await FirebaseAuthRest::createUser(email, password);
    const QString uid = reply.get(QStringLiteral("localId")).toString();
    // No identity account without its record: a failed write deletes the new account again.
    NewAccount account;
    account.email = email;
    account.idToken = reply.get(QStringLiteral("idToken")).toString();
    // The new account's id becomes the document id, which ties the record to the sign-in account.
    // Only the record write is covered by the undo; the reload comes after it.
    co_await undoSignUpOnFailure(std::move(account),
                                 writeNewAdmin(uid, newAdminDocument(name, email, phone, role, permissions)));
    // loadAdmins catches its own failures, so a failed reload shows in loadError and does not make
    // the creation look failed.
    co_await loadAdmins();
}

Task<void> AdminUsersController::writeNewAdmin(QString uid, ValueMap document)
{
    // This is the token of the signed-in staff session, not the one returned for the new account.
    const QString token = co_await freshToken();
    co_await FirestoreRest::createDocumentWithId(kAdmins, uid, document, token);
}

Task<void> AdminUsersController::updateAdmin(QString id, ValueMap fields)
{
    const QString token = co_await freshToken();
    co_await FirestoreRest::updateDocument(kAdmins, id, fields, token);
    co_await loadAdmins();
}

Task<void> AdminUsersController::setActive(QString id, bool value)
{
    // The token, the write and the reload all happen in updateAdmin.
    co_await updateAdmin(id, oneKey(QStringLiteral("isActive"), value));
}

Task<void> AdminUsersController::updatePermissions(QString id, AdminPermissions permissions)
{
    const QString token = co_await freshToken();
    co_await FirestoreRest::updateDocument(kAdmins, id, oneKey(QStringLiteral("permissions"), permissions.toMap()),
                                           token);
    co_await loadAdmins();
}
