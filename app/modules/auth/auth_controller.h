#pragma once

#include "core/async.h"
#include "core/state/controller.h"
#include "core/state/observable.h"
#include "core/task.h"
#include "models/admin_model.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

// The session of the run: the signed-in staff member, the identity and refresh tokens, and the
// route the staff member lands on. One instance, registered before the first page is built.
class AuthController : public Controller {
    Q_OBJECT
public:
    static constexpr int kTokenLifetimeSecs = 3600;
    static constexpr int kRefreshMarginSecs = 300;
    static constexpr int kRefreshIntervalSecs = 3000;

    explicit AuthController(QObject* parent = nullptr);

    // None = signed out; every newly read record is a new pointer (always "different").
    Observable<std::shared_ptr<const AdminModel>> currentAdmin;
    std::optional<QString> idToken, refreshToken, uid;
    std::optional<QDateTime> tokenExpiry;
    PeriodicTimer* refreshTimer = nullptr;

    // Signs in and loads the staff profile; fails with the first failure of its steps.
    Task<void> login(QString email, QString password);
    // Returns at once while the token is fresh, otherwise refreshes it (failures reach the caller).
    Task<void> ensureFreshToken();
    void logout();
    QString token() const; // idToken or ""
    // Why the session was ended by the console itself (the staff record was removed or
    // deactivated), for the sign-in page to show once; "" after a sign-in or a logout.
    QString takeSignOutMessage() { return std::exchange(_signOutMessage, QString()); }

    void onInit() override;  // installs the landing rule
    void onClose() override; // stops the refresh timer

    // The route a staff member lands on (none = signed out).
    static QString landingRoute(const AdminModel* admin);

private:
    void _scheduleRefresh();
    Task<void> _loadAdminProfile();
    Task<void> _doRefresh();
    Task<void> _recheckAdminProfile(quint64 session);
    void _applyRereadProfile(quint64 session, std::shared_ptr<const AdminModel> admin, QString refusal);
    void _endSession(QString message);
    Task<void> _refreshTick();
    void _stopRefreshTimer();

    quint64 _session = 0; // bumped by sign-in and logout; a refresh of an older session is dropped
    bool _keepRoute = false; // set while a re-read record is applied: the landing rule keeps allowed pages
    QString _signOutMessage;
};

// The doctor the signed-in receptionist is linked to; none without a session or a link.
std::optional<QString> linkedDoctorId(const AuthController* auth);
std::optional<QString> linkedDoctorName(const AuthController* auth);
// True when linkedDoctorId is some non-empty id.
bool hasLinkedDoctor(const AuthController* auth);

// The session's identity token, refreshed first when it is close to expiry: the one way a
// controller gets the token of a request. Without a session (no auth controller, or signed
// out) it fails with AppException "Not signed in.".
Task<QString> freshToken(AuthController* auth);
