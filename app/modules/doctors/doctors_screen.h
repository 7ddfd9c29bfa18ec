#pragma once

#include "models/doctor_model.h"
#include "widgets/color_pane.h"

#include <QWidget>

class DoctorsController;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class ToggleSwitch;

// The doctors of the platform: search, the rows with their on/off switch, "Add doctor" and the
// login-index backfill under "More actions".
class DoctorsScreen : public QWidget {
    Q_OBJECT
public:
    explicit DoctorsScreen(QWidget* parent = nullptr);
    DoctorsController* controller() const { return controller_; }

    // The backfill after its confirmation; shows the outcome as a notice.
    void runBackfill();

private:
    QWidget* buildActions();
    void rebuildRows();
    void showListState();

    DoctorsController* controller_;
    QLineEdit* search_;
    QStackedWidget* list_;
    QVBoxLayout* rows_;
    QLabel* error_;
};

// One doctor: avatar, name with identifier, specialty and hospital, the linked receptionist,
// the status pill and the switch. A click anywhere but the switch opens the detail page.
class DoctorCard : public ColorPane {
    Q_OBJECT
public:
    DoctorCard(DoctorsController* controller, DoctorModel doctor, QWidget* parent = nullptr);
    const DoctorModel& doctor() const { return doctor_; }
    static QString avatarLetter(const DoctorModel& doctor);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    DoctorsController* controller_;
    DoctorModel doctor_;
    ToggleSwitch* active_;
};
