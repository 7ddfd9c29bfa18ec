// The navigation shell: entries by role and flags, highlight, the user card, navigation.

#include "ui_support.h"

#include "core/assets.h"
#include "modules/admin_users/admin_users_controller.h"
#include "modules/auth/login_screen.h"
#include "widgets/admin_scaffold.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// The static helpers take the shell as an argument, so they work both on the one inside the routed
// page and on a frame a test builds by itself.
class AdminScaffoldTest : public UiTest {
protected:
    // Looked up afresh on every call because navigation can replace the page and its shell. Null
    // while there is no page or the page holds no shell, which is what signInAs polls for.
    AdminScaffold* scaffold() const
    {
        QWidget* page = Router::instance().currentPage();
        return page ? page->findChild<AdminScaffold*>() : nullptr;
    }

    // Keeps the order findChildren gives, and the tests compare it with ordered lists, so buttons
    // created in another order fail them. Logout is left out because it is present even when
    // nobody is signed in.
    static QList<QAbstractButton*> entries(const AdminScaffold* s)
    {
        QList<QAbstractButton*> out;
        for (auto* b : s->findChildren<QAbstractButton*>())
            if (b->objectName().startsWith(QLatin1String("nav")) && b->objectName() != QLatin1String("navLogout"))
                out.append(b);
        return out;
    }
    static QStringList labels(const AdminScaffold* s)
    {
        QStringList out;
        for (auto* b : entries(s)) out.append(b->text());
        return out;
    }
    // A list rather than a single label, so comparing it with one expected label also fails when
    // no entry or more than one is marked active.
    static QStringList highlighted(const AdminScaffold* s)
    {
        QStringList out;
        for (auto* b : entries(s))
            if (b->property("active").toBool()) out.append(b->text());
        return out;
    }

    // A staff account of the given role and flags, signed in; waits for the landing route.
    void signInAs(const QString& id, const QString& role, const QStringList& flags)
    {
        // The sign-in account and the admins record share the id, and both must exist before
        // signIn runs; role and flags are stored in the record.
        const QString email = id + QStringLiteral("@miravonte.in");
        emulator().addUser(email, QStringLiteral("demo1234"), false, id);
        emulator().putDocument(QStringLiteral("admins"), id,
                               adminFields(QStringLiteral("Test ") + id, email, role, true, flags, AdminPermissions::keys()));
        signIn(email);
        ASSERT_TRUE(waitUntil([&] { return scaffold() != nullptr; }));
    }

    // Unlike entries(), this also finds navLogout. Null when there is no shell or the entry is not
    // offered to the signed-in person.
    QAbstractButton* entry(const QString& name) const
    {
        return scaffold() ? scaffold()->findChild<QAbstractButton*>(name) : nullptr;
    }
};

// In the order the sidebar is expected to show them. The one use removes "Doctor settings", which
// leaves 14 of the 15 labels.
const QStringList kAllEntries{
    "Dashboard", "Doctor settings", "Doctors", "Receptionists", "Admin users", "Bookings", "Patients", "Ambulances",
    "Call Centre", "Labs", "Hospitals", "Air ambulance", "Analytics", "Settlements", "Platform Settings",
};

TEST_F(AdminScaffoldTest, EntriesFollowRoleAndFlags)
{
    // Landing route and highlight are separate expectations because the highlight follows the
    // landing page: an operator starts on /call-centre with "Call Centre" active, not "Dashboard".
    struct Case {
        QString id, role;
        QStringList flags;
        QString landing;
        QStringList expected;
        QString highlighted;
    };
    const QStringList everyEntryButDoctorSettings = [] {
        QStringList l = kAllEntries;
        l.removeAll(QStringLiteral("Doctor settings"));
        return l;
    }();
    // The super admin has no flags and still gets every entry but one. A manager with viewBookings
    // gets "Bookings", while both receptionists hold that flag and do not; manageDoctors and
    // manageLabs do add entries for rcp2. The role "Manager" with a capital M matches no known
    // role label, yet its managePatients flag still yields "Patients" and it lands on /dashboard.
    const Case cases[] = {
        {"super1", "superadmin", {}, "/dashboard", everyEntryButDoctorSettings, "Dashboard"},
        {"mgr1", "manager", {"viewBookings", "manageLabs"}, "/dashboard", {"Dashboard", "Bookings", "Labs"}, "Dashboard"},
        {"rcp1", "receptionist", {"viewBookings", "manageBookings", "rescheduleBookings"}, "/reception",
         {"Dashboard", "Doctor settings"}, "Dashboard"},
        {"rcp2", "receptionist", {"viewBookings", "manageDoctors", "manageLabs"}, "/reception",
         {"Dashboard", "Doctor settings", "Doctors", "Labs"}, "Dashboard"},
        {"opr1", "operator", {"manageCallCentre"}, "/call-centre", {"Dashboard", "Call Centre"}, "Call Centre"},
        {"sup1", "supervisor", {"viewRevenue", "exportData"}, "/dashboard", {"Dashboard", "Analytics"}, "Dashboard"},
        {"odd1", "Manager", {"managePatients"}, "/dashboard", {"Dashboard", "Patients"}, "Dashboard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        signInAs(c.id, c.role, c.flags);
        EXPECT_EQ(router().currentRoute(), c.landing);
        EXPECT_EQ(labels(scaffold()), c.expected);
        EXPECT_EQ(highlighted(scaffold()), QStringList{c.highlighted});
        auth().logout();
        // The next case has to start from the sign-in route: signInAs accepts any shell it finds,
        // so one left over from this case would end its wait at once.
        ASSERT_TRUE(waitUntil([&] { return router().currentRoute() == QLatin1String("/"); }));
    }
}

// Uses the seeded super admin instead of an account made by signInAs. Object names lose their
// blanks but keep their case, so "Admin users" becomes navAdminusers, the name other tests click.
TEST_F(AdminScaffoldTest, SuperAdminSeesEveryEntryButTheReceptionistsOwn)
{
    signIn(QStringLiteral("admin@miravonte.in"));
    ASSERT_TRUE(waitUntil([&] { return scaffold() != nullptr; }));
    // Fifteen bars: every entry but the receptionists' "Doctor settings", and "Logout".
    EXPECT_EQ(labels(scaffold()).size(), 14);
    EXPECT_NE(scaffold()->findChild<QAbstractButton*>(QStringLiteral("navLogout")), nullptr);
    // Every entry has its own name: "nav" + label without blanks.
    for (auto* b : entries(scaffold()))
        EXPECT_EQ(b->objectName(), QStringLiteral("nav") + QString(b->text()).remove(u' '));
}

// The frame is built outside the router with no staff member signed in. The labels of the user
// card must exist all the same, with empty text, since they are dereferenced here.
TEST_F(AdminScaffoldTest, NobodySignedInSeesDashboardOnly)
{
    AdminScaffold frame(QStringLiteral("dashboard"), QStringLiteral("Dashboard"), new QWidget);
    EXPECT_EQ(labels(&frame), QStringList{QStringLiteral("Dashboard")});
    EXPECT_EQ(frame.findChild<QLabel*>(QStringLiteral("navUserName"))->text(), QString());
    EXPECT_EQ(frame.findChild<QLabel*>(QStringLiteral("navUserRole"))->text(), QString());
    EXPECT_NE(frame.findChild<QAbstractButton*>(QStringLiteral("navLogout")), nullptr);
}

// The frame is built before the sign-in, so one and the same object has to update itself twice:
// from nobody to the manager, and back at logout. Its highlight comes from its own constructor
// arguments, as the router shows a different page meanwhile.
TEST_F(AdminScaffoldTest, CardAndEntriesFollowTheSignedInStaffMember)
{
    AdminScaffold frame(QStringLiteral("labs"), QStringLiteral("Labs"), new QWidget);
    signIn(QStringLiteral("arjun.kulkarni@miravonte.in"));
    EXPECT_EQ(frame.findChild<QLabel*>(QStringLiteral("navUserName"))->text(), QStringLiteral("Arjun Kulkarni"));
    EXPECT_EQ(frame.findChild<QLabel*>(QStringLiteral("navUserRole"))->text(), QStringLiteral("Manager"));
    EXPECT_EQ(labels(&frame), (QStringList{"Dashboard", "Bookings", "Ambulances", "Labs", "Hospitals", "Air ambulance"}));
    EXPECT_EQ(highlighted(&frame), QStringList{QStringLiteral("Labs")});
    auth().logout();
    EXPECT_EQ(labels(&frame), QStringList{QStringLiteral("Dashboard")});
}

TEST_F(AdminScaffoldTest, InitialsAndRoleLabels)
{
    // Takes the first character of each of the first two words, in upper case: "priya menon rao"
    // gives "PM", a single word gives one letter, and a name without letters falls back to "A".
    // Tabs, line breaks, no-break and other Unicode spaces separate words too. The last name opens
    // with a character that takes two UTF-16 units, which must be kept whole and not cut in half.
    const std::pair<const char*, const char*> initials[] = {
        {"priya menon rao", "PM"}, {"  ananya  ", "A"}, {"", "A"}, {"   ", "A"}, {"\tk\n r ", "KR"}, {"élan vital", "ÉV"},
        {"priya\u00A0menon", "PM"}, {"\u2003ravi\u2003kumar\u2003", "RK"}, {"\u00A0\u3000", "A"}, {"\U0001D49Cbc def", "\U0001D49CD"},
    };
    for (const auto& [name, expected] : initials)
        EXPECT_EQ(AdminScaffold::initials(QString::fromUtf8(name)), QString::fromUtf8(expected)) << name;

    // The match is exact and case-sensitive: "operator" has a label, "Operator" has none. An
    // unknown or empty role gives an empty string, not the raw value.
    const std::pair<const char*, const char*> roles[] = {
        {"superadmin", "Super Admin"}, {"manager", "Manager"},       {"receptionist", "Receptionist"},
        {"operator", "Operator"},      {"supervisor", "Supervisor"}, {"Operator", ""},
        {"driver", ""},                {"", ""},
    };
    for (const auto& [role, expected] : roles)
        EXPECT_EQ(AdminModel::roleLabel(QString::fromUtf8(role)), QString::fromUtf8(expected)) << role;
}

TEST_F(AdminScaffoldTest, ClickOnTheCurrentEntryKeepsThePageAndItsState)
{
    signIn(QStringLiteral("admin@miravonte.in"));
    router().offAllNamed(QStringLiteral("/admins"));
    // The controller's address and its search text serve as evidence: a rebuilt page would bring a
    // new controller with an empty query.
    auto* controller = Registry::instance().find<AdminUsersController>();
    ASSERT_NE(controller, nullptr);
    QWidget* page = router().currentPage();
    auto* search = find<QLineEdit>(QStringLiteral("adminSearch"));
    QTest::keyClicks(search, QStringLiteral("pri"));

    click(entry(QStringLiteral("navAdminusers")));
    // Deferred deletes wait for the event loop. Running them now means that a page replaced by the
    // click would really be gone before the pointers are compared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(router().currentPage(), page);
    EXPECT_EQ(Registry::instance().find<AdminUsersController>(), controller);
    EXPECT_EQ(controller->searchQuery(), QStringLiteral("pri"));

    // Leaving and coming back starts afresh.
    click(entry(QStringLiteral("navDashboard")));
    EXPECT_EQ(router().currentRoute(), QStringLiteral("/dashboard"));
    click(entry(QStringLiteral("navAdminusers")));
    EXPECT_EQ(router().currentRoute(), QStringLiteral("/admins"));
    // Clears away what the earlier page left for deferred deletion, so the lookup below meets the
    // new controller. The old pointer is not used again, because its object may no longer exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Registry::instance().find<AdminUsersController>()->searchQuery(), QString());
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("adminSearch"))->text(), QString());
}

// For receptionists the "Dashboard" entry leads to /reception, so on that page it counts as the
// current entry: neither the route nor the page object may change.
TEST_F(AdminScaffoldTest, ReceptionistsDashboardEntryOnTheReceptionPageDoesNothing)
{
    signIn(QStringLiteral("sneha.pillai@miravonte.in"));
    ASSERT_EQ(router().currentRoute(), QStringLiteral("/reception"));
    QWidget* page = router().currentPage();
    click(entry(QStringLiteral("navDashboard")));
    EXPECT_EQ(router().currentRoute(), QStringLiteral("/reception"));
    EXPECT_EQ(router().currentPage(), page);

    // From another page the same entry does navigate, which shows that the click above was ignored
    // because of the page it was made on.
    click(entry(QStringLiteral("navDoctorsettings")));
    EXPECT_EQ(router().currentRoute(), QStringLiteral("/doctor-settings"));
    EXPECT_EQ(highlighted(scaffold()), QStringList{QStringLiteral("Doctor settings")});
    click(entry(QStringLiteral("navDashboard")));
    EXPECT_EQ(router().currentRoute(), QStringLiteral("/reception"));
}

// At 1280×720 the super admin's entries scroll: the highlighted one is brought into view, and
// its bar keeps the same place whether the scroll bar shows or not.
TEST_F(AdminScaffoldTest, HighlightedEntryIsInViewAndEdgesAlign)
{
    signIn(QStringLiteral("admin@miravonte.in"));
    // Both lambdas search again at each call, since every offAllNamed below builds a new page with
    // its own shell.
    auto highlightedBar = [&]() -> QAbstractButton* {
        for (auto* b : entries(scaffold()))
            if (b->property("active").toBool()) return b;
        return nullptr;
    };
    auto scroll = [&] { return scaffold()->findChild<QScrollArea*>(QStringLiteral("navEntries")); };
    QRect tallBar;
    for (const char* route : {"/settings", "/settlements", "/dashboard"}) {
        SCOPED_TRACE(route);
        router().offAllNamed(QString::fromLatin1(route));
        // Layout and scrolling are settled by posted events, so positions measured before this
        // call could be stale.
        QCoreApplication::processEvents();
        QAbstractButton* active = highlightedBar();
        ASSERT_NE(active, nullptr);
        // Guards the check that follows: in a list that fits entirely, every entry is in view and
        // the test would prove nothing.
        ASSERT_GT(scroll()->verticalScrollBar()->maximum(), 0) << "the list scrolls at this size";
        const QRect inView(active->mapTo(scroll()->viewport(), QPoint(0, 0)), active->size());
        EXPECT_TRUE(scroll()->viewport()->rect().contains(inView));
        // barRect is in the button's own coordinates, so both corners are mapped to the shell.
        // QRect::topRight() names the last pixel inside the rectangle, hence the extra 1: the bar
        // runs from x = 8 to x = 221, which is 214 pixels wide.
        tallBar = active->property("barRect").toRect();
        EXPECT_EQ(active->mapTo(scaffold(), tallBar.topRight()).x(), 230 - 8 - 1) << "8 px from the right edge";
        EXPECT_EQ(active->mapTo(scaffold(), tallBar.topLeft()).x(), 8);
    }
    // A taller window: no scroll bar, the same bar.
    root->resize(1280, 1400);
    QCoreApplication::processEvents();
    EXPECT_EQ(scroll()->verticalScrollBar()->maximum(), 0);
    // The route is still /dashboard from the last pass, so the same entry is measured again, now
    // without a scroll bar. Getting 8 and 221 once more shows that the scroll bar takes no width
    // from the bar.
    QAbstractButton* active = highlightedBar();
    const QRect bar = active->property("barRect").toRect();
    EXPECT_EQ(active->mapTo(scaffold(), bar.topLeft()).x(), 8);
    EXPECT_EQ(active->mapTo(scaffold(), bar.topRight()).x(), 230 - 8 - 1);

    // Logo, caption and the user card start at one edge.
    const int logoX = scaffold()->findChild<QLabel*>(QStringLiteral("navLogo"))->mapTo(scaffold(), QPoint(0, 0)).x();
    EXPECT_EQ(logoX, 20);
    EXPECT_EQ(scaffold()->findChild<QWidget*>(QStringLiteral("navInitials"))->mapTo(scaffold(), QPoint(0, 0)).x(), 20);
}

TEST_F(AdminScaffoldTest, LogoutReturnsToSignIn)
{
    signIn(QStringLiteral("admin@miravonte.in"));
    router().offAllNamed(QStringLiteral("/admins"));
    // Nothing waits after the click: route, page, staff member and token must all be reset by the
    // time click() returns.
    click(entry(QStringLiteral("navLogout")));
    EXPECT_EQ(router().currentRoute(), QStringLiteral("/"));
    EXPECT_NE(qobject_cast<LoginScreen*>(router().currentPage()), nullptr);
    EXPECT_EQ(auth().currentAdmin(), nullptr);
    EXPECT_FALSE(auth().idToken.has_value());
}

TEST_F(AdminScaffoldTest, LogoFromTheAssetsOrTheHospitalIconInItsPlace)
{
    // The asset directory is shared by the whole process, so it is put back at the end. Each frame
    // is built after the directory is set and destroyed at the end of its block, before the next
    // change.
    const QString saved = Assets::directory();
    Assets::setDirectory(QStringLiteral(MIRAVONTE_SOURCE_DIR "/assets"));
    {
        AdminScaffold frame(QStringLiteral("dashboard"), QString(), new QWidget);
        auto* logo = frame.findChild<QLabel*>(QStringLiteral("navLogo"));
        ASSERT_NE(logo, nullptr);
        EXPECT_FALSE(logo->pixmap().isNull());
        // Measured in device-independent units, so the result is 40 on any screen; with a pixel
        // ratio of 2 the pixmap itself would be 80 pixels high.
        EXPECT_EQ(logo->pixmap().deviceIndependentSize().height(), 40);
    }
    Assets::setDirectory(QStringLiteral("/nonexistent"));
    {
        AdminScaffold frame(QStringLiteral("dashboard"), QString(), new QWidget);
        auto* logo = frame.findChild<QLabel*>(QStringLiteral("navLogo"));
        ASSERT_NE(logo, nullptr);
        // The same label serves both cases: with no image file to load it holds no pixmap and
        // shows text instead.
        EXPECT_TRUE(logo->pixmap().isNull());
        EXPECT_FALSE(logo->text().isEmpty()) << "the hospital icon glyph";
    }
    Assets::setDirectory(saved);
}

} // namespace
