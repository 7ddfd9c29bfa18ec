/*
 * Reads and writes audit entries of call bookings and words the descriptions for status changes.
 * An entry read and written again gains the defaults for what was missing, since toMap() leaves
 * out only an unset note.
 */
#include "models/booking_event_model.h"

#include "core/clock.h"
#include "models/record_fields.h"

#include <QHash>

using namespace RecordFields;

BookingEventModel BookingEventModel::fromMap(const ValueMap& m)
{
    BookingEventModel e;
    e.bookingId = text(m, QStringLiteral("bookingId"));
    e.bookingReference = text(m, QStringLiteral("bookingReference"));
    e.type = text(m, QStringLiteral("type"), QStringLiteral("requested"));
    e.description = text(m, QStringLiteral("description"));
    e.actor = text(m, QStringLiteral("actor"), QStringLiteral("System"));
    e.note = optionalText(m, QStringLiteral("note"));
    // The current time stands in for an unreadable date, so reading the same such entry twice can
    // give two different times.
    e.at = dateTime(m, QStringLiteral("at")).value_or(Clock::now());
    return e;
}

ValueMap BookingEventModel::toMap() const
{
    ValueMap m;
    m.reserve(7);
    m.append(QStringLiteral("bookingId"), bookingId);
    m.append(QStringLiteral("bookingReference"), bookingReference);
    m.append(QStringLiteral("type"), type);
    m.append(QStringLiteral("description"), description);
    m.append(QStringLiteral("actor"), actor);
    if (note) m.append(QStringLiteral("note"), *note);
    // Written as text through isoText(), not as a timestamp value.
    m.append(QStringLiteral("at"), isoText(at));
    return m;
}

// The table is built once, on the first call. A status outside it is still described by its raw
// text: "requested" gives "Status: requested", so a new status works before it has wording here.
QString BookingEventModel::statusDescription(const QString& status)
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("en_route"), QStringLiteral("Vehicle en route to pickup")},
        {QStringLiteral("arrived"), QStringLiteral("Vehicle arrived at pickup")},
        {QStringLiteral("patient_onboard"), QStringLiteral("Patient on board")},
        {QStringLiteral("destination"), QStringLiteral("Reached destination")},
        {QStringLiteral("completed"), QStringLiteral("Trip completed")},
        {QStringLiteral("cancelled"), QStringLiteral("Booking cancelled")},
        {QStringLiteral("searching"), QStringLiteral("Searching for a vehicle")},
        {QStringLiteral("offered"), QStringLiteral("Offer sent to driver")},
        {QStringLiteral("accepted"), QStringLiteral("Driver accepted")},
    };
    const auto it = texts.constFind(status);
    return it != texts.constEnd() ? *it : QStringLiteral("Status: ") + status;
}
