#pragma once

#include "core/value.h"

#include <QString>
#include <QStringList>

// A partner hospital of the "hospitals" collection.
struct HospitalModel {
    QString id; // the document id, not stored
    QString customUID, name, address, country = QStringLiteral("India"), state, district, phone, email;
    QStringList facilities;
    bool hasEmergency = false, hasAmbulance = false, isActive = true;

    // Throws FormatException when "facilities" holds an element that is not text.
    static HospitalModel fromMap(const ValueMap& data, const QString& id);
    // The whole record without the id.
    ValueMap toMap() const;
};

// The directories' search: `query` already trimmed and lower-cased; true when the lower-cased
// name, identifier or district contains it.
bool matchesNameIdDistrict(const QString& name, const QString& customUID, const QString& district,
                           const QString& query);
template <class R>
bool matchesNameIdDistrict(const R& record, const QString& query)
{
    return matchesNameIdDistrict(record.name, record.customUID, record.district, query);
}
