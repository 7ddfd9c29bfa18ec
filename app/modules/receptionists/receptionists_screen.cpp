/*
 * Draws the receptionists page, its cards and the two dialogs that add and edit an account, and
 * turns clicks into controller tasks. The screen listens to the controller's observables and fills
 * its rows from the filtered list, so a change shows up once the controller has loaded again. A
 * card's action areas come from one function, which the painter calls and the delegate also
 * receives, and the action names it gives are the ones onAction tests. Both dialogs embed the
 * doctor picker, which keeps the chosen id and is asked for it on submit.
 */
#include "modules/receptionists/receptionists_screen.h"

#include "core/errors.h"
#include "core/icons.h"
#include "core/state/notifications.h"
#include "core/state/registry.h"
#include "core/state/router.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/receptionists/receptionists_controller.h"
#include "widgets/admin_scaffold.h"
#include "widgets/color_pane.h"
#include "widgets/form_pieces.h"
#include "widgets/progress_ring.h"
#include "widgets/list_controls.h"
#include "widgets/toggle_switch.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using AppTheme::pixelFont;
// Pixel sizes shared by the height, the action areas and the painting of a card, which must agree
// with each other.
constexpr int kAvatar = 40, kSwitchW = 44, kSwitchH = 26, kEditBox = 30, kSpacing = 12;
const QMargins kPadding(16, 12, 12, 12);

QString textOf(const ValueMap& map, const char* key)
{
    const Value& v = map.get(QLatin1String(key));
    return v.isNull() ? QString() : v.text();
}

// Returns the fixed-width body without a parent; the caller gets the layout through `col` and must
// place the body in a dialog.
QWidget* column(int width, QVBoxLayout** col)
{
    auto* body = new QWidget;
    body->setFixedWidth(width);
    *col = new QVBoxLayout(body);
    (*col)->setContentsMargins(0, 0, 0, 0);
    (*col)->setSpacing(0);
    return body;
}

// An empty id counts as no link, so that submit can compare the result directly with the picker's
// choice.
std::optional<QString> storedLink(const AdminModel& r)
{
    if (!r.linkedDoctorId || r.linkedDoctorId->isEmpty()) return std::nullopt;
    return r.linkedDoctorId;
}

ValueMap nameAndPhone(const QString& name, const QString& phone)
{
    return ValueMap{{QStringLiteral("name"), name}, {QStringLiteral("phone"), phone}};
}

} // namespace

// ---- ReceptionistListModel

QVariant ReceptionistListModel::data(const QModelIndex& index, int role) const
{
    const AdminModel* shown = recordAt(index);
    if (!shown) return {};
    const AdminModel& r = *shown;
    switch (role) {
    case Qt::DisplayRole: return r.name;
    case IdRole: return r.id;
    case EmailRole: return r.email;
    case LinkedNameRole: return r.linkedDoctorName.value_or(QString());
    case ActiveRole: return r.isActive;
    case InitialsRole: return initialsOf(r.name, QStringLiteral("R"));
    default: return {};
    }
}

// ---- The receptionist card

// One receptionist as a card: avatar, name, e-mail, the link pill, Edit and the active switch.
// Actions: "receptionistEdit", "receptionistActive".

namespace {

int receptionistCardHeight(const QModelIndex&)
{
    const QFont base = QApplication::font();
    // Two text lines with 2 pixels between them, or the avatar if that is taller. With line
    // heights 17 and 14 the texts need 33, so the avatar's 40 wins and the card is 12 + 40 + 12 =
    // 64 high.
    const int texts = QFontMetrics(pixelFont(base, 13, QFont::Medium)).height() + 2
                      + QFontMetrics(pixelFont(base, 11)).height();
    return kPadding.top() + std::max(kAvatar, texts) + kPadding.bottom();
}

std::vector<RowAction> receptionistActions(const QRect& card, const QModelIndex&)
{
    const QRect inner = card.marginsRemoved(kPadding);
    const int cy = inner.center().y();
    // QRect::right() is the last pixel inside, hence the + 1. On a card 400 wide at x 0,
    // inner.right() is 387: the switch covers 344 to 387 and the Edit box 302 to 331, with 12 free
    // pixels between.
    const QRect sw(inner.right() - kSwitchW + 1, cy - kSwitchH / 2, kSwitchW, kSwitchH);
    const QRect edit(sw.left() - kSpacing - kEditBox, cy - kEditBox / 2, kEditBox, kEditBox);
    // The painter and onAction compare these names, so they have to change together; the painter
    // draws a name it does not know as an Edit icon.
    return {{QStringLiteral("receptionistEdit"), edit, QStringLiteral("Edit")},
            {QStringLiteral("receptionistActive"), sw, QString()}};
}

// Works from the right edge inwards: the actions first, then the pill, and the texts get what is
// left. Long names and e-mails are therefore cut short before they can run under the pill.
void paintReceptionistCard(const RowDelegate& d, QPainter* p, const QStyleOptionViewItem& option,
                           const QModelIndex& index)
{
    const QFont base = QApplication::font();
    const QFont nameFont = pixelFont(base, 13, QFont::Medium), small = pixelFont(base, 11);
    const QRect card = RowDelegate::cardRect(option.rect, index);
    const QRect inner = card.marginsRemoved(kPadding);
    const int cy = inner.center().y();
    const QColor accent(AppTheme::kSuccess);

    // Pen, brush and font are changed below; the painter goes on to other rows, so its state is
    // put back at the end.
    p->save();
    RowDelegate::paintCard(p, card);

    const QRect avatar(inner.left(), cy - kAvatar / 2, kAvatar, kAvatar);
    InitialsCircle::paint(*p, avatar, index.data(ReceptionistListModel::InitialsRole).toString(),
                          QColor(AppTheme::kSuccessFill), accent, pixelFont(base, 12, QFont::DemiBold));

    int right = inner.right();
    for (const RowAction& a : receptionistActions(card, index)) {
        if (a.name == QLatin1String("receptionistActive")) {
            ToggleSwitch::paint(*p, a.rect, index.data(ReceptionistListModel::ActiveRole).toBool(), accent);
        } else {
            if (d.isHovered(index, a.name)) {
                p->setPen(Qt::NoPen);
                p->setBrush(QColor(AppTheme::kTrackGrey));
                p->drawRoundedRect(QRectF(a.rect), 6, 6);
            }
            p->setPen(QColor(AppTheme::kGreyText));
            p->setFont(Icons::font(18));
            p->drawText(a.rect, Qt::AlignCenter, Icons::glyph(QStringLiteral("edit")));
        }
        right = std::min(right, a.rect.left());
    }

    const QString linked = index.data(ReceptionistListModel::LinkedNameRole).toString();
    const QString pill = linked.isEmpty() ? QStringLiteral("Not linked") : QStringLiteral("Linked: ") + linked;
    const QSize pillSize = Pill::sizeFor(pill, base);
    // The pill may take at most half of the space left of the actions. With inner.left() 16 and
    // right 302 the limit is 143, so a pill wanting 180 is painted 143 wide from x 147. The max
    // keeps a very narrow card from giving a negative width.
    const int pillWidth = std::min(pillSize.width(), std::max(0, (right - inner.left()) / 2));
    const QRect pillRect(right - kSpacing - pillWidth, cy - pillSize.height() / 2, pillWidth, pillSize.height());
    if (linked.isEmpty())
        Pill::paint(*p, pillRect, pill, QColor(AppTheme::kGreyText), QColor(AppTheme::kTrackGrey), base);
    else
        Pill::paint(*p, pillRect, pill, QColor(AppTheme::kInfo), QColor(AppTheme::kInfoFill), base);

    // Continuing that card, the avatar ends at pixel 55, so the texts start at 68 and have 147 -
    // 12 - 68 = 67 pixels.
    const int left = avatar.right() + 1 + kSpacing;
    const int width = std::max(0, pillRect.left() - kSpacing - left);
    const int nameH = QFontMetrics(nameFont).height(), smallH = QFontMetrics(small).height();
    int y = cy - (nameH + 2 + smallH) / 2;
    p->setFont(nameFont);
    p->setPen(QColor(AppTheme::kDarkText));
    p->drawText(QRect(left, y, width, nameH), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(nameFont).elidedText(shownText(index.data(Qt::DisplayRole).toString()), Qt::ElideRight, width));
    y += nameH + 2;
    p->setFont(small);
    p->setPen(QColor(AppTheme::kGreyText));
    p->drawText(QRect(left, y, width, smallH), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(small).elidedText(shownText(index.data(ReceptionistListModel::EmailRole).toString()), Qt::ElideRight,
                                               width));
    p->restore();
}

RowCard receptionistRowCard() { return {receptionistCardHeight, receptionistActions, paintReceptionistCard}; }

} // namespace

// ---- DoctorLinkPicker

DoctorLinkPicker::DoctorLinkPicker(ReceptionistsController* controller, std::optional<QString> choice,
                                   QString currentReceptionistId, const QString& name, QWidget* parent)
    : QWidget(parent), controller_(controller), choice_(std::move(choice)),
      receptionistId_(std::move(currentReceptionistId))
{
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    combo_ = new QComboBox;
    combo_->setObjectName(name + QStringLiteral("Combo"));
    loading_ = new ProgressRing(20, 2, QColor(AppTheme::kSeed));
    loading_->setObjectName(name + QStringLiteral("Loading"));
    error_ = formErrorLabel(false);
    error_->setObjectName(name + QStringLiteral("Error"));
    retry_ = new QPushButton(QStringLiteral("Retry"));
    retry_->setObjectName(name + QStringLiteral("Retry"));
    // Push buttons in a QDialog are auto-default, so without this Enter could press Retry instead
    // of the submit button.
    retry_->setAutoDefault(false);
    layout->addWidget(combo_);
    layout->addWidget(loading_, 0, Qt::AlignHCenter);
    auto* errorRow = new QHBoxLayout;
    errorRow->addWidget(error_, 1);
    errorRow->addWidget(retry_);
    layout->addLayout(errorRow);
    connect(retry_, &QPushButton::clicked, this, [this] { controller_->run(controller_->loadDoctorOptions()); });
    connect(combo_, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Ignores the signals that rebuild() causes, and index -1, which means that no entry is
        // selected, not that the user chose no doctor.
        if (filling_ || i < 0) return;
        // The "Not linked" entry carries no data, so its invalid QVariant turns into an empty
        // choice; doctor entries carry their id.
        const QVariant v = combo_->itemData(i);
        choice_ = v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
    });
    controller_->doctorOptions.listen(this, [this](const QList<ValueMap>&) { rebuild(); });
    controller_->isLoadingDoctors.listen(this, [this](bool) { rebuild(); });
    controller_->doctorsErrorText.listen(this, [this](const QString&) { rebuild(); });
    rebuild();
}

// Runs on changes of the three observables and starts over from choice_, which decides the
// selection; the combo only mirrors it.
void DoctorLinkPicker::rebuild()
{
    const QList<ValueMap>& options = controller_->doctorOptions();
    // The ring stands in for the combo only while there is nothing to list; a reload with doctors
    // already present leaves the combo usable.
    const bool loading = controller_->isLoadingDoctors() && options.isEmpty();
    loading_->setVisible(loading);
    combo_->setVisible(!loading);
    setFormError(error_, controller_->isLoadingDoctors() ? QString() : controller_->doctorsErrorText());
    // isHidden() tells whether the label itself was hidden; isVisible() would be false as well
    // while the dialog has not been shown yet.
    retry_->setVisible(!error_->isHidden());

    // Clearing, adding the first entry and setting the index can all emit currentIndexChanged.
    // Without the flag, entry 0 becoming current would overwrite choice_ with no doctor.
    filling_ = true;
    combo_->clear();
    combo_->addItem(QStringLiteral("— Not linked —"));
    // Entry 0 stands for no doctor, so doctors count from 1: with choice d2 and options d1, d2 the
    // result is 2. A choice that is not in the list, for example before the first load ends, gives
    // -1; the combo shows no selection, yet choice_ is kept.
    int current = choice_ ? -1 : 0;
    for (const ValueMap& option : options) {
        const QString id = textOf(option, "id");
        const QString other = textOf(option, "linkedReceptionistId");
        // The receptionist's own doctor is not marked. The create dialog passes an empty id, so
        // there every doctor with a link counts as taken. Such entries stay selectable, and saving
        // one unlinks the receptionist it had.
        const bool taken = !other.isEmpty() && other != receptionistId_;
        QString label = textOf(option, "name") + QStringLiteral(" (") + textOf(option, "customUID")
                        + (taken ? QStringLiteral(") — already linked") : QStringLiteral(")"));
        combo_->addItem(shownText(label), id);
        if (taken) combo_->setItemData(combo_->count() - 1, QColor(AppTheme::kGreyText), Qt::ForegroundRole);
        if (choice_ && *choice_ == id) current = combo_->count() - 1;
    }
    combo_->setCurrentIndex(current);
    filling_ = false;
}

// ---- CreateReceptionistDialog

CreateReceptionistDialog::CreateReceptionistDialog(ReceptionistsController* controller, QWidget* parent)
    : FormDialog(QStringLiteral("Add receptionist"), 14, parent), controller_(controller)
{
    setObjectName(QStringLiteral("createReceptionistDialog"));
    QVBoxLayout* col = nullptr;
    QWidget* body = column(480, &col);
    account_ = addAccountFields(col, QStringLiteral("createReceptionist"));
    account_.password->setPlaceholderText(QStringLiteral("Min. 6 characters"));
    connect(account_.eye, &QAction::triggered, this, [this] {
        togglePasswordVisibility(state_);
        render();
    });
    col->addSpacing(20);
    col->addWidget(sectionTitle(QStringLiteral("Link to doctor (optional)")));
    col->addSpacing(4);
    auto* explain = plainLabel(QStringLiteral("This receptionist will manage bookings only for the linked doctor. You can"
                                              " leave this unlinked and assign it later."));
    explain->setWordWrap(true);
    explain->setFont(pixelFont(explain->font(), 11));
    AppTheme::setTextColour(explain, AppTheme::kGreyText);
    col->addWidget(explain);
    col->addSpacing(8);
    picker_ = new DoctorLinkPicker(controller_, std::nullopt, QString(), QStringLiteral("createReceptionistDoctor"));
    col->addWidget(picker_);
    setErrorLabel(formErrorLabel(true));
    error_->setObjectName(QStringLiteral("createReceptionistError"));
    col->addSpacing(12);
    col->addWidget(error_);
    content()->addWidget(body);
    addActions(QStringLiteral("createReceptionistCancel"), QStringLiteral("Create receptionist"),
               QStringLiteral("createReceptionistSubmit"));
    // Comes last, since render() reads the account fields created above; in a constructor the call
    // reaches this class's own override.
    render();
}

void CreateReceptionistDialog::render()
{
    FormDialog::render();
    showPasswordMask(account_.password, account_.eye, state_.obscurePassword);
}

void CreateReceptionistDialog::submit()
{
    const std::optional<AccountTexts> a = checkedAccount(account_, state_);
    if (!a) {
        render();
        return;
    }
    // The choice is read at this moment and may be a doctor who already has a receptionist;
    // createReceptionist then unlinks that one.
    saveThenClose(*controller_, controller_->createReceptionist(a->email, picker_->choice(), a->name, a->password, a->phone),
                  QStringLiteral("Receptionist created"), a->name + QStringLiteral(" has been added."));
}

// ---- EditReceptionistDialog

EditReceptionistDialog::EditReceptionistDialog(ReceptionistsController* controller, AdminModel receptionist,
                                               QWidget* parent)
    : FormDialog(QStringLiteral("Edit ") + receptionist.name, 12, parent), controller_(controller),
      receptionist_(std::move(receptionist))
{
    // The title could still read receptionist.name, because the base class is initialised before
    // receptionist_ takes over the value. From here on only the member may be used.
    setObjectName(QStringLiteral("editReceptionistDialog"));
    QVBoxLayout* col = nullptr;
    QWidget* body = column(400, &col);
    nameCtrl_ = wholeLineEdit(receptionist_.name);
    nameCtrl_->setObjectName(QStringLiteral("editReceptionistName"));
    phoneCtrl_ = wholeLineEdit(receptionist_.phone);
    phoneCtrl_->setObjectName(QStringLiteral("editReceptionistPhone"));
    col->addWidget(formField(QStringLiteral("Full name"), nameCtrl_));
    col->addSpacing(12);
    col->addWidget(formField(QStringLiteral("Phone"), phoneCtrl_, Keyboard::Phone));
    col->addSpacing(16);
    col->addWidget(sectionTitle(QStringLiteral("Linked doctor")));
    col->addSpacing(8);
    picker_ = new DoctorLinkPicker(controller_, storedLink(receptionist_), receptionist_.id,
                                   QStringLiteral("editReceptionistDoctor"));
    col->addWidget(picker_);
    setErrorLabel(formErrorLabel(false));
    error_->setObjectName(QStringLiteral("editReceptionistError"));
    col->addSpacing(8);
    col->addWidget(error_);
    content()->addWidget(body);
    addActions(QStringLiteral("editReceptionistCancel"), QStringLiteral("Save"), QStringLiteral("editReceptionistSave"));
    render();
}

void EditReceptionistDialog::submit()
{
    // Only the name is compulsory; spaces alone count as empty, and a blank phone is saved as it
    // is.
    if (nameCtrl_->text().trimmed().isEmpty()) {
        state_.errorText = QStringLiteral("Name is required.");
        return render();
    }
    const ValueMap fields = nameAndPhone(nameCtrl_->text().trimmed(), phoneCtrl_->text().trimmed());
    const std::optional<QString> chosen = picker_->choice();
    // With the link unchanged, one document update is enough. Otherwise the doctor's side has to
    // change too, and that goes through setLinkedDoctor: stored d1 and no choice, for example,
    // unlinks d1 and saves the name and phone in the same commit.
    Task<void> write = chosen == storedLink(receptionist_)
                           ? controller_->updateReceptionist(receptionist_.id, fields)
                           : controller_->setLinkedDoctor(receptionist_, chosen, fields);
    saveThenClose(*controller_, std::move(write), QStringLiteral("Updated"), QStringLiteral("Receptionist updated."));
}

// ---- ReceptionistsScreen

ReceptionistsScreen::ReceptionistsScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("receptionistsScreen"));
    controller_ = &Registry::instance().put<ReceptionistsController>([] { return new ReceptionistsController; });

    page_ = new ListPage({.prefix = QStringLiteral("receptionist"),
                          .searchHint = QStringLiteral("Search by name, email or doctor..."),
                          .searchWidth = 280,
                          .emptyIcon = QStringLiteral("support_agent")});
    model_ = new ReceptionistListModel(this);
    page_->setRows(model_, new CardDelegate(receptionistRowCard(), page_));
    page_->searchBox()->setText(controller_->searchText());
    connect(page_, &ListPage::searchEdited, this, [this](const QString& text) { setSearchText(controller_->searchText, text); });
    // Refresh reloads the doctors as well; Retry, on the next line, repeats only the receptionists
    // load, whose error the page shows.
    connect(page_, &ListPage::refreshClicked, this, [this] { controller_->run(controller_->refreshAll()); });
    connect(page_, &ListPage::retryClicked, this, [this] { controller_->run(controller_->loadReceptionists()); });
    connect(page_, &ListPage::actionTriggered, this, &ReceptionistsScreen::onAction);

    auto* add =
        new QPushButton(Icons::icon(QStringLiteral("add"), AppTheme::kWhite, 18), QStringLiteral("Add receptionist"));
    add->setObjectName(QStringLiteral("addReceptionistButton"));
    add->setCursor(Qt::PointingHandCursor);
    connect(add, &QPushButton::clicked, this,
            [this] { Router::instance().showDialog(new CreateReceptionistDialog(controller_)); });

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new AdminScaffold(QStringLiteral("receptionists"), QStringLiteral("Receptionists"), page_, add));

    // A new list or search text changes the rows, so both go through showList(); the busy flag and
    // the error need only showState().
    controller_->receptionists.listen(this, [this](const QList<AdminModel>&) { showList(); });
    controller_->searchText.listen(this, [this](const QString&) { showList(); });
    controller_->isLoading.listen(this, [this](bool) { showState(); });
    controller_->errorText.listen(this, [this](const QString&) { showState(); });
    showList();
}

void ReceptionistsScreen::showList()
{
    QList<AdminModel> shown = controller_->filteredReceptionists();
    // Counts the rows that pass the filter, and has to come before the list is moved into the
    // model.
    page_->setCount(QString::number(shown.size()) + QStringLiteral(" receptionists"));
    model_->setReceptionists(std::move(shown));
    showState();
}

void ReceptionistsScreen::showState()
{
    page_->showLoadState(controller_->isLoading(), controller_->errorText(),
                         controller_->searchText().isEmpty() ? QStringLiteral("No receptionists yet. Add one to get started.")
                                                             : QStringLiteral("No receptionists match your search"));
}

void ReceptionistsScreen::onAction(const QModelIndex& index, const QString& action)
{
    if (!index.isValid()) return;
    // A copy, because the reload after a change replaces the model's records while the dialog or
    // task still needs this one.
    const AdminModel r = model_->receptionist(index.row());
    // For the switch, the new value is the opposite of the one in the list. The switch is painted
    // from the model, so it flips only after setActive has written the value and loaded the list
    // again.
    if (action == QLatin1String("receptionistEdit"))
        Router::instance().showDialog(new EditReceptionistDialog(controller_, r));
    else if (action == QLatin1String("receptionistActive"))
        controller_->run(guarded(controller_->setActive(r.id, !r.isActive)));
}
