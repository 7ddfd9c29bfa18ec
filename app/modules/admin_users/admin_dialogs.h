#pragma once

#include "core/task.h"
#include "models/admin_model.h"
#include "widgets/form_dialog.h"
#include "widgets/form_pieces.h"

#include <QCheckBox>
#include <QPointer>

#include <array>

class AdminUsersController;
class BusyButton;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

// The twelve permissions offered as checkboxes: labels in grid order (keys 0..11 of
// AdminPermissions::keys()).
const QStringList& permissionGridLabels();
using PermissionFlags = std::array<bool, 12>;
// The permission set of the twelve flags, the five call-centre keys false.
AdminPermissions permissionsFromFlags(const PermissionFlags& flags);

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

// "Add admin user": a new manager account with its permissions.
class CreateAdminDialog : public FormDialog {
    Q_OBJECT
public:
    explicit CreateAdminDialog(AdminUsersController* controller, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void submit();
    void render();
    static Task<void> create(QPointer<CreateAdminDialog> self, AdminUsersController* controller, QString name,
                             QString email, QString phone, QString password, QString role,
                             AdminPermissions permissions);

    AdminUsersController* controller_;
    FormState state_;
    PermissionFlags flags_{};
    QLineEdit* name_;
    QLineEdit* phone_;
    QLineEdit* email_;
    QLineEdit* password_;
    QAction* eye_;
    QPushButton* roleChip_;
    QLabel* error_;
    QPushButton* cancel_;
    BusyButton* submit_;
    class QScrollArea* scroll_;
};

// "Edit <name>": name and phone of an account.
class EditAdminDialog : public FormDialog {
    Q_OBJECT
public:
    EditAdminDialog(AdminUsersController* controller, AdminModel admin, QWidget* parent = nullptr);

private:
    void submit();
    void render();
    static Task<void> save(QPointer<EditAdminDialog> self, AdminUsersController* controller, QString id,
                           QString name, QString phone);

    AdminUsersController* controller_;
    AdminModel admin_;
    FormState state_;
    QLineEdit* nameCtrl_;
    QLineEdit* phoneCtrl_;
    QLabel* error_;
    QPushButton* cancel_;
    BusyButton* submit_;
};

// "Permissions — <name>": the twelve flags of an account.
class PermissionsDialog : public FormDialog {
    Q_OBJECT
public:
    PermissionsDialog(AdminUsersController* controller, AdminModel admin, QWidget* parent = nullptr);

private:
    void submit();
    void render();
    void setAll(bool on);
    static Task<void> save(QPointer<PermissionsDialog> self, AdminUsersController* controller, QString id,
                           QString name, AdminPermissions permissions);

    AdminUsersController* controller_;
    AdminModel admin_;
    FormState state_;
    PermissionFlags flags_{};
    QList<PermissionCheck*> boxes_;
    QLabel* error_;
    QPushButton* cancel_;
    BusyButton* submit_;
};
