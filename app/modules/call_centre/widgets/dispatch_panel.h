#pragma once

#include "models/dispatch_vehicle_model.h"

#include <QDateTime>
#include <QWidget>

class CallCentreController;

// Right panel of the workspace: who can serve the open booking and the dispatch actions. It
// holds nothing of its own; every section is drawn from the controller when what it reads
// changes, and every action calls the controller.
class DispatchPanel : public QWidget {
    Q_OBJECT
public:
    explicit DispatchPanel(CallCentreController* controller, QWidget* parent = nullptr);

    static QString typeLabel(const QString& type);
    static QString outcomeLabel(const QString& outcome);
    static QString _timeAgo(const QDateTime& at, const QDateTime& now);

private:
    void _confirmAssign(const DispatchVehicleModel& vehicle);
    void _confirmCancel();
    void _confirmComplete();
    void _showEscalateDialog();

    CallCentreController* controller_;
};
