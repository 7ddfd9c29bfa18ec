#include "models/call_booking_model.h"

#include "core/clock.h"
#include "models/driver_model.h"
#include "models/record_fields.h"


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
const QString kUpdatedAt = QStringLiteral("updatedAt");
const QString kCreatedByName = QStringLiteral("createdByName");
const QString kPhoneFingerprint = QStringLiteral("phoneFingerprint");

template <typename T>
void putWhenSet(ValueMap& m, const QString& key, const std::optional<T>& v)
{
    if (v) m.append(key, Value(*v));
}

void putDateWhenSet(ValueMap& m, const QString& key, const std::optional<QDateTime>& v)
{
    if (v) m.append(key, isoText(*v));
}

void putWhenNotEmpty(ValueMap& m, const QString& key, const std::optional<QString>& v)
{
    if (hasText(v)) m.append(key, *v);
}

template <typename T>
void take(std::optional<T>& field, const std::optional<T>& given)
{
    if (given) field = given;
}

} // namespace

CallBookingModel CallBookingModel::fromMap(const ValueMap& m, const QString& id)
{
    CallBookingModel b;
    b.id = id;
    b.bookingReference = optionalText(m, kBookingReference);
    b.bookingType = text(m, kBookingType, QStringLiteral("ambulance_call"));
    b.status = text(m, kStatus, QStringLiteral("requested"));
    b.cancelReason = optionalText(m, kCancelReason);
    b.cancelledAt = dateTime(m, kCancelledAt);
    b.completedAt = dateTime(m, kCompletedAt);
    b.operatorId = text(m, kOperatorId);
    b.operatorName = text(m, kOperatorName);
    b.assignedOperatorId = optionalText(m, kAssignedOperatorId);
    b.assignedOperatorName = optionalText(m, kAssignedOperatorName);
    b.callerName = text(m, kCallerName);
    b.callerPhone = text(m, kCallerPhone);
    b.callerRelationship = optionalText(m, kCallerRelationship);
    b.patientName = text(m, kPatientName);
    b.patientPhone = optionalText(m, kPatientPhone);
    b.patientAge = optionalText(m, kPatientAge);
    b.patientGender = optionalText(m, kPatientGender);
    b.serviceType = text(m, kServiceType, QStringLiteral("emergency"));
    b.ambulanceCategory = text(m, kAmbulanceCategory, QStringLiteral("BLS"));
    b.medicalNotes = optionalText(m, kMedicalNotes);
    b.pickupAddress = optionalText(m, kPickupAddress);
    b.pickupLandmark = optionalText(m, kPickupLandmark);
    b.pickupLat = number(m, kPickupLat);
    b.pickupLng = number(m, kPickupLng);
    b.locationSource = optionalText(m, kLocationSource);
    b.locationAccuracyMeters = number(m, kLocationAccuracyMeters);
    b.destinationAddress = optionalText(m, kDestinationAddress);
    b.destinationLandmark = optionalText(m, kDestinationLandmark);
    b.destinationLat = number(m, kDestinationLat);
    b.destinationLng = number(m, kDestinationLng);
    b.priority = text(m, kPriority, QStringLiteral("routine"));
    b.isDraft = m.get(kIsDraft).isTrue();
    b.ambulanceId = optionalText(m, kAmbulanceId);
    b.ambulanceCustomUID = optionalText(m, kAmbulanceCustomUID);
    b.driverId = optionalText(m, kDriverId);
    b.driverName = optionalText(m, kDriverName);
    b.driverPhone = optionalText(m, kDriverPhone);
    b.assignedAt = dateTime(m, kAssignedAt);
    b.acceptedAt = dateTime(m, kAcceptedAt);
    b.createdAt = dateTime(m, kCreatedAt);
    b.createdByName = optionalText(m, kCreatedByName);
    b.phoneFingerprint = optionalText(m, kPhoneFingerprint);
    return b;
}

ValueMap CallBookingModel::toMap() const
{
    ValueMap m;
    m.reserve(44);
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
    putWhenNotEmpty(m, kPatientPhone, patientPhone);
    putWhenNotEmpty(m, kPatientAge, patientAge);
    putWhenNotEmpty(m, kPatientGender, patientGender);
    m.append(kServiceType, serviceType);
    m.append(kAmbulanceCategory, ambulanceCategory);
    putWhenNotEmpty(m, kMedicalNotes, medicalNotes);
    putWhenNotEmpty(m, kPickupAddress, pickupAddress);
    putWhenNotEmpty(m, kPickupLandmark, pickupLandmark);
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
    m.append(kCreatedAt, createdAt ? isoText(*createdAt) : nowText());
    m.append(kUpdatedAt, nowText());
    putWhenSet(m, kCreatedByName, createdByName);
    putWhenSet(m, kPhoneFingerprint, phoneFingerprint);
    return m;
}

CallBookingModel CallBookingModel::copyWith(const Changes& c) const
{
    CallBookingModel b = *this;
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

QString CallBookingModel::displayReference() const
{
    if (hasText(bookingReference)) return *bookingReference;
    if (id.size() <= 6) return id;
    return id.left(6).toUpper();
}

QString CallBookingModel::pickupSummary() const
{
    const QString address = pickupAddress.value_or(QString()).trimmed();
    const QString landmark = pickupLandmark.value_or(QString()).trimmed();
    if (!address.isEmpty() && !landmark.isEmpty()) return address + QStringLiteral(" \u00B7 ") + landmark;
    if (!address.isEmpty()) return address;
    if (!landmark.isEmpty()) return landmark;
    if (!pickupLat || !pickupLng) return QStringLiteral("\u2014");
    return QString::number(*pickupLat, 'f', 4) + QStringLiteral(", ") + QString::number(*pickupLng, 'f', 4);
}

QString CallBookingModel::initials() const
{
    return DriverModel::initialsOf(patientName.isEmpty() ? callerName : patientName);
}

bool CallBookingModel::isActive() const
{
    return status != QLatin1String("completed") && status != QLatin1String("cancelled");
}

const QStringList& CallBookingModel::statuses()
{
    static const QStringList s{QStringLiteral("draft"), QStringLiteral("requested"), QStringLiteral("offered"),
        QStringLiteral("accepted"), QStringLiteral("searching"), QStringLiteral("en_route"), QStringLiteral("arrived"),
        QStringLiteral("patient_onboard"), QStringLiteral("destination"), QStringLiteral("completed"),
        QStringLiteral("cancelled")};
    return s;
}

const QStringList& CallBookingModel::priorities()
{
    static const QStringList s{QStringLiteral("routine"), QStringLiteral("urgent"), QStringLiteral("critical")};
    return s;
}

const QStringList& CallBookingModel::serviceTypes()
{
    static const QStringList s{QStringLiteral("emergency"), QStringLiteral("transfer"), QStringLiteral("event"),
        QStringLiteral("other")};
    return s;
}

const QStringList& CallBookingModel::ambulanceCategories()
{
    static const QStringList s{QStringLiteral("BLS"), QStringLiteral("ALS"), QStringLiteral("ICU"),
        QStringLiteral("Patient Transport")};
    return s;
}

const QStringList& CallBookingModel::locationSources()
{
    static const QStringList s{QStringLiteral("map_pin"), QStringLiteral("manual_entry"),
        QStringLiteral("caller_shared")};
    return s;
}
