#pragma once

#include "core/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

// An air-ambulance enquiry of "air_ambulance_queries", submitted by patients outside the console.
struct AirAmbulanceQueryModel {
    QString id, patientName, name, phone, email, fromLocation;
    QString airportName, airportCode, airportCity, airportState;
    QString status;
    std::optional<QString> adminNotes;
    QDateTime createdAt; // invalid unless stored as a timestamp

    static AirAmbulanceQueryModel fromMap(const ValueMap& data, const QString& id);
    QString displayName() const; // name, else patientName
    QString initials() const;    // "?" when there is no name

    // The forward sequence: "pending" -> "contacted" -> "quoted" -> "confirmed" -> "completed".
    static const QStringList& sequence();
    // The status after `status` in the sequence; empty for the last one and anything outside it.
    static QString nextStatus(const QString& status);
};
