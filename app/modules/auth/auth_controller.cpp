/*
 * Keeps the tokens and the staff record of a sign-in and turns changes of that record into page
 * changes. login stores the tokens, then loads the record; setting currentAdmin runs the listener
 * from onInit, which opens the landing page. The periodic timer and ensureFreshToken both go
 * through _doRefresh, which renews the tokens and reads the staff record again. A refresh notes
 * _session before it waits and drops its result if login or _endSession has raised the number
 * since.
 */
#include "modules/auth/auth_controller.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/state/router.h"
#include "root/screens.h"
#include "services/firebase_auth_rest.h"
#include "services/firestore_rest.h"
#include "widgets/admin_scaffold.h"

#include <QDebug>
#include <QTimer>

namespace {
// A non-empty text of the reply, or nothing.
std::optional<QString> textOf(const ValueMap& reply, const char* key)
{
    const Value& v = reply.get(QString::fromLatin1(key));
    if (!v.isString() || v.toString().isEmpty()) return std::nullopt;
    return v.toString();
}

// A field added to AdminModel has to be compared here too, or a re-read record that differs only
// in that field is dropped as unchanged by _applyRereadProfile.
bool sameRecord(const AdminModel& a, const AdminModel& b)
{
    if (a.id != b.id || a.name != b.name || a.email != b.email || a.phone != b.phone || a.role != b.role
        || a.isActive != b.isActive || a.linkedDoctorId != b.linkedDoctorId || a.linkedDoctorName != b.linkedDoctorName)
        return false;
    for (int i = 0; i < AdminPermissions::keys().size(); ++i)
        if (a.permissions.flag(i) != b.permissions.flag(i)) return false;
    return true;
}

const QString kNotFound = QStringLiteral("Account not found in admin records.");
const QString kDeactivated = QStringLiteral("This account has been deactivated.");
} // namespace

AuthController::AuthController(QObject* parent) : Controller(parent) {}

QString AuthController::token() const { return idToken.value_or(QString()); }

QString AuthController::landingRoute(const AdminModel* admin)
{
    // The leading :: picks the free function; without it this member would call itself.
    return ::landingRoute(admin);
}

void AuthController::onInit()
{
    AdminScaffold::setSession({this, &currentAdmin, [this] { logout(); }, navEntries});
    currentAdmin.listen(this, [this](const std::shared_ptr<const AdminModel>& admin) {
        Router& router = Router::instance();
        // A record read again at a refresh keeps the open page while the account may still open it.
        if (_keepRoute && mayOpen(router.currentRoute(), admin.get())) return;
        router.offAllNamed(landingRoute(admin.get()));
    });
}

void AuthController::onClose() { _stopRefreshTimer(); }

Task<void> AuthController::login(QString email, QString password)
{
    const ValueMap reply = co_await FirebaseAuthRest::signIn(email, password);
    // The identity token and the account id are required and checked before anything is stored, so
    // a reply without them leaves the state as it was.
    const auto newIdToken = textOf(reply, "idToken");
    const auto newUid = textOf(reply, "localId");
    if (!newIdToken || !newUid) throw AuthRestException(QStringLiteral("Login failed"));

    idToken = newIdToken;
    refreshToken = textOf(reply, "refreshToken");
    uid = newUid;
    // Counted from the arrival of the reply: at 10:00:00 the expiry becomes 11:00:00, and
    // ensureFreshToken refreshes once 10:55:00 has passed.
    tokenExpiry = Clock::now().addSecs(kTokenLifetimeSecs);
    // Makes a refresh still waiting from an earlier session drop its tokens instead of overwriting
    // these.
    ++_session;
    _signOutMessage.clear();
    _scheduleRefresh();
    co_await _loadAdminProfile();
}

void AuthController::_stopRefreshTimer()
{
    if (!refreshTimer) return;
    refreshTimer->stop();
    refreshTimer->deleteLater();
    refreshTimer = nullptr;
}

void AuthController::_scheduleRefresh()
{
    _stopRefreshTimer();
    // 3000 s is 50 minutes, so a tick normally renews the token five minutes before
    // ensureFreshToken would have to.
    refreshTimer = new PeriodicTimer(this, scope, kRefreshIntervalSecs * 1000, [this] { return _refreshTick(); },
                                     PeriodicTimer::Overlap::Allow);
    refreshTimer->start();
}

Task<void> AuthController::_loadAdminProfile()
{
    const QString id = uid.value_or(QString());
    const std::optional<ValueMap> doc = co_await FirestoreRest::getDocument(QStringLiteral("admins"), id, token());
    if (!doc) throw AppException(kNotFound);
    if (!doc->get(QStringLiteral("isActive")).isTrue()) throw AppException(kDeactivated);
    currentAdmin.set(std::make_shared<const AdminModel>(AdminModel::fromMap(*doc, id)));
}

Task<void> AuthController::_doRefresh()
{
    if (!refreshToken) co_return;
    const quint64 session = _session;
    const ValueMap reply = co_await FirebaseAuthRest::refreshToken(*refreshToken);
    // Signed out or signed in anew meanwhile: these tokens belong to a session that is gone.
    if (session != _session) co_return;
    // This reply spells its keys with underscores, unlike the sign-in reply. Both tokens are
    // checked before either is stored, so the old pair stays whole on failure.
    const auto newIdToken = textOf(reply, "id_token");
    const auto newRefreshToken = textOf(reply, "refresh_token");
    if (!newIdToken || !newRefreshToken) throw AuthRestException(QStringLiteral("Token refresh failed"));
    idToken = newIdToken;
    refreshToken = newRefreshToken;
    tokenExpiry = Clock::now().addSecs(kTokenLifetimeSecs);
    co_await _recheckAdminProfile(session);
}

// A failed read or an unreadable record is only logged and changes nothing, while a missing or
// inactive record becomes a refusal that ends the session. The refusal is also thrown, so a
// request waiting for a fresh token fails too.
Task<void> AuthController::_recheckAdminProfile(quint64 session)
{
    if (!currentAdmin() || !uid) co_return;
    // Copied because a sign-out during the wait resets uid.
    const QString id = *uid;
    std::optional<ValueMap> doc;
    try {
        doc = co_await FirestoreRest::getDocument(QStringLiteral("admins"), id, token());
    } catch (...) {
        // Read again at the next refresh.
        qWarning("The staff record could not be read again: %s", qPrintable(errorText(std::current_exception())));
        co_return;
    }
    if (session != _session) co_return;
    std::shared_ptr<const AdminModel> admin;
    QString refusal;
    if (!doc) {
        refusal = kNotFound;
    } else if (!doc->get(QStringLiteral("isActive")).isTrue()) {
        refusal = kDeactivated;
    } else {
        try {
            admin = std::make_shared<const AdminModel>(AdminModel::fromMap(*doc, id));
        } catch (...) {
            qWarning("The staff record could not be read again: %s", qPrintable(errorText(std::current_exception())));
            co_return;
        }
    }
    // Applied from the event loop: the caller may be an operation of the very page the change closes.
    QTimer::singleShot(0, this, [this, session, admin, refusal] { _applyRereadProfile(session, admin, refusal); });
    if (!refusal.isEmpty()) throw AppException(refusal);
}

void AuthController::_applyRereadProfile(quint64 session, std::shared_ptr<const AdminModel> admin, QString refusal)
{
    // Checked again, since the session may have ended between the scheduling and this call.
    if (session != _session || !currentAdmin()) return;
    if (!refusal.isEmpty()) {
        _endSession(refusal);
        return;
    }
    // An equal record is not set: its new pointer would count as a change and notify the listeners
    // for nothing.
    if (!admin || sameRecord(*currentAdmin(), *admin)) return;
    // Lowers the flag on every way out, exceptions included; left raised, it could keep a later
    // sign-in on the open page instead of its landing page.
    struct KeepRoute {
        bool& flag;
        explicit KeepRoute(bool& f) : flag(f) { flag = true; }
        ~KeepRoute() { flag = false; }
    } keep(_keepRoute);
    currentAdmin.set(std::move(admin));
}

Task<void> AuthController::ensureFreshToken()
{
    if (tokenExpiry && Clock::now() <= tokenExpiry->addSecs(-kRefreshMarginSecs)) co_return;
    co_await _doRefresh();
}

std::optional<QString> linkedDoctorId(const AuthController* auth)
{
    // A null controller and a signed-out session both give a null admin, so callers need no check
    // of their own.
    const auto admin = auth ? auth->currentAdmin() : nullptr;
    return admin ? admin->linkedDoctorId : std::nullopt;
}

std::optional<QString> linkedDoctorName(const AuthController* auth)
{
    const auto admin = auth ? auth->currentAdmin() : nullptr;
    return admin ? admin->linkedDoctorName : std::nullopt;
}

bool hasLinkedDoctor(const AuthController* auth)
{
    const auto id = linkedDoctorId(auth);
    return id && !id->isEmpty();
}

Task<QString> freshToken(AuthController* auth)
{
    if (!auth) throw AppException(QStringLiteral("Not signed in."));
    co_await auth->ensureFreshToken();
    QString token = auth->token();
    // A signed-out session passes ensureFreshToken without a failure, because _doRefresh returns
    // at once when there is no refresh token; the empty token is caught here.
    if (token.isEmpty()) throw AppException(QStringLiteral("Not signed in."));
    co_return token;
}

Task<void> AuthController::_refreshTick()
{
    // A failed tick is logged and leaves the session in place; the next tick tries again.
    try {
        co_await _doRefresh();
    } catch (...) {
        qWarning("Session refresh failed: %s", qPrintable(errorText(std::current_exception())));
    }
}

void AuthController::logout() { _endSession(QString()); }

void AuthController::_endSession(QString message)
{
    _stopRefreshTimer();
    ++_session;
    idToken.reset();
    refreshToken.reset();
    uid.reset();
    tokenExpiry.reset();
    _signOutMessage = std::move(message); // read by the sign-in page the landing rule opens
    // Comes last, so that the listeners find the tokens gone and the message already stored.
    currentAdmin.set(nullptr);
}
