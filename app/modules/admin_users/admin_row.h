#pragma once

#include "models/admin_model.h"
#include "widgets/color_pane.h"
#include "widgets/list_controls.h"

#include <QWidget>

class AdminUsersController;
class ToggleSwitch;

// Role colour of a staff row and its badge.
QColor adminRoleColor(const QString& role);

// The role pill: "Super Admin", "Manager", "Receptionist", or the stored role text in grey.
class RoleBadge : public Pill {
    Q_OBJECT
public:
    explicit RoleBadge(const QString& role, QWidget* parent = nullptr);
    static QString labelFor(const QString& role);
    static QColor fillFor(const QString& role);
};

// One staff account: avatar, name, e-mail, linked doctor, role badge, Permissions (managers),
// Edit and the active switch. Child names end with "_" + the account id.
class AdminRow : public ColorPane {
    Q_OBJECT
public:
    AdminRow(AdminUsersController* controller, AdminModel admin, QWidget* parent = nullptr);
    const AdminModel& admin() const { return admin_; }

private:
    void showStoredActive();

    AdminUsersController* controller_;
    AdminModel admin_;
    ToggleSwitch* active_;
};
