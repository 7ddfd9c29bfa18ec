#pragma once

#include "core/value.h"

#include <QString>

#include <optional>

// A patient: a "users" document whose role is "patient" (created by the patient app).
struct PatientModel {
    QString id, customUID, name, email;
    std::optional<QString> phone, state, district, addressDetails;
    bool isBlocked = false; // only a stored boolean true

    static PatientModel fromMap(const ValueMap& map, const QString& id);
    // Lower-cased name, e-mail, identifier or phone containing the trimmed, lower-cased query.
    bool matches(const QString& query) const;
};
