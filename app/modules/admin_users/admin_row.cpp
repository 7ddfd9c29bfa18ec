#include "modules/admin_users/admin_row.h"

#include "core/errors.h"
#include "core/icons.h"
#include "core/state/notifications.h"
#include "core/state/router.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/admin_users/admin_dialogs.h"
#include "modules/admin_users/admin_users_controller.h"
#include "widgets/admin_scaffold.h"
#include "widgets/form_pieces.h"
#include "widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using AppTheme::pixelFont;

// The active switch's write; a failure is not reported (the switch keeps the stored value).
Task<void> turnActive(AdminUsersController* controller, QString id, bool value)
{
    try {
        co_await controller->setActive(id, value);
    } catch (...) {
        // The switch keeps showing the stored value.
        showNotice(QStringLiteral("Error"), errorText(std::current_exception()), NoticeKind::Failure);
    }
}

} // namespace

QColor adminRoleColor(const QString& role)
{
    if (role == QLatin1String("superadmin")) return QColor(0x7C, 0x3A, 0xED);
    if (role == QLatin1String("manager")) return QColor(0x25, 0x63, 0xEB);
    if (role == QLatin1String("receptionist")) return QColor(0x05, 0x96, 0x69);
    return QColor(0x6B, 0x72, 0x80);
}

RoleBadge::RoleBadge(const QString& role, QWidget* parent)
    : Pill(labelFor(role), adminRoleColor(role), fillFor(role), parent)
{
}

QString RoleBadge::labelFor(const QString& role)
{
    if (role == QLatin1String("superadmin")) return QStringLiteral("Super Admin");
    if (role == QLatin1String("manager")) return QStringLiteral("Manager");
    if (role == QLatin1String("receptionist")) return QStringLiteral("Receptionist");
    return role;
}

QColor RoleBadge::fillFor(const QString& role)
{
    if (role == QLatin1String("superadmin")) return QColor(0xED, 0xE9, 0xFE);
    if (role == QLatin1String("manager")) return QColor(0xDB, 0xEA, 0xFE);
    if (role == QLatin1String("receptionist")) return QColor(0xD1, 0xFA, 0xE5);
    return QColor(0xF8, 0xF9, 0xFA);
}

AdminRow::AdminRow(AdminUsersController* controller, AdminModel admin, QWidget* parent)
    : ColorPane(Qt::white, 10, parent), controller_(controller), admin_(std::move(admin))
{
    setBorder(QColor(AppTheme::kInputBorder), 1);
    const QString id = admin_.id;
    setObjectName(QStringLiteral("adminRow_") + id);
    const QColor roleColor = adminRoleColor(admin_.role);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(12);
    QColor avatarFill = roleColor;
    avatarFill.setAlphaF(0.15);
    row->addWidget(new InitialsCircle(initialsOf(admin_.name), 40, avatarFill, roleColor, 12));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(admin_.name);
    name->setObjectName(QStringLiteral("adminName_") + id);
    name->setFont(pixelFont(font(), 13, QFont::Medium));
    name->setStyleSheet(QStringLiteral("color: #111827;"));
    texts->addWidget(name);
    auto* email = new QLabel(admin_.email);
    email->setFont(pixelFont(font(), 11));
    email->setStyleSheet(QStringLiteral("color: #6B7280;"));
    texts->addWidget(email);
    if (admin_.linkedDoctorName) {
        auto* linked = new QLabel(QStringLiteral("Linked to: ") + *admin_.linkedDoctorName);
        linked->setObjectName(QStringLiteral("adminLinked_") + id);
        linked->setFont(pixelFont(font(), 11));
        linked->setStyleSheet(QStringLiteral("color: #2563EB;"));
        texts->addWidget(linked);
    }
    row->addLayout(texts, 1);

    auto* badge = new RoleBadge(admin_.role);
    badge->setObjectName(QStringLiteral("adminRole_") + id);
    row->addWidget(badge);

    if (admin_.role == QLatin1String("manager")) {
        auto* perms = new QPushButton(Icons::icon(QStringLiteral("tune"), QColor(AppTheme::kSeed), 16),
                                      QStringLiteral("Permissions"));
        perms->setObjectName(QStringLiteral("adminPermissions_") + id);
        perms->setFlat(true);
        perms->setCursor(Qt::PointingHandCursor);
        connect(perms, &QPushButton::clicked, this, [this] {
            Router::instance().showDialog(new PermissionsDialog(controller_, admin_));
        });
        row->addWidget(perms);
    }

    auto* edit = new QToolButton;
    edit->setObjectName(QStringLiteral("adminEdit_") + id);
    edit->setIcon(Icons::icon(QStringLiteral("edit"), QColor(AppTheme::kGreyText), 18));
    edit->setToolTip(QStringLiteral("Edit"));
    edit->setAutoRaise(true);
    edit->setCursor(Qt::PointingHandCursor);
    connect(edit, &QToolButton::clicked, this, [this] {
        Router::instance().showDialog(new EditAdminDialog(controller_, admin_));
    });
    row->addWidget(edit);

    active_ = new ToggleSwitch(admin_.isActive);
    active_->setObjectName(QStringLiteral("adminActive_") + id);
    connect(active_, &ToggleSwitch::turned, this, [this](bool requested) {
        controller_->run(turnActive(controller_, admin_.id, requested));
    });
    row->addWidget(active_);

    showStoredActive();
    controller_->adminUsers.listen(this, [this](const QList<AdminModel>&) { showStoredActive(); });
}

void AdminRow::showStoredActive()
{
    bool on = admin_.isActive;
    for (const AdminModel& a : controller_->adminUsers())
        if (hasSameId(a, admin_.id)) {
            on = a.isActive;
            break;
        }
    active_->setOn(on);
}
