/*
 * Loads the doctor and booking figures from Firestore and publishes them through observables, once
 * at start and then on a periodic timer. Each load takes a ticket from guard_, and after each wait
 * the code checks that its ticket is still the latest before it writes, so a slow older load
 * cannot overwrite a newer one. Errors in either part travel up to loadDashboard(), which turns
 * them into one message.
 */
#include "modules/dashboard/dashboard_controller.h"

#include "core/clock.h"
#include "core/state/registry.h"
#include "core/worker.h"
#include "modules/auth/auth_controller.h"
#include "services/firestore_rest.h"

namespace {
const QString kBookings = QStringLiteral("bookings");

ValueMap typeFilter(const char* type) { return ValueMap{{QStringLiteral("bookingType"), QString::fromLatin1(type)}}; }
} // namespace

DashboardController::DashboardController() : auth(Registry::instance().find<AuthController>()) {}

void DashboardController::onInit()
{
    run(loadDashboard());
    reloadTimer = new PeriodicTimer(this, kReloadMs, [this] {
        // A tick that finds a load still running is skipped, so slow loads do not pile up.
        if (!loadRunning()) run(loadDashboard());
    });
    reloadTimer->start();
}

void DashboardController::onClose()
{
    if (reloadTimer) reloadTimer->stop();
}

Task<void> DashboardController::loadDashboard()
{
    const quint64 ticket = guard_.next();
    ++*running_;
    // Lowers the count on every way out, exceptions included. It shares ownership of the counter,
    // which therefore stays valid even if the controller is destroyed first.
    struct Done {
        std::shared_ptr<int> running;
        ~Done() { --*running; }
    } done{running_};
    bool failed = false;
    try {
        if (!auth) throw std::runtime_error("no session");
        const QString token = co_await freshToken(auth);
        std::vector<Task<void>> parts;
        parts.push_back(_loadDoctorStats(ticket, token));
        parts.push_back(_loadBookingStats(ticket, token));
        co_await waitAll(std::move(parts));
    } catch (...) {
        failed = true;
    }
    // An outdated load leaves before touching the message and the loading flag, which now belong
    // to the newer load.
    if (!guard_.isLatest(ticket)) co_return;
    // A failure stays on screen until a load succeeds; the message never gives way to zeros.
    errorText.set(failed ? QStringLiteral("Could not load dashboard data.") : QString());
    isLoading.set(false);
}

Task<void> DashboardController::_loadDoctorStats(quint64 ticket, QString token)
{
    // Throwing makes a missing sign-in appear as a failed load, where returning would leave the
    // figures at their old values without a message.
    if (token.isEmpty()) throw std::runtime_error("not signed in");
    auto query = FirestoreRest::queryCollection(
        QStringLiteral("doctors"), token, ValueMap(), std::nullopt, std::nullopt, false, DashboardFigures::doctorFields());
    const std::vector<ValueMap> doctors = co_await query;
    if (!guard_.isLatest(ticket)) co_return;
    const DoctorCounts c = DashboardFigures::countDoctors(doctors);
    totalDoctors.set(c.total);
    activeDoctors.set(c.active);
}

Task<void> DashboardController::_loadBookingStats(quint64 ticket, QString token)
{
    if (token.isEmpty()) throw std::runtime_error("not signed in");
    auto appointmentQuery = FirestoreRest::queryCollection(kBookings, token, typeFilter("appointment"), std::nullopt,
        std::nullopt, false, DashboardFigures::appointmentFields());
    std::vector<ValueMap> appointments = co_await appointmentQuery;
    auto ambulanceQuery = FirestoreRest::queryCollection(kBookings, token, typeFilter("ambulance"), std::nullopt,
        std::nullopt, false, DashboardFigures::ambulanceFields());
    std::vector<ValueMap> ambulance = co_await ambulanceQuery;
    // The figures are worked out on a worker (the records are freed there too).
    auto figures = offThread([appointments = std::move(appointments), ambulance = std::move(ambulance), now = Clock::now()] {
        return DashboardFigures::computeBookings(appointments, ambulance, now);
    });
    const BookingFigures f = co_await figures;
    // Nothing below waits, so the figures set here come from the same load.
    if (!guard_.isLatest(ticket)) co_return;
    todayTotal.set(f.todayTotal);
    todayConfirmed.set(f.todayConfirmed);
    todayPending.set(f.todayPending);
    todayCompleted.set(f.todayCompleted);
    todayCancelled.set(f.todayCancelled);
    todayRevenue.set(f.todayRevenue);
    monthBookings.set(f.monthBookings);
    monthRevenue.set(f.monthRevenue);
    ambulanceToday.set(f.ambulanceToday);
    recentBookings.set(f.recentBookings);
    doctorBreakdown.set(f.doctorBreakdown);
}
