#pragma once

#include "core/value.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// An appointment booking of the "bookings" collection as the reception desk and the
// all-bookings list read it. Never written back whole: the console changes it only through
// the partial updates below.
struct AdminBookingModel {
    QString id;
    QString doctorName;
    QString patientId;
    QString patientName;     // "Unknown" when absent
    QString status;          // "pending" when absent
    QString appointmentType;
    std::optional<QString> timeSlot;
    QDateTime date;          // an instant; invalid when absent or unreadable
    double consultationFee = 0;
    std::optional<QString> receptionistNotes;
    // Read but not used by any page.
    QString doctorId, bookingType, paymentStatus, cancelReason;
    bool doctorFeePaid = false;

    static AdminBookingModel fromMap(const ValueMap& map, const QString& id);
    // The stored fields fromMap reads (a query for these records need bring no others).
    static const QStringList& storedFields();
    bool operator==(const AdminBookingModel&) const = default;

    bool hasDate() const { return date.isValid(); }
    // The booking's day in local time; invalid without a date.
    QDate localDate() const;
    bool hasNote() const { return receptionistNotes && !receptionistNotes->isEmpty(); }

    // Display texts.
    QString dateText() const;   // "7 Dec 2026" (local day) or "—"
    QString timeText() const;   // the slot or ""
    QString initials() const;   // of the patient's name; "?" when blank
    QString feeText() const;    // "₹500"
    QString typeText() const;   // "follow_up" -> "follow up"
};

// What a row may do with a booking of the given status.
enum class BookingAction { Confirm, Reschedule, Cancel };
QList<BookingAction> bookingActionsFor(const QString& status);

// The partial updates of an appointment (keys in the order they are sent).
namespace AppointmentUpdate {
ValueMap confirm();
// `now` is the local time of the cancellation; an empty reason sends the status only.
ValueMap cancel(const QString& reason, const QDateTime& now);
// The picked day is stored as its local midnight; the time of day lives in the slot text.
ValueMap reschedule(const QDate& day, const QString& timeSlot);
ValueMap note(const QString& text);
} // namespace AppointmentUpdate

// The list filters of a booking list: the status ("all" keeps every one), the trimmed,
// lower-cased query in the patient's name, the doctor's name (when `searchDoctor`) or the id,
// and the local days [from, to] (a bound drops the bookings without a date).
class BookingFilter {
public:
    BookingFilter() = default;
    BookingFilter(const QString& status, const QString& search, bool searchDoctor, const std::optional<QDate>& from,
                  const std::optional<QDate>& to);
    bool accepts(const AdminBookingModel& b) const;
    bool operator==(const BookingFilter&) const = default;

private:
    QString status_ = QStringLiteral("all"), query_;
    bool searchDoctor_ = false, queryAscii_ = true;
    QDateTime fromStart_, toEnd_; // invalid when unbounded
    bool hasFrom_ = false, hasTo_ = false;
};

// The bookings that pass the list filters, in order.
QList<AdminBookingModel> filterBookings(const QList<AdminBookingModel>& bookings, const QString& status,
                                        const QString& search, bool searchDoctor, const std::optional<QDate>& from,
                                        const std::optional<QDate>& to);

// Orders bookings by their instant, newest first, whatever kind their stored date was; bookings
// without a date go last; equal instants keep their order.
void sortByInstant(QList<AdminBookingModel>& bookings);

// The six reasons offered by the cancel dialog, in order.
const QStringList& cancelReasonChoices();
// The cancel dialog's reason: the trimmed typed text, else the selected chip, else "".
QString chosenCancelReason(const QString& typed, const QString& selectedChip);
