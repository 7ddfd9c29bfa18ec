/*
 * Moves call bookings between stored maps and typed records, makes changed copies and derives
 * display texts. fromMap() walks the stored entries, finds each key in a shared hash and hands the
 * value to a reading rule for its field's type; toMap() writes the fields back in a fixed order
 * through helpers that decide when an unset or empty value is left out. Records are changed by
 * copyWith(), which leaves the source untouched. A new stored field needs a key constant, a Key
 * value, an index entry, a switch case and a line in toMap().
 */
#include "models/call_booking_model.h"

#include "core/clock.h"
#include "models/driver_model.h"
#include "models/record_fields.h"

#include <QHash>


using namespace RecordFields;

namespace {

// Keys in record order.
const QString kBookingReference = QStringLiteral("bookingReference");
const QString kBookingType = QStringLiteral("bookingType");
const QString kStatus = QStringLiteral("status");
const QString kCancelReason = QStringLiteral("cancelReason");
const QString kCancelledAt = QStringLiteral("cancelledAt");
const QString kCompletedAt = QStringLiteral("completedAt");
const QString kOperatorId = QStringLiteral("operatorId");
const QString kOperatorName = QStringLiteral("operatorName");
const QString kAssignedOperatorId = QStringLiteral("assignedOperatorId");
const QString kAssignedOperatorName = QStringLiteral("assignedOperatorName");
const QString kCallerName = QStringLiteral("callerName");
const QString kCallerPhone = QStringLiteral("callerPhone");
const QString kCallerRelationship = QStringLiteral("callerRelationship");
const QString kPatientName = QStringLiteral("patientName");
const QString kPatientPhone = QStringLiteral("patientPhone");
const QString kPatientAge = QStringLiteral("patientAge");
const QString kPatientGender = QStringLiteral("patientGender");
const QString kServiceType = QStringLiteral("serviceType");
const QString kAmbulanceCategory = QStringLiteral("ambulanceCategory");
const QString kMedicalNotes = QStringLiteral("medicalNotes");
const QString kPickupAddress = QStringLiteral("pickupAddress");
const QString kPickupLandmark = QStringLiteral("pickupLandmark");
const QString kPickupLat = QStringLiteral("pickupLat");
const QString kPickupLng = QStringLiteral("pickupLng");
const QString kLocationSource = QStringLiteral("locationSource");
const QString kLocationAccuracyMeters = QStringLiteral("locationAccuracyMeters");
const QString kDestinationAddress = QStringLiteral("destinationAddress");
const QString kDestinationLandmark = QStringLiteral("destinationLandmark");
const QString kDestinationLat = QStringLiteral("destinationLat");
const QString kDestinationLng = QStringLiteral("destinationLng");
const QString kPriority = QStringLiteral("priority");
const QString kIsDraft = QStringLiteral("isDraft");
const QString kAmbulanceId = QStringLiteral("ambulanceId");
const QString kAmbulanceCustomUID = QStringLiteral("ambulanceCustomUID");
const QString kDriverId = QStringLiteral("driverId");
const QString kDriverName = QStringLiteral("driverName");
const QString kDriverPhone = QStringLiteral("driverPhone");
const QString kAssignedAt = QStringLiteral("assignedAt");
const QString kAcceptedAt = QStringLiteral("acceptedAt");
const QString kCreatedAt = QStringLiteral("createdAt");
// Written by toMap() but absent from Key and keyIndex(), so a stored value is skipped on reading.
const QString kUpdatedAt = QStringLiteral("updatedAt");
const QString kCreatedByName = QStringLiteral("createdByName");
const QString kPhoneFingerprint = QStringLiteral("phoneFingerprint");

// Tests presence, not content: an empty text or a coordinate of 0.0 is still written, and only an
// unset value leaves the key out.
template <typename T>
void putWhenSet(ValueMap& m, const QString& key, const std::optional<T>& v)
{
    if (v) m.append(key, Value(*v));
}

// Dates need their own helper because they are stored as ISO text, not passed to Value directly.
void putDateWhenSet(ValueMap& m, const QString& key, const std::optional<QDateTime>& v)
{
    if (v) m.append(key, isoText(*v));
}

// Drops an empty text as well as an unset one, so a field holding "" comes back as none after a
// write and a read.
void putWhenNotEmpty(ValueMap& m, const QString& key, const std::optional<QString>& v)
{
    if (hasText(v)) m.append(key, *v);
}

// An unset value means "keep what is there". A change can therefore replace a field, even with an
// empty text, but can never clear it back to none.
template <typename T>
void take(std::optional<T>& field, const std::optional<T>& given)
{
    if (given) field = given;
}

} // namespace

namespace {

// Gives each readable key a number, since a switch cannot work on a QString. The values never
// leave this source and are not stored, so their order carries no meaning.
enum class Key {
    BookingReference, BookingType, Status, CancelReason, CancelledAt, CompletedAt, OperatorId, OperatorName,
    AssignedOperatorId, AssignedOperatorName, CallerName, CallerPhone, CallerRelationship, PatientName, PatientPhone,
    PatientAge, PatientGender, ServiceType, AmbulanceCategory, MedicalNotes, PickupAddress, PickupLandmark, PickupLat,
    PickupLng, LocationSource, LocationAccuracyMeters, DestinationAddress, DestinationLandmark, DestinationLat,
    DestinationLng, Priority, IsDraft, AmbulanceId, AmbulanceCustomUID, DriverId, DriverName, DriverPhone, AssignedAt,
    AcceptedAt, CreatedAt, CreatedByName, PhoneFingerprint
};

// Built once, on the first call, and shared by all later reads. A key missing from this table is
// skipped by fromMap() without any error, even if its Key value and switch case exist.
const QHash<QString, Key>& keyIndex()
{
    static const QHash<QString, Key> index{{kBookingReference, Key::BookingReference},
        {kBookingType, Key::BookingType}, {kStatus, Key::Status}, {kCancelReason, Key::CancelReason},
        {kCancelledAt, Key::CancelledAt}, {kCompletedAt, Key::CompletedAt}, {kOperatorId, Key::OperatorId},
        {kOperatorName, Key::OperatorName}, {kAssignedOperatorId, Key::AssignedOperatorId},
        {kAssignedOperatorName, Key::AssignedOperatorName}, {kCallerName, Key::CallerName},
        {kCallerPhone, Key::CallerPhone}, {kCallerRelationship, Key::CallerRelationship},
        {kPatientName, Key::PatientName}, {kPatientPhone, Key::PatientPhone}, {kPatientAge, Key::PatientAge},
        {kPatientGender, Key::PatientGender}, {kServiceType, Key::ServiceType},
        {kAmbulanceCategory, Key::AmbulanceCategory}, {kMedicalNotes, Key::MedicalNotes},
        {kPickupAddress, Key::PickupAddress}, {kPickupLandmark, Key::PickupLandmark}, {kPickupLat, Key::PickupLat},
        {kPickupLng, Key::PickupLng}, {kLocationSource, Key::LocationSource},
        {kLocationAccuracyMeters, Key::LocationAccuracyMeters}, {kDestinationAddress, Key::DestinationAddress},
        {kDestinationLandmark, Key::DestinationLandmark}, {kDestinationLat, Key::DestinationLat},
        {kDestinationLng, Key::DestinationLng}, {kPriority, Key::Priority}, {kIsDraft, Key::IsDraft},
        {kAmbulanceId, Key::AmbulanceId}, {kAmbulanceCustomUID, Key::AmbulanceCustomUID}, {kDriverId, Key::DriverId},
        {kDriverName, Key::DriverName}, {kDriverPhone, Key::DriverPhone}, {kAssignedAt, Key::AssignedAt},
        {kAcceptedAt, Key::AcceptedAt}, {kCreatedAt, Key::CreatedAt}, {kCreatedByName, Key::CreatedByName},
        {kPhoneFingerprint, Key::PhoneFingerprint}};
    return index;
}

// The reading rules, one stored value at a time.
void readText(QString& field, const Value& v, const QString& fallback) { field = v.isNull() ? fallback : v.text(); }
// For optional fields null means none, where the overload above puts in a fallback. Other types
// are taken in their text form, and an empty text stays set.
void readText(std::optional<QString>& field, const Value& v)
{
    if (v.isNull()) field.reset();
    else field = v.text();
}
// Accepts stored numbers only. A number held as text, such as "12.5", is not parsed and leaves the
// field none.
void readNumber(std::optional<double>& field, const Value& v)
{
    if (v.isNumber()) field = v.toDouble();
    else field.reset();
}
// Assigns the whole optional, so a value dateTime() cannot read also clears the field.
void readDate(std::optional<QDateTime>& field, const Value& v) { field = dateTime(v); }

} // namespace

// Missing and null are handled separately: a missing key never reaches the switch and keeps the
// member's default, while a null one gets the fallback written in its case. The two should agree,
// so change a default in both places. No text is checked against lists such as statuses(), so an
// unknown status is kept as it is.
CallBookingModel CallBookingModel::fromMap(const ValueMap& m, const QString& id)
{
    CallBookingModel b;
    b.id = id;
    const auto& index = keyIndex();
    // One pass over the stored keys; keys the record does not hold (id, updatedAt, the dispatch
    // keys) are skipped. A key left out keeps the record's default.
    for (const auto& [key, v] : m) {
        // One hash lookup per stored entry avoids searching the map once for every field of the
        // record.
        const auto it = index.constFind(key);
        if (it == index.constEnd()) continue;
        // Without a default branch, a compiler with switch warnings on can report a Key value that
        // has no case.
        switch (*it) {
        case Key::BookingReference: readText(b.bookingReference, v); break;
        case Key::BookingType: readText(b.bookingType, v, QStringLiteral("ambulance_call")); break;
        case Key::Status: readText(b.status, v, QStringLiteral("requested")); break;
        case Key::CancelReason: readText(b.cancelReason, v); break;
        case Key::CancelledAt: readDate(b.cancelledAt, v); break;
        case Key::CompletedAt: readDate(b.completedAt, v); break;
        case Key::OperatorId: readText(b.operatorId, v, QString()); break;
        case Key::OperatorName: readText(b.operatorName, v, QString()); break;
        case Key::AssignedOperatorId: readText(b.assignedOperatorId, v); break;
        case Key::AssignedOperatorName: readText(b.assignedOperatorName, v); break;
        case Key::CallerName: readText(b.callerName, v, QString()); break;
        case Key::CallerPhone: readText(b.callerPhone, v, QString()); break;
        case Key::CallerRelationship: readText(b.callerRelationship, v); break;
        case Key::PatientName: readText(b.patientName, v, QString()); break;
        case Key::PatientPhone: readText(b.patientPhone, v); break;
        // The age is held as text, so a stored number is converted to its text form and toMap()
        // writes it back as text.
        case Key::PatientAge: readText(b.patientAge, v); break;
        case Key::PatientGender: readText(b.patientGender, v); break;
        case Key::ServiceType: readText(b.serviceType, v, QStringLiteral("emergency")); break;
        case Key::AmbulanceCategory: readText(b.ambulanceCategory, v, QStringLiteral("BLS")); break;
        case Key::MedicalNotes: readText(b.medicalNotes, v); break;
        case Key::PickupAddress: readText(b.pickupAddress, v); break;
        case Key::PickupLandmark: readText(b.pickupLandmark, v); break;
        case Key::PickupLat: readNumber(b.pickupLat, v); break;
        case Key::PickupLng: readNumber(b.pickupLng, v); break;
        case Key::LocationSource: readText(b.locationSource, v); break;
        case Key::LocationAccuracyMeters: readNumber(b.locationAccuracyMeters, v); break;
        case Key::DestinationAddress: readText(b.destinationAddress, v); break;
        case Key::DestinationLandmark: readText(b.destinationLandmark, v); break;
        case Key::DestinationLat: readNumber(b.destinationLat, v); break;
        case Key::DestinationLng: readNumber(b.destinationLng, v); break;
        case Key::Priority: readText(b.priority, v, QStringLiteral("routine")); break;
        // No fallback is needed here: null is not true, so it reads as false.
        case Key::IsDraft: b.isDraft = v.isTrue(); break;
        case Key::AmbulanceId: readText(b.ambulanceId, v); break;
        case Key::AmbulanceCustomUID: readText(b.ambulanceCustomUID, v); break;
        case Key::DriverId: readText(b.driverId, v); break;
        case Key::DriverName: readText(b.driverName, v); break;
        case Key::DriverPhone: readText(b.driverPhone, v); break;
        case Key::AssignedAt: readDate(b.assignedAt, v); break;
        case Key::AcceptedAt: readDate(b.acceptedAt, v); break;
        case Key::CreatedAt: readDate(b.createdAt, v); break;
        case Key::CreatedByName: readText(b.createdByName, v); break;
        case Key::PhoneFingerprint: readText(b.phoneFingerprint, v); break;
        }
    }
    return b;
}

// Does not write the id, which fromMap() takes as its own argument. The result depends on the
// clock as well as on the record, so two calls on an unchanged booking can give different maps; do
// not compare maps to find out whether a booking changed.
ValueMap CallBookingModel::toMap() const
{
    ValueMap m;
    // Each key is appended at most once, 43 in all, so the reserved space covers a fully filled
    // booking.
    m.reserve(44);
    // Unlike the other optional fields, this key is always present, with an explicit null when
    // there is no reference. Reading that null gives none again.
    m.append(kBookingReference, bookingReference ? Value(*bookingReference) : Value());
    m.append(kBookingType, bookingType);
    m.append(kStatus, status);
    putWhenSet(m, kCancelReason, cancelReason);
    putDateWhenSet(m, kCancelledAt, cancelledAt);
    putDateWhenSet(m, kCompletedAt, completedAt);
    m.append(kOperatorId, operatorId);
    m.append(kOperatorName, operatorName);
    putWhenSet(m, kAssignedOperatorId, assignedOperatorId);
    putWhenSet(m, kAssignedOperatorName, assignedOperatorName);
    m.append(kCallerName, callerName);
    m.append(kCallerPhone, callerPhone);
    putWhenSet(m, kCallerRelationship, callerRelationship);
    m.append(kPatientName, patientName);
    // From here the helpers differ by field: an empty patientPhone is left out, while an empty
    // callerRelationship above is still written.
    putWhenNotEmpty(m, kPatientPhone, patientPhone);
    putWhenNotEmpty(m, kPatientAge, patientAge);
    putWhenNotEmpty(m, kPatientGender, patientGender);
    m.append(kServiceType, serviceType);
    m.append(kAmbulanceCategory, ambulanceCategory);
    putWhenNotEmpty(m, kMedicalNotes, medicalNotes);
    putWhenNotEmpty(m, kPickupAddress, pickupAddress);
    putWhenNotEmpty(m, kPickupLandmark, pickupLandmark);
    // Latitude and longitude are written independently, so a map may hold one without the other;
    // pickupSummary() handles that case.
    putWhenSet(m, kPickupLat, pickupLat);
    putWhenSet(m, kPickupLng, pickupLng);
    putWhenSet(m, kLocationSource, locationSource);
    putWhenSet(m, kLocationAccuracyMeters, locationAccuracyMeters);
    putWhenNotEmpty(m, kDestinationAddress, destinationAddress);
    putWhenNotEmpty(m, kDestinationLandmark, destinationLandmark);
    putWhenSet(m, kDestinationLat, destinationLat);
    putWhenSet(m, kDestinationLng, destinationLng);
    m.append(kPriority, priority);
    m.append(kIsDraft, isDraft);
    putWhenSet(m, kAmbulanceId, ambulanceId);
    putWhenSet(m, kAmbulanceCustomUID, ambulanceCustomUID);
    putWhenSet(m, kDriverId, driverId);
    putWhenSet(m, kDriverName, driverName);
    putWhenSet(m, kDriverPhone, driverPhone);
    putDateWhenSet(m, kAssignedAt, assignedAt);
    putDateWhenSet(m, kAcceptedAt, acceptedAt);
    // A booking without a creation time gets the current one in the map only. The record itself
    // stays unset, so a caller that keeps using it must set createdAt or read the map back to hold
    // the same time.
    m.append(kCreatedAt, createdAt ? isoText(*createdAt) : nowText());
    // Stamped at every call, whether or not anything changed.
    m.append(kUpdatedAt, nowText());
    putWhenSet(m, kCreatedByName, createdByName);
    putWhenSet(m, kPhoneFingerprint, phoneFingerprint);
    return m;
}

// Starts from a full copy, so whatever is not handled below, such as the caller, patient and
// operator fields, carries over. Fields are not tied together: setting status to "cancelled" does
// not fill cancelledAt or cancelReason, and the caller must pass them in the same Changes.
CallBookingModel CallBookingModel::copyWith(const Changes& c) const
{
    CallBookingModel b = *this;
    // status and isDraft are not optional in the record, so take(), which needs an optional
    // target, cannot be used for them.
    if (c.status) b.status = *c.status;
    take(b.cancelReason, c.cancelReason);
    take(b.cancelledAt, c.cancelledAt);
    take(b.completedAt, c.completedAt);
    take(b.pickupAddress, c.pickupAddress);
    take(b.pickupLandmark, c.pickupLandmark);
    take(b.pickupLat, c.pickupLat);
    take(b.pickupLng, c.pickupLng);
    take(b.locationSource, c.locationSource);
    take(b.locationAccuracyMeters, c.locationAccuracyMeters);
    take(b.destinationAddress, c.destinationAddress);
    take(b.destinationLat, c.destinationLat);
    take(b.destinationLng, c.destinationLng);
    if (c.isDraft) b.isDraft = *c.isDraft;
    take(b.ambulanceId, c.ambulanceId);
    take(b.ambulanceCustomUID, c.ambulanceCustomUID);
    take(b.driverId, c.driverId);
    take(b.driverName, c.driverName);
    take(b.driverPhone, c.driverPhone);
    take(b.assignedAt, c.assignedAt);
    take(b.acceptedAt, c.acceptedAt);
    return b;
}

// Falls back to the id when there is no reference. An id of up to six characters is shown
// unchanged, so "ab12" stays "ab12"; a longer one is cut and upper-cased, so "ab12cd34" becomes
// "AB12CD". The short form is for display and need not be unique.
QString CallBookingModel::displayReference() const
{
    if (hasText(bookingReference)) return *bookingReference;
    if (id.size() <= 6) return id;
    return id.left(6).toUpper();
}

// Picks the best description available: address and landmark together, then either alone, then
// coordinates, then a dash.
QString CallBookingModel::pickupSummary() const
{
    // Trimming comes before the tests so that a text of blanks counts as empty and falls through
    // to the next choice.
    const QString address = pickupAddress.value_or(QString()).trimmed();
    const QString landmark = pickupLandmark.value_or(QString()).trimmed();
    if (!address.isEmpty() && !landmark.isEmpty()) return address + QStringLiteral(" \u00B7 ") + landmark;
    if (!address.isEmpty()) return address;
    if (!landmark.isEmpty()) return landmark;
    // Both coordinates are required; one alone gives the dash, and the check also guards the
    // dereferences below.
    if (!pickupLat || !pickupLng) return QStringLiteral("\u2014");
    // Four fixed decimals, zeros included: 10.5 and 20.123456 give "10.5000, 20.1235".
    return QString::number(*pickupLat, 'f', 4) + QStringLiteral(", ") + QString::number(*pickupLng, 'f', 4);
}

// The caller stands in only when patientName is truly empty; it is not trimmed first, so a name of
// blanks is still passed on.
QString CallBookingModel::initials() const
{
    return DriverModel::initialsOf(patientName.isEmpty() ? callerName : patientName);
}

// Defined by exclusion: "draft" counts as active, and so does any status text this code does not
// know. A new final status must be added here, or its bookings stay active.
bool CallBookingModel::isActive() const
{
    return status != QLatin1String("completed") && status != QLatin1String("cancelled");
}

// The returned reference is to a list that lives until the program ends, so callers may hold it.
// It offers the known values but restricts nothing, as fromMap() and copyWith() accept any text.
const QStringList& CallBookingModel::statuses()
{
    static const QStringList s{QStringLiteral("draft"), QStringLiteral("requested"), QStringLiteral("offered"),
        QStringLiteral("accepted"), QStringLiteral("searching"), QStringLiteral("en_route"), QStringLiteral("arrived"),
        QStringLiteral("patient_onboard"), QStringLiteral("destination"), QStringLiteral("completed"),
        QStringLiteral("cancelled")};
    return s;
}

// Listed from least to most pressing; "routine" is also what fromMap() uses for a null priority.
const QStringList& CallBookingModel::priorities()
{
    static const QStringList s{QStringLiteral("routine"), QStringLiteral("urgent"), QStringLiteral("critical")};
    return s;
}

// "emergency" doubles as the fallback for a null serviceType, so renaming it means changing
// fromMap() too.
const QStringList& CallBookingModel::serviceTypes()
{
    static const QStringList s{QStringLiteral("emergency"), QStringLiteral("transfer"), QStringLiteral("event"),
        QStringLiteral("other")};
    return s;
}

// Holds the same four texts as AmbulanceModel::types() but as a separate list, so an addition to
// one does not reach the other.
const QStringList& CallBookingModel::ambulanceCategories()
{
    static const QStringList s{QStringLiteral("BLS"), QStringLiteral("ALS"), QStringLiteral("ICU"),
        QStringLiteral("Patient Transport")};
    return s;
}

// locationSource has no fallback: a booking stored without one stays none, not one of these.
const QStringList& CallBookingModel::locationSources()
{
    static const QStringList s{QStringLiteral("map_pin"), QStringLiteral("manual_entry"),
        QStringLiteral("caller_shared")};
    return s;
}
