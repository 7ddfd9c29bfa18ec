/*
 * Drives sign-in, token refresh and sign-out through the controller, router and registry against
 * an emulated backend. The fixture replaces the clock with a settable time and gives the router
 * bare named pages, so a test moves time by assigning to one field and reads the outcome from the
 * controller's fields, the current route and the recorded requests. The emulator keeps a clock of
 * its own, so a test of real expiry has to advance both. Objects dropped by the code may still
 * await deferred deletion, so tests drain events before they check that something is gone.
 */
#include "core/clock.h"
#include "core/errors.h"
#include "core/state/registry.h"
#include "core/state/router.h"
#include "modules/auth/auth_controller.h"
#include "services/firestore_rest.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDialog>
#include <QJsonObject>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

const QString kPassword = QStringLiteral("demo1234");

// Deferred deletions are sent explicitly because processEvents does not deliver them when called
// outside a running event loop. The passes are repeated because destroying one object can post
// further events or deletions.
void drainEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// A controller of a page deep in the console, with a timer of its own.
class DeepController : public Controller {
public:
    QTimer* poll = nullptr;
    // Static, so the count can still be read once the controller is gone. It carries over between
    // uses, so a test sets it to 0 before the step it measures.
    static inline int closed = 0;
    void onInit() override
    {
        poll = new QTimer(this);
        // Nothing is connected to the timeout; tests look only at whether the timer is running.
        poll->start(15000);
    }
    void onClose() override
    {
        ++closed;
        poll->stop();
    }
};

// Global because a Qt message handler is a plain function and cannot carry state. While the
// handler is installed, messages of other types are dropped.
QStringList gWarnings;
void recordWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg) gWarnings << text;
}

class Session : public ::testing::Test {
protected:
    void SetUp() override
    {
        now = QDateTime::currentDateTime();
        // The lambda reads the field on each call, so assigning to it moves time for the
        // controller. It captures the fixture, and so TearDown must remove it before the fixture
        // goes away.
        Clock::setForTesting([this] { return now; });
        auto& router = Router::instance();
        router.resetForTesting();
        // Builds a page factory for a name. The object name is what lets a test tell which page is
        // showing.
        auto page = [](const char* name) {
            return [name]() -> QWidget* {
                auto* w = new QWidget;
                w->setObjectName(QString::fromLatin1(name));
                return w;
            };
        };
        // Only "/deep" has a binding. Opening it registers a factory for its controller, which
        // lets the logout test check that leaving the route removes the controller again.
        router.setRoutes({
            {"/", nullptr, page("signIn")},
            {"/dashboard", nullptr, page("dashboard")},
            {"/reception", nullptr, page("reception")},
            {"/call-centre", nullptr, page("callCentre")},
            {"/deep", [] { Registry::instance().lazyPut<DeepController>([] { return new DeepController; }); },
             page("deep")},
        });
        // Registered as permanent so that it survives the route changes a sign-in and a logout
        // cause, and before the first navigation.
        auth = &Registry::instance().putPermanent<AuthController>([] { return new AuthController; });
        router.offAllNamed("/");
    }
    void TearDown() override
    {
        Router::instance().resetForTesting();
        drainEvents();
        Clock::setForTesting({});
    }

    // The failure text of a sign-in, or "" when it succeeded.
    QString signIn(const QString& email, const QString& password = kPassword)
    {
        try {
            waitFor(auth->login(email, password));
            return {};
        } catch (...) {
            return errorText(std::current_exception());
        }
    }
    // Counts requests since the last clearing whose path starts with the prefix; each comparison
    // adds 0 or 1.
    int requestsTo(const QString& prefix)
    {
        int n = 0;
        for (const auto& r : env.emulator().requests()) n += r.path.startsWith(prefix);
        return n;
    }

    EmulatorFixture env;
    QDateTime now;
    // Held by the registry, not by the fixture, so it must not be deleted here.
    AuthController* auth = nullptr;
};

TEST_F(Session, EachRoleLandsOnItsRoute)
{
    struct Case {
        const char* email;
        const char* role;
        const char* route;
    };
    // The two operators land on different pages, so the role alone does not decide the route.
    const Case cases[] = {
        {"admin@miravonte.in", "superadmin", "/dashboard"},
        {"priya.menon@miravonte.in", "manager", "/dashboard"},
        {"sneha.pillai@miravonte.in", "receptionist", "/reception"},
        {"rahul.verma@miravonte.in", "operator", "/call-centre"},   // with the call-centre permission
        {"kavitha.reddy@miravonte.in", "supervisor", "/call-centre"},
        {"imran.shaikh@miravonte.in", "operator", "/dashboard"},    // without it
    };
    for (const auto& c : cases) {
        // On the first pass nobody is signed in, so a logout without a session must also be
        // harmless and end on the sign-in page.
        auth->logout();
        ASSERT_EQ(Router::instance().currentRoute(), "/");
        ASSERT_EQ(signIn(c.email), "") << c.email;
        EXPECT_EQ(Router::instance().currentRoute(), c.route) << c.email;
        ASSERT_TRUE(auth->currentAdmin());
        EXPECT_EQ(auth->currentAdmin()->role, c.role);
        EXPECT_EQ(auth->currentAdmin()->email, c.email);
        EXPECT_EQ(auth->currentAdmin()->id, auth->uid.value_or(""));
        EXPECT_FALSE(auth->token().isEmpty());
        EXPECT_TRUE(auth->refreshToken.has_value());
        // Exact equality works because the test clock stands still during the sign-in.
        EXPECT_EQ(auth->tokenExpiry, now.addSecs(3600));
        ASSERT_NE(auth->refreshTimer, nullptr);
        EXPECT_TRUE(auth->refreshTimer->isActive());
        // 3,000,000 ms is 50 minutes, so the timer fires 10 minutes before the 60-minute token
        // expires.
        EXPECT_EQ(auth->refreshTimer->interval(), 3000 * 1000);
    }
}

TEST_F(Session, RefusedProfilesKeepTheSignInPage)
{
    // An account whose profile lacks "isActive" counts as deactivated.
    env.emulator().putDocument("admins", "adm_mgr_02",
        QJsonObject{{"name", QJsonObject{{"stringValue", "Arjun Kulkarni"}}},
                    {"role", QJsonObject{{"stringValue", "manager"}}}});
    struct Case {
        const char* email;
        const char* error;
    };
    // The third user has an account with the identity service but no staff record, hence the
    // different text. In each case the password is accepted first and the profile is refused
    // afterwards.
    const Case cases[] = {
        {"deepak.nair@miravonte.in", "This account has been deactivated."},
        {"arjun.kulkarni@miravonte.in", "This account has been deactivated."},
        {"vikram.joshi@miravonte.in", "Account not found in admin records."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(signIn(c.email), c.error) << c.email;
        EXPECT_EQ(Router::instance().currentRoute(), "/");
        EXPECT_FALSE(auth->currentAdmin());
        // The tokens of the sign-in stay, and so does the refresh timer.
        EXPECT_FALSE(auth->token().isEmpty());
        EXPECT_TRUE(auth->uid.has_value());
        ASSERT_NE(auth->refreshTimer, nullptr);
        EXPECT_TRUE(auth->refreshTimer->isActive());
    }
}

TEST_F(Session, IdentityRefusalsShowTheServicesMessageAndChangeNothing)
{
    env.emulator().setUserDisabled("adm_mgr_01", true);
    struct Case {
        const char* email;
        const char* password;
        const char* error;
    };
    const Case cases[] = {
        {"admin@miravonte.in", "wrong-password", "INVALID_PASSWORD"},
        {"nobody@miravonte.in", "demo1234", "EMAIL_NOT_FOUND"},
        {"priya.menon@miravonte.in", "demo1234", "USER_DISABLED"},
    };
    // Unlike a refused profile, these sign-ins fail before any token is issued, so nothing may be
    // stored and no timer created. The service's code reaches the caller unaltered.
    for (const auto& c : cases) {
        EXPECT_EQ(signIn(c.email, c.password), c.error) << c.email;
        EXPECT_FALSE(auth->idToken.has_value());
        EXPECT_FALSE(auth->refreshToken.has_value());
        EXPECT_FALSE(auth->uid.has_value());
        EXPECT_FALSE(auth->tokenExpiry.has_value());
        EXPECT_EQ(auth->refreshTimer, nullptr);
        EXPECT_EQ(Router::instance().currentRoute(), "/");
    }
    // A service that is not there: a network failure, not a crash.
    env.emulator().setFault("/v1/accounts", emu::Emulator::Fault(0));
    EXPECT_FALSE(signIn("admin@miravonte.in").isEmpty());
    EXPECT_FALSE(auth->idToken.has_value());
    // An accepted sign-in without tokens is no sign-in.
    env.emulator().setFault("/v1/accounts", emu::Emulator::Fault(200, 0, "{}"));
    // Status 200 is not enough: a body without tokens must end in an error and leave every session
    // field unset.
    EXPECT_EQ(signIn("admin@miravonte.in"), "Login failed");
    EXPECT_FALSE(auth->idToken || auth->uid || auth->tokenExpiry);
    EXPECT_EQ(auth->refreshTimer, nullptr);
}

TEST_F(Session, TokenIsRefreshedOnlyWithinFiveMinutesOfExpiry)
{
    ASSERT_EQ(signIn("admin@miravonte.in"), "");
    const QDateTime signedIn = now;

    // 3600 - 3299 leaves 301 seconds, just outside the 300-second window, so no request goes out.
    now = signedIn.addSecs(3299);
    env.emulator().clearRequests();
    waitFor(auth->ensureFreshToken());
    EXPECT_EQ(requestsTo("/v1/token"), 0);
    EXPECT_EQ(auth->tokenExpiry, signedIn.addSecs(3600));

    // Now 299 seconds are left, which is inside the window. The new expiry counts from the moment
    // of the refresh, 3301 + 3600 = 6901 seconds after sign-in, not from the old expiry.
    now = signedIn.addSecs(3301);
    waitFor(auth->ensureFreshToken());
    EXPECT_EQ(requestsTo("/v1/token"), 1);
    EXPECT_EQ(auth->tokenExpiry, now.addSecs(3600));
    // Fresh again: no further refresh.
    waitFor(auth->ensureFreshToken());
    EXPECT_EQ(requestsTo("/v1/token"), 1);
}

// Shows the order a backend call needs: the token is read only after the refresh has been awaited.
// Reading it earlier would send the expired one.
Task<std::optional<ValueMap>> readOwnProfile(AuthController* auth)
{
    co_await auth->ensureFreshToken();
    co_return co_await FirestoreRest::getDocument("admins", auth->uid.value_or(""), auth->token());
}

TEST_F(Session, BackendCallsGetAFreshTokenFirst)
{
    ASSERT_EQ(signIn("admin@miravonte.in"), "");
    const QString oldToken = auth->token();
    // An hour later the identity token has expired for the service too.
    env.emulator().advanceClock(3601);
    // The emulator's clock decides whether a token is still accepted, the test clock whether the
    // controller refreshes. Both move one second past the token's life.
    now = now.addSecs(3601);
    EXPECT_THROW(waitFor(FirestoreRest::getDocument("admins", *auth->uid, oldToken)), FirestoreRestException);

    env.emulator().clearRequests();
    const auto profile = waitFor(readOwnProfile(auth));
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->get("role").toString(), "superadmin");
    const auto requests = env.emulator().requests();
    ASSERT_EQ(requests.size(), 3); // the refresh, the staff record read again, the call
    EXPECT_TRUE(requests[0].path.startsWith("/v1/token"));
    EXPECT_TRUE(requests[1].path.endsWith("/admins/" + *auth->uid));
    // The call must carry the token obtained by the refresh, and the next check makes sure that it
    // differs from the expired one.
    EXPECT_EQ(requests[2].headers.value("authorization"), "Bearer " + auth->token());
    EXPECT_NE(auth->token(), oldToken);
}

TEST_F(Session, FailedRefreshesKeepTheTokens)
{
    ASSERT_EQ(signIn("admin@miravonte.in"), "");
    const auto idToken = auth->idToken;
    const auto refreshToken = auth->refreshToken;
    const auto expiry = auth->tokenExpiry;
    // This leaves 200 seconds, so both calls below really attempt a refresh.
    now = now.addSecs(3400);

    // Refused by the service: its message reaches the caller.
    env.emulator().setUserDisabled("adm_super_01", true);
    try {
        waitFor(auth->ensureFreshToken());
        ADD_FAILURE() << "expected a failure";
    } catch (const AppException& e) {
        EXPECT_EQ(e.text(), "USER_DISABLED");
    }
    // A reply without tokens is a failure too, not an empty token.
    env.emulator().setUserDisabled("adm_super_01", false);
    env.emulator().setFault("/v1/token", emu::Emulator::Fault(200, 0, "{}"));
    try {
        waitFor(auth->ensureFreshToken());
        ADD_FAILURE() << "expected a failure";
    } catch (const AppException& e) {
        EXPECT_EQ(e.text(), "Token refresh failed");
    }
    // Compared with copies taken before either failure: a failed refresh must leave the session as
    // it was, so that a later attempt still has a refresh token to use.
    EXPECT_EQ(auth->idToken, idToken);
    EXPECT_EQ(auth->refreshToken, refreshToken);
    EXPECT_EQ(auth->tokenExpiry, expiry);
}

TEST_F(Session, RefreshTimerKeepsTickingAfterARefusedProfileCheck)
{
    EXPECT_EQ(signIn("deepak.nair@miravonte.in"), "This account has been deactivated.");
    // A guarded pointer, because the end of the test checks that this very timer has been
    // destroyed.
    QPointer<QTimer> timer = auth->refreshTimer;
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->interval(), 3000 * 1000);
    EXPECT_FALSE(timer->isSingleShot());

    env.emulator().clearRequests();
    // Emits the signal by name, so the tick comes at once instead of after 50 minutes.
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return requestsTo("/v1/token") == 1 && auth->refreshTimer; }, 5000));
    EXPECT_TRUE(timer->isActive());

    // A tick whose refresh fails only warns, without any token in the text.
    gWarnings.clear();
    env.emulator().setFault("/v1/token", emu::Emulator::Fault(400));
    const auto prev = qInstallMessageHandler(recordWarnings);
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
    const bool warned = QTest::qWaitFor([&] { return !gWarnings.isEmpty(); }, 5000);
    qInstallMessageHandler(prev);
    EXPECT_TRUE(warned);
    ASSERT_EQ(gWarnings.size(), 1);
    EXPECT_TRUE(gWarnings[0].startsWith("Session refresh failed"));
    EXPECT_FALSE(gWarnings[0].contains(auth->token()));
    EXPECT_FALSE(gWarnings[0].contains(*auth->refreshToken));
    EXPECT_TRUE(timer->isActive());
    env.emulator().clearFaults();

    // The next sign-in replaces the timer.
    EXPECT_EQ(signIn("admin@miravonte.in"), "");
    EXPECT_NE(auth->refreshTimer, timer.data());
    // The old timer may still be waiting for its deferred deletion, so the guarded pointer is
    // checked only after draining.
    drainEvents();
    EXPECT_FALSE(timer);
}

TEST_F(Session, LogoutFromADeepPageReturnsToSignInAndClosesTheRoute)
{
    ASSERT_EQ(signIn("admin@miravonte.in"), "");
    auto& router = Router::instance();
    router.offAllNamed("/deep");
    // The route's binding registers only a factory, so the lookup makes sure that the controller
    // exists. Its timer is set in onInit and is read just below.
    QPointer<DeepController> deep = Registry::instance().find<DeepController>();
    ASSERT_TRUE(deep);
    QTimer* poll = deep->poll;
    auto* pushed = new QWidget;
    QPointer<QWidget> pushedAlive = pushed;
    router.push(pushed);
    auto* dialog = new QDialog;
    QPointer<QDialog> dialogAlive = dialog;
    router.showDialog(dialog);
    DeepController::closed = 0;

    auth->logout();
    EXPECT_EQ(router.currentRoute(), "/");
    EXPECT_EQ(router.currentPage()->objectName(), "signIn");
    EXPECT_EQ(router.pushedPageCount(), 0);
    EXPECT_EQ(router.openDialogCount(), 0);
    EXPECT_EQ(DeepController::closed, 1);
    // This has to come before the events are drained: the timer is a child of the controller and
    // is destroyed with it, and the plain pointer would then dangle.
    EXPECT_FALSE(poll->isActive());
    EXPECT_FALSE(Registry::instance().isRegistered<DeepController>());
    EXPECT_FALSE(auth->currentAdmin());
    EXPECT_FALSE(auth->idToken || auth->refreshToken || auth->uid || auth->tokenExpiry);
    EXPECT_EQ(auth->refreshTimer, nullptr);
    // Logout clears the session but keeps the same permanent controller, ready for the next
    // sign-in.
    EXPECT_EQ(Registry::instance().find<AuthController>(), auth);
    drainEvents();
    EXPECT_FALSE(deep);
    EXPECT_FALSE(pushedAlive);
    EXPECT_FALSE(dialogAlive);

    // Without a session there is nothing to refresh.
    env.emulator().clearRequests();
    // With no token there is nothing to renew, so the call finishes without a request and without
    // an error.
    waitFor(auth->ensureFreshToken());
    EXPECT_EQ(requestsTo("/v1/token"), 0);
}

TEST_F(Session, ARefreshLandingAfterLogoutDoesNotRestoreTheSession)
{
    ASSERT_EQ(signIn("admin@miravonte.in"), "");
    now = now.addSecs(3400);
    env.emulator().setFault("/v1/token", emu::Emulator::Fault(200, 150, {}, -1, true)); // slow, then real
    // The reply is held for 150 ms and the logout comes after 20 ms, so the answer arrives about
    // 130 ms after the session has ended.
    QTimer::singleShot(20, auth, [this] { auth->logout(); });
    waitFor(auth->ensureFreshToken());
    // Proves that the refresh was really sent; otherwise the empty fields below would say nothing
    // about a late reply.
    EXPECT_EQ(requestsTo("/v1/token"), 1);
    EXPECT_FALSE(auth->idToken || auth->refreshToken || auth->tokenExpiry);
    EXPECT_EQ(Router::instance().currentRoute(), "/");
}

} // namespace
