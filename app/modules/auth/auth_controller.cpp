#include "modules/auth/auth_controller.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/state/router.h"
#include "root/screens.h"
#include "services/firebase_auth_rest.h"
#include "services/firestore_rest.h"
#include "widgets/admin_scaffold.h"

#include <QDebug>

namespace {
// A non-empty text of the reply, or nothing.
std::optional<QString> textOf(const ValueMap& reply, const char* key)
{
    const Value& v = reply.get(QString::fromLatin1(key));
    if (!v.isString() || v.toString().isEmpty()) return std::nullopt;
    return v.toString();
}
} // namespace

AuthController::AuthController(QObject* parent) : Controller(parent) {}

QString AuthController::token() const { return idToken.value_or(QString()); }

QString AuthController::landingRoute(const AdminModel* admin)
{
    return ::landingRoute(admin);
}

void AuthController::onInit()
{
    AdminScaffold::setSession({this, &currentAdmin, [this] { logout(); }});
    currentAdmin.listen(this, [](const std::shared_ptr<const AdminModel>& admin) {
        Router::instance().offAllNamed(landingRoute(admin.get()));
    });
}

void AuthController::onClose() { _stopRefreshTimer(); }

Task<void> AuthController::login(QString email, QString password)
{
    const ValueMap reply = co_await FirebaseAuthRest::signIn(email, password);
    const auto newIdToken = textOf(reply, "idToken");
    const auto newUid = textOf(reply, "localId");
    if (!newIdToken || !newUid) throw AuthRestException(QStringLiteral("Login failed"));

    idToken = newIdToken;
    refreshToken = textOf(reply, "refreshToken");
    uid = newUid;
    tokenExpiry = Clock::now().addSecs(kTokenLifetimeSecs);
    ++_session;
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
    refreshTimer = new PeriodicTimer(this, scope, kRefreshIntervalSecs * 1000, [this] { return _refreshTick(); },
                                     PeriodicTimer::Overlap::Allow);
    refreshTimer->start();
}

Task<void> AuthController::_loadAdminProfile()
{
    const QString id = uid.value_or(QString());
    const std::optional<ValueMap> doc = co_await FirestoreRest::getDocument(QStringLiteral("admins"), id, token());
    if (!doc) throw AppException(QStringLiteral("Account not found in admin records."));
    if (!doc->get(QStringLiteral("isActive")).isTrue())
        throw AppException(QStringLiteral("This account has been deactivated."));
    currentAdmin.set(std::make_shared<const AdminModel>(AdminModel::fromMap(*doc, id)));
}

Task<void> AuthController::_doRefresh()
{
    if (!refreshToken) co_return;
    const quint64 session = _session;
    const ValueMap reply = co_await FirebaseAuthRest::refreshToken(*refreshToken);
    // Signed out or signed in anew meanwhile: these tokens belong to a session that is gone.
    if (session != _session) co_return;
    const auto newIdToken = textOf(reply, "id_token");
    const auto newRefreshToken = textOf(reply, "refresh_token");
    if (!newIdToken || !newRefreshToken) throw AuthRestException(QStringLiteral("Token refresh failed"));
    idToken = newIdToken;
    refreshToken = newRefreshToken;
    tokenExpiry = Clock::now().addSecs(kTokenLifetimeSecs);
}

Task<void> AuthController::ensureFreshToken()
{
    if (tokenExpiry && Clock::now() <= tokenExpiry->addSecs(-kRefreshMarginSecs)) co_return;
    co_await _doRefresh();
}

std::optional<QString> linkedDoctorId(const AuthController* auth)
{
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
    if (token.isEmpty()) throw AppException(QStringLiteral("Not signed in."));
    co_return token;
}

Task<void> AuthController::_refreshTick()
{
    try {
        co_await _doRefresh();
    } catch (...) {
        qWarning("Session refresh failed: %s", qPrintable(errorText(std::current_exception())));
    }
}

void AuthController::logout()
{
    _stopRefreshTimer();
    ++_session;
    idToken.reset();
    refreshToken.reset();
    uid.reset();
    tokenExpiry.reset();
    currentAdmin.set(nullptr);
}
