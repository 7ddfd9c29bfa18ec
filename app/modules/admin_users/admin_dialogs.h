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

// A staff-account form dialog: its form state, the error text, "Cancel" and the submit button.
class AdminFormDialog : public FormDialog {
    Q_OBJECT
public:
    AdminFormDialog(const QString& title, int cornerRadius, AdminUsersController* controller,
                    QWidget* parent = nullptr);

protected:
    // "Cancel" (closes the dialog) and the submit button, which runs submit().
    void addActions(const QString& cancelName, const QString& submitLabel, const QString& submitName);
    virtual void submit() = 0;
    // The error text and the buttons' saving look; dialogs add their own state.
    virtual void render();
    // Saving on, then `write` in the controller's scope; on success the dialog closes and the
    // notice shows, on failure the dialog shows the failure's text. A closed dialog is left alone.
    void saveThenClose(Task<void> write, QString noticeTitle, QString noticeText);

    AdminUsersController* controller_;
    FormState state_;
    QLabel* error_ = nullptr;
    QPushButton* cancel_ = nullptr;
    BusyButton* submit_ = nullptr;

private:
    static Task<void> awaitWrite(QPointer<AdminFormDialog> self, Task<void> write, QString noticeTitle,
                                 QString noticeText);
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
    QLineEdit* name_;
    QLineEdit* phone_;
    QLineEdit* email_;
    QLineEdit* password_;
    QAction* eye_;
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
