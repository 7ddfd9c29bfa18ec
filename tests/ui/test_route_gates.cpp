// Routes hold the side bar's gates: a route asked for directly opens only for whom its entry
// shows, and a staff record changed while signed in takes effect at the next session refresh.

#include "ui_support.h"

#include "core/clock.h"
#include "core/errors.h"
#include "modules/admin_users/admin_users_controller.h"
#include "widgets/admin_scaffold.h"

#include <QAbstractButton>

namespace {

class RouteGates : public UiTest {
protected:
    void TearDown() override
    {
        UiTest::TearDown();
        Clock::setForTesting({});
    }

    // A staff account of this role and flags in the store, signed in on its landing route.
    void signInAs(const QString& id, const QString& role, const QStringList& flags)
    {
        const QString email = id + QStringLiteral("@miravonte.in");
        emulator().addUser(email, QStringLiteral("demo1234"), false, id);
        store(id, role, true, flags);
        signIn(email);
    }
    void store(const QString& id, const QString& role, bool active, const QStringList& flags)
    {
        emulator().putDocument(QStringLiteral("admins"), id,
                               adminFields(QStringLiteral("Test ") + id, id + QStringLiteral("@miravonte.in"), role, active,
                                           flags, AdminPermissions::keys()));
    }
    QStringList sideBar() const
    {
        QStringList out;
        QWidget* page = Router::instance().currentPage();
        if (auto* s = page ? page->findChild<AdminScaffold*>() : nullptr)
            for (auto* b : s->findChildren<QAbstractButton*>())
                if (b->objectName().startsWith(QLatin1String("nav")) && b->objectName() != QLatin1String("navLogout"))
                    out.append(b->text());
        return out;
    }
    // Runs the session's timed refresh and lets its result land.
    bool refreshTick()
    {
        const int before = int(requestsTo("POST", "/v1/token").size());
        QPointer<PeriodicTimer> timer = auth().refreshTimer;
        if (!timer || !QMetaObject::invokeMethod(timer, "timeout")) return false;
        const bool done = waitUntil([&] { return requestsTo("POST", "/v1/token").size() > before && (!timer || !timer->tickRunning()); });
        settle();
        return done;
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    QString loginError() const
    {
        QWidget* page = Router::instance().currentPage();
        auto* box = page ? page->findChild<QLabel*>(QStringLiteral("loginError")) : nullptr;
        return box && !box->isHidden() ? box->text() : QString();
    }
};

TEST_F(RouteGates, ARouteAskedForDirectlyOpensOnlyWhereItsEntryShows)
{
    struct Case {
        const char* email; // nullptr: nobody signed in
        const char* asked;
        const char* opened;
    } cases[] = {
        {nullptr, "/dashboard", "/"},
        {nullptr, "/admins", "/"},
        {"sneha.pillai@miravonte.in", "/admins", "/reception"},      // a receptionist
        {"sneha.pillai@miravonte.in", "/dashboard", "/reception"},   // its Dashboard entry opens reception
        {"sneha.pillai@miravonte.in", "/bookings", "/reception"},    // never for receptionists, flags or not
        {"sneha.pillai@miravonte.in", "/doctor-settings", "/doctor-settings"},
        {"priya.menon@miravonte.in", "/admins", "/dashboard"},       // a manager
        {"priya.menon@miravonte.in", "/ambulances", "/dashboard"},
        {"priya.menon@miravonte.in", "/reception", "/dashboard"},
        {"priya.menon@miravonte.in", "/patients", "/patients"},
        {"rahul.verma@miravonte.in", "/settlements", "/call-centre"}, // an operator with the call centre
        {"rahul.verma@miravonte.in", "/dashboard", "/dashboard"},
        {"admin@miravonte.in", "/admins", "/admins"},
        {"admin@miravonte.in", "/doctor-settings", "/dashboard"},    // the receptionists' own page
    };
    for (const Case& c : cases) {
        auth().logout();
        if (c.email) signIn(QString::fromLatin1(c.email));
        router().offAllNamed(QString::fromLatin1(c.asked));
        EXPECT_EQ(router().currentRoute(), c.opened) << (c.email ? c.email : "signed out") << " asked " << c.asked;
    }

    // The receptionist forcing the staff accounts reads none of them.
    auth().logout();
    signIn(QStringLiteral("sneha.pillai@miravonte.in"));
    emulator().clearRequests();
    router().offAllNamed(QStringLiteral("/admins"));
    settle();
    EXPECT_FALSE(Registry::instance().isRegistered<AdminUsersController>());
    for (const auto& r : emulator().requests())
        EXPECT_FALSE(r.method == "POST" && r.body.contains("\"admins\"")) << r.path.toStdString();
}

TEST_F(RouteGates, ChangedPermissionsTakeEffectAtTheNextRefresh)
{
    signInAs(QStringLiteral("mgr_gate"), QStringLiteral("manager"), {"viewBookings", "manageLabs"});
    router().offAllNamed(QStringLiteral("/labs"));
    ASSERT_EQ(router().currentRoute(), "/labs");
    EXPECT_EQ(sideBar(), (QStringList{"Dashboard", "Bookings", "Labs"}));

    // Unchanged: the page stays as it is.
    QPointer<QWidget> labs = router().currentPage();
    ASSERT_TRUE(refreshTick());
    EXPECT_EQ(router().currentPage(), labs.data());

    // A permission added: the side bar shows it, the open page stays.
    store(QStringLiteral("mgr_gate"), QStringLiteral("manager"), true, {"viewBookings", "manageLabs", "viewRevenue"});
    ASSERT_TRUE(refreshTick());
    EXPECT_EQ(router().currentPage(), labs.data());
    EXPECT_EQ(sideBar(), (QStringList{"Dashboard", "Bookings", "Labs", "Analytics"}));
    EXPECT_TRUE(auth().currentAdmin()->permissions.viewRevenue);

    // The open page's permission taken away: it closes for the landing route.
    store(QStringLiteral("mgr_gate"), QStringLiteral("manager"), true, {"viewBookings", "viewRevenue"});
    ASSERT_TRUE(refreshTick());
    EXPECT_EQ(router().currentRoute(), "/dashboard");
    EXPECT_EQ(sideBar(), (QStringList{"Dashboard", "Bookings", "Analytics"}));

    // A role changed: a receptionist now, landing on reception.
    store(QStringLiteral("mgr_gate"), QStringLiteral("receptionist"), true, {"viewBookings"});
    ASSERT_TRUE(refreshTick());
    EXPECT_EQ(router().currentRoute(), "/reception");
    EXPECT_EQ(sideBar(), (QStringList{"Dashboard", "Doctor settings"}));

    // A failed read keeps the session as it is, to be read again at the next refresh.
    emulator().setFault(QStringLiteral("/v1/projects/"), emu::Emulator::Fault(503));
    ASSERT_TRUE(refreshTick());
    emulator().clearFaults();
    EXPECT_EQ(router().currentRoute(), "/reception");
    EXPECT_TRUE(auth().currentAdmin());
}

TEST_F(RouteGates, ARemovedOrDeactivatedAccountIsSignedOutAtTheNextRefresh)
{
    struct Case {
        bool removed;
        const char* message;
    } cases[] = {
        {false, "This account has been deactivated."},
        {true, "Account not found in admin records."},
    };
    for (const Case& c : cases) {
        signInAs(QStringLiteral("mgr_gone"), QStringLiteral("manager"), {"manageDoctors"});
        router().offAllNamed(QStringLiteral("/doctors"));
        ASSERT_EQ(router().currentRoute(), "/doctors");
        if (c.removed) emulator().removeDocument(QStringLiteral("admins"), QStringLiteral("mgr_gone"));
        else store(QStringLiteral("mgr_gone"), QStringLiteral("manager"), false, {"manageDoctors"});
        ASSERT_TRUE(refreshTick());
        EXPECT_EQ(router().currentRoute(), "/") << c.message;
        EXPECT_FALSE(auth().currentAdmin());
        EXPECT_FALSE(auth().idToken || auth().refreshToken || auth().uid);
        EXPECT_EQ(auth().refreshTimer, nullptr);
        EXPECT_EQ(loginError(), c.message);
    }

    // Once shown, the message does not come back with the next sign-in page.
    signIn(QStringLiteral("admin@miravonte.in"));
    auth().logout();
    EXPECT_EQ(router().currentRoute(), "/");
    EXPECT_EQ(loginError(), "");
}

TEST_F(RouteGates, AnOperationThatRefreshesTheTokenStopsForADeactivatedAccount)
{
    QDateTime now = QDateTime::currentDateTime();
    Clock::setForTesting([&now] { return now; });
    signInAs(QStringLiteral("mgr_stale"), QStringLiteral("manager"), {"manageDoctors"});
    store(QStringLiteral("mgr_stale"), QStringLiteral("manager"), false, {"manageDoctors"});
    now = now.addSecs(3400); // the token is about to expire: the next operation refreshes it
    EXPECT_EQ(failureOf<AppException>(auth().ensureFreshToken()), "This account has been deactivated.");
    settle();
    EXPECT_EQ(router().currentRoute(), "/");
    EXPECT_EQ(loginError(), "This account has been deactivated.");
}

} // namespace
