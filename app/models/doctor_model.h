#pragma once

#include "core/value.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// A doctor of the "doctors" collection (document id = the doctor's identity user id).
struct DoctorModel {
    QString id;
    QString customUID;
    QString name;
    QString phone;
    QString specialty;
    QString qualifications;
    std::int64_t experience = 0;
    QString hospitalName;
    QString district;
    QString state;
    QString country = QStringLiteral("India");
    double consultationFee = 0;
    std::optional<double> portalFeeOverride; // none: the platform's default applies
    QStringList availableSlots;
    QStringList breakTimes;
    bool isActive = true;
    bool isOnLeave = false;
    std::optional<QString> linkedReceptionistName;
    std::optional<QString> photoUrl;
    QString email;
    QString linkedReceptionistId;

    // Throws FormatException when a slot or break is not text.
    static DoctorModel fromMap(const ValueMap& map, const QString& id);
    bool operator==(const DoctorModel&) const = default;
};

// One document of "doctors_login_index": its id and its whole content.
using LoginIndexEntry = std::pair<QString, ValueMap>;

namespace DoctorIndex {
// The phone digits an index keeps: every non-digit removed, a leading "91" of twelve digits cut.
QString phoneDigits(const QString& phone);
// The entries a doctor has: under the trimmed, upper-cased identifier (when not empty), then
// under "phone_" + ten digits (when the phone gives ten digits).
std::vector<LoginIndexEntry> entries(const QString& customUID, const QString& email, const QString& phone,
                                     const QString& doctorUid);
// The next "DR" identifier after every stored one: the highest number among the identifiers
// of the form "DR" + digits, compared as numbers, plus one, at least four digits.
QString nextCustomUID(const QStringList& storedIds);
} // namespace DoctorIndex
