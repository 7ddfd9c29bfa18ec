#pragma once

#include "core/state/observable.h"

#include <QString>
#include <QWidget>

class LabsController;
class ListPanel;
class QHBoxLayout;
class QStackedWidget;
class QWidget;

// The labs page (route "/labs") with its two tabs: the laboratories ("labs") and the lab
// bookings ("bookings"). Children: "labsTab", "bookingsTab", "addLabButton", the list panels'
// "lab..." and "labBooking..." pieces, status chips "labStatus_<word>" ("labStatus_all").
class LabsScreen : public QWidget {
    Q_OBJECT
public:
    explicit LabsScreen(const QString& startTab = QStringLiteral("labs"), QWidget* parent = nullptr);
    LabsController* controller() const { return controller_; }

    Observable<QString> tab;

private:
    QWidget* buildLabsView();
    QWidget* buildBookingsView();
    void rebuildHeader();
    void rebuildStatusChips();
    void showLabs();
    void showBookings();

    LabsController* controller_;
    QHBoxLayout* header_;
    QStackedWidget* body_;
    ListPanel* labsPanel_ = nullptr;
    ListPanel* bookingsPanel_ = nullptr;
    QHBoxLayout* chips_ = nullptr;
};
