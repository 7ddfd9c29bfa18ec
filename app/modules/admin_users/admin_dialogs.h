#pragma once

#include "core/task.h"
#include "models/admin_model.h"
#include "widgets/form_dialog.h"
#include "widgets/form_pieces.h"

#include <QCheckBox>
#include <QPointer>

#include <array>

class AdminUsersController;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

// The twelve permissions offered as checkboxes: labels in grid order (keys 0..11 of
// AdminPermissions::keys()).
const QStringList& permissionGridLabels();
using PermissionFlags = std::array<bool, 12>;
// `base` with the twelve flags set; the five call-centre keys keep their values in `base`
// (all false for a new account).
AdminPermissions permissionsFromFlags(const PermissionFlags& flags, AdminPermissions base = {});

// A dense checkbox tile of the permission grid (box at the leading side, 12 px label).
class PermissionCheck : public QCheckBox {
    Q_OBJECT
public:
    PermissionCheck(const QString& label, int tileWidth, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;
};

// A staff-account form dialog: a form dialog that writes through the accounts' controller.
class AdminFormDialog : public FormDialog {
    Q_OBJECT
public:
    AdminFormDialog(const QString& title, int cornerRadius, AdminUsersController* controller,
                    QWidget* parent = nullptr);

protected:
    AdminUsersController* controller_;
};

// "Add admin user": a new manager account with its permissions.
class CreateAdminDialog : public AdminFormDialog {
    Q_OBJECT
public:
    explicit CreateAdminDialog(AdminUsersController* controller, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* e) override;
    void submit() override;
    void render() override;

private:
    PermissionFlags flags_{};
    AccountFields account_;
    QPushButton* roleChip_;
    class QScrollArea* scroll_;
};

// "Edit <name>": name and phone of an account.
class EditAdminDialog : public AdminFormDialog {
    Q_OBJECT
public:
    EditAdminDialog(AdminUsersController* controller, AdminModel admin, QWidget* parent = nullptr);

protected:
    void submit() override;

private:
    AdminModel admin_;
    QLineEdit* nameCtrl_;
    QLineEdit* phoneCtrl_;
};

// "Permissions — <name>": the twelve flags of an account.
class PermissionsDialog : public AdminFormDialog {
    Q_OBJECT
public:
    PermissionsDialog(AdminUsersController* controller, AdminModel admin, QWidget* parent = nullptr);

protected:
    void submit() override;

private:
    void setAll(bool on);

    AdminModel admin_;
    PermissionFlags flags_{};
    QList<PermissionCheck*> boxes_;
};
