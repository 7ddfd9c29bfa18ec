/*
 * Builds the dialogs that create a manager account, edit its name and phone, and change its
 * permissions. Ticking a box in the permission grid writes straight into the dialog's flag array,
 * so submit reads that array and not the boxes. Each submit passes the result of a controller call
 * to saveThenClose together with the texts to report. The constructors build the fields, hand over
 * the error label, add the actions and call render last, because render works on widgets that must
 * exist by then.
 */
#include "modules/admin_users/admin_dialogs.h"

#include "core/errors.h"
#include "core/state/notifications.h"
#include "core/state/router.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/admin_users/admin_users_controller.h"
#include "widgets/progress_ring.h"
#include "widgets/scrolling.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using AppTheme::pixelFont;
const QColor kIndigo(AppTheme::kSeed);
const QColor kGrey(AppTheme::kGreyText);

QPushButton* textButton(const QString& label, const QString& name, bool small = false)
{
    auto* b = new QPushButton(label);
    b->setObjectName(name);
    // In a QDialog, Enter in a text field can press an auto-default button; switching this off
    // keeps these buttons out of that.
    b->setAutoDefault(false);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    if (small) AppTheme::setPadding(b, 4, 8, 12);
    return b;
}

QLabel* note(const QString& text, int px)
{
    auto* label = plainLabel(text);
    label->setWordWrap(true);
    label->setFont(pixelFont(label->font(), px));
    AppTheme::setTextColour(label, AppTheme::kGreyText);
    return label;
}

// The twelve checkbox tiles, wrapping in rows: 8 px between tiles, 4 px between lines.
QWidget* permissionGrid(int tileWidth, int width, PermissionFlags* flags, QList<PermissionCheck*>* boxes)
{
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(4);
    // n tiles need n * tileWidth + (n - 1) * 8 pixels, hence the added 8 on both sides. A width of
    // 520 with tiles of 230 gives 528 / 238 = 2 columns, and 480 with 210 gives 488 / 218 = 2. The
    // minimum of 1 keeps the division by columns below valid when a tile is wider than the grid.
    const int columns = std::max(1, (width + 8) / (tileWidth + 8));
    const QStringList& keys = AdminPermissions::keys();
    const QStringList& labels = permissionGridLabels();
    // The index i ties label, key and flag together, so the labels must stay in the order of the
    // keys and must not outnumber the flags.
    for (int i = 0; i < labels.size(); ++i) {
        auto* box = new PermissionCheck(labels[i], tileWidth);
        box->setObjectName(QStringLiteral("perm_") + keys[i]);
        box->setChecked((*flags)[size_t(i)]);
        // Connected after setChecked, so setting the initial tick does not write back. The lambda
        // keeps the raw flags pointer, which therefore has to outlive the grid; both callers pass
        // a member of the dialog that holds the grid.
        QObject::connect(box, &QCheckBox::toggled, grid, [flags, i](bool on) { (*flags)[size_t(i)] = on; });
        layout->addWidget(box, i / columns, i % columns, Qt::AlignLeft);
        if (boxes) boxes->append(box);
    }
    // The empty column after the last tile takes the spare width, which keeps the tiles packed to
    // the left.
    layout->setColumnStretch(columns, 1);
    return grid;
}

// The column of a dialog's content, on a new widget of a fixed width (its parentWidget()).
QVBoxLayout* fixedColumn(int width)
{
    // Created without a parent: the caller fetches it through the layout's parentWidget() and must
    // place it in the dialog, which then owns it.
    auto* body = new QWidget;
    body->setFixedWidth(width);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    return col;
}

// Built outside the coroutine: brace lists may not live across a suspension.
ValueMap nameAndPhone(const QString& name, const QString& phone)
{
    return ValueMap{{QStringLiteral("name"), name}, {QStringLiteral("phone"), phone}};
}

} // namespace

const QStringList& permissionGridLabels()
{
    static const QStringList labels{
        QStringLiteral("View bookings"),        QStringLiteral("Manage bookings"),
        QStringLiteral("Reschedule bookings"),  QStringLiteral("View revenue"),
        QStringLiteral("Manage doctors"),       QStringLiteral("Manage receptionists"),
        QStringLiteral("Manage ambulances"),    QStringLiteral("Manage labs"),
        QStringLiteral("View air ambulance"),   QStringLiteral("Export data"),
        QStringLiteral("Manage patients"),      QStringLiteral("Manage hospitals"),
    };
    return labels;
}

AdminPermissions permissionsFromFlags(const PermissionFlags& flags, AdminPermissions base)
{
    // base is a copy, so the caller's own permissions stay unchanged.
    for (int i = 0; i < int(flags.size()); ++i) base.setFlag(i, flags[size_t(i)]);
    return base;
}

// ---- PermissionCheck

PermissionCheck::PermissionCheck(const QString& label, int tileWidth, QWidget* parent) : QCheckBox(label, parent)
{
    setFixedWidth(tileWidth);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the tile when the pointer enters or leaves, which the underMouse() test in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover);
}

// The width was fixed in the constructor, so only the height is decided here.
QSize PermissionCheck::sizeHint() const { return {width(), 32}; }

// The whole tile takes the click. The standard hit area follows the style's own checkbox layout,
// not the one drawn in paintEvent.
bool PermissionCheck::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void PermissionCheck::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        QColor hover(kIndigo);
        hover.setAlpha(14);
        p.setBrush(hover);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    // Centred vertically: in a tile 32 high the box starts at (32 - 18) / 2 = 7.
    const QRectF box(6, (height() - 18) / 2.0, 18, 18);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(kIndigo);
        p.drawRoundedRect(box, 3, 3);
        QPainterPath tick;
        tick.moveTo(box.left() + 4.2, box.center().y() + 0.2);
        tick.lineTo(box.left() + 7.6, box.bottom() - 4.6);
        tick.lineTo(box.right() - 3.8, box.top() + 5);
        QPen pen(QColor(AppTheme::kWhite), 2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        p.setPen(QPen(kGrey, 2));
        p.setBrush(Qt::NoBrush);
        // A 2 px pen is centred on its path, so moving the path in by 1 px keeps the outline
        // within the same 18 px square as the filled box.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
    }
    p.setPen(QColor(AppTheme::kDarkText));
    const QFont f = pixelFont(font(), 12);
    p.setFont(f);
    const int textLeft = int(box.right()) + 10;
    // The box ends at 6 + 18 = 24, so the text starts at 34; a tile of 230 leaves 230 - 34 - 4 =
    // 192 px, and a longer label is cut with an ellipsis.
    const QRect textRect(textLeft, 0, width() - textLeft - 4, height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(shownText(text()), Qt::ElideRight, textRect.width()));
}

// ---- AdminFormDialog

AdminFormDialog::AdminFormDialog(const QString& title, int cornerRadius, AdminUsersController* controller,
                                 QWidget* parent)
    : FormDialog(title, cornerRadius, parent), controller_(controller)
{
}

// ---- CreateAdminDialog

CreateAdminDialog::CreateAdminDialog(AdminUsersController* controller, QWidget* parent)
    : AdminFormDialog(QStringLiteral("Add admin user"), 14, controller, parent)
{
    setObjectName(QStringLiteral("createAdminDialog"));
    // Set before the first render, which draws the chip as selected from this value. Manager is
    // the one role offered here.
    state_.chosen = QStringLiteral("manager");
    constexpr int kWidth = 520;

    QVBoxLayout* col = fixedColumn(kWidth);
    QWidget* body = col->parentWidget();

    account_ = addAccountFields(col, QStringLiteral("createAdmin"));
    // The click only changes state_; render then applies it to the password field and the icon.
    connect(account_.eye, &QAction::triggered, this, [this] {
        togglePasswordVisibility(state_);
        render();
    });
    col->addSpacing(20);

    col->addWidget(sectionTitle(QStringLiteral("Role")));
    col->addSpacing(8);
    roleChip_ = new QPushButton(QStringLiteral("Manager"));
    roleChip_->setObjectName(QStringLiteral("roleChip_manager"));
    roleChip_->setAutoDefault(false);
    roleChip_->setCursor(Qt::PointingHandCursor);
    connect(roleChip_, &QPushButton::clicked, this, [this] {
        selectRoleOrDoctor(state_, QStringLiteral("manager"));
        render();
    });
    col->addWidget(roleChip_, 0, Qt::AlignLeft);
    col->addSpacing(20);

    col->addWidget(sectionTitle(QStringLiteral("Permissions")));
    col->addSpacing(4);
    col->addWidget(note(QStringLiteral("Select what this manager can access and do."), 11));
    col->addSpacing(8);
    // flags_ starts all false, so a new account begins with no box ticked. No list of boxes is
    // collected, because this dialog has no bulk buttons.
    col->addWidget(permissionGrid(230, kWidth, &flags_, nullptr));

    // Has to precede the lines below, which name and place the label through error_.
    setErrorLabel(formErrorLabel(true));
    error_->setObjectName(QStringLiteral("createAdminError"));
    col->addSpacing(12);
    col->addWidget(error_);

    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("createAdminScroll"));
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    setSeeThrough(scroll_);
    setThinScrollBars(scroll_);
    scroll_->setWidget(body);
    body->setAutoFillBackground(false); // setWidget turns it on
    content()->addWidget(scroll_);

    addActions(QStringLiteral("createAdminCancel"), QStringLiteral("Create user"), QStringLiteral("createAdminSubmit"));
    render();
}

void CreateAdminDialog::showEvent(QShowEvent* e)
{
    // As tall as the content, up to what the window leaves free; scrolls beyond that.
    QWidget* body = scroll_->widget();
    const int contentHeight = body->sizeHint().height();
    int available = 560;
    if (QWidget* host = parentWidget() ? parentWidget()->window() : nullptr) available = host->height() - 260;
    else if (screen()) available = screen()->availableGeometry().height() - 260;
    // The floor of 200 wins in a small window: a host 400 high leaves 140, which is raised to 200.
    available = std::max(200, available);
    const bool scrolls = contentHeight > available;
    scroll_->setFixedHeight(std::min(contentHeight, available));
    // The extra 12 px make room for the scroll bar and are added only when it is needed. Content
    // 610 high in a host of 800 has 540 available, so it scrolls and the area is 532 wide instead
    // of 520.
    scroll_->setFixedWidth(body->width() + (scrolls ? 12 : 0));
    FormDialog::showEvent(e);
}

void CreateAdminDialog::render()
{
    // The base part runs first, then this dialog's own widgets are redrawn from state_. Handlers
    // that change state_ must call render afterwards for the change to show.
    FormDialog::render();
    showPasswordMask(account_.password, account_.eye, state_.obscurePassword);
    const bool selected = state_.chosen == QLatin1String("manager");
    if (selected)
        AppTheme::setColours(roleChip_, AppTheme::kSeed, AppTheme::kChipSelectedFill,
                             AppTheme::Box{8, 6, 14, AppTheme::kChipSelectedBorder});
    else
        AppTheme::setColours(roleChip_, AppTheme::kGreyText, AppTheme::kPageBackground,
                             AppTheme::Box{8, 6, 14, AppTheme::kInputBorder});
    roleChip_->setFont(pixelFont(roleChip_->font(), 13, selected ? QFont::Medium : QFont::Normal));
    roleChip_->setProperty("selected", selected);
}

void CreateAdminDialog::submit()
{
    const std::optional<AccountTexts> a = checkedAccount(account_, state_);
    // Without valid texts nothing is sent; render redraws the dialog from the state_ that
    // checkedAccount was given, and the dialog stays open for correction.
    if (!a) {
        render();
        return;
    }
    saveThenClose(*controller_,
                  controller_->createAdmin(a->name, a->email, a->phone, a->password, state_.chosen, permissionsFromFlags(flags_)),
                  QStringLiteral("User created"), a->name + QStringLiteral(" has been added as a Manager."));
}

// ---- EditAdminDialog

EditAdminDialog::EditAdminDialog(AdminUsersController* controller, AdminModel admin, QWidget* parent)
    : AdminFormDialog(QStringLiteral("Edit ") + admin.name, 12, controller, parent), admin_(std::move(admin))
{
    // The base class was initialised first and read admin.name before the move into admin_. In
    // this body the parameter is moved-from, so only admin_ may be used.
    setObjectName(QStringLiteral("editAdminDialog"));
    QVBoxLayout* col = fixedColumn(380);
    QWidget* body = col->parentWidget();
    nameCtrl_ = wholeLineEdit(admin_.name);
    nameCtrl_->setObjectName(QStringLiteral("editAdminName"));
    phoneCtrl_ = wholeLineEdit(admin_.phone);
    phoneCtrl_->setObjectName(QStringLiteral("editAdminPhone"));
    col->addWidget(formField(QStringLiteral("Full name"), nameCtrl_));
    col->addSpacing(12);
    col->addWidget(formField(QStringLiteral("Phone"), phoneCtrl_, Keyboard::Phone));
    setErrorLabel(formErrorLabel(false));
    error_->setObjectName(QStringLiteral("editAdminError"));
    col->addSpacing(8);
    col->addWidget(error_);
    content()->addWidget(body);

    addActions(QStringLiteral("editAdminCancel"), QStringLiteral("Save"), QStringLiteral("editAdminSave"));
    render();
}

void EditAdminDialog::submit()
{
    // A name of spaces alone counts as empty. The phone has no such check and may be cleared.
    if (nameCtrl_->text().trimmed().isEmpty()) {
        state_.errorText = QStringLiteral("Name is required.");
        return render();
    }
    // Both texts are sent trimmed, and the map holds only these two keys.
    saveThenClose(*controller_, controller_->updateAdmin(admin_.id, nameAndPhone(nameCtrl_->text().trimmed(), phoneCtrl_->text().trimmed())),
                  QStringLiteral("Updated"), QStringLiteral("Admin user updated."));
}

// ---- PermissionsDialog

PermissionsDialog::PermissionsDialog(AdminUsersController* controller, AdminModel admin, QWidget* parent)
    : AdminFormDialog(QStringLiteral("Permissions — ") + admin.name, 12, controller, parent),
      admin_(std::move(admin))
{
    setObjectName(QStringLiteral("permissionsDialog"));
    // Must run before permissionGrid, which takes the initial ticks from flags_.
    for (int i = 0; i < int(flags_.size()); ++i) flags_[size_t(i)] = admin_.permissions.flag(i);
    constexpr int kWidth = 480;

    QVBoxLayout* col = fixedColumn(kWidth);
    QWidget* body = col->parentWidget();
    col->addWidget(note(QStringLiteral("Toggle which features this manager can access."), 12));
    col->addSpacing(8);
    auto* bulk = new QHBoxLayout;
    bulk->setSpacing(4);
    auto* selectAll = textButton(QStringLiteral("Select all"), QStringLiteral("permSelectAll"), true);
    auto* clearAll = textButton(QStringLiteral("Clear all"), QStringLiteral("permClearAll"), true);
    connect(selectAll, &QPushButton::clicked, this, [this] { setAll(true); });
    connect(clearAll, &QPushButton::clicked, this, [this] { setAll(false); });
    bulk->addWidget(selectAll);
    bulk->addWidget(clearAll);
    bulk->addStretch(1);
    col->addLayout(bulk);
    col->addSpacing(8);
    // The boxes are collected in boxes_ so that setAll can reach them later.
    col->addWidget(permissionGrid(210, kWidth, &flags_, &boxes_));
    setErrorLabel(formErrorLabel(false));
    error_->setObjectName(QStringLiteral("permError"));
    col->addSpacing(8);
    col->addWidget(error_);
    content()->addWidget(body);

    addActions(QStringLiteral("permCancel"), QStringLiteral("Save permissions"), QStringLiteral("permSave"));
    render();
}

void PermissionsDialog::setAll(bool on)
{
    // The array is filled directly because the boxes' signals are blocked below, so their toggled
    // handlers will not update it.
    flags_.fill(on);
    for (PermissionCheck* box : boxes_) {
        // Lives for one pass of the loop, so the box reports the user's own clicks again
        // afterwards.
        const QSignalBlocker block(box);
        box->setChecked(on);
    }
}

// Starts from the permissions copied when the dialog was opened and overwrites the twelve shown
// flags.
void PermissionsDialog::submit()
{
    // The flags the dialog does not show keep their stored values.
    saveThenClose(*controller_, controller_->updatePermissions(admin_.id, permissionsFromFlags(flags_, admin_.permissions)),
                  QStringLiteral("Permissions updated"), admin_.name + QStringLiteral("'s permissions saved."));
}
