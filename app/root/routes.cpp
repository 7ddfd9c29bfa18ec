#include "root/routes.h"

#include "core/state/observable.h"
#include "core/state/registry.h"
#include "modules/admin_users/admin_users_controller.h"
#include "modules/admin_users/admin_users_screen.h"
#include "modules/analytics/analytics_controller.h"
#include "modules/auth/login_screen.h"
#include "modules/bookings/bookings_controller.h"
#include "modules/call_centre/call_centre_controller.h"
#include "modules/dashboard/dashboard_controller.h"
#include "modules/doctor_settings/doctor_settings_controller.h"
#include "modules/doctors/doctors_screen.h"
#include "modules/reception/reception_controller.h"
#include "modules/reception/reception_screen.h"
#include "widgets/admin_scaffold.h"

#include <QVBoxLayout>

namespace {

// The frame of a main screen whose page is not built yet: the navigation shell with the
// screen's section and title over an empty body. `tab` holds the route's start tab.
class FramePage : public QWidget {
public:
    FramePage(const QString& route, const QString& startTab = {}) : tab(startTab)
    {
        setObjectName(QStringLiteral("framePage"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        const ScreenInfo* info = nullptr;
        for (const auto& s : mainScreens())
            if (s.route == route) info = &s;
        layout->addWidget(new AdminScaffold(info ? info->section : sectionOf(route), info ? info->title : QString(),
                                            new QWidget));
    }
    Observable<QString> tab;
};

template <class C>
std::function<void()> lazy()
{
    return [] { Registry::instance().lazyPut<C>([] { return new C; }); };
}

std::function<QWidget*()> frame(const QString& route, const QString& startTab = {})
{
    return [route, startTab]() -> QWidget* { return new FramePage(route, startTab); };
}

} // namespace

QString sectionOf(const QString& route)
{
    QString s = route;
    if (s.startsWith(u'/')) s.remove(0, 1);
    return s.replace(u'-', u'_');
}

const std::vector<ScreenInfo>& mainScreens()
{
    static const std::vector<ScreenInfo> screens = [] {
        const std::pair<const char*, const char*> table[] = {
            {"/dashboard", "Dashboard"},
            {"/doctors", "Doctors"},
            {"/reception", "Reception"},
            {"/doctor-settings", "Doctor settings"},
            {"/bookings", "Bookings"},
            {"/admins", "Admin Users"},
            {"/receptionists", "Receptionists"},
            {"/patients", "Patients"},
            {"/ambulances", "Ambulances"},
            {"/labs", "Labs"},
            {"/hospitals", "Hospitals"},
            {"/air-ambulance", "Air Ambulance"},
            {"/analytics", "Analytics"},
            {"/settings", "Platform Settings"},
            {"/settlements", "Doctor Settlements"},
            {"/call-centre", "Call Centre"},
        };
        std::vector<ScreenInfo> out;
        for (const auto& [route, title] : table) {
            const QString r = QString::fromLatin1(route);
            out.push_back({r, sectionOf(r), QString::fromLatin1(title)});
        }
        return out;
    }();
    return screens;
}

std::vector<RouteDef> appRoutes()
{
    return {
        {QStringLiteral("/"), nullptr, [] { return static_cast<QWidget*>(new LoginScreen); }},
        {QStringLiteral("/dashboard"), lazy<DashboardController>(), frame(QStringLiteral("/dashboard"))},
        {QStringLiteral("/doctors"), nullptr, [] { return static_cast<QWidget*>(new DoctorsScreen); }},
        {QStringLiteral("/reception"), lazy<ReceptionController>(), [] { return static_cast<QWidget*>(new ReceptionScreen(QStringLiteral("today"))); }},
        {QStringLiteral("/doctor-settings"), lazy<DoctorSettingsController>(), frame(QStringLiteral("/doctor-settings"))},
        {QStringLiteral("/bookings"), lazy<BookingsController>(), frame(QStringLiteral("/bookings"))},
        {QStringLiteral("/admins"), lazy<AdminUsersController>(), [] { return static_cast<QWidget*>(new AdminUsersScreen); }},
        {QStringLiteral("/receptionists"), nullptr, frame(QStringLiteral("/receptionists"))},
        {QStringLiteral("/patients"), nullptr, frame(QStringLiteral("/patients"))},
        {QStringLiteral("/ambulances"), nullptr, frame(QStringLiteral("/ambulances"), QStringLiteral("fleet"))},
        {QStringLiteral("/labs"), nullptr, frame(QStringLiteral("/labs"), QStringLiteral("labs"))},
        {QStringLiteral("/hospitals"), nullptr, frame(QStringLiteral("/hospitals"))},
        {QStringLiteral("/air-ambulance"), nullptr, frame(QStringLiteral("/air-ambulance"))},
        {QStringLiteral("/analytics"), lazy<AnalyticsController>(), frame(QStringLiteral("/analytics"))},
        {QStringLiteral("/settings"), nullptr, frame(QStringLiteral("/settings"))},
        {QStringLiteral("/settlements"), nullptr, frame(QStringLiteral("/settlements"))},
        {QStringLiteral("/call-centre"), lazy<CallCentreController>(), frame(QStringLiteral("/call-centre"))},
    };
}
