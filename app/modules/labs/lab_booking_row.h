#pragma once

#include "core/task.h"
#include "models/lab_booking_model.h"
#include "widgets/color_pane.h"
#include "widgets/form_dialog.h"

#include <QPointer>

#include <functional>

class BusyButton;
class LabsController;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The PDF the staff member picks for a report: a file dialog over `window`, filtered to PDF
// files; "" when closed without a choice. Tests put a chosen path in its place.
QString pickReportFile(QWidget* window);
void setReportPickerForTesting(std::function<QString()> pick);

// The pill of a lab-booking status: the word with "_" shown as a space, coloured by status.
QLabel* labStatusBadge(const QString& status);

// One lab booking: patient, lab identifier, status, the report link, the next step (or the
// report upload) and "Cancel". Children end with "_" + the booking id: "labBookingRow_",
// "labBookingStatus_", "labReport_", "labStep_", "labUpload_", "labCancel_".
class LabBookingRow : public ColorPane {
    Q_OBJECT
public:
    LabBookingRow(LabsController* controller, LabBookingModel booking, QWidget* parent = nullptr);
    const LabBookingModel& booking() const { return booking_; }

    static constexpr int kHeight = 104;

private:
    void pickAndUploadReport();
    void showCancelDialog();
    void showUploading();

    LabsController* controller_;
    LabBookingModel booking_;
    BusyButton* upload_ = nullptr;
    QWidget* uploadingFace_ = nullptr;
};

// "Cancel lab booking": the reason, "Go back" and "Cancel booking". The dialog stays open
// while the cancellation is written; a failure shows under the reason, which stays.
// Children: "cancelLabReason", "cancelLabBack", "cancelLabConfirm", "cancelLabError".
class CancelLabBookingDialog : public FormDialog {
    Q_OBJECT
public:
    CancelLabBookingDialog(LabsController* controller, QString bookingId, QWidget* parent = nullptr);
    QString reason() const; // trimmed

protected:
    void submit() override;
    void render() override;

private:
    LabsController* controller_;
    QString bookingId_;
    QPlainTextEdit* reason_;
};
