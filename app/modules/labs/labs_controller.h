#pragma once

#include "core/async.h"
#include "core/state/controller.h"
#include "core/state/observable.h"
#include "core/task.h"
#include "core/value.h"
#include "models/lab_booking_model.h"
#include "models/lab_model.h"

#include <QList>
#include <QSet>
#include <QString>

class AuthController;

// The labs page: the laboratories directory with its hospital options, and the lab bookings
// with their status steps, cancellation and report upload.
class LabsController : public Controller {
    Q_OBJECT
public:
    LabsController();

    AuthController* auth; // the session, looked up at construction

    // Laboratories.
    Observable<QList<LabModel>> labs;           // sorted by name
    Observable<bool> isLoading{true};
    Observable<QString> searchText;             // as typed
    Observable<QList<ValueMap>> hospitalOptions; // stored hospital maps with "id", by name (case-sensitive)
    Observable<bool> isLoadingHospitals{true};
    Observable<QString> labsError;              // the standing labs load failure, "" when none

    // Lab bookings.
    Observable<QList<LabBookingModel>> labBookings; // newest first
    Observable<bool> isLoadingBookings{true};
    Observable<QString> bookingSearchText;      // as typed
    Observable<QString> statusFilter{QStringLiteral("all")};
    Observable<QString> bookingsError;          // the standing bookings load failure, "" when none
    Observable<QSet<QString>> uploadingIds;     // bookings whose report upload runs

    // The last load failure of either list.
    Observable<QString> errorText;

    static constexpr qint64 kMaxReportBytes = 20LL * 1024 * 1024;

    void onInit() override; // starts the three loads

    // Loads never fail to their caller; only the latest of overlapping loads is applied.
    Task<void> loadLabs();
    Task<void> loadHospitalOptions(); // a failure is dropped
    Task<void> loadBookings();

    QList<LabModel> filteredLabs() const;
    QList<LabBookingModel> filteredBookings() const;

    // Writes fail with the failure of the write (or the token refresh) and reload their list
    // after a successful write.
    Task<void> createLab(LabModel lab);
    Task<void> updateLab(QString id, ValueMap data);
    Task<void> setActive(QString id, bool isActive);
    // "LB" and the next number of the shared counter (the counter advances).
    Task<QString> generateNextCustomUID();

    Task<void> setBookingStatus(QString bookingId, QString status);
    Task<void> cancelBooking(QString bookingId, QString reason);
    // Uploads the PDF at `path` as "lab_reports/<id>.pdf", then writes the booking's reportUrl
    // and status "report_ready" together with its "reports" record in one commit. Refuses a
    // file that is not a PDF or is larger than kMaxReportBytes, and a booking whose upload
    // runs. The booking list is reloaded once the upload has started, whatever the outcome.
    Task<void> uploadReport(QString bookingId, QString path);

    // The name of a hospital option, none when no option has that id.
    std::optional<QString> hospitalNameOf(const QString& hospitalId) const;

    // Throws AppException with the message to show when the file cannot be a report.
    static void checkReportFile(const QString& path);

private:
    Task<void> writeBooking(QString bookingId, ValueMap data);
    void setUploading(const QString& bookingId, bool on);

    SequenceGuard labLoads_, optionLoads_, bookingLoads_;
};
