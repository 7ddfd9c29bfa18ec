#pragma once

#include "core/state/observable.h"

#include <QString>
#include <QWidget>

class AmbulancesController;
class ListPanel;
class QHBoxLayout;
class QStackedWidget;
class StatusChipRow;

// The ambulances page (route "/ambulances") with its three tabs: the fleet ("fleet"), the
// patients' ambulance requests ("requests") and the drivers ("drivers"). Children: "fleetTab",
// "requestsTab", "driversTab", "addAmbulanceButton", "addDriverButton"; the list panels'
// "fleet...", "request..." and "driver..." pieces; rows "fleetRow_<id>", "requestRow_<id>",
// "driverRow_<id>"; status chips "requestStatusChip_<value>".
class AmbulancesScreen : public QWidget {
    Q_OBJECT
public:
    explicit AmbulancesScreen(const QString& startTab = QStringLiteral("fleet"), QWidget* parent = nullptr);
    AmbulancesController* controller() const { return controller_; }

    Observable<QString> tab;

private:
    void rebuildHeader();
    QWidget* buildFleetView();
    QWidget* buildRequestsView();
    QWidget* buildDriversView();
    void showFleet();
    void showRequests();
    void showDrivers();

    AmbulancesController* controller_;
    QHBoxLayout* header_;
    QStackedWidget* body_;
    ListPanel* fleetPanel_ = nullptr;
    ListPanel* requestsPanel_ = nullptr;
    ListPanel* driversPanel_ = nullptr;
    StatusChipRow* chips_ = nullptr;
};
