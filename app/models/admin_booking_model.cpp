/*
 * Turns stored booking maps into records, formats those for display, narrows and orders lists of
 * them, and builds the small maps that update a booking. The status text ties these together: it
 * is read with a default, selects the actions of a row, is matched by the filter and is rewritten
 * by confirm, cancel and reschedule. A BookingFilter prepares its query and day bounds once at
 * construction, and accepts then tests each booking against them.
 */
#include "models/admin_booking_model.h"

#include "core/local_time.h"
#include "core/text.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// A stored value as text; a null (or absent) value gives none.
std::optional<QString> textOf(const Value& v)
{
    if (v.isNull()) return std::nullopt;
    // Other types are converted, not dropped: a stored integer 12 gives "12".
    return v.text();
}

QString textOr(const Value& v, const QString& fallback) { return textOf(v).value_or(fallback); }

} // namespace

// Defaults replace only absent or null fields; a stored empty patientName stays empty and does not
// become "Unknown". A field newly read here must also be added to storedFields, or a query limited
// to that list will not bring it.
AdminBookingModel AdminBookingModel::fromMap(const ValueMap& map, const QString& id)
{
    AdminBookingModel b;
    b.id = id;
    b.doctorName = textOr(map.get(QStringLiteral("doctorName")), {});
    b.patientId = textOr(map.get(QStringLiteral("patientId")), {});
    b.patientName = textOr(map.get(QStringLiteral("patientName")), QStringLiteral("Unknown"));
    b.status = textOr(map.get(QStringLiteral("status")), QStringLiteral("pending"));
    b.appointmentType = textOr(map.get(QStringLiteral("appointmentType")), {});
    b.timeSlot = textOf(map.get(QStringLiteral("timeSlot")));
    b.date = LocalTime::instantOf(map.get(QStringLiteral("date")));
    const Value& fee = map.get(QStringLiteral("consultationFee"));
    // Text is not parsed: a fee stored as "500" counts as 0.
    b.consultationFee = fee.isNumber() ? fee.toDouble() : 0.0;
    b.receptionistNotes = textOf(map.get(QStringLiteral("receptionistNotes")));
    b.doctorId = textOr(map.get(QStringLiteral("doctorId")), {});
    b.bookingType = textOr(map.get(QStringLiteral("bookingType")), {});
    b.paymentStatus = textOr(map.get(QStringLiteral("paymentStatus")), {});
    b.cancelReason = textOr(map.get(QStringLiteral("cancelReason")), {});
    b.doctorFeePaid = map.get(QStringLiteral("doctorFeePaid")).isTrue();
    return b;
}

const QStringList& AdminBookingModel::storedFields()
{
    static const QStringList fields{QStringLiteral("doctorName"), QStringLiteral("patientId"),
        QStringLiteral("patientName"), QStringLiteral("status"), QStringLiteral("appointmentType"),
        QStringLiteral("timeSlot"), QStringLiteral("date"), QStringLiteral("consultationFee"),
        QStringLiteral("receptionistNotes"), QStringLiteral("doctorId"), QStringLiteral("bookingType"),
        QStringLiteral("paymentStatus"), QStringLiteral("cancelReason"), QStringLiteral("doctorFeePaid")};
    return fields;
}

// Converting before taking the day matters: 20:00 UTC is already 01:30 of the next day at
// UTC+5:30.
QDate AdminBookingModel::localDate() const { return date.isValid() ? date.toLocalTime().date() : QDate(); }

QString AdminBookingModel::dateText() const
{
    if (!date.isValid()) return QStringLiteral("—");
    return LocalTime::format(date, QStringLiteral("d MMM yyyy"));
}

QString AdminBookingModel::timeText() const { return timeSlot.value_or(QString()); }

QString AdminBookingModel::initials() const
{
    return initialsOf(patientName, QStringLiteral("?"));
}

QString AdminBookingModel::feeText() const
{
    // Halves round away from zero, so 499.5 shows as 500.
    const double rounded = std::round(consultationFee);
    // The bound keeps the cast within qint64; larger values and NaN fail the test and are printed
    // as doubles. The cast also turns the -0.0 that -0.4 rounds to into a plain 0.
    const QString digits = std::fabs(rounded) < 1e18 ? QString::number(qint64(rounded))
                                                     : QString::number(rounded, 'f', 0);
    return QStringLiteral("₹") + digits;
}

QString AdminBookingModel::typeText() const
{
    // replace edits in place, so it works on a copy and the stored type keeps its underscores.
    QString t = appointmentType;
    return t.replace(u'_', u' ');
}

QList<BookingAction> bookingActionsFor(const QString& status)
{
    if (status == QLatin1String("pending")) return {BookingAction::Confirm, BookingAction::Cancel};
    if (status == QLatin1String("confirmed")) return {BookingAction::Reschedule, BookingAction::Cancel};
    // Any other status, such as "cancelled", offers no action. The comparisons are exact,
    // including case.
    return {};
}

namespace AppointmentUpdate {

ValueMap confirm() { return ValueMap{{QStringLiteral("status"), QStringLiteral("confirmed")}}; }

ValueMap cancel(const QString& reason, const QDateTime& now)
{
    ValueMap m{{QStringLiteral("status"), QStringLiteral("cancelled")}};
    // The reason and the time of cancellation are sent together or not at all. A reason of blanks
    // would count as given here; chosenCancelReason trims typed text beforehand.
    if (!reason.isEmpty()) {
        m.set(QStringLiteral("cancelReason"), reason);
        m.set(QStringLiteral("cancelledAt"), LocalTime::localIsoText(now));
    }
    return m;
}

ValueMap reschedule(const QDate& day, const QString& timeSlot)
{
    // startOfDay gives the first moment that exists on that day, which is later than 00:00 where a
    // clock change skips midnight. Rescheduling also sets the status to confirmed, whatever it
    // was.
    return ValueMap{{QStringLiteral("date"), day.startOfDay()},
                    {QStringLiteral("timeSlot"), timeSlot},
                    {QStringLiteral("status"), QStringLiteral("confirmed")}};
}

// An empty text is still sent, which blanks the stored note; hasNote then reports none.
ValueMap note(const QString& text) { return ValueMap{{QStringLiteral("receptionistNotes"), text}}; }

} // namespace AppointmentUpdate

namespace {
bool isAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80) return false;
    return true;
}

char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

// Whether lower-cased `text` holds the lower-cased `query`; without allocating for ASCII texts,
// where lowering a character at a time is the same.
bool containsLowered(const QString& text, const QString& query, bool queryAscii)
{
    // Non-ASCII text needs the full Unicode lowering even for an ASCII query, since a character
    // such as the Kelvin sign lowers to a plain "k". The query must already be lower-cased, as
    // only the text is lowered here.
    if (!queryAscii || !isAscii(text)) return text.toLower().contains(query);
    const char16_t* t = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* q = reinterpret_cast<const char16_t*>(query.utf16());
    const qsizetype n = text.size(), m = query.size();
    // An empty query matches everything, and must leave before the loop takes q[0] as a first
    // character.
    if (m == 0) return true;
    // The bound keeps t[i + k] inside the text: with n = 5 and m = 3, i runs from 0 to 2. A query
    // longer than the text never enters the loop.
    for (qsizetype i = 0; i + m <= n; ++i) {
        if (asciiLower(t[i]) != q[0]) continue;
        // The first character has already matched, so comparison resumes at the second.
        qsizetype k = 1;
        while (k < m && asciiLower(t[i + k]) == q[k]) ++k;
        if (k == m) return true;
    }
    return false;
}
} // namespace

BookingFilter::BookingFilter(const QString& status, const QString& search, bool searchDoctor,
                             const std::optional<QDate>& from, const std::optional<QDate>& to)
    : status_(status), query_(search.trimmed().toLower()), searchDoctor_(searchDoctor), hasFrom_(from.has_value()),
      hasTo_(to.has_value())
{
    // Computed once from the lowered query, so accepts need not scan it again for each booking.
    queryAscii_ = isAscii(query_);
    if (from) fromStart_ = LocalTime::dayWindow(*from).start;
    if (to) toEnd_ = LocalTime::dayWindow(*to).end;
}

bool BookingFilter::accepts(const AdminBookingModel& b) const
{
    // "all" switches the status test off; any other value must match exactly.
    if (status_ != QLatin1String("all") && b.status != status_) return false;
    // One hit in any searched field is enough, so the booking is dropped only when all of them
    // miss.
    if (!query_.isEmpty() && !containsLowered(b.patientName, query_, queryAscii_)
        && !(searchDoctor_ && containsLowered(b.doctorName, query_, queryAscii_))
        && !containsLowered(b.id, query_, queryAscii_))
        return false;
    // The start is inclusive and the end below is exclusive, so the same day as both bounds keeps
    // that whole day. The date's validity is tested before the comparison, because an invalid date
    // has no place in the range.
    if (hasFrom_ && (!b.hasDate() || b.date < fromStart_)) return false;
    if (hasTo_ && (!b.hasDate() || !(b.date < toEnd_))) return false;
    return true;
}

QList<AdminBookingModel> filterBookings(const QList<AdminBookingModel>& bookings, const QString& status,
                                        const QString& search, bool searchDoctor, const std::optional<QDate>& from,
                                        const std::optional<QDate>& to)
{
    // Built outside the loop, so the query is lowered and the day bounds are worked out once for
    // the whole list.
    const BookingFilter filter(status, search, searchDoctor, from, to);
    QList<AdminBookingModel> out;
    for (const AdminBookingModel& b : bookings)
        if (filter.accepts(b)) out.append(b);
    return out;
}

void sortByInstant(QList<AdminBookingModel>& bookings)
{
    std::stable_sort(bookings.begin(), bookings.end(), [](const AdminBookingModel& a, const AdminBookingModel& b) {
        // When just one of the two has a date, that one goes first. Two undated bookings fall
        // through to false, so they count as equal and the stable sort keeps their order, as the
        // strict ordering it requires demands.
        if (a.hasDate() != b.hasDate()) return a.hasDate();
        return a.hasDate() && b.date < a.date;
    });
}

const QStringList& cancelReasonChoices()
{
    static const QStringList reasons{QStringLiteral("Doctor unavailable"), QStringLiteral("Emergency"),
                                     QStringLiteral("Patient no-show"),   QStringLiteral("Rescheduling required"),
                                     QStringLiteral("Public holiday"),    QStringLiteral("Clinic closed")};
    return reasons;
}

QString chosenCancelReason(const QString& typed, const QString& selectedChip)
{
    // Typed blanks trim to nothing, so they do not hide the selected chip.
    const QString t = typed.trimmed();
    return t.isEmpty() ? selectedChip : t;
}
