#pragma once

#include <QString>
#include <QWidget>

class DashboardController;
class QBoxLayout;
class QLabel;
class ListStates;
class QVBoxLayout;

// The home page: five stat cards, today's status breakdown, the newest bookings and today's
// bookings per doctor. Each block redraws itself when a figure it shows changes, so the
// 30-second reloads refresh the page in place.
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    explicit DashboardScreen(QWidget* parent = nullptr);
    DashboardController* controller() const { return controller_; }

    // Avatar letters of a patient: "?" for a blank name.
    static QString initials(const QString& name);
    // Width above which the two lists stand side by side.
    static constexpr int kSideBySideAbove = 800;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildTopStats();
    QWidget* buildTodayBreakdown();
    QWidget* buildRecentBookings();
    QWidget* buildDoctorBreakdown();
    void showState();
    void rebuildBreakdown();
    void rebuildRecent();
    void rebuildDoctors();

    DashboardController* controller_;
    ListStates* pages_ = nullptr;
    QWidget* listsArea_ = nullptr;
    QBoxLayout* listsBox_ = nullptr;
    QBoxLayout* breakdownBox_ = nullptr;
    QVBoxLayout* recentBox_ = nullptr;
    class DoctorStatsList* doctorList_ = nullptr;
    QLabel* doctorsEmpty_ = nullptr;
};
