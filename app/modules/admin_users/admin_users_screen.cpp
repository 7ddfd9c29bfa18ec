#include "modules/admin_users/admin_users_screen.h"

#include "core/icons.h"
#include "core/state/registry.h"
#include "core/state/router.h"
#include "core/theme.h"
#include "modules/admin_users/admin_dialogs.h"
#include "modules/admin_users/admin_row.h"
#include "modules/admin_users/admin_users_controller.h"
#include "widgets/admin_scaffold.h"
#include "widgets/color_pane.h"
#include "widgets/form_pieces.h"
#include "widgets/progress_ring.h"
#include "widgets/scrolling.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kGrey(AppTheme::kGreyText);

enum Page { Loading = 0, Rows = 1, Empty = 2 };

} // namespace

AdminUsersScreen::AdminUsersScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("adminUsersScreen"));
    controller_ = &Registry::instance().put<AdminUsersController>([] { return new AdminUsersController; });

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(buildToolbar());
    col->addWidget(buildList(), 1);

    auto* add = new QPushButton(Icons::icon(QStringLiteral("add"), Qt::white, 18), QStringLiteral("Add admin user"));
    add->setObjectName(QStringLiteral("addAdminButton"));
    add->setCursor(Qt::PointingHandCursor);
    connect(add, &QPushButton::clicked, this,
            [this] { Router::instance().showDialog(new CreateAdminDialog(controller_)); });

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new AdminScaffold(QStringLiteral("admins"), QStringLiteral("Admin Users"), body, add));

    controller_->adminUsers.listen(this, [this](const QList<AdminModel>&) { rebuildRows(); });
    controller_->searchQuery.listen(this, [this](const QString&) { applyFilter(false); });
    controller_->isLoading.listen(this, [this](bool) { showListState(); });
    rebuildRows();
}

QWidget* AdminUsersScreen::buildToolbar()
{
    auto* bar = new ColorPane(Qt::white);
    bar->setBottomLine(QColor(AppTheme::kInputBorder), 1);
    bar->setObjectName(QStringLiteral("adminToolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 12, 24, 12);
    row->setSpacing(12);

    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("adminSearch"));
    search_->setFixedWidth(280);
    QFont searchFont = search_->font();
    searchFont.setPixelSize(13);
    search_->setFont(searchFont);
    search_->setPlaceholderText(QStringLiteral("Search by name, email or role..."));
    search_->addAction(Icons::icon(QStringLiteral("search"), kGrey, 18), QLineEdit::LeadingPosition);
    search_->setText(controller_->searchQuery());
    connect(search_, &QLineEdit::textChanged, this,
            [this](const QString& text) { setSearchText(controller_->searchQuery, text); });
    row->addWidget(search_);
    row->addStretch(1);

    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("adminCount"));
    QFont f = count_->font();
    f.setPixelSize(12);
    count_->setFont(f);
    count_->setStyleSheet(QStringLiteral("color: #6B7280;"));
    row->addWidget(count_);

    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("adminRefresh"));
    refresh->setIcon(Icons::icon(QStringLiteral("refresh"), kGrey, 20));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAutoRaise(true);
    refresh->setCursor(Qt::PointingHandCursor);
    connect(refresh, &QToolButton::clicked, this, [this] { controller_->run(controller_->loadAdmins()); });
    row->addWidget(refresh);
    return bar;
}

QWidget* AdminUsersScreen::buildList()
{
    listStack_ = new QStackedWidget;
    listStack_->setObjectName(QStringLiteral("adminList"));

    auto* loading = new QWidget;
    auto* loadingBox = new QVBoxLayout(loading);
    auto* ring = new ProgressRing(36, 3.5, QColor(AppTheme::kSeed));
    ring->setObjectName(QStringLiteral("adminLoading"));
    loadingBox->addWidget(ring, 0, Qt::AlignCenter);
    listStack_->addWidget(loading);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    setSeeThrough(scroll);
    setThinScrollBars(scroll);
    rowsBox_ = new QWidget;
    rows_ = new QVBoxLayout(rowsBox_);
    rows_->setContentsMargins(24, 20, 24, 20);
    rows_->setSpacing(0);
    rows_->addStretch(1);
    scroll->setWidget(rowsBox_);
    rowsBox_->setAutoFillBackground(false); // setWidget turns it on
    listStack_->addWidget(scroll);

    auto* empty = new QWidget;
    auto* emptyBox = new QVBoxLayout(empty);
    emptyBox->addStretch(1);
    auto* icon = Icons::label(QStringLiteral("admin_panel_settings"), QColor(0xE5, 0xE7, 0xEB), 48);
    emptyBox->addWidget(icon, 0, Qt::AlignHCenter);
    emptyBox->addSpacing(12);
    emptyText_ = new QLabel;
    emptyText_->setObjectName(QStringLiteral("adminEmpty"));
    emptyText_->setStyleSheet(QStringLiteral("color: #6B7280;"));
    QFont f = emptyText_->font();
    f.setPixelSize(14);
    emptyText_->setFont(f);
    emptyBox->addWidget(emptyText_, 0, Qt::AlignHCenter);
    emptyBox->addStretch(1);
    listStack_->addWidget(empty);
    return listStack_;
}

void AdminUsersScreen::rebuildRows()
{
    // Each row is preceded by its separator; the filter shows and hides both.
    while (rows_->count() > 1) {
        QLayoutItem* item = rows_->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    int at = 0;
    for (const AdminModel& admin : controller_->adminUsers()) {
        if (admin.role == QLatin1String("superadmin")) continue;
        auto* gap = listSeparator();
        gap->setProperty("rowId", admin.id);
        rows_->insertWidget(at++, gap);
        rows_->insertWidget(at++, new AdminRow(controller_, admin));
    }
    applyFilter(true);
}

void AdminUsersScreen::applyFilter(bool rowsRebuilt)
{
    const QList<AdminModel> shown = controller_->filteredAdmins();
    QStringList ids;
    ids.reserve(shown.size());
    for (const AdminModel& a : shown) ids.append(a.id);
    count_->setText(QString::number(shown.size()) + QStringLiteral(" users"));
    if (rowsRebuilt || ids != shownIds_) {
        shownIds_ = ids;
        const QSet<QString> visible(ids.begin(), ids.end());
        bool first = true;
        for (int i = 0; i + 1 < rows_->count(); i += 2) {
            QWidget* gap = rows_->itemAt(i)->widget();
            auto* row = qobject_cast<AdminRow*>(rows_->itemAt(i + 1)->widget());
            if (!row) continue;
            const bool on = visible.contains(row->admin().id);
            row->setVisible(on);
            gap->setVisible(on && !first);
            if (on) first = false;
        }
    }
    showListState();
}

void AdminUsersScreen::showListState()
{
    if (controller_->isLoading()) {
        listStack_->setCurrentIndex(Loading);
        return;
    }
    if (!shownIds_.isEmpty()) {
        listStack_->setCurrentIndex(Rows);
        return;
    }
    emptyText_->setText(controller_->searchQuery().isEmpty()
                            ? QStringLiteral("No admin users yet. Add one to get started.")
                            : QStringLiteral("No users match your search"));
    listStack_->setCurrentIndex(Empty);
}
