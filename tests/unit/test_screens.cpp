// The screen table against the route table and the side bar's gating table.

#include "core/state/registry.h"
#include "models/admin_model.h"
#include "modules/admin_users/admin_users_controller.h"
#include "modules/analytics/analytics_controller.h"
#include "modules/bookings/bookings_controller.h"
#include "modules/call_centre/call_centre_controller.h"
#include "modules/dashboard/dashboard_controller.h"
#include "modules/doctor_settings/doctor_settings_controller.h"
#include "modules/reception/reception_controller.h"
#include "root/screens.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Builds a signed-in account in memory. Only names found in AdminPermissions::keys() have an
// effect, so a misspelt flag gives an account without it rather than an error.
AdminModel account(const QString& role, const QStringList& flags = {})
{
    AdminModel a;
    a.id = QStringLiteral("x");
    a.role = role;
    const QStringList& keys = AdminPermissions::keys();
    // setFlag takes the position in keys(), not the name. Flags that were not asked for are
    // written as false, so the tests cover a stored false and not just a missing value.
    for (int i = 0; i < keys.size(); ++i) a.permissions.setFlag(i, flags.contains(keys[i]));
    return a;
}

// Keeps the order of navEntries, so comparing the result with a list checks the side-bar order as
// well as which entries are shown.
QStringList labels(const AdminModel* a)
{
    QStringList out;
    for (const NavEntry& e : navEntries(a)) out.append(e.label);
    return out;
}

// Wraps the typed registry query in a plain function without arguments, so a table row can hold
// the check for its controller type as an ordinary function pointer.
template <class C>
bool registered()
{
    return Registry::instance().isRegistered<C>();
}

// The result points into the caller's vector, so callers keep the navEntries result in a named
// variable for as long as they use it. An unknown label gives null.
const NavEntry* entry(const std::vector<NavEntry>& entries, const QString& label)
{
    for (const NavEntry& e : entries)
        if (e.label == label) return &e;
    return nullptr;
}

TEST(ScreenTable, RoutesInOrderWithTitlesTabsAndLazyControllers)
{
    using Check = bool (*)();
    // One expected line of the screen table. Empty title or tab text is compared literally, so "/"
    // must have an empty title.
    struct Row {
        const char* route;
        const char* title;
        const char* tab;
        Check lazy; // the controller the route registers, or none
    };
    // Row order matters: row i is compared with screens()[i], so a new screen needs its row at the
    // same position.
    const Row expected[] = {
        {"/", "", "", nullptr},
        {"/dashboard", "Dashboard", "", &registered<DashboardController>},
        {"/doctors", "Doctors", "", nullptr},
        {"/reception", "Reception", "today", &registered<ReceptionController>},
        {"/doctor-settings", "Doctor settings", "", &registered<DoctorSettingsController>},
        {"/bookings", "Bookings", "", &registered<BookingsController>},
        {"/admins", "Admin Users", "", &registered<AdminUsersController>},
        {"/receptionists", "Receptionists", "", nullptr},
        {"/patients", "Patients", "", nullptr},
        {"/ambulances", "Ambulances", "fleet", nullptr},
        {"/labs", "Labs", "labs", nullptr},
        {"/hospitals", "Hospitals", "", nullptr},
        {"/air-ambulance", "Air Ambulance", "", nullptr},
        {"/analytics", "Analytics", "", &registered<AnalyticsController>},
        {"/settings", "Platform Settings", "", nullptr},
        {"/settlements", "Doctor Settlements", "", nullptr},
        {"/call-centre", "Call Centre", "", &registered<CallCentreController>},
    };
    // Stops the test on a mismatch, because the loop reads both tables with one index and would
    // run past the end of the shorter one.
    ASSERT_EQ(screens().size(), std::size(expected));
    int lazyCount = 0;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Row& row = expected[i];
        const Screen& s = screens()[i];
        SCOPED_TRACE(row.route);
        EXPECT_EQ(s.route, row.route);
        EXPECT_EQ(s.title, row.title);
        EXPECT_EQ(s.startTab, row.tab);
        // An implication written as an or: only "/" is required to have a page here, and for other
        // routes the condition holds either way.
        EXPECT_TRUE(s.page || s.route != QLatin1String("/")) << "the sign-in page is built";
        // Compares addresses: the look-up must return the element of the table itself, not an
        // equal copy.
        EXPECT_EQ(screenFor(s.route), &s);
        // The binding registers exactly the route's own controller, and only when it runs.
        Registry::instance().resetForTesting();
        // A binding must be present exactly where the row names a controller. This fails both for
        // a forgotten binding and for an unexpected one.
        EXPECT_EQ(bool(s.bind), bool(row.lazy));
        if (!s.bind) continue;
        ++lazyCount;
        // The registry was reset just above, so a controller found here would have been registered
        // by merely reading the table.
        EXPECT_FALSE(row.lazy());
        s.bind();
        EXPECT_TRUE(row.lazy());
    }
    // Counts the rows whose binding really ran: dashboard, reception, doctor settings, bookings,
    // admins, analytics and call centre.
    EXPECT_EQ(lazyCount, 7);
    // The registry is shared by the whole process, so the last binding must not leak into the next
    // test.
    Registry::instance().resetForTesting();
    EXPECT_EQ(screenFor(QStringLiteral("/nowhere")), nullptr);
    // The section name drops the leading slash and turns the hyphen into an underscore.
    EXPECT_EQ(sectionOf(QStringLiteral("/air-ambulance")), QStringLiteral("air_ambulance"));
}

// Every entry: label, icon, route, highlight keys, and the one flag that opens it to a manager.
TEST(ScreenTable, GatingTable)
{
    struct Gate {
        const char* label;
        const char* icon;
        const char* route;
        QStringList keys;
        const char* flag; // nullptr: super admin only
    };
    // Rows stand in side-bar order, because the expected label list is built from them.
    const Gate gates[] = {
        {"Doctors", "medical_services", "/doctors", {"doctors"}, "manageDoctors"},
        {"Receptionists", "support_agent", "/receptionists", {"receptionists"}, "manageReceptionists"},
        {"Admin users", "admin_panel_settings", "/admins", {"admins"}, nullptr},
        {"Bookings", "calendar_today", "/bookings", {"bookings"}, "viewBookings"},
        {"Patients", "people", "/patients", {"patients"}, "managePatients"},
        {"Ambulances", "local_shipping", "/ambulances", {"ambulances"}, "manageAmbulances"},
        {"Call Centre", "headset_mic", "/call-centre", {"call_centre"}, "manageCallCentre"},
        {"Labs", "science", "/labs", {"labs"}, "manageLabs"},
        {"Hospitals", "local_hospital", "/hospitals", {"hospitals"}, "manageHospitals"},
        {"Air ambulance", "flight", "/air-ambulance", {"air_ambulance"}, "viewAirAmbulance"},
        {"Analytics", "bar_chart", "/analytics", {"analytics"}, "viewRevenue"},
        {"Settlements", "account_balance_wallet", "/settlements", {"settlements"}, nullptr},
        {"Platform Settings", "settings", "/settings", {"settings"}, nullptr},
    };
    // No flags are given, so the entries must open to this account by its role alone.
    const AdminModel super = account(QStringLiteral("superadmin"));
    const auto superEntries = navEntries(&super);
    // Dashboard is put in front by hand because it has no gate and therefore no row.
    QStringList superLabels{"Dashboard"};
    for (const Gate& g : gates) superLabels.append(QString::fromLatin1(g.label));
    EXPECT_EQ(labels(&super), superLabels) << "side-bar order";

    for (const Gate& g : gates) {
        SCOPED_TRACE(g.label);
        const NavEntry* e = entry(superEntries, QString::fromLatin1(g.label));
        // Must be an assert: the checks below dereference the pointer.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->icon, g.icon);
        EXPECT_EQ(e->route, g.route);
        EXPECT_EQ(e->keys, g.keys);
        // A manager sees it with its flag alone (and never without it); the flag stored as
        // false, or any other single flag, does not show it.
        const AdminModel bare = account(QStringLiteral("manager"));
        EXPECT_EQ(labels(&bare), QStringList{QStringLiteral("Dashboard")});
        // Admin users, Settlements and Platform Settings have no flag to try; the bare manager
        // above already showed that they stay hidden.
        if (!g.flag) continue;
        const AdminModel withFlag = account(QStringLiteral("manager"), {QString::fromLatin1(g.flag)});
        // Comparing the whole list proves that the flag opens its own entry and no other:
        // viewRevenue gives exactly Dashboard and Analytics.
        EXPECT_EQ(labels(&withFlag), (QStringList{QStringLiteral("Dashboard"), QString::fromLatin1(g.label)}));
    }

    // The receptionist's own entry and its Dashboard, which leads to the reception desk.
    const AdminModel receptionist = account(QStringLiteral("receptionist"), {"viewBookings", "manageLabs"});
    const auto rcp = navEntries(&receptionist);
    // The role limits what a flag can open: viewBookings is held but Bookings stays hidden, while
    // manageLabs does show Labs. Doctor settings needs no flag here.
    EXPECT_EQ(labels(&receptionist), (QStringList{"Dashboard", "Doctor settings", "Labs"}));
    EXPECT_EQ(entry(rcp, QStringLiteral("Dashboard"))->route, QStringLiteral("/reception"));
    // Two keys let the one entry be highlighted in either section.
    EXPECT_EQ(entry(rcp, QStringLiteral("Dashboard"))->keys, (QStringList{"dashboard", "reception"}));
    EXPECT_EQ(entry(rcp, QStringLiteral("Doctor settings"))->icon, QStringLiteral("tune"));
    EXPECT_EQ(entry(rcp, QStringLiteral("Doctor settings"))->route, QStringLiteral("/doctor-settings"));
    EXPECT_EQ(entry(superEntries, QStringLiteral("Dashboard"))->route, QStringLiteral("/dashboard"));
    EXPECT_EQ(entry(superEntries, QStringLiteral("Dashboard"))->icon, QStringLiteral("dashboard"));

    // Nobody signed in: "Dashboard" only, to "/dashboard".
    const auto none = navEntries(nullptr);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].route, QStringLiteral("/dashboard"));
}

// The role is looked at before the flag: manageCallCentre changes the landing route for operator
// and supervisor, but not for superadmin, manager or receptionist.
TEST(ScreenTable, LandingRule)
{
    struct Case {
        QString role;
        QStringList flags;
        const char* route;
    };
    // Role names are case-sensitive: "Operator" with the call-centre flag lands on "/dashboard",
    // while "operator" lands on "/call-centre". An unlisted role such as "driver" also gets
    // "/dashboard".
    const Case cases[] = {
        {"superadmin", {}, "/dashboard"},
        {"superadmin", {"manageCallCentre"}, "/dashboard"},
        {"manager", {"manageCallCentre"}, "/dashboard"},
        {"receptionist", {"manageCallCentre"}, "/reception"},
        {"operator", {"manageCallCentre"}, "/call-centre"},
        {"supervisor", {"manageCallCentre"}, "/call-centre"},
        {"operator", {}, "/dashboard"},
        {"Operator", {"manageCallCentre"}, "/dashboard"},
        {"driver", {}, "/dashboard"},
    };
    for (const Case& c : cases) {
        const AdminModel a = account(c.role, c.flags);
        EXPECT_EQ(landingRoute(&a), c.route) << c.role.toStdString();
    }
    // Without an account the landing route is the sign-in page.
    EXPECT_EQ(landingRoute(nullptr), QStringLiteral("/"));
}

// Every page can be reached: from a side-bar entry or as somebody's landing route.
TEST(ScreenTable, EveryRouteIsReachable)
{
    std::vector<AdminModel> accounts;
    // Takes the two extremes of each role, no flags and all flags, which makes ten accounts.
    // Together they cover entries opened by role and entries opened by a flag.
    for (const char* role : {"superadmin", "manager", "receptionist", "operator", "supervisor"}) {
        accounts.push_back(account(QString::fromLatin1(role)));
        accounts.push_back(account(QString::fromLatin1(role), AdminPermissions::keys()));
    }
    // Seeded with the signed-out landing route, which is how "/" gets into the set.
    std::set<QString> reached{landingRoute(nullptr)};
    for (const AdminModel& a : accounts) {
        reached.insert(landingRoute(&a));
        for (const NavEntry& e : navEntries(&a)) reached.insert(e.route);
    }
    // A screen added without an entry or a landing rule fails here, with its route in the message.
    for (const Screen& s : screens()) EXPECT_TRUE(reached.count(s.route)) << s.route.toStdString();
    // And every entry leads to a route of the table.
    for (const AdminModel& a : accounts)
        for (const NavEntry& e : navEntries(&a)) EXPECT_NE(screenFor(e.route), nullptr) << e.route.toStdString();
}

} // namespace
