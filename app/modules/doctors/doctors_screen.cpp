/*
 * Shows the doctors as a searchable list of painted cards and starts the work asked for from it.
 * The controller holds the state: its list, search text, loading flag and error text each lead to
 * showList, which refills the model and the page, so a switch or a search never edits rows
 * directly. Clicks come back from the card as named actions and go to the controller's scope or to
 * a new page. The card is three free functions for height, click areas and painting, which have to
 * agree on the same measurements because the delegate calls them separately.
 */
#include "modules/doctors/doctors_screen.h"

#include "core/errors.h"
#include "core/icons.h"
#include "core/state/notifications.h"
#include "core/state/registry.h"
#include "core/state/router.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/doctors/doctor_detail_page.h"
#include "modules/doctors/doctor_form.h"
#include "modules/doctors/doctors_controller.h"
#include "widgets/admin_scaffold.h"
#include "widgets/form_dialog.h"
#include "widgets/form_pieces.h"
#include "widgets/photo_avatar.h"
#include "widgets/list_controls.h"
#include "widgets/color_pane.h"
#include "widgets/toggle_switch.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The card of a doctor row, defined with its painting below.
RowCard doctorRowCard();

// Holds the controller and not the screen, so nothing here touches a widget after the wait. It
// catches what backfillLoginIndex raises because DoctorsController::run takes only tasks that deal
// with their own failures.
Task<void> backfill(DoctorsController* controller)
{
    DoctorsController::BackfillResult result;
    try {
        result = co_await controller->backfillLoginIndex();
    } catch (...) {
        showNotice(QStringLiteral("Backfill failed"), errorText(std::current_exception()), NoticeKind::Failure);
        co_return;
    }
    // Doctors that give no entry lower the first number without counting as failed. With 10 found,
    // 7 indexed and 2 unindexable, failed() is 10 - 7 - 2 = 1 and the text reads "Indexed 7 of 10
    // doctors. 1 failed."; with 3 unindexable it is 0 and the notice stays a success.
    QString message = QStringLiteral("Indexed %1 of %2 doctors.").arg(result.indexed).arg(result.total);
    if (result.failed() > 0) message += QStringLiteral(" %1 failed.").arg(result.failed());
    for (const QString& refused : result.refused) message += u'\n' + refused;
    showNotice(QStringLiteral("Backfill complete"), message,
               result.failed() > 0 ? NoticeKind::Failure : NoticeKind::Success);
}

// "Backfill login index?": Cancel or Run backfill.
class BackfillDialog : public FormDialog {
public:
    explicit BackfillDialog(std::function<void()> run) : FormDialog(QStringLiteral("Backfill login index?"), 14)
    {
        setObjectName(QStringLiteral("backfillDialog"));
        setProperty("closeOnClickOutside", true); // no answer
        auto* text = plainLabel(QStringLiteral("This will (re)write doctors_login_index entries for every existing doctor,"
                                               " so they can be found by Custom UID or phone in the patient app.\n\n"
                                               "Safe to run multiple times."));
        text->setWordWrap(true);
        text->setFixedWidth(400);
        AppTheme::setTextColour(text, AppTheme::kGreyText);
        content()->addWidget(text);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("backfillCancel"));
        cancel->setFlat(true);
        // Auto-default is off on both buttons, so Qt does not make either of them the one that
        // Enter presses.
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
        auto* go = new QPushButton(QStringLiteral("Run backfill"));
        go->setObjectName(QStringLiteral("backfillRun"));
        go->setAutoDefault(false);
        // The callback is moved into the connection, so it lives as long as the button does. The
        // question is closed before the work starts.
        connect(go, &QPushButton::clicked, this, [this, run = std::move(run)] {
            accept();
            run();
        });
        actions()->addWidget(cancel);
        actions()->addWidget(go);
    }
};

} // namespace

DoctorsScreen::DoctorsScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("doctorsScreen"));
    // Comes first because the search box, the listeners and the first showList below all read the
    // controller. The page and the model must likewise exist before showList runs.
    controller_ = &Registry::instance().put<DoctorsController>([] { return new DoctorsController; });

    page_ = new ListPage({.prefix = QStringLiteral("doctors"),
                          .searchHint = QStringLiteral("Search by name, ID, or specialty..."),
                          .searchWidth = 320,
                          .emptyIcon = QString(),
                          .errorColour = AppTheme::kGreyText});
    page_->countLabel()->hide();
    page_->refreshButton()->hide();
    model_ = new DoctorListModel(this);
    page_->setRows(model_, new CardDelegate(doctorRowCard(), this));
    // A doctor's picture that arrives repaints the rows.
    connect(&PhotoCache::instance(), &PhotoCache::arrived, page_->view()->viewport(), qOverload<>(&QWidget::update));
    // Filled before searchEdited is connected, so a signal sent while filling does not come back
    // as an edit by the user.
    page_->searchBox()->setText(controller_->searchText());
    connect(page_, &ListPage::searchEdited, this, [this](const QString& text) { setSearchText(controller_->searchText, text); });
    // loadDoctors never raises, so it can go to run as it is; setActive in onAction can, and is
    // wrapped in guarded first.
    connect(page_, &ListPage::retryClicked, this, [this] { controller_->run(controller_->loadDoctors()); });
    connect(page_, &ListPage::actionTriggered, this, &DoctorsScreen::onAction);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new AdminScaffold(QStringLiteral("doctors"), QStringLiteral("Doctors"), page_, buildActions()));

    controller_->doctors.listen(this, [this](const QList<DoctorModel>&) { showList(); });
    controller_->searchText.listen(this, [this](const QString&) { showList(); });
    controller_->isLoading.listen(this, [this](bool) { showList(); });
    controller_->errorText.listen(this, [this](const QString&) { showList(); });
    // Shows the state as it stands now, without waiting for one of the four values to change.
    showList();
}

QWidget* DoctorsScreen::buildActions()
{
    // Made without a parent: the constructor hands the box to the AdminScaffold.
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* more = new QToolButton;
    more->setObjectName(QStringLiteral("doctorsMoreActions"));
    more->setIcon(Icons::icon(QStringLiteral("more_vert"), QColor(AppTheme::kGreyText), 24));
    more->setIconSize(QSize(24, 24));
    more->setToolTip(QStringLiteral("More actions"));
    more->setAutoRaise(true);
    more->setPopupMode(QToolButton::InstantPopup);
    // The three dots alone: no drop-down arrow beside them.
    more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    auto* menu = new QMenu(more);
    QAction* backfillItem = menu->addAction(QStringLiteral("Backfill login index"));
    backfillItem->setObjectName(QStringLiteral("doctorsBackfill"));
    backfillItem->setData(QStringLiteral("backfill"));
    connect(backfillItem, &QAction::triggered, this, [this] {
        // The router shows the dialog, which may still be open when this screen is gone. The
        // QPointer is null by then and a late confirmation does nothing, where a plain `this`
        // would dangle.
        QPointer<DoctorsScreen> self(this);
        Router::instance().showDialog(new BackfillDialog([self] {
            if (self) self->runBackfill();
        }));
    });
    more->setMenu(menu);
    row->addWidget(more);

    auto* add = new QPushButton(Icons::icon(QStringLiteral("add"), AppTheme::kWhite, 18), QStringLiteral("Add doctor"));
    add->setObjectName(QStringLiteral("addDoctorButton"));
    add->setCursor(Qt::PointingHandCursor);
    connect(add, &QPushButton::clicked, this, [this] { Router::instance().push(new CreateDoctorScreen(controller_)); });
    row->addWidget(add);
    return box;
}

void DoctorsScreen::runBackfill() { controller_->run(backfill(controller_)); }

void DoctorsScreen::showList()
{
    // The model gets the filtered list anew each time, so rows and search text cannot drift apart.
    // The same empty text serves a platform without doctors and a search without a match.
    model_->setRecords(controller_->filteredDoctors());
    page_->showLoadState(controller_->isLoading(), controller_->errorText(), QStringLiteral("No doctors found."));
}

void DoctorsScreen::onAction(const QModelIndex& index, const QString& action)
{
    if (!index.isValid()) return;
    // A copy, so the identifier, the flag and the page opened below do not depend on the model
    // keeping this record. The new value is the opposite of what the row showed: an active doctor
    // is sent false. The row itself changes once the reload after a successful write brings the
    // new list.
    const DoctorModel doctor = model_->record(index.row());
    if (action == QLatin1String("doctorActive"))
        controller_->run(guarded(controller_->setActive(doctor.id, !doctor.isActive)));
    else if (action == QLatin1String("doctorOpen"))
        Router::instance().push(new DoctorDetailScreen(controller_, doctor));
}

QString DoctorsScreen::avatarLetter(const DoctorModel& doctor)
{
    return initialsOf(doctor.name, QStringLiteral("D"), 1);
}

// ---- DoctorListModel

QVariant DoctorListModel::data(const QModelIndex& index, int role) const
{
    // An index without a record gives an empty QVariant for every role.
    const DoctorModel* shown = recordAt(index);
    if (!shown) return {};
    const DoctorModel& d = *shown;
    switch (role) {
    case Qt::DisplayRole: return d.name;
    case IdRole: return d.id;
    case UidRole: return d.customUID;
    // The bullet stays when one side is empty: no specialty and the hospital "City" give " •
    // City".
    case SubtitleRole: return d.specialty + QStringLiteral(" • ") + d.hospitalName;
    case ReceptionistRole:
        // The invalid QVariant is a signal, not just a blank: the height and the painting both
        // test isValid() to decide whether the card has a third line.
        return d.linkedReceptionistName ? QVariant(QStringLiteral("Receptionist: ") + *d.linkedReceptionistName) : QVariant();
    case ActiveRole: return d.isActive;
    case LetterRole: return DoctorsScreen::avatarLetter(d);
    case PhotoRole: return d.photoUrl.value_or(QString());
    default: return {};
    }
}

// ---- The doctor card

// One doctor as a card: avatar (the picture, else the letter), name with its identifier chip, specialty and hospital,
// the linked receptionist, the status pill and the switch. Actions: "doctorActive" (the switch) and "doctorOpen" (the
// rest of the card).

namespace {
// Pixel sizes shared by the height, the click areas and the painting; changing one here moves all
// three together.
constexpr int kAvatar = 42, kSwitchW = 44, kSwitchH = 26, kSpacing = 12;
const QMargins kPadding(16, 12, 16, 12);

// Has to add up the same rows and 2 px gaps as paintDoctorCard, or the text would leave the card.
// With a 20 px top row and 15 px lines, two rows need 20 + 2 + 15 = 37, the avatar's 42 wins and
// the card is 12 + 42 + 12 = 66; a receptionist makes it 54 and the card 78.
int doctorCardHeight(const QModelIndex& index)
{
    const QFont base = QApplication::font();
    const QFontMetrics name(AppTheme::pixelFont(base, 14, QFont::DemiBold)), line(AppTheme::pixelFont(base, 12));
    int texts = std::max(name.height(), Pill::sizeFor(QStringLiteral("DR"), base).height()) + 2 + line.height();
    if (index.data(DoctorListModel::ReceptionistRole).isValid()) texts += 2 + line.height();
    return kPadding.top() + std::max(kAvatar, texts) + kPadding.bottom();
}

std::vector<RowAction> doctorActions(const QRect& card, const QModelIndex&)
{
    const QRect inner = card.marginsRemoved(kPadding);
    // QRect::right() is the last pixel inside, hence the + 1. A card 400 wide from x = 0 has its
    // inner right at 383, so the switch starts at 383 - 44 + 1 = 340 and covers 340 to 383.
    const QRect sw(inner.right() - kSwitchW + 1, inner.center().y() - kSwitchH / 2, kSwitchW, kSwitchH);
    // The switch first: the card's own action takes what is left.
    return {{QStringLiteral("doctorActive"), sw, QString()}, {QStringLiteral("doctorOpen"), card, QString()}};
}

void paintDoctorCard(const RowDelegate&, QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const QFont base = QApplication::font();
    const QFont nameFont = AppTheme::pixelFont(base, 14, QFont::DemiBold), lineFont = AppTheme::pixelFont(base, 12);
    const QFontMetrics nameFm(nameFont), lineFm(lineFont);
    const QRect card = RowDelegate::cardRect(option.rect, index);
    const QRect inner = card.marginsRemoved(kPadding);
    const int cy = inner.center().y();
    const bool active = index.data(DoctorListModel::ActiveRole).toBool();

    // Paired with the restore at the end, so this card's font and pen do not carry over to
    // whatever is painted next.
    p->save();
    RowDelegate::paintCard(p, card);
    QColor fill(AppTheme::kSeed);
    fill.setAlphaF(0.12);
    const QRect avatar(inner.left(), cy - kAvatar / 2, kAvatar, kAvatar);
    PhotoAvatar::paint(*p, avatar, index.data(DoctorListModel::PhotoRole).toString(),
                       index.data(DoctorListModel::LetterRole).toString(), fill, QColor(AppTheme::kSeed),
                       AppTheme::pixelFont(base, 16, QFont::DemiBold));

    // Taken from the click areas so that the drawn switch and the clickable one coincide. This
    // relies on doctorActions listing the switch first.
    const QRect sw = doctorActions(card, index).front().rect;
    ToggleSwitch::paint(*p, sw, active, QColor(AppTheme::kSuccess));
    const QString status = active ? QStringLiteral("Active") : QStringLiteral("Inactive");
    const QSize pill = Pill::sizeFor(status, base);
    const QRect pillRect(sw.left() - kSpacing - pill.width(), cy - pill.height() / 2, pill.width(), pill.height());
    if (active)
        Pill::paint(*p, pillRect, status, QColor(AppTheme::kSuccess), QColor(AppTheme::kSuccessFill), base);
    else
        Pill::paint(*p, pillRect, status, QColor(AppTheme::kDanger), QColor(AppTheme::kDangerFill), base);

    const int left = avatar.right() + 1 + kSpacing;
    // The text gets what the avatar on the left and the pill on the right leave. With the avatar
    // at 16 the text starts at 58 + 12 = 70; a pill starting at 278 leaves 278 - 12 - 70 = 196. A
    // very narrow card would give a negative width, hence the 0.
    const int width = std::max(0, pillRect.left() - kSpacing - left);
    const QString uid = index.data(DoctorListModel::UidRole).toString();
    const QSize uidSize = Pill::sizeFor(uid, base);
    const QVariant receptionist = index.data(DoctorListModel::ReceptionistRole);
    const int topH = std::max(nameFm.height(), uidSize.height());
    // Centres the whole text block on the card's middle line. Rows of 20 and 15 px make 37, so the
    // text starts 18 above it; with a receptionist 54, so 27 above.
    int y = cy - (topH + 2 + lineFm.height() + (receptionist.isValid() ? 2 + lineFm.height() : 0)) / 2;
    // The name gives way before the identifier: of 196 px, a 60 px chip and the 8 px gap leave 128
    // for it.
    const QString name = nameFm.elidedText(shownText(index.data(Qt::DisplayRole).toString()), Qt::ElideRight,
                                           std::max(0, width - 8 - uidSize.width()));
    p->setFont(nameFont);
    p->setPen(QColor(AppTheme::kDarkText));
    p->drawText(QRect(left, y, nameFm.horizontalAdvance(name), topH), Qt::AlignLeft | Qt::AlignVCenter, name);
    QColor chipFill(AppTheme::kSeed);
    chipFill.setAlphaF(0.1);
    // The chip follows the name as shortened, not a fixed column, and is cut at the end of the
    // text width when even an elided name leaves too little room.
    const int uidLeft = left + nameFm.horizontalAdvance(name) + 8;
    Pill::paint(*p, QRect(uidLeft, y + (topH - uidSize.height()) / 2, std::min(uidSize.width(), std::max(0, left + width - uidLeft)),
                          uidSize.height()),
                uid, QColor(AppTheme::kSeed), chipFill, base);
    y += topH + 2;
    p->setFont(lineFont);
    p->setPen(QColor(AppTheme::kGreyText));
    p->drawText(QRect(left, y, width, lineFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                lineFm.elidedText(shownText(index.data(DoctorListModel::SubtitleRole).toString()), Qt::ElideRight, width));
    if (receptionist.isValid()) {
        y += lineFm.height() + 2;
        p->setPen(QColor(AppTheme::kInfo));
        p->drawText(QRect(left, y, width, lineFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    lineFm.elidedText(shownText(receptionist.toString()), Qt::ElideRight, width));
    }
    p->restore();
}

// The order is height, click areas, painting. The declaration near the top lets the constructor
// use this before the functions are defined.
RowCard doctorRowCard() { return {doctorCardHeight, doctorActions, paintDoctorCard}; }

} // namespace
