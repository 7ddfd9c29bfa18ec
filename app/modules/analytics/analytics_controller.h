#pragma once

#include "core/async.h"
#include "core/state/controller.h"
#include "core/state/observable.h"
#include "modules/analytics/analytics_metrics.h"

#include <QList>
#include <QString>

#include <optional>

class AuthController;

// The analytics page's state: eight collections loaded side by side, reduced to what the
// figures read, and every figure of the current period. A period change or a new sort
// recomputes from the records already loaded; only the latest load is applied.
class AnalyticsController : public Controller {
    Q_OBJECT
public:
    AnalyticsController();

    AuthController* auth;
    Observable<QString> period{QStringLiteral("monthly")}; // "daily", "weekly" or "monthly"
    Observable<bool> isLoading{true};
    // "" or the failure message; it stays until a load succeeds.
    Observable<QString> errorText;

    Observable<std::optional<Analytics::OverviewStats>> overview;
    Observable<QList<Analytics::ChartPoint>> revenueTrend;
    Observable<QList<Analytics::BookingVolumePoint>> bookingVolume;
    Observable<QList<Analytics::DoctorAnalyticsStat>> doctorStats;
    Observable<QList<Analytics::ChartPoint>> patientGrowth;
    Observable<std::optional<Analytics::AmbulanceStats>> ambulanceStats;
    Observable<QList<Analytics::ChartPoint>> ambulanceTripTrend;
    Observable<std::optional<Analytics::LabStats>> labStats;
    Observable<QList<Analytics::ChartPoint>> labTrend;
    Observable<std::optional<Analytics::AirAmbulanceStats>> airStats;
    Observable<QString> sortKey{QStringLiteral("bookings")}; // "revenue", "rate", else bookings
    Observable<bool> sortDescending{true};

    static inline const QString kLoadError = QStringLiteral("Could not load analytics data. Try refreshing.");

    void onInit() override;

    // Loads the eight collections and computes every figure; never fails (a failure ends in
    // `errorText`, and the records and figures of the last good load stay).
    Task<void> loadAll();
    // Heading of the doctor table: the active column flips its direction, another one becomes
    // the sort column, largest first.
    void sortDoctors(const QString& key);

    const Analytics::AnalyticsData& data() const { return data_; }
    // Replaces the loaded records and recomputes (tests and benchmarks).
    void setDataForTesting(Analytics::AnalyticsData data);

    double maxRevenue() const { return Analytics::maxValue(revenueTrend()); }
    double maxBookings() const { return Analytics::maxStacked(bookingVolume()); }
    double maxPatients() const { return Analytics::maxValue(patientGrowth()); }
    double maxAmbulanceTrips() const { return Analytics::maxValue(ambulanceTripTrend()); }
    double maxLabTrend() const { return Analytics::maxValue(labTrend()); }
    static QString formatCurrency(double amount) { return Analytics::formatCurrency(amount); }

private:
    // Every figure from the loaded records; a failure shows the error instead of escaping.
    void computeMetrics();

    Analytics::AnalyticsData data_;
    SequenceGuard guard_;
};
