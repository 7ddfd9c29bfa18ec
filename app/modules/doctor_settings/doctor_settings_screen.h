#pragma once

#include <QWidget>

class DoctorSettingsController;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The linked doctor's working settings: leave switch, fee, slots and breaks, "Save changes".
class DoctorSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit DoctorSettingsScreen(QWidget* parent = nullptr);
    DoctorSettingsController* controller() const { return controller_; }

private:
    void render();
    QWidget* buildForm();

    DoctorSettingsController* controller_;
    QStackedWidget* body_;
    QPushButton* retry_;
    QWidget* form_ = nullptr;
};
