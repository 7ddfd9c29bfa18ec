#pragma once

#include "core/state/observable.h"

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QStackedWidget;

// The ambulances page (route "/ambulances") with its three tabs: the fleet ("fleet"), the
// patients' ambulance requests ("requests") and the drivers ("drivers"). Children: "fleetTab",
// "requestsTab", "driversTab", "addAmbulanceButton", "addDriverButton".
class AmbulancesScreen : public QWidget {
    Q_OBJECT
public:
    explicit AmbulancesScreen(const QString& startTab = QStringLiteral("fleet"), QWidget* parent = nullptr);

    Observable<QString> tab;

private:
    void rebuildHeader();

    QHBoxLayout* header_;
    QStackedWidget* body_;
};
