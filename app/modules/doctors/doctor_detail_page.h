/*
 * Declares a page that works on its own copy of a doctor and keeps the state of a running save
 * beside the widgets that show it.
 */
#pragma once

#include "core/task.h"
#include "models/doctor_model.h"
#include "modules/doctors/doctor_form.h"

#include <QPointer>
#include <QWidget>

class BusyButton;
class DoctorsController;
class QLabel;

// One doctor's profile as an editable form, with "Deactivate" in the header.
class DoctorDetailScreen : public QWidget {
    Q_OBJECT
public:
    DoctorDetailScreen(DoctorsController* controller, DoctorModel doctor, QWidget* parent = nullptr);
    const DoctorModel& doctor() const { return doctor_; }

private:
    void save();
    void confirmDeactivate();
    void render();

    DoctorsController* controller_;
    DoctorModel doctor_;
    DoctorProfileFields fields_{};
    bool saving_ = false;
    // Empty means that there is nothing to show; `save` clears both before it sends.
    QString error_, success_;
    QLabel* errorLabel_;
    QLabel* successLabel_;
    BusyButton* save_;
};
