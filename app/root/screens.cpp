/*
 * Holds the console's page table and answers questions from it: which page a route names, where an
 * account lands, which side-bar entries it gets and which routes it may open. The rows are built
 * once and the lookups walk that one table. Access flows through the gates: navEntries() filters
 * the rows with them, and beyond the sign-in page mayOpen() accepts only what landingRoute() or
 * navEntries() yields. Changing a row can therefore change navigation, landing and access
 * together.
 */
#include "root/screens.h"

#include "core/state/registry.h"
#include "models/admin_model.h"
#include "modules/admin_users/admin_users_controller.h"
#include "modules/admin_users/admin_users_screen.h"
#include "modules/air_ambulance/air_ambulance_screen.h"
#include "modules/ambulances/ambulances_screen.h"
#include "modules/analytics/analytics_controller.h"
#include "modules/analytics/analytics_screen.h"
#include "modules/auth/login_screen.h"
#include "modules/bookings/bookings_controller.h"
#include "modules/bookings/bookings_screen.h"
#include "modules/call_centre/call_centre_controller.h"
#include "modules/call_centre/call_centre_screen.h"
#include "modules/dashboard/dashboard_controller.h"
#include "modules/dashboard/dashboard_screen.h"
#include "modules/doctor_settings/doctor_settings_controller.h"
#include "modules/doctor_settings/doctor_settings_screen.h"
#include "modules/doctors/doctors_screen.h"
#include "modules/hospitals/hospitals_screen.h"
#include "modules/labs/labs_screen.h"
#include "modules/patients/patients_screen.h"
#include "modules/reception/reception_controller.h"
#include "modules/reception/reception_screen.h"
#include "modules/receptionists/receptionists_screen.h"
#include "modules/settings/platform_settings_screen.h"
#include "modules/settlements/settlements_screen.h"

#include <algorithm>

namespace {

template <class C>
std::function<void()> lazy()
{
    // The outer lambda is what a row stores in `bind`; the `new` sits in the inner one, so
    // building the table constructs no controller.
    return [] { Registry::instance().lazyPut<C>([] { return new C; }); };
}

// Gates of the side-bar entries. A flag counts only when it is true; a super admin passes all.
ScreenGate always()
{
    // Holds even for a null account, unlike the other gates, so navEntries(nullptr) still yields
    // the Dashboard entry.
    return [](const AdminModel*) { return true; };
}
ScreenGate superAdminOr(bool AdminPermissions::*flag)
{
    // The member pointer picks the flag when the table is built, and its value is read from the
    // account on each call. The null test must come first, as the rest dereferences `a`.
    return [flag](const AdminModel* a) { return a && (a->isSuperAdmin() || a->permissions.*flag); };
}
ScreenGate superAdminOnly()
{
    // No permission flag opens these entries, whatever the account holds.
    return [](const AdminModel* a) { return a && a->isSuperAdmin(); };
}
ScreenGate receptionistOnly()
{
    return [](const AdminModel* a) { return a && a->isReceptionist(); };
}
ScreenGate notReceptionistAnd(ScreenGate gate)
{
    // The receptionist test comes before the wrapped gate, so a receptionist with viewBookings set
    // still gets no Bookings entry.
    return [gate](const AdminModel* a) { return a && !a->isReceptionist() && gate(a); };
}

// Row order matters to landingRoute(), where the first matching `landsHere` wins; the side bar
// follows navOrder instead. Designated initialisers must keep the order in which Screen declares
// its fields. "/reception" has no label and so no entry of its own: receptionists reach it through
// the Dashboard entry, whose navTarget sends them there.
std::vector<Screen> buildScreens()
{
    using P = AdminPermissions;
    // One row per page, in route-table order. A module plugs its page in by setting `.page`.
    std::vector<Screen> rows = {
        {.route = "/", .title = "", .page = pageOf<LoginScreen>()},
        {.route = "/dashboard", .title = "Dashboard", .navLabel = "Dashboard", .navIcon = "dashboard", .navOrder = 1,
         .gate = always(),
         .navTarget = [](const AdminModel* a) { return QString::fromLatin1(a && a->isReceptionist() ? "/reception" : "/dashboard"); },
         .alsoHighlightedOn = {"reception"}, .home = true, .bind = lazy<DashboardController>(),
         .page = pageOf<DashboardScreen>()},
        {.route = "/doctors", .title = "Doctors", .navLabel = "Doctors", .navIcon = "medical_services", .navOrder = 3,
         .gate = superAdminOr(&P::manageDoctors), .page = pageOf<DoctorsScreen>()},
        {.route = "/reception", .title = "Reception",
         .landsHere = [](const AdminModel& a) { return a.isReceptionist(); },
         .bind = lazy<ReceptionController>(), .startTab = "today", .page = tabbedPageOf<ReceptionScreen>()},
        {.route = "/doctor-settings", .title = "Doctor settings", .navLabel = "Doctor settings", .navIcon = "tune",
         .navOrder = 2, .gate = receptionistOnly(), .bind = lazy<DoctorSettingsController>(),
         .page = pageOf<DoctorSettingsScreen>()},
        {.route = "/bookings", .title = "Bookings", .navLabel = "Bookings", .navIcon = "calendar_today", .navOrder = 6,
         .gate = notReceptionistAnd(superAdminOr(&P::viewBookings)), .bind = lazy<BookingsController>(),
         .page = pageOf<BookingsScreen>()},
        {.route = "/admins", .title = "Admin Users", .navLabel = "Admin users", .navIcon = "admin_panel_settings",
         .navOrder = 5, .gate = superAdminOnly(), .bind = lazy<AdminUsersController>(), .page = pageOf<AdminUsersScreen>()},
        {.route = "/receptionists", .title = "Receptionists", .navLabel = "Receptionists", .navIcon = "support_agent",
         .navOrder = 4, .gate = superAdminOr(&P::manageReceptionists), .page = pageOf<ReceptionistsScreen>()},
        {.route = "/patients", .title = "Patients", .navLabel = "Patients", .navIcon = "people", .navOrder = 7,
         .gate = superAdminOr(&P::managePatients), .page = pageOf<PatientsScreen>()},
        {.route = "/ambulances", .title = "Ambulances", .navLabel = "Ambulances", .navIcon = "local_shipping",
         .navOrder = 8, .gate = superAdminOr(&P::manageAmbulances), .startTab = "fleet",
         .page = tabbedPageOf<AmbulancesScreen>()},
        {.route = "/labs", .title = "Labs", .navLabel = "Labs", .navIcon = "science", .navOrder = 10,
         .gate = superAdminOr(&P::manageLabs), .startTab = "labs", .page = tabbedPageOf<LabsScreen>()},
        {.route = "/hospitals", .title = "Hospitals", .navLabel = "Hospitals", .navIcon = "local_hospital", .navOrder = 11,
         .gate = superAdminOr(&P::manageHospitals), .page = pageOf<HospitalsScreen>()},
        {.route = "/air-ambulance", .title = "Air Ambulance", .navLabel = "Air ambulance", .navIcon = "flight",
         .navOrder = 12, .gate = superAdminOr(&P::viewAirAmbulance), .page = pageOf<AirAmbulanceScreen>()},
        {.route = "/analytics", .title = "Analytics", .navLabel = "Analytics", .navIcon = "bar_chart", .navOrder = 13,
         .gate = superAdminOr(&P::viewRevenue), .bind = lazy<AnalyticsController>(), .page = pageOf<AnalyticsScreen>()},
        {.route = "/settings", .title = "Platform Settings", .navLabel = "Platform Settings", .navIcon = "settings",
         .navOrder = 15, .gate = superAdminOnly(), .page = pageOf<PlatformSettingsScreen>()},
        {.route = "/settlements", .title = "Doctor Settlements", .navLabel = "Settlements",
         .navIcon = "account_balance_wallet", .navOrder = 14, .gate = superAdminOnly(),
         .page = pageOf<SettlementsScreen>()},
        {.route = "/call-centre", .title = "Call Centre", .navLabel = "Call Centre", .navIcon = "headset_mic",
         .navOrder = 9, .gate = superAdminOr(&P::manageCallCentre),
         .landsHere = [](const AdminModel& a) { return (a.isOperator() || a.isSupervisor()) && a.permissions.manageCallCentre; },
         .bind = lazy<CallCentreController>(), .page = pageOf<CallCentreScreen>()},
    };
    return rows;
}

} // namespace

QString Screen::section() const { return sectionOf(route); }

QString sectionOf(const QString& route)
{
    QString s = route;
    // Drops one leading slash: "/call-centre" becomes "call_centre", and "/" becomes an empty
    // section.
    if (s.startsWith(u'/')) s.remove(0, 1);
    return s.replace(u'-', u'_');
}

const std::vector<Screen>& screens()
{
    // Built on the first call and constant afterwards, so pointers to its rows, such as those
    // screenFor() returns, stay valid until the program exits.
    static const std::vector<Screen> table = buildScreens();
    return table;
}

const Screen* screenFor(const QString& route)
{
    // Exact, case-sensitive match: "/doctors/" does not find "/doctors". The caller gets a pointer
    // into the table and must not delete it.
    for (const Screen& s : screens())
        if (s.route == route) return &s;
    return nullptr;
}

QString landingRoute(const AdminModel* admin)
{
    // Must precede the loop, because `landsHere` takes the account by reference.
    if (!admin) return QStringLiteral("/");
    const Screen* home = nullptr;
    for (const Screen& s : screens()) {
        // Returns at once, while the home row is only remembered, since a rule further down may
        // still hold. An operator with manageCallCentre passes "/dashboard" (remembered), fails
        // the "/reception" rule and lands on "/call-centre"; without that flag the result is
        // "/dashboard".
        if (s.landsHere && s.landsHere(*admin)) return s.route;
        if (s.home && !home) home = &s;
    }
    return home ? home->route : QStringLiteral("/");
}

bool mayOpen(const QString& route, const AdminModel* admin)
{
    if (route == u"/") return true;
    // Needed because the always() gate admits a null account, which would otherwise be let into
    // "/dashboard".
    if (!admin) return false;
    // Keeps the landing page open even when no side-bar entry leads to it, so sign-in cannot end
    // on a route that is then refused.
    if (route == landingRoute(admin)) return true;
    const std::vector<NavEntry> entries = navEntries(admin);
    // Compares with the route the entry opens, not with the row's own: a receptionist's Dashboard
    // entry opens "/reception", so "/dashboard" itself is refused to that account.
    return std::any_of(entries.begin(), entries.end(), [&](const NavEntry& e) { return e.route == route; });
}

std::vector<NavEntry> navEntries(const AdminModel* admin)
{
    std::vector<const Screen*> shown;
    // A row without a gate is left out as well; calling an unset std::function would throw.
    for (const Screen& s : screens())
        if (!s.navLabel.isEmpty() && s.gate && s.gate(admin)) shown.push_back(&s);
    // Table order differs from side-bar order: "/settings" (15) stands before "/settlements" (14)
    // and is moved after it here. Entries with equal navOrder would keep their table order.
    std::stable_sort(shown.begin(), shown.end(), [](const Screen* a, const Screen* b) { return a->navOrder < b->navOrder; });
    std::vector<NavEntry> out;
    out.reserve(shown.size());
    // The entry is highlighted for its own section and the extra ones. Dashboard carries
    // "dashboard" and "reception", so it stays lit for receptionists, whose entry opens the other
    // page.
    for (const Screen* s : shown)
        out.push_back({s->navLabel, s->navIcon, s->navTarget ? s->navTarget(admin) : s->route,
                       QStringList{s->section()} + s->alsoHighlightedOn});
    return out;
}
