#pragma once

#include "models/admin_model.h"
#include "widgets/list_page.h"

#include "widgets/record_list_model.h"

#include <QColor>

// Role colour of a staff row and its badge.
QColor adminRoleColor(const QString& role);
// The role pill: "Super Admin", "Manager", "Receptionist", or the stored role text in grey.
QString roleBadgeLabel(const QString& role);
QColor roleBadgeFill(const QString& role);

// The staff accounts a list shows, in order.
class AdminListModel : public RecordListModel<AdminModel> {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        EmailRole,
        LinkedRole,     // "Linked to: " + the linked doctor's name, or ""
        BadgeLabelRole,
        RoleColorRole,  // avatar and badge text
        BadgeFillRole,
        ActiveRole,     // the stored isActive
        InitialsRole,
        IsManagerRole,  // the row offers "Permissions"
        HasLinkRole,    // the row shows a "Linked to: " line (cheap, for the row height)
    };
    using RecordListModel::RecordListModel;

    void setAdmins(QList<AdminModel> admins) { setRecords(std::move(admins)); }
    const AdminModel& admin(int row) const { return record(row); }

    QVariant data(const QModelIndex& index, int role) const override;
};

// One staff account as a card: avatar, name, e-mail, linked doctor, role badge, Permissions
// (managers), Edit and the active switch. Actions: "adminPermissions", "adminEdit", "adminActive".
RowCard adminRowCard();
