/*
 * Turns a status change or a new appointment time into an update of one bookings document.
 * updateStatus and reschedule build the changed fields and pass them to write, which gets a fresh
 * token, sends the update and then awaits reload_.
 */
#include "modules/bookings/booking_writer.h"

#include "core/clock.h"
#include "core/errors.h"
#include "models/admin_booking_model.h"
#include "modules/auth/auth_controller.h"
#include "services/firestore_rest.h"

namespace {
// Built outside the coroutines: brace lists may not live across a suspension.
ValueMap statusOnly(const QString& status) { return ValueMap{{QStringLiteral("status"), status}}; }
} // namespace

BookingWriter::BookingWriter(AuthController* auth, std::function<Task<void>()> reload)
    : auth_(auth), reload_(std::move(reload))
{
}

Task<void> BookingWriter::write(QString id, ValueMap data, QString failureText)
{
    try {
        const QString token = co_await freshToken(auth_);
        co_await FirestoreRest::updateDocument(QStringLiteral("bookings"), id, std::move(data), token);
    } catch (...) {
        // Replaces the cause, a token failure included, with the caller's text.
        throw AppException(failureText);
    }
    // Outside the try, so a failed reload is not reported as a failed write.
    co_await reload_();
}

Task<void> BookingWriter::updateStatus(QString id, QString status, std::optional<QString> reason)
{
    // The reason is used for a cancellation only; a missing one becomes an empty text.
    ValueMap data = status == QLatin1String("cancelled") ? AppointmentUpdate::cancel(reason.value_or(QString()), Clock::now())
                                                          : statusOnly(status);
    co_await write(std::move(id), std::move(data), QStringLiteral("Could not update booking. Try again."));
}

Task<void> BookingWriter::reschedule(QString id, QDate day, QString timeSlot)
{
    co_await write(std::move(id), AppointmentUpdate::reschedule(day, timeSlot),
                             QStringLiteral("Could not reschedule. Try again."));
}
