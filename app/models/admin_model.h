#pragma once

#include "core/value.h"

#include <QString>
#include <QStringList>

#include <optional>

// The seventeen permission flags of a staff account.
struct AdminPermissions {
    bool viewBookings = false, manageBookings = false, rescheduleBookings = false, viewRevenue = false,
         manageDoctors = false, manageReceptionists = false, manageAmbulances = false, manageLabs = false,
         viewAirAmbulance = false, exportData = false, managePatients = false, manageHospitals = false,
         manageCallCentre = false, supervisorOverride = false, viewCallCentreReports = false,
         exportCallCentreData = false, manageCallCentreSettings = false;

    static const QStringList& keys(); // the 17 keys in order
    bool flag(int index) const;
    void setFlag(int index, bool on);
    // Each flag is true only when the map holds its key with the boolean true.
    static AdminPermissions fromMap(const ValueMap& map);
    ValueMap toMap() const; // all 17 keys in order
};

// A staff account of the "admins" collection (document id = identity user id).
struct AdminModel {
    QString id, name, email, phone, role;
    bool isActive = false;
    std::optional<QString> linkedDoctorId, linkedDoctorName;
    AdminPermissions permissions;

    // Throws FormatException when "permissions" is present but not a map.
    static AdminModel fromMap(const ValueMap& data, const QString& id);
    bool isSuperAdmin() const;
    bool isManager() const;
    bool isReceptionist() const;
    bool isOperator() const;
    bool isSupervisor() const;
    // The label of a stored role text ("superadmin" -> "Super Admin"); "" for any other text.
    static QString roleLabel(const QString& role);
};
