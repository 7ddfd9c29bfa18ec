#pragma once

#include "models/hospital_model.h"
#include "widgets/directory_form.h"

#include <QStringList>

#include <optional>

class FlowLayout;
class HospitalsController;
class QCheckBox;
class QLineEdit;

// "Add hospital" (no record) or "Edit <name>". Children (prefix "hospital"): the directory
// fields, "hospitalEmergency", "hospitalAmbulance", "facilityInput", "facilityAdd",
// "facilityChip_<i>" with "facilityRemove_<i>".
class HospitalFormDialog : public DirectoryFormDialog {
    Q_OBJECT
public:
    HospitalFormDialog(HospitalsController* controller, std::optional<HospitalModel> hospital,
                       QWidget* parent = nullptr);
    const QStringList& facilities() const { return facilities_; }

protected:
    void submit() override;

private:
    void addFacility();
    void removeFacility(const QString& text);
    void rebuildChips();

    HospitalsController* controller_;
    std::optional<HospitalModel> hospital_;
    QStringList facilities_;
    QCheckBox* emergency_;
    QCheckBox* ambulance_;
    QLineEdit* facilityInput_;
    QWidget* chipsBox_;
    FlowLayout* chips_;
};
