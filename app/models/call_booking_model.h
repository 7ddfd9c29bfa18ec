/*
 * Carries one ambulance call booking between its stored map and the code that works on it. A
 * record comes in through fromMap, which takes the document id separately, is changed by deriving
 * another record with copyWith, and goes out through toMap. Vehicle selection reads it as well:
 * the open booking supplies the category and pickup position, while other active bookings in the
 * queue rule out the vehicles they hold. The optional fields keep an unknown value apart from an
 * empty text or a zero.
 */
#pragma once

#include "core/value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// One call-centre booking: a "bookings" document whose bookingType is "ambulance_call".
// Immutable by convention: changes make a new record (copyWith, or toMap/fromMap).
struct CallBookingModel {
    // Dispatch::eligibleVehicles compares ids to tell the open booking from the rest of the queue.
    QString id; // document id; empty for a draft never stored

    std::optional<QString> bookingReference;
    QString bookingType = QStringLiteral("ambulance_call");
    QString status = QStringLiteral("requested");
    std::optional<QString> cancelReason;
    std::optional<QDateTime> cancelledAt;
    std::optional<QDateTime> completedAt;
    QString operatorId;
    QString operatorName;
    std::optional<QString> assignedOperatorId;
    std::optional<QString> assignedOperatorName;
    QString callerName;
    QString callerPhone;
    std::optional<QString> callerRelationship;
    QString patientName;
    std::optional<QString> patientPhone;
    std::optional<QString> patientAge;
    std::optional<QString> patientGender;
    QString serviceType = QStringLiteral("emergency");
    // Compared exactly, case included, with a vehicle's type during selection; an empty value or
    // "Patient Transport" accepts every type.
    QString ambulanceCategory = QStringLiteral("BLS");
    std::optional<QString> medicalNotes;
    std::optional<QString> pickupAddress;
    std::optional<QString> pickupLandmark;
    // Useful only as a pair: with either half missing no distance can be worked out, and vehicles
    // are then ordered by customUID.
    std::optional<double> pickupLat;
    std::optional<double> pickupLng;
    std::optional<QString> locationSource;
    std::optional<double> locationAccuracyMeters;
    std::optional<QString> destinationAddress;
    std::optional<QString> destinationLandmark;
    std::optional<double> destinationLat;
    std::optional<double> destinationLng;
    QString priority = QStringLiteral("routine");
    bool isDraft = false;
    // While the booking is active, a non-empty value here keeps that vehicle from being offered to
    // other bookings.
    std::optional<QString> ambulanceId;
    std::optional<QString> ambulanceCustomUID;
    std::optional<QString> driverId;
    std::optional<QString> driverName;
    std::optional<QString> driverPhone;
    std::optional<QDateTime> assignedAt;
    std::optional<QDateTime> acceptedAt;
    std::optional<QDateTime> createdAt;
    std::optional<QString> createdByName;
    std::optional<QString> phoneFingerprint;

    // Fields copyWith may set; an omitted (none) value keeps the record's field.
    struct Changes {
        // Each member has a default, so a caller can name just what it changes, as in
        // copyWith({.status = s}); designated initialisers must follow this declaration order.
        std::optional<QString> status = std::nullopt;
        std::optional<QString> cancelReason = std::nullopt;
        std::optional<QDateTime> cancelledAt = std::nullopt;
        std::optional<QDateTime> completedAt = std::nullopt;
        std::optional<QString> pickupAddress = std::nullopt;
        std::optional<QString> pickupLandmark = std::nullopt;
        std::optional<double> pickupLat = std::nullopt;
        std::optional<double> pickupLng = std::nullopt;
        std::optional<QString> locationSource = std::nullopt;
        std::optional<double> locationAccuracyMeters = std::nullopt;
        std::optional<QString> destinationAddress = std::nullopt;
        std::optional<double> destinationLat = std::nullopt;
        std::optional<double> destinationLng = std::nullopt;
        std::optional<bool> isDraft = std::nullopt;
        std::optional<QString> ambulanceId = std::nullopt;
        std::optional<QString> ambulanceCustomUID = std::nullopt;
        std::optional<QString> driverId = std::nullopt;
        std::optional<QString> driverName = std::nullopt;
        std::optional<QString> driverPhone = std::nullopt;
        std::optional<QDateTime> assignedAt = std::nullopt;
        std::optional<QDateTime> acceptedAt = std::nullopt;
    };

    // Never fails: missing or mistyped keys give the defaults. A key "id" in the map is ignored.
    static CallBookingModel fromMap(const ValueMap& map, const QString& id);
    // The stored keys in record order; `updatedAt` is always now, `createdAt` now when absent.
    ValueMap toMap() const;
    // Since none means "keep", a set field cannot be cleared through this call.
    CallBookingModel copyWith(const Changes& changes) const;

    QString displayReference() const;
    QString pickupSummary() const;
    QString initials() const;
    bool isActive() const;

    // Compares member by member, the id and the times included; two empty optionals count as
    // equal.
    bool operator==(const CallBookingModel&) const = default;

    // Vocabularies.
    static const QStringList& statuses();
    static const QStringList& priorities();
    static const QStringList& serviceTypes();
    static const QStringList& ambulanceCategories();
    static const QStringList& locationSources();
};
