#pragma once

#include "core/async.h"
#include "core/state/controller.h"
#include "core/state/observable.h"
#include "modules/dashboard/dashboard_figures.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class AuthController;

// The home dashboard's figures: doctors, today's appointments by status, today's and this
// month's fee revenue, today's ambulance requests, the newest bookings and today's bookings per
// doctor. Loaded on start and again every 30 seconds; a tick that comes while a load runs is
// skipped, and only the latest load's replies are applied.
class DashboardController : public Controller {
    Q_OBJECT
public:
    static constexpr int kReloadMs = 30000;

    DashboardController();

    AuthController* auth;
    Observable<bool> isLoading{true}; // until the first load has ended
    // "" or the failure message; it stays until a load succeeds.
    Observable<QString> errorText;
    Observable<int> totalDoctors{0};
    Observable<int> activeDoctors{0};
    Observable<int> todayTotal{0};
    Observable<int> todayConfirmed{0};
    Observable<int> todayPending{0};
    Observable<int> todayCompleted{0};
    Observable<int> todayCancelled{0};
    Observable<double> todayRevenue{0.0};
    Observable<double> monthRevenue{0.0};
    Observable<int> monthBookings{0};
    Observable<int> ambulanceToday{0};
    Observable<QList<RecentBooking>> recentBookings;
    Observable<QList<DashboardStat>> doctorBreakdown;
    QPointer<PeriodicTimer> reloadTimer; // set by onInit; tests shorten it or fire it

    void onInit() override;
    void onClose() override;

    // One load of every figure; never fails (a failure ends in `errorText`).
    Task<void> loadDashboard();
    bool loadRunning() const { return *running_ > 0; }

private:
    Task<void> _loadDoctorStats(quint64 ticket, QString token);
    Task<void> _loadBookingStats(quint64 ticket, QString token);

    SequenceGuard guard_;
    std::shared_ptr<int> running_ = std::make_shared<int>(0); // loads under way
};
