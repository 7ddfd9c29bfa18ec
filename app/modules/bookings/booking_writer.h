#pragma once

#include "core/task.h"
#include "core/value.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class AuthController;

// The appointment writes of a booking list (all bookings, the reception desk). Each completes
// with an empty text on success, after the list has been reloaded, else with its failure text.
class BookingWriter {
public:
    BookingWriter(AuthController* auth, std::function<Task<void>()> reload);

    Task<QString> updateStatus(QString id, QString status, std::optional<QString> reason);
    Task<QString> reschedule(QString id, QDate day, QString timeSlot);
    Task<QString> write(QString id, ValueMap data, QString failureText);

private:
    AuthController* auth_;
    std::function<Task<void>()> reload_;
};
