/*
 * Draws the enquiry page: a searchable list of cards with status chips and two dialogs. One layout
 * function computes every rectangle of a card, and height, click areas and painting all use it, so
 * they cannot drift apart. The card callbacks read records straight from the model by row. Actions
 * either open a dialog or ask the controller to write, and the list changes when the controller's
 * reload sets its observables. The page listens to those and refills the model.
 */
#include "modules/air_ambulance/air_ambulance_screen.h"

#include "core/errors.h"
#include "core/icons.h"
#include "core/state/notifications.h"
#include "core/state/registry.h"
#include "core/state/router.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/air_ambulance/air_ambulance_controller.h"
#include "widgets/admin_scaffold.h"
#include "widgets/color_pane.h"
#include "widgets/list_controls.h"
#include "widgets/progress_ring.h"
#include "widgets/status_chips.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using AppTheme::pixelFont;

// Pixel sizes. kAvatar is also the header's height, and kButtonH the footer's.
constexpr int kPad = 16, kAvatar = 40, kGap = 12, kButtonH = 34, kNotesH = 36;

struct Fonts {
    QFont name, small, caption, value, button, pill;
    int nameH, smallH, captionH, valueH;
};

// A static local, built on the first call and shared by all cards. That first call needs a running
// application, because it reads the application font and measures with it.
const Fonts& fonts()
{
    static const Fonts f = [] {
        const QFont base = QApplication::font();
        Fonts x;
        x.name = pixelFont(base, 14, QFont::DemiBold);
        x.small = pixelFont(base, 12);
        x.caption = pixelFont(base, 10, QFont::DemiBold);
        x.caption.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
        x.value = pixelFont(base, 13, QFont::Medium);
        x.button = pixelFont(base, 13, QFont::Medium);
        x.pill = base;
        x.nameH = QFontMetrics(x.name).height();
        x.smallH = QFontMetrics(x.small).height();
        x.captionH = QFontMetrics(x.caption).height();
        x.valueH = QFontMetrics(x.value).height();
        return x;
    }();
    return f;
}

// Joins only the parts that exist: "Guwahati, Assam", or "Assam" alone without a comma. An empty
// result makes routeHeight leave the line out.
QString cityLine(const AirAmbulanceQueryModel& q)
{
    QStringList parts;
    if (!q.airportCity.isEmpty()) parts << q.airportCity;
    if (!q.airportState.isEmpty()) parts << q.airportState;
    return parts.join(QStringLiteral(", "));
}

// A dash stands for a missing airport name, even when a code is present. With both, the result
// reads like "Guwahati (GAU)".
QString destination(const AirAmbulanceQueryModel& q)
{
    if (q.airportName.isEmpty()) return QStringLiteral("—");
    return q.airportCode.isEmpty() ? q.airportName : q.airportName + QStringLiteral(" (") + q.airportCode + u')';
}

// Absent and empty notes count as the same. This decides the notes box, its space in the card and
// the button's label.
bool hasNotes(const AirAmbulanceQueryModel& q) { return q.adminNotes && !q.adminNotes->isEmpty(); }
// Closed enquiries get neither the next-status button nor "Decline".
bool isClosed(const QString& status) { return status == QLatin1String("completed") || status == QLatin1String("declined"); }

// Where everything of a card sits, for painting and for the actions alike.
struct CardLayout {
    // Rectangles of absent parts stay null. Painting and airActions test isNull() and do not
    // repeat the conditions of layoutOf.
    QRect header, route, email, notes, footer;
    QRect notesButton, next, decline;
};

// Padding, caption, gap, value, an optional city line, padding. With heights of 12, 16 and 15 for
// caption, value and small text, it is 12 + 12 + 4 + 16 + 12 = 56, or 73 with a city line. The
// column drawing in paintAirCard uses the same gaps.
int routeHeight(const AirAmbulanceQueryModel& q)
{
    const Fonts& f = fonts();
    return 12 + f.captionH + 4 + f.valueH + (cityLine(q).isEmpty() ? 0 : 2 + f.smallH) + 12;
}

// Left padding, icon, gap, label, right padding: a label 70 wide gives 8 + 18 + 6 + 70 + 10 = 112.
// The footer painting starts the label after the same 32 pixels.
int textButtonWidth(const QString& label) { return 8 + 18 + 6 + QFontMetrics(fonts().button).horizontalAdvance(label) + 10; }

// The page's own status pill: text colour and fill by the exact status.
std::pair<QColor, QColor> statusColors(const QString& status)
{
    const auto pair = [](const AppTheme::Tint& t) { return std::pair{QColor(t.text), QColor(t.fill)}; };
    if (status == QLatin1String("contacted")) return pair(AppTheme::Badge::info);
    if (status == QLatin1String("confirmed")) return pair(AppTheme::Badge::identifier);
    if (status == QLatin1String("completed")) return pair(AppTheme::Badge::done);
    if (status == QLatin1String("declined")) return pair(AppTheme::Badge::danger);
    return pair(AppTheme::Badge::waiting); // "quoted", "pending" and any other
}

// "Mark contacted" ...
QString nextLabel(const QString& next) { return QStringLiteral("Mark ") + next; }

// Stacks the parts from top to bottom, with y as the running position. An optional part moves y
// only when it is present, so a missing e-mail leaves no gap. For a card at the origin the header
// starts at 16 and the route box at 16 + 40 + 12 = 68.
CardLayout layoutOf(const QRect& card, const AirAmbulanceQueryModel& q)
{
    const Fonts& f = fonts();
    CardLayout l;
    const QRect inner = card.adjusted(kPad, kPad, -kPad, -kPad);
    int y = inner.top();
    l.header = QRect(inner.left(), y, inner.width(), kAvatar);
    y += kAvatar + kGap;
    l.route = QRect(inner.left(), y, inner.width(), routeHeight(q));
    y += l.route.height() + kGap;
    if (!q.email.isEmpty()) {
        l.email = QRect(inner.left(), y, inner.width(), f.smallH);
        y += f.smallH + kGap;
    }
    if (hasNotes(q)) {
        l.notes = QRect(inner.left(), y, inner.width(), kNotesH);
        y += kNotesH + kGap;
    }
    l.footer = QRect(inner.left(), y, inner.width(), kButtonH);
    // The label is chosen as in the painting code; a different text there would not fit the width
    // measured here.
    l.notesButton = QRect(l.footer.left(), y, textButtonWidth(hasNotes(q) ? QStringLiteral("Edit notes") : QStringLiteral("Add notes")), kButtonH);
    if (!isClosed(q.status)) {
        const QSize declineSize = QSize(12 + 16 + 6 + QFontMetrics(fonts().button).horizontalAdvance(QStringLiteral("Decline")) + 12, kButtonH);
        // Set against the right edge, with + 1 because right() is the last pixel inside. With an
        // inner right of 583 and a "Decline" text 50 wide, the button is 96 wide and starts at 583
        // - 96 + 1 = 488.
        l.decline = QRect(QPoint(l.footer.right() - declineSize.width() + 1, y), declineSize);
        const QString next = AirAmbulanceQueryModel::nextStatus(q.status);
        // A status without a successor leaves only "Decline".
        if (!next.isEmpty()) {
            const int w = 16 + QFontMetrics(f.button).horizontalAdvance(nextLabel(next)) + 16;
            // Placed from the left edge of "Decline", 8 pixels away. With "Decline" at 488 and a
            // width of 132 it starts at 348 and ends at 479.
            l.next = QRect(l.decline.left() - 8 - w, y, w, kButtonH);
        }
    }
    return l;
}

int cardHeightOf(const AirAmbulanceQueryModel& q)
{
    const CardLayout l = layoutOf(QRect(0, 0, 600, 10000), q);
    return l.footer.bottom() + 1 + kPad;
}

QColor withAlpha(QColor c, qreal a)
{
    c.setAlphaF(a);
    return c;
}

} // namespace

// ---- AirAmbulanceListModel

QVariant AirAmbulanceListModel::data(const QModelIndex& index, int role) const
{
    // Only the name and the id are offered as roles; the card reads the other fields from the
    // record itself.
    const AirAmbulanceQueryModel* q = recordAt(index);
    if (!q) return {};
    if (role == Qt::DisplayRole) return q->displayName();
    if (role == Qt::UserRole) return q->id;
    return {};
}

// ---- The enquiry card

// One enquiry as a card: avatar, name and phone, status and date; pickup and destination
// airport; e-mail; notes; the notes button, the next status and "Decline".
// Actions: "airNotes", "airNext", "airDecline".

namespace {

int airCardHeight(const AirAmbulanceListModel* model, const QModelIndex& index)
{
    // A row past the end gets height 0, and the record is not looked up.
    return index.row() < model->rowCount() ? cardHeightOf(model->query(index.row())) : 0;
}

std::vector<RowAction> airActions(const AirAmbulanceListModel* model, const QRect& card, const QModelIndex& index)
{
    const AirAmbulanceQueryModel& q = model->query(index.row());
    const CardLayout l = layoutOf(card, q);
    // Notes can be edited in every status, closed ones included. The other two actions are offered
    // only when the layout placed their buttons.
    std::vector<RowAction> out{{QStringLiteral("airNotes"), l.notesButton, QString()}};
    if (!l.next.isNull()) out.push_back({QStringLiteral("airNext"), l.next, QString()});
    if (!l.decline.isNull()) out.push_back({QStringLiteral("airDecline"), l.decline, QString()});
    return out;
}

// Uses the layout that airActions uses for the same card. Save and restore keep the pens, brushes
// and fonts set here from reaching the next row.
void paintAirCard(const RowDelegate& d, const AirAmbulanceListModel* model, QPainter* p,
                  const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const Fonts& f = fonts();
    const AirAmbulanceQueryModel& q = model->query(index.row());
    const QRect card = RowDelegate::cardRect(option.rect, index);
    const CardLayout l = layoutOf(card, q);
    const QColor grey(AppTheme::kGreyText), dark(AppTheme::kDarkText), indigo(AppTheme::kSeed);

    p->save();
    RowDelegate::paintCard(p, card, 12);

    // Header: avatar, name over phone; status pill and date at the right.
    const QRect avatar(l.header.left(), l.header.top(), kAvatar, kAvatar);
    InitialsCircle::paint(*p, avatar, q.initials(), QColor(AppTheme::kIndigoFill), indigo, pixelFont(f.name, 13, QFont::DemiBold));
    // The right limit of the free header space. It moves left past the date, so an undated enquiry
    // has its pill at the very edge. With a limit of 583 and a date 70 wide, the date starts at
    // 514 and the pill ends at 503.
    int right = l.header.right();
    if (q.createdAt.isValid()) {
        const QString date = AirAmbulanceController::formatDate(q.createdAt);
        const int w = QFontMetrics(f.small).horizontalAdvance(date);
        p->setFont(f.small);
        p->setPen(grey);
        p->drawText(QRect(right - w + 1, l.header.top(), w, kAvatar), Qt::AlignRight | Qt::AlignVCenter, date);
        right -= w + 10;
    }
    const auto [pillText, pillFill] = statusColors(q.status);
    // An empty status shows a dash. Capitalising changes only the label; the colours were chosen
    // from the stored text.
    const QString label = q.status.isEmpty() ? QStringLiteral("—") : capitalizeFirst(q.status);
    const QSize pill = Pill::sizeFor(label, f.pill);
    const QRect pillRect(right - pill.width() + 1, l.header.center().y() - pill.height() / 2, pill.width(), pill.height());
    Pill::paint(*p, pillRect, label, pillText, pillFill, f.pill);
    const int textGap = 8; // beside the name and phone
    const int textLeft = avatar.right() + 1 + textGap;
    // Name and phone share what is left before the pill and are cut with an ellipsis. The limit of
    // 0 keeps the width from going negative on a narrow card.
    const int textWidth = std::max(0, pillRect.left() - textGap - textLeft);
    // Centres the two lines as one block on the header's middle, which is also the avatar's
    // middle.
    const int textTop = l.header.center().y() - (f.nameH + 2 + f.smallH) / 2;
    p->setFont(f.name);
    p->setPen(dark);
    p->drawText(QRect(textLeft, textTop, textWidth, f.nameH), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(f.name).elidedText(shownText(q.displayName()), Qt::ElideRight, textWidth));
    p->setFont(f.small);
    p->setPen(grey);
    p->drawText(QRect(textLeft, textTop + f.nameH + 2, textWidth, f.smallH), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(f.small).elidedText(shownText(q.phone), Qt::ElideRight, textWidth));

    // Route box: pickup, plane, destination airport.
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(AppTheme::kTrackGrey));
    p->drawRoundedRect(QRectF(l.route), 8, 8);
    // The same inset of 12 that routeHeight counts at top and bottom.
    const QRect box = l.route.adjusted(12, 12, -12, -12);
    // Leaves 40 pixels in the middle for the plane. A card 600 wide has a box of 544, so each
    // column gets (544 - 40) / 2 = 252. With an odd width the spare pixel goes to the middle,
    // because the right column is placed from the right edge.
    const int half = (box.width() - 40) / 2;
    const QRect left(box.left(), box.top(), half, box.height());
    const QRect rightBox(box.right() - half + 1, box.top(), half, box.height());
    // Draws caption, value and an optional third line at the offsets routeHeight reserves. Both
    // columns go through it, so their lines stay level.
    auto column = [&](const QRect& r, Qt::Alignment align, const QString& caption, const QString& value, const QString& sub) {
        p->setFont(f.caption);
        p->setPen(grey);
        p->drawText(QRect(r.left(), r.top(), r.width(), f.captionH), align | Qt::AlignVCenter, caption);
        p->setFont(f.value);
        p->setPen(dark);
        p->drawText(QRect(r.left(), r.top() + f.captionH + 4, r.width(), f.valueH), align | Qt::AlignVCenter,
                    QFontMetrics(f.value).elidedText(shownText(value), Qt::ElideRight, r.width()));
        if (!sub.isEmpty()) {
            p->setFont(f.small);
            p->setPen(grey);
            p->drawText(QRect(r.left(), r.top() + f.captionH + 4 + f.valueH + 2, r.width(), f.smallH), align | Qt::AlignVCenter,
                        QFontMetrics(f.small).elidedText(shownText(sub), Qt::ElideRight, r.width()));
        }
    };
    // The pickup has no third line, even when the destination shows its city.
    column(left, Qt::AlignLeft, QStringLiteral("PICKUP FROM"), q.fromLocation.isEmpty() ? QStringLiteral("—") : q.fromLocation, {});
    column(rightBox, Qt::AlignRight, QStringLiteral("DESTINATION AIRPORT"), destination(q), cityLine(q));
    p->setFont(Icons::font(22));
    p->setPen(indigo);
    // Fills exactly the space between the columns, so the icon stays centred at any card width.
    p->drawText(QRect(left.right() + 1, box.top(), rightBox.left() - left.right() - 1, box.height()), Qt::AlignCenter,
                Icons::glyph(QStringLiteral("flight_takeoff")));

    if (!l.email.isNull()) {
        p->setFont(f.small);
        p->setPen(grey);
        p->drawText(l.email, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f.small).elidedText(shownText(q.email), Qt::ElideRight, l.email.width()));
    }

    if (!l.notes.isNull()) {
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(AppTheme::kWarningFill));
        p->drawRoundedRect(QRectF(l.notes), 8, 8);
        p->setPen(QColor(AppTheme::kWarning));
        p->setFont(Icons::font(16));
        p->drawText(QRect(l.notes.left() + 10, l.notes.top(), 18, l.notes.height()), Qt::AlignCenter, Icons::glyph(QStringLiteral("sticky_note_2")));
        p->setFont(f.small);
        // Skips the icon's margin, width and gap, 36 pixels in all, and keeps 10 free at the
        // right.
        const QRect text = l.notes.adjusted(10 + 18 + 8, 0, -10, 0);
        // The optional may be read here because the layout sets this rectangle only when hasNotes
        // is true.
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f.small).elidedText(shownText(*q.adminNotes), Qt::ElideRight, text.width()));
    }

    // Footer: notes button; the next status and "Decline" while the enquiry is open.
    const QString notesLabel = hasNotes(q) ? QStringLiteral("Edit notes") : QStringLiteral("Add notes");
    // The button has no background until the pointer is over it, and a press deepens the tint.
    if (d.isHovered(index, QStringLiteral("airNotes"))) {
        p->setPen(Qt::NoPen);
        p->setBrush(withAlpha(indigo, d.isPressed(index, QStringLiteral("airNotes")) ? 0.12 : 0.06));
        p->drawRoundedRect(QRectF(l.notesButton), 8, 8);
    }
    p->setPen(indigo);
    p->setFont(Icons::font(18));
    p->drawText(QRect(l.notesButton.left() + 8, l.notesButton.top(), 18, kButtonH), Qt::AlignCenter, Icons::glyph(QStringLiteral("edit_note")));
    p->setFont(f.button);
    p->drawText(l.notesButton.adjusted(8 + 18 + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, notesLabel);

    if (!l.next.isNull()) {
        p->setPen(Qt::NoPen);
        // This button is always filled, so only a press changes its look.
        p->setBrush(d.isPressed(index, QStringLiteral("airNext")) ? indigo.darker(120) : indigo);
        p->drawRoundedRect(QRectF(l.next), 8, 8);
        p->setPen(QColor(AppTheme::kWhite));
        p->setFont(f.button);
        // The same call gave the layout the button's width. The status cannot be empty here, since
        // the rectangle would then be null.
        p->drawText(l.next, Qt::AlignCenter, nextLabel(AirAmbulanceQueryModel::nextStatus(q.status)));
    }
    if (!l.decline.isNull()) {
        const QColor red(AppTheme::kDanger);
        p->setPen(QPen(withAlpha(red, 0.3), 1));
        p->setBrush(withAlpha(red, d.isHovered(index, QStringLiteral("airDecline")) ? 0.14 : 0.08));
        // A pen 1 pixel wide is centred on its path, so the path is moved in by half a pixel to
        // keep the border inside the click area.
        p->drawRoundedRect(QRectF(l.decline).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p->setPen(red);
        p->setFont(Icons::font(16));
        p->drawText(QRect(l.decline.left() + 12, l.decline.top(), 16, kButtonH), Qt::AlignCenter, Icons::glyph(QStringLiteral("close")));
        p->setFont(f.button);
        p->drawText(l.decline.adjusted(12 + 16 + 6, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Decline"));
    }
    p->restore();
}

// The callbacks keep the bare pointer, so the model must live as long as they are used. Rows are
// looked up in this model directly, so the indexes have to come from it and not from a proxy.
RowCard airRowCard(const AirAmbulanceListModel* model)
{
    return {[model](const QModelIndex& index) { return airCardHeight(model, index); },
            [model](const QRect& card, const QModelIndex& index) { return airActions(model, card, index); },
            [model](const RowDelegate& d, QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) {
                paintAirCard(d, model, p, option, index);
            }};
}

} // namespace

// ---- AirAmbulanceScreen

AirAmbulanceScreen::AirAmbulanceScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("airAmbulanceScreen"));
    controller_ = &Registry::instance().put<AirAmbulanceController>([] { return new AirAmbulanceController; });

    page_ = new ListPage({.prefix = QStringLiteral("air"),
                          .searchHint = QStringLiteral("Search patient, phone, airport..."),
                          .searchWidth = 320,
                          .emptyIcon = QStringLiteral("flight")});
    model_ = new AirAmbulanceListModel(this);
    page_->setRows(model_, new CardDelegate(airRowCard(model_), page_));
    page_->refreshButton()->hide(); // the header holds this page's refresh
    // Set before searchEdited is connected, so putting back the kept text does not count as an
    // edit.
    page_->searchBox()->setText(controller_->searchQuery());
    connect(page_, &ListPage::searchEdited, this, [this](const QString& text) { controller_->setSearchQuery(text); });
    connect(page_, &ListPage::retryClicked, this, [this] { controller_->run(controller_->loadQueries()); });
    connect(page_, &ListPage::actionTriggered, this, &AirAmbulanceScreen::onAction);

    // The first text of each pair is compared with the stored status and the second is shown. A
    // changed first text would match no enquiry, except "all", which turns the filter off.
    chips_ = new StatusChipRow(QStringLiteral("air"),
        {{QStringLiteral("all"), QStringLiteral("All")}, {QStringLiteral("pending"), QStringLiteral("Pending")},
            {QStringLiteral("contacted"), QStringLiteral("Contacted")}, {QStringLiteral("quoted"), QStringLiteral("Quoted")},
            {QStringLiteral("confirmed"), QStringLiteral("Confirmed")}, {QStringLiteral("completed"), QStringLiteral("Completed")},
            {QStringLiteral("declined"), QStringLiteral("Declined")}},
        controller_->statusFilter(), [this](const QString& value) { controller_->setStatusFilter(value); });
    page_->addToolbarRow(chips_);

    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("airRefreshHeader"));
    refresh->setIcon(Icons::icon(QStringLiteral("refresh"), QColor(AppTheme::kGreyText), 20));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAutoRaise(true);
    refresh->setCursor(Qt::PointingHandCursor);
    connect(refresh, &QToolButton::clicked, this, [this] { controller_->run(controller_->loadQueries()); });

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new AdminScaffold(QStringLiteral("air_ambulance"), QStringLiteral("Air Ambulance"), page_, refresh));

    controller_->queries.listen(this, [this](const auto&) { showQueries(); });
    controller_->searchQuery.listen(this, [this](const QString&) { showQueries(); });
    // Selects the chip from the observable, so the row also follows a filter that was not set by
    // clicking a chip.
    controller_->statusFilter.listen(this, [this](const QString& v) {
        chips_->select(v);
        showQueries();
    });
    controller_->isLoading.listen(this, [this](bool) { showState(); });
    controller_->errorText.listen(this, [this](const QString&) { showState(); });
    // Fills the page from what the controller already holds.
    showQueries();
}

void AirAmbulanceScreen::showQueries()
{
    QList<AirAmbulanceQueryModel> shown = controller_->filteredQueries();
    // Counted before the list is moved away: afterwards its size would no longer be reliable. The
    // number is that of the matching enquiries, not of all loaded ones.
    page_->setCount(QString::number(shown.size()) + QStringLiteral(" queries"));
    model_->setQueries(std::move(shown));
    showState();
}

void AirAmbulanceScreen::showState()
{
    page_->showLoadState(controller_->isLoading(), controller_->errorText(),
                         controller_->searchQuery().isEmpty() ? QStringLiteral("No air ambulance queries yet.")
                                                              : QStringLiteral("No queries match your search"));
}

void AirAmbulanceScreen::onAction(const QModelIndex& index, const QString& action)
{
    if (!index.isValid()) return;
    // A copy, since a reload can replace the model's records while a dialog is still using this
    // one.
    const AirAmbulanceQueryModel q = model_->query(index.row());
    if (action == QLatin1String("airNotes")) {
        Router::instance().showDialog(new AirAmbulanceNotesDialog(controller_, q));
    } else if (action == QLatin1String("airDecline")) {
        Router::instance().showDialog(new AirAmbulanceDeclineDialog(controller_, q));
    } else if (action == QLatin1String("airNext")) {
        // Worked out again from the record, not taken from the button. An empty result means there
        // is no next step, and nothing is written.
        const QString next = AirAmbulanceQueryModel::nextStatus(q.status);
        if (!next.isEmpty()) controller_->run(guarded(controller_->setStatus(q.id, next)));
    }
}

// ---- dialogs

AirAmbulanceNotesDialog::AirAmbulanceNotesDialog(AirAmbulanceController* controller, AirAmbulanceQueryModel query, QWidget* parent)
    : FormDialog(QStringLiteral("Notes — ") + query.displayName(), 16, parent), controller_(controller), query_(std::move(query))
{
    setObjectName(QStringLiteral("airNotesDialog"));
    notes_ = new QPlainTextEdit;
    // Missing notes open as an empty editor.
    setEditorText(notes_, query_.adminNotes.value_or(QString()));
    notes_->setObjectName(QStringLiteral("airNotesText"));
    notes_->setPlaceholderText(QStringLiteral("e.g. Called at 10am. Quoted ₹1.2L for Pasighat → Guwahati. Patient confirming."));
    // Tab moves on to the buttons and does not insert a tab into the notes.
    notes_->setTabChangesFocus(true);
    const int line = QFontMetrics(notes_->font()).lineSpacing();
    // Room for about five lines in the editor's own font: a line spacing of 16 gives 5 * 16 + 20 =
    // 100. Longer notes scroll.
    notes_->setFixedSize(420, 5 * line + 20);
    content()->addWidget(notes_);
    setErrorLabel(formErrorLabel(true));
    error_->setObjectName(QStringLiteral("airNotesError"));
    content()->addSpacing(8);
    content()->addWidget(error_);
    addActions(QStringLiteral("airNotesCancel"), QStringLiteral("Save"), QStringLiteral("airNotesSave"));
    render();
}

void AirAmbulanceNotesDialog::submit()
{
    // Clearing the text is a valid save: the stored notes become empty, and after the reload the
    // card loses its notes box and offers "Add notes" again.
    saveThenClose(*controller_, controller_->saveNotes(query_.id, notes_->toPlainText().trimmed()), QString(), QString());
}

AirAmbulanceDeclineDialog::AirAmbulanceDeclineDialog(AirAmbulanceController* controller, AirAmbulanceQueryModel query, QWidget* parent)
    : FormDialog(QStringLiteral("Decline this query?"), 16, parent), controller_(controller), query_(std::move(query))
{
    setObjectName(QStringLiteral("airDeclineDialog"));
    setProperty("closeOnClickOutside", true);
    auto* text = plainLabel(QStringLiteral("Mark ") + query_.displayName()
                            + QStringLiteral("'s air ambulance request as declined? This cannot be undone within the app."));
    text->setObjectName(QStringLiteral("airDeclineText"));
    text->setWordWrap(true);
    text->setFixedWidth(380);
    content()->addWidget(text);
    addActions(QStringLiteral("airDeclineCancel"), QStringLiteral("Decline"), QStringLiteral("airDeclineConfirm"));
    // Set after addActions, which names the confirm button, and before render.
    submit_->setProperty("destructive", true);
    render();
}

void AirAmbulanceDeclineDialog::submit()
{
    // Closes first, then writes; a failure comes as a notice.
    AirAmbulanceController* controller = controller_;
    // The id and the controller are held in locals because the dialog may be gone once its route
    // is closed; its members must not be read after that.
    const QString id = query_.id;
    closeTopRoute();
    // The controller runs the write, so it does not depend on the closed dialog. Its reload then
    // shows the card as declined and without the two status buttons.
    controller->run(guarded(controller->setStatus(id, QStringLiteral("declined"))));
}
