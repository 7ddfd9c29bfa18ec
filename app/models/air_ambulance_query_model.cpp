/*
 * Turns a stored air-ambulance enquiry into a typed record and answers how to show it and which
 * status comes next. Reading never rejects a document for an absent field: fromMap() fills gaps
 * with empty texts, "pending" or an invalid date. The status stays plain text, and nextStatus()
 * looks it up in the list from sequence().
 */
#include "models/air_ambulance_query_model.h"

#include "core/text.h"

#include <QStringList>

namespace {
// Null becomes an empty text, so callers need no null check before isEmpty().
QString textOf(const Value& v) { return v.isNull() ? QString() : v.isString() ? v.toString() : v.text(); }
} // namespace

AirAmbulanceQueryModel AirAmbulanceQueryModel::fromMap(const ValueMap& data, const QString& id)
{
    AirAmbulanceQueryModel q;
    q.id = id;
    q.patientName = textOf(data.get(QStringLiteral("patientName")));
    q.name = textOf(data.get(QStringLiteral("name")));
    q.phone = textOf(data.get(QStringLiteral("phone")));
    q.email = textOf(data.get(QStringLiteral("email")));
    q.fromLocation = textOf(data.get(QStringLiteral("fromLocation")));
    const Value& airport = data.get(QStringLiteral("toAirport"));
    const QString airportOwnName = airport.isMap() ? textOf(airport[QStringLiteral("name")]) : QString();
    // The nested map's name wins; the flat "toAirportName" serves when the map or its name is
    // absent or empty.
    q.airportName = !airportOwnName.isEmpty() ? airportOwnName : textOf(data.get(QStringLiteral("toAirportName")));
    if (airport.isMap()) {
        q.airportCode = textOf(airport[QStringLiteral("code")]);
        q.airportCity = textOf(airport[QStringLiteral("city")]);
        q.airportState = textOf(airport[QStringLiteral("state")]);
    }
    const Value& status = data.get(QStringLiteral("status"));
    // Only null gives "pending"; a stored empty text stays empty.
    q.status = status.isNull() ? QStringLiteral("pending") : textOf(status);
    if (const Value& notes = data.get(QStringLiteral("adminNotes")); !notes.isNull()) q.adminNotes = textOf(notes);
    if (const Value& created = data.get(QStringLiteral("createdAt")); created.isInstant()) q.createdAt = created.toInstant();
    return q;
}

QString AirAmbulanceQueryModel::displayName() const { return name.isEmpty() ? patientName : name; }

QString AirAmbulanceQueryModel::initials() const
{
    return initialsOf(displayName(), QStringLiteral("?"));
}

const QStringList& AirAmbulanceQueryModel::sequence()
{
    static const QStringList s{QStringLiteral("pending"), QStringLiteral("contacted"), QStringLiteral("quoted"),
        QStringLiteral("confirmed"), QStringLiteral("completed")};
    return s;
}

QString AirAmbulanceQueryModel::nextStatus(const QString& status)
{
    const qsizetype i = sequence().indexOf(status);
    // "quoted" at 2 gives "confirmed"; "completed" at 4 fails 5 < 5, and an unknown text is -1, so
    // both give empty.
    return i >= 0 && i + 1 < sequence().size() ? sequence()[i + 1] : QString();
}
