#pragma once

#include <QWidget>

class AnalyticsController;
class ListStates;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The analytics page: period bar, overview tiles, section cards with charts, status breakdowns
// and the sortable doctor table. Every value comes from the controller; each section redraws
// itself when its part of the controller's state changes.
class AnalyticsScreen : public QWidget {
    Q_OBJECT
public:
    explicit AnalyticsScreen(QWidget* parent = nullptr);
    AnalyticsController* controller() const { return controller_; }

private:
    QWidget* buildPeriodSwitcher();
    QWidget* buildOverviewCards();
    QWidget* buildRevenueChart();
    QWidget* buildBookingVolumeChart();
    QWidget* buildDoctorPerformance();
    QWidget* buildPatientGrowthChart();
    QWidget* buildAmbulanceSection();
    QWidget* buildLabSection();
    QWidget* buildAirAmbulanceSection();
    void showState();
    void rebuildPeriodChips();
    void rebuildDoctorTable();

    AnalyticsController* controller_;
    ListStates* pages_ = nullptr;
    QPushButton* retry_ = nullptr;
    QWidget* chips_ = nullptr;
    QLabel* summary_ = nullptr;
    QVBoxLayout* doctorBox_ = nullptr;
};
