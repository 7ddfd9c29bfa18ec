#pragma once

#include "core/value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// A lab booking: a "bookings" document with bookingType "lab", written by the patient app and
// moved along its status chain here.
struct LabBookingModel {
    QString id;
    QString patientId;
    QString patientName = QStringLiteral("Unknown");
    std::optional<QString> contactNumber, labId, labCustomUID, reportUrl;
    QString status = QStringLiteral("pending");
    QDateTime createdAt; // invalid when absent or unreadable

    static LabBookingModel fromMap(const ValueMap& data, const QString& id);
    // Initials of the patient name: "?" without a name part.
    QString initials() const;
};

// The lab-booking status chain: pending -> confirmed -> sample_collected -> report_ready ->
// completed; "cancelled" is reachable from every status with a next step.
namespace LabStatus {
const QStringList& chain();
// The chain followed by "cancelled": the status chips' values.
const QStringList& filterWords();
// The entry after `status` in the chain; none for "completed", "cancelled" and unknown words.
std::optional<QString> next(const QString& status);
// The plain step button's caption for a next status ("Confirm", "Mark sample collected", ...).
QString stepLabel(const QString& nextStatus);
// The status word with "_" shown as a space.
QString display(const QString& status);
} // namespace LabStatus
