#pragma once

#include "core/task.h"
#include "models/patient_model.h"
#include "widgets/color_pane.h"
#include "widgets/form_dialog.h"

#include <QPointer>
#include <QWidget>

class BusyButton;
class ListPanel;
class PatientsController;
class QLabel;
class QLineEdit;
class QPushButton;

// The platform's patients: search, the rows with their block switch, and the edit dialog.
class PatientsScreen : public QWidget {
    Q_OBJECT
public:
    explicit PatientsScreen(QWidget* parent = nullptr);
    PatientsController* controller() const { return controller_; }

private:
    void showList();
    PatientsController* controller_;
    ListPanel* panel_;
};

// One patient: avatar, name with identifier and "Blocked" tags, e-mail and phone, Edit and the
// switch (on while not blocked). Child names end with "_" + the patient id.
class PatientRow : public ColorPane {
    Q_OBJECT
public:
    static constexpr int kHeight = 68;
    PatientRow(PatientsController* controller, PatientModel patient, QWidget* parent = nullptr);
    const PatientModel& patient() const { return patient_; }

private:
    PatientsController* controller_;
    PatientModel patient_;
};

// "Edit <name>": name, phone, district, state and address of a patient.
class EditPatientDialog : public FormDialog {
    Q_OBJECT
public:
    EditPatientDialog(PatientsController* controller, PatientModel patient, QWidget* parent = nullptr);

protected:
    void submit() override;

private:
    PatientsController* controller_;
    PatientModel patient_;
    QLineEdit *name_, *phone_, *district_, *region_, *address_; // region_: the "State" field
};
