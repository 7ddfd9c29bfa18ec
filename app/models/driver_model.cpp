/*
 * Builds a driver record from its stored map and answers simple questions about its vehicle link,
 * approval and initials.
 */
#include "models/driver_model.h"

#include "core/text.h"
#include "models/record_fields.h"

using namespace RecordFields;

DriverModel DriverModel::fromMap(const ValueMap& m, const QString& id)
{
    DriverModel d;
    d.id = id;
    d.customUID = text(m, QStringLiteral("customUID"));
    d.name = text(m, QStringLiteral("name"));
    d.email = text(m, QStringLiteral("email"));
    d.phone = text(m, QStringLiteral("phone"));
    d.licenseNumber = optionalText(m, QStringLiteral("licenseNumber"));
    // Only a stored false switches the driver off, whereas isOnline needs a stored true.
    d.isActive = !(m.get(QStringLiteral("isActive")).isBool() && !m.get(QStringLiteral("isActive")).toBool());
    d.isOnline = m.get(QStringLiteral("isOnline")).isTrue();
    d.linkedAmbulanceId = optionalText(m, QStringLiteral("linkedAmbulanceId"));
    d.linkedAmbulanceVehicleNumber = optionalText(m, QStringLiteral("linkedAmbulanceVehicleNumber"));
    // A record without this key counts as approved, so isPendingApproval is true only for the
    // exact word "pending_approval".
    d.approvalStatus = text(m, QStringLiteral("approvalStatus"), QStringLiteral("approved"));
    return d;
}

bool DriverModel::isLinked() const { return hasText(linkedAmbulanceId); }

bool DriverModel::isPendingApproval() const { return approvalStatus == QLatin1String("pending_approval"); }

QString DriverModel::initialsOf(const QString& name)
{
    // The leading :: is required: without it the name finds this one-argument member and the call
    // does not compile.
    return ::initialsOf(name, QStringLiteral("?"));
}
