#pragma once

#include "models/ambulance_booking_model.h"
#include "models/ambulance_model.h"
#include "models/driver_model.h"
#include "widgets/form_dialog.h"

#include <optional>

class AmbulancesController;
class QComboBox;
class QLabel;
class QLineEdit;
class QAction;
class QWidget;
class ReservedIdBadge;

// Add or edit a vehicle. In add mode the "AM" identifier is reserved as the dialog opens and the
// main button waits for it. Children: "vehicleFormDialog", "vehicleUid" ("vehicleUidError",
// "vehicleUidRetry"), "vehicleNumber", "vehicleType", "vehicleTypeDesc", "vehicleLocation",
// "vehicleBaseFare", "vehiclePricePerKm", "vehicleDriverNote", "vehicleFormError",
// "vehicleCancel", "vehicleSubmit".
class AmbulanceFormDialog : public FormDialog {
    Q_OBJECT
public:
    AmbulanceFormDialog(AmbulancesController* controller, std::optional<AmbulanceModel> ambulance,
                        QWidget* parent = nullptr);
    bool isEdit() const { return ambulance_.has_value(); }

    // The description shown under a vehicle type.
    static QString typeDescription(const QString& type);

protected:
    void submit() override;
    void render() override;

private:
    AmbulancesController* controller_;
    std::optional<AmbulanceModel> ambulance_;
    ReservedIdBadge* badge_ = nullptr;
    QLineEdit *number_, *location_, *baseFare_, *pricePerKm_;
    QComboBox* type_;
    QLabel* typeDesc_;
};

// Add or edit a driver; in add mode with the driver's sign-in e-mail and password. The vehicle
// link picker lists the whole loaded fleet. Children: "driverFormDialog", "driverName",
// "driverPhone", "driverEmail", "driverPassword", "driverPasswordEye", "driverLicense",
// "driverVehicle", "driverVehicleLoading", "driverFormError", "driverCancel", "driverSubmit".
class DriverFormDialog : public FormDialog {
    Q_OBJECT
public:
    DriverFormDialog(AmbulancesController* controller, std::optional<DriverModel> driver, QWidget* parent = nullptr);
    bool isEdit() const { return driver_.has_value(); }
    const std::optional<QString>& selectedAmbulanceId() const { return selected_; }

protected:
    void submit() override;
    void render() override;

private:
    void fillVehicles();

    AmbulancesController* controller_;
    std::optional<DriverModel> driver_;
    std::optional<QString> selected_;
    QLineEdit *name_, *phone_, *license_;
    QLineEdit *email_ = nullptr, *password_ = nullptr;
    QAction* eye_ = nullptr;
    QComboBox* vehicle_;
    QWidget* vehicleLoading_;
};

// Assign an available vehicle to a pending request. Children: "assignDialog", "assignVehicle",
// "assignNone", "assignFormError", "assignCancel", "assignSubmit".
class AssignAmbulanceDialog : public FormDialog {
    Q_OBJECT
public:
    AssignAmbulanceDialog(AmbulancesController* controller, AmbulanceBookingModel booking, QWidget* parent = nullptr);

    // The text of a vehicle in the choice.
    static QString vehicleLabel(const AmbulanceModel& vehicle);

protected:
    void submit() override;
    void render() override;

private:
    void fillAvailableVehicles(); // the vehicles free now; a chosen one that is taken is dropped

    AmbulancesController* controller_;
    AmbulanceBookingModel booking_;
    std::optional<QString> selected_;
    QComboBox* vehicle_;
    QLabel* none_;
};

// Cancel a confirmed request with a reason: a chip or a typed text (which wins). Children:
// "cancelRequestDialog", "cancelReason_<n>" (the chips in order), "cancelReasonText",
// "cancelFormError", "cancelBack", "cancelConfirm".
class CancelRequestDialog : public FormDialog {
    Q_OBJECT
public:
    CancelRequestDialog(AmbulancesController* controller, AmbulanceBookingModel booking, QWidget* parent = nullptr);

    static const QStringList& reasons();
    QString reason() const;

protected:
    void submit() override;
    void render() override;

private:
    void toggleReasonChip(const QString& chip);

    AmbulancesController* controller_;
    AmbulanceBookingModel booking_;
    std::optional<QString> selectedReason_;
    QLineEdit* text_;
    QList<class QPushButton*> chips_;
};
