#pragma once

#include "models/ambulance_booking_model.h"

#include <QList>
#include <QString>

// The requests list's order and filter, as plain functions over the loaded requests.
namespace AmbulanceRequests {

// Newest `createdAt` first; a request without one counts as 1 January 2000, local midnight.
void sortNewestFirst(QList<AmbulanceBookingModel>& requests);

// The requests of the chosen status ("all": every one) whose patient name, contact number or
// document id contains the trimmed search text, ignoring case. In the given order.
QList<AmbulanceBookingModel> filtered(const QList<AmbulanceBookingModel>& requests, const QString& statusFilter,
                                      const QString& search);

// "<from> → <to>" of a request row, or "" when it has neither a pickup place nor a destination.
QString routeText(const AmbulanceBookingModel& request);

// The reason of a cancel dialog: the trimmed typed text, else the chosen chip, else "".
QString cancelReason(const QString& typed, const std::optional<QString>& chip);

} // namespace AmbulanceRequests
