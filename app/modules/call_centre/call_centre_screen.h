#pragma once

#include "core/state/observable.h"

#include <QWidget>

class CallCentreController;

// The page of "/call-centre": the Workspace (top bar, error banner, the open booking's caller,
// map and dispatch panels, or the empty workspace) and the Queue, switched by two tab chips.
// Only the tab lives here; everything else is the controller's.
class CallCentreScreen : public QWidget {
    Q_OBJECT
public:
    explicit CallCentreScreen(QWidget* parent = nullptr);

    Observable<QString> tab{QStringLiteral("workspace")};
    CallCentreController* controller() const { return controller_; }

    // The draft layout puts the panels side by side from this workspace width on.
    static constexpr int kWideFrom = 900;

private:
    QWidget* buildHeaderActions();
    QWidget* buildWorkspace();

    CallCentreController* controller_;
};
