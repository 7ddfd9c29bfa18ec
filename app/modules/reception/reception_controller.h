#pragma once

#include "core/async.h"
#include "core/state/controller.h"
#include "core/state/observable.h"
#include "core/task.h"
#include "core/value.h"
#include "models/admin_booking_model.h"
#include "modules/bookings/booking_writer.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class AuthController;

// The reception desk of the signed-in receptionist's linked doctor: that doctor's
// appointments, the patients' phones, today's counts, the all-bookings filters and the writes.
class ReceptionController : public Controller {
    Q_OBJECT
public:
    ReceptionController();

    AuthController* auth;
    Observable<QList<AdminBookingModel>> bookings; // by date, newest first
    Observable<bool> isLoading{true};
    Observable<QString> errorText;                 // of the last load; empty when none
    Observable<QHash<QString, QString>> patientPhones;
    Observable<QString> searchText;
    Observable<QString> statusFilter{QStringLiteral("all")};
    Observable<std::optional<QDate>> fromDate, toDate; // local days

    std::optional<QString> linkedDoctorId() const;
    std::optional<QString> linkedDoctorName() const;
    bool hasLinkedDoctor() const;

    void onInit() override;
    // Loads the linked doctor's appointments, then the phones still missing. Only the latest
    // of overlapping loads is applied; a failure leaves the list and sets `errorText`.
    Task<void> loadBookings();
    QString phoneFor(const QString& patientId) const;

    QList<AdminBookingModel> todaysBookings() const; // on the local calendar day of now
    int todayCount(const QString& status) const;
    QList<AdminBookingModel> filteredBookings() const;
    void clearDateFilter();

    // The writes; each completes once the list has reloaded, or throws its failure text
    // (AppException).
    Task<void> updateStatus(QString id, QString status, std::optional<QString> reason = std::nullopt);
    Task<void> reschedule(QString id, QDate day, QString timeSlot);
    Task<void> saveReceptionistNote(QString id, QString text);

    static const QString kLoadFailed;

private:
    Task<void> _loadPatientPhones(QString token);
    Task<void> lookUpPhone(QString patientId, QString token);

    SequenceGuard loads_;
    BookingWriter writer_;
};
