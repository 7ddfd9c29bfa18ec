#pragma once

#include "models/call_booking_model.h"

#include <QWidget>

#include <optional>

class CallCentreController;
class QLineEdit;
class QPlainTextEdit;

// Left panel of the workspace: caller, patient, service and notes of the open booking. Every
// change goes straight into the open booking; the text fields are refilled only when another
// booking is opened, so typing keeps its text and cursor.
class CallerPanel : public QWidget {
    Q_OBJECT
public:
    explicit CallerPanel(CallCentreController* controller, QWidget* parent = nullptr);

    // The booking with the given keys replaced, through its stored form (a missing createdAt
    // becomes now; an optional text cleared to "" stays "").
    static CallBookingModel _withField(const CallBookingModel& booking, const QList<QPair<QString, QString>>& fields);

private:
    void onDraftChanged();
    void _refreshControllers();
    void setField(const QString& key, const QString& value);

    CallCentreController* controller_;
    std::optional<QString> lastDraftId_;
    QLineEdit* callerName_;
    QLineEdit* callerPhone_;
    QLineEdit* patientName_;
    QLineEdit* patientPhone_;
    QLineEdit* patientAge_;
    QPlainTextEdit* medicalNotes_;
    QLineEdit* pickupLandmark_;
    bool filling_ = false;
};
