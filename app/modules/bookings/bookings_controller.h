#pragma once

#include "core/async.h"
#include "core/state/controller.h"
#include "core/state/observable.h"
#include "core/task.h"
#include "core/value.h"
#include "models/admin_booking_model.h"
#include "modules/bookings/booking_writer.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class AuthController;

// The all-bookings list: the bookings of one type (and one doctor), the doctor options, the
// local filters and the appointment writes.
class BookingsController : public Controller {
    Q_OBJECT
public:
    BookingsController();

    struct DoctorOption {
        QString id, name;
        bool operator==(const DoctorOption&) const = default;
    };

    AuthController* auth;
    Observable<QList<AdminBookingModel>> bookings;
    Observable<bool> isLoading{false};
    Observable<QString> errorText;
    Observable<QString> searchText;
    Observable<QString> statusFilter{QStringLiteral("all")};
    Observable<QString> doctorFilter{QStringLiteral("all")};
    Observable<QString> typeFilter{QStringLiteral("appointment")};
    Observable<std::optional<QDate>> fromDate, toDate; // local days
    Observable<QList<DoctorOption>> doctorOptions;

    void onInit() override;
    // Only the latest of overlapping loads is applied; a failure keeps the list and sets `errorText`.
    Task<void> loadBookings();
    QList<AdminBookingModel> filteredBookings() const;
    QString totalCount() const;
    void clearDateFilter();

    // Complete once the list has reloaded; a failure throws its text (AppException).
    Task<void> updateStatus(QString id, QString status, std::optional<QString> reason = std::nullopt);
    Task<void> reschedule(QString id, QDate day, QString timeSlot);

    static const QString kLoadFailed;

private:
    Task<void> _loadDoctors();
    BookingWriter writer_;
    SequenceGuard loads_;
};
