/*
 * Builds the staff accounts page and connects it to its controller. User input goes to the
 * controller as search text, reloads or writes, and comes back through the observables, which
 * refill the model or switch the page between loading, error and rows. Edit and Permissions open
 * dialogs, while the active switch writes at once.
 */
#include "modules/admin_users/admin_users_screen.h"

#include "core/errors.h"
#include "core/icons.h"
#include "core/state/notifications.h"
#include "core/state/registry.h"
#include "core/state/router.h"
#include "core/theme.h"
#include "modules/admin_users/admin_dialogs.h"
#include "modules/admin_users/admin_row.h"
#include "modules/admin_users/admin_users_controller.h"
#include "widgets/admin_scaffold.h"
#include "widgets/form_pieces.h"
#include "widgets/list_page.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

AdminUsersScreen::AdminUsersScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("adminUsersScreen"));
    controller_ = &Registry::instance().put<AdminUsersController>([] { return new AdminUsersController; });

    page_ = new ListPage({.prefix = QStringLiteral("admin"),
                          .searchHint = QStringLiteral("Search by name, email or role..."),
                          .searchWidth = 280,
                          .emptyIcon = QStringLiteral("admin_panel_settings")});
    model_ = new AdminListModel(this);
    page_->setRows(model_, new CardDelegate(adminRowCard(), page_));
    // Filled before searchEdited is connected, so putting back the kept search text does not count
    // as an edit.
    page_->searchBox()->setText(controller_->searchQuery());
    connect(page_, &ListPage::searchEdited, this, [this](const QString& text) { setSearchText(controller_->searchQuery, text); });
    connect(page_, &ListPage::refreshClicked, this, [this] { controller_->run(controller_->loadAdmins()); });
    connect(page_, &ListPage::retryClicked, this, [this] { controller_->run(controller_->loadAdmins()); });
    connect(page_, &ListPage::actionTriggered, this, &AdminUsersScreen::onAction);

    auto* add =
        new QPushButton(Icons::icon(QStringLiteral("add"), AppTheme::kWhite, 18), QStringLiteral("Add admin user"));
    add->setObjectName(QStringLiteral("addAdminButton"));
    add->setCursor(Qt::PointingHandCursor);
    connect(add, &QPushButton::clicked, this,
            [this] { Router::instance().showDialog(new CreateAdminDialog(controller_)); });

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new AdminScaffold(QStringLiteral("admins"), QStringLiteral("Admin Users"), page_, add));

    // A new list or search text changes the rows; loading and error changes only affect the state
    // shown around them.
    controller_->adminUsers.listen(this, [this](const QList<AdminModel>&) { showAccounts(); });
    controller_->searchQuery.listen(this, [this](const QString&) { showAccounts(); });
    controller_->isLoading.listen(this, [this](bool) { showState(); });
    controller_->loadError.listen(this, [this](const QString&) { showState(); });
    // Shows what the controller already holds, without waiting for the first change.
    showAccounts();
}

void AdminUsersScreen::showAccounts()
{
    QList<AdminModel> shown = controller_->filteredAdmins();
    // The size must be read before the list is moved into the model on the next line.
    page_->setCount(QString::number(shown.size()) + QStringLiteral(" users"));
    model_->setAdmins(std::move(shown));
    // Runs after the rows are replaced, so the page state is chosen for the new rows.
    showState();
}

void AdminUsersScreen::showState()
{
    // The empty-list text depends on whether a search is active, so an unmatched search does not
    // claim that there are no accounts.
    page_->showLoadState(controller_->isLoading(), controller_->loadError(),
                         controller_->searchQuery().isEmpty() ? QStringLiteral("No admin users yet. Add one to get started.")
                                                               : QStringLiteral("No users match your search"));
}

void AdminUsersScreen::onAction(const QModelIndex& index, const QString& action)
{
    if (!index.isValid()) return;
    // A copy, because a reload replaces the model's records while a dialog may still be open.
    const AdminModel admin = model_->admin(index.row());
    if (action == QLatin1String("adminEdit")) {
        Router::instance().showDialog(new EditAdminDialog(controller_, admin));
    } else if (action == QLatin1String("adminPermissions")) {
        Router::instance().showDialog(new PermissionsDialog(controller_, admin));
    } else if (action == QLatin1String("adminActive")) {
        // Writes the opposite of the stored flag: an active account is sent false. The row is not
        // changed here; the reload after the write does that.
        controller_->run(guarded(controller_->setActive(admin.id, !admin.isActive)));
    }
}
