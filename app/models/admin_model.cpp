/*
 * Builds admin records from stored maps and converts permission flags to and from their stored
 * keys. The flags are reached by index through two parallel tables, one of member pointers and one
 * of key names, which fromMap and toMap walk together. AdminModel::fromMap reads the plain fields
 * with defaults, then hands the nested permissions map to AdminPermissions. Role tests and labels
 * compare the stored role text directly.
 */
#include "models/admin_model.h"

#include "core/errors.h"

namespace {

// Each position must name the same permission as that position in keys(): index 3 is viewRevenue
// in both. Reordering only one table would load and save flags under the wrong names, with no
// compile error.
bool AdminPermissions::*const flagMembers[] = {&AdminPermissions::viewBookings, &AdminPermissions::manageBookings,
    &AdminPermissions::rescheduleBookings, &AdminPermissions::viewRevenue, &AdminPermissions::manageDoctors,
    &AdminPermissions::manageReceptionists, &AdminPermissions::manageAmbulances, &AdminPermissions::manageLabs,
    &AdminPermissions::viewAirAmbulance, &AdminPermissions::exportData, &AdminPermissions::managePatients,
    &AdminPermissions::manageHospitals, &AdminPermissions::manageCallCentre, &AdminPermissions::supervisorOverride,
    &AdminPermissions::viewCallCentreReports, &AdminPermissions::exportCallCentreData,
    &AdminPermissions::manageCallCentreSettings};
// This count bounds the loops over both tables, so keys() needs at least as many entries; a member
// added without its key would make k[i] run past the end.
constexpr int flagCount = int(std::size(flagMembers));

// Text fields read through their text conversion; absent or null gives the fallback.
QString textOf(const ValueMap& data, const QString& key, const QString& fallback = {})
{
    const Value& v = data.get(key);
    // A stored empty string is kept; only null or absent data takes the fallback.
    return v.isNull() ? fallback : v.text();
}

std::optional<QString> optionalTextOf(const ValueMap& data, const QString& key)
{
    const Value& v = data.get(key);
    if (v.isNull()) return std::nullopt;
    return v.text();
}

} // namespace

const QStringList& AdminPermissions::keys()
{
    static const QStringList k{QStringLiteral("viewBookings"), QStringLiteral("manageBookings"),
        QStringLiteral("rescheduleBookings"), QStringLiteral("viewRevenue"), QStringLiteral("manageDoctors"),
        QStringLiteral("manageReceptionists"), QStringLiteral("manageAmbulances"), QStringLiteral("manageLabs"),
        QStringLiteral("viewAirAmbulance"), QStringLiteral("exportData"), QStringLiteral("managePatients"),
        QStringLiteral("manageHospitals"), QStringLiteral("manageCallCentre"), QStringLiteral("supervisorOverride"),
        QStringLiteral("viewCallCentreReports"), QStringLiteral("exportCallCentreData"),
        QStringLiteral("manageCallCentreSettings")};
    return k;
}

bool AdminPermissions::flag(int index) const
{
    // The range test comes first and short-circuits, so a bad index never reaches the table. An
    // index of -1, as indexOf gives for an unknown key, reads as not granted.
    return index >= 0 && index < flagCount && this->*flagMembers[index];
}

void AdminPermissions::setFlag(int index, bool on)
{
    // An index out of range is ignored without an error.
    if (index >= 0 && index < flagCount) this->*flagMembers[index] = on;
}

AdminPermissions AdminPermissions::fromMap(const ValueMap& map)
{
    AdminPermissions p;
    const QStringList& k = keys();
    // Only a stored boolean true grants a flag; an absent key, the number 1 or the text "true"
    // leaves it off.
    for (int i = 0; i < flagCount; ++i) p.setFlag(i, map.get(k[i]).isTrue());
    return p;
}

ValueMap AdminPermissions::toMap() const
{
    ValueMap m;
    m.reserve(flagCount);
    const QStringList& k = keys();
    // append can skip the duplicate search because the keys are distinct. Flags that are off are
    // written too, as false.
    for (int i = 0; i < flagCount; ++i) m.append(k[i], Value(flag(i)));
    return m;
}

AdminModel AdminModel::fromMap(const ValueMap& data, const QString& id)
{
    AdminModel a;
    a.id = id;
    a.name = textOf(data, QStringLiteral("name"));
    a.email = textOf(data, QStringLiteral("email"));
    a.phone = textOf(data, QStringLiteral("phone"));
    // Only a missing role becomes "manager"; an empty or unknown one is kept and matches none of
    // the role tests below.
    a.role = textOf(data, QStringLiteral("role"), QStringLiteral("manager"));
    // Without a stored boolean true the admin counts as inactive.
    a.isActive = data.get(QStringLiteral("isActive")).isTrue();
    a.linkedDoctorId = optionalTextOf(data, QStringLiteral("linkedDoctorId"));
    a.linkedDoctorName = optionalTextOf(data, QStringLiteral("linkedDoctorName"));
    const Value& permissions = data.get(QStringLiteral("permissions"));
    // Absent permissions are accepted, but a value of another type, such as a list, throws, so no
    // record is returned with its permissions silently emptied.
    if (!permissions.isNull() && !permissions.isMap())
        throw FormatException(QStringLiteral("\"permissions\" of admin ") + id + QStringLiteral(" is not a map"));
    // For null, toMap gives an empty map, so every flag ends up off.
    a.permissions = AdminPermissions::fromMap(permissions.toMap());
    return a;
}

bool AdminModel::isSuperAdmin() const { return role == QLatin1String("superadmin"); }
bool AdminModel::isManager() const { return role == QLatin1String("manager"); }
bool AdminModel::isReceptionist() const { return role == QLatin1String("receptionist"); }
bool AdminModel::isOperator() const { return role == QLatin1String("operator"); }
bool AdminModel::isSupervisor() const { return role == QLatin1String("supervisor"); }

QString AdminModel::roleLabel(const QString& role)
{
    if (role == QLatin1String("superadmin")) return QStringLiteral("Super Admin");
    if (role == QLatin1String("manager")) return QStringLiteral("Manager");
    if (role == QLatin1String("receptionist")) return QStringLiteral("Receptionist");
    if (role == QLatin1String("operator")) return QStringLiteral("Operator");
    if (role == QLatin1String("supervisor")) return QStringLiteral("Supervisor");
    // An unknown role has no label. A new role needs an entry here as well as its own test above.
    return {};
}
