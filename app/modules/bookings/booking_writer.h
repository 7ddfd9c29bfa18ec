#pragma once

#include "core/task.h"
#include "core/value.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class AuthController;

// The appointment writes of a booking list (all bookings, the reception desk). Each completes
// after the list has been reloaded, or throws AppException with its failure text.
class BookingWriter {
public:
    BookingWriter(AuthController* auth, std::function<Task<void>()> reload);

    Task<void> updateStatus(QString id, QString status, std::optional<QString> reason);
    Task<void> reschedule(QString id, QDate day, QString timeSlot);
    Task<void> write(QString id, ValueMap data, QString failureText);

private:
    AuthController* auth_;
    std::function<Task<void>()> reload_;
};
