/*
 * Checks how loosely typed document maps become AdminModel and AdminPermissions objects, and how
 * permissions are written back. The model tests pass a map and an id to fromMap and read the
 * result. Text fields accept other value types through conversion, whereas flags accept nothing
 * but a boolean true, so a malformed document cannot switch one on. Permissions are reached by
 * name or by index, and the index follows the order of keys(), which toMap keeps. The tests share
 * no state and can run in any order.
 */
#include "core/errors.h"
#include "models/admin_model.h"

#include <gtest/gtest.h>

TEST(AdminModel, DefaultsOfAnEmptyDocument)
{
    const AdminModel a = AdminModel::fromMap({}, QStringLiteral("uid1"));
    EXPECT_EQ(a.id, "uid1");
    EXPECT_EQ(a.name, "");
    EXPECT_EQ(a.email, "");
    EXPECT_EQ(a.phone, "");
    // A missing role reads as "manager", unlike an empty one, which matches no role at all.
    EXPECT_EQ(a.role, "manager");
    EXPECT_TRUE(a.isManager());
    EXPECT_FALSE(a.isActive);
    EXPECT_EQ(a.linkedDoctorId, std::nullopt);
    EXPECT_EQ(a.linkedDoctorName, std::nullopt);
    for (int i = 0; i < 17; ++i) EXPECT_FALSE(a.permissions.flag(i));
}

TEST(AdminModel, ReadsTextFieldsThroughTheirTextConversion)
{
    // A number or boolean is turned into its text, so 5 becomes "5" and true becomes "true". A
    // null in an optional field stays unset and does not become an empty string.
    const AdminModel a = AdminModel::fromMap({{"name", "Asha"}, {"email", 5}, {"phone", 98.5}, {"role", true},
                                                 {"linkedDoctorId", 12}, {"linkedDoctorName", Value()}},
        QStringLiteral("x"));
    EXPECT_EQ(a.name, "Asha");
    EXPECT_EQ(a.email, "5");
    EXPECT_EQ(a.phone, "98.5");
    EXPECT_EQ(a.role, "true");
    EXPECT_EQ(a.linkedDoctorId, QStringLiteral("12"));
    EXPECT_EQ(a.linkedDoctorName, std::nullopt);
}

TEST(AdminModel, IsActiveOnlyForBooleanTrue)
{
    // The text "true" and the number 1 are the near misses: neither is converted for this field.
    for (const Value& v : {Value("true"), Value(1), Value(), Value(false)})
        EXPECT_FALSE(AdminModel::fromMap({{"isActive", v}}, "x").isActive) << v.text().toStdString();
    EXPECT_TRUE(AdminModel::fromMap({{"isActive", true}}, "x").isActive);
}

TEST(AdminModel, RoleTestsAreExact)
{
    struct Case {
        const char* role;
        // `op` is short because `operator` is a C++ keyword.
        bool superAdmin, manager, receptionist, op, supervisor;
    };
    for (const Case& c : {Case{"superadmin", true, false, false, false, false},
             Case{"manager", false, true, false, false, false}, Case{"receptionist", false, false, true, false, false},
             Case{"operator", false, false, false, true, false}, Case{"supervisor", false, false, false, false, true},
             Case{"SuperAdmin", false, false, false, false, false}, Case{"", false, false, false, false, false}}) {
        const AdminModel a = AdminModel::fromMap({{"role", c.role}}, "x");
        EXPECT_EQ(a.isSuperAdmin(), c.superAdmin) << c.role;
        EXPECT_EQ(a.isManager(), c.manager) << c.role;
        EXPECT_EQ(a.isReceptionist(), c.receptionist) << c.role;
        EXPECT_EQ(a.isOperator(), c.op) << c.role;
        EXPECT_EQ(a.isSupervisor(), c.supervisor) << c.role;
    }
}

TEST(AdminPermissions, FlagsTrueOnlyForBooleanTrue)
{
    const AdminModel a = AdminModel::fromMap(
        {{"permissions", ValueMap{{"viewBookings", true}, {"manageBookings", true}, {"rescheduleBookings", true},
                             {"viewRevenue", "true"}, {"manageDoctors", 1}, {"manageLabs", Value()}}}},
        "x");
    const auto& p = a.permissions;
    EXPECT_TRUE(p.viewBookings && p.manageBookings && p.rescheduleBookings);
    // Indexes 3, 4 and 7 hold a text, a number and a null; the others from 3 on are absent from
    // the map.
    for (int i = 3; i < 17; ++i) EXPECT_FALSE(p.flag(i)) << AdminPermissions::keys()[i].toStdString();
}

TEST(AdminPermissions, NullPermissionsReadAsNoneOtherNonMapsFail)
{
    EXPECT_FALSE(AdminModel::fromMap({{"permissions", Value()}}, "x").permissions.viewBookings);
    // A value of the wrong type makes the whole model fail to load, so callers of fromMap must be
    // ready for the exception.
    for (const Value& v : {Value("all"), Value(true), Value(ValueList{})})
        EXPECT_THROW(AdminModel::fromMap({{"permissions", v}}, "x"), FormatException);
}

TEST(AdminPermissions, ToMapWritesAllSeventeenKeysInOrderAndRoundTrips)
{
    // The position in this list is the flag's index: viewBookings is 0, manageCallCentre 12 and
    // manageCallCentreSettings 16.
    const QStringList expected{"viewBookings", "manageBookings", "rescheduleBookings", "viewRevenue", "manageDoctors",
        "manageReceptionists", "manageAmbulances", "manageLabs", "viewAirAmbulance", "exportData", "managePatients",
        "manageHospitals", "manageCallCentre", "supervisorOverride", "viewCallCentreReports", "exportCallCentreData",
        "manageCallCentreSettings"};
    EXPECT_EQ(AdminPermissions::keys(), expected);

    AdminPermissions p;
    // One flag is set by index and two by name, to show that both ways reach the same storage.
    p.setFlag(0, true);
    p.manageCallCentre = true;
    p.manageCallCentreSettings = true;
    const ValueMap m = p.toMap();
    EXPECT_EQ(m.keys(), expected);
    EXPECT_TRUE(m.get("viewBookings").isTrue());
    // A flag that is off is written as a boolean false, not left out.
    EXPECT_TRUE(m.get("manageBookings").isBool());
    EXPECT_FALSE(m.get("manageBookings").toBool());
    const AdminPermissions back = AdminPermissions::fromMap(m);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(back.flag(i), p.flag(i)) << i;
    // The loop above would also pass if flag() misread both objects alike, so the two flags set by
    // name are checked at their indexes.
    EXPECT_TRUE(back.flag(12) && back.flag(16));
}
