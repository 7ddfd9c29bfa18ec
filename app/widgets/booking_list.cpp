/*
 * Turns a list of bookings into filtered card rows that are measured, hit-tested and painted
 * without a widget per row. Records flow from the model through the filter proxy, and the card
 * looks them up by proxy index whenever a delegate asks for a height, the action rectangles or a
 * painting. These three answers share one geometry: the height of the card's first line fixes the
 * vertical centre, and the painter takes its button rectangles from the same method that reports
 * them for input. Fonts and line heights are measured once at construction, and rowCard() packs
 * the three answers as functions that keep the card alive.
 */
#include "widgets/booking_list.h"

#include "core/icons.h"
#include "core/text.h"
#include "core/theme.h"
#include "widgets/color_pane.h"
#include "widgets/list_controls.h"

#include <QApplication>
#include <cmath>
#include <QPainter>

namespace {

using AppTheme::pixelFont;
// Sizes in pixels, shared by measuring and painting, so a change here moves both together.
constexpr int kAvatar = 38, kSpacing = 14, kNotesBox = 28, kLineGap = 8;
const QMargins kPadding(16, 12, 12, 12);

struct ActionLook {
    BookingAction action;
    const char* label;
    QRgb colour;
    const char* icon;
};
// The labels do double duty: they are the button text and, after the prefix, the action names that
// actions() builds and bookingAction() parses.
constexpr ActionLook kActions[] = {{BookingAction::Confirm, "Confirm", AppTheme::kSuccess, "check"},
                                   {BookingAction::Reschedule, "Reschedule", AppTheme::kInfo, "calendar_month"},
                                   {BookingAction::Cancel, "Cancel", AppTheme::kDanger, "close"}};

const ActionLook& lookOf(BookingAction action)
{
    for (const ActionLook& a : kActions)
        if (a.action == action) return a;
    // An action without an entry gets the look of Confirm, so a new BookingAction that can appear
    // on a card needs its own row in the table.
    return kActions[0];
}

// The whole width of a text: a rounded-down advance would elide it.
int fullWidth(const QFont& font, const QString& text)
{
    // Measures the text as shownText() gives it. An advance of 41.2 becomes 42 by rounding up,
    // then 43 with the spare pixel.
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(shownText(text)))) + 1;
}

} // namespace

// ---- BookingListModel

QVariant BookingListModel::data(const QModelIndex& index, int role) const
{
    const AdminBookingModel* b = recordAt(index);
    return b && role == Qt::DisplayRole ? QVariant(b->patientName) : QVariant();
}

// ---- BookingFilterProxy

BookingFilterProxy::BookingFilterProxy(BookingListModel* source, QObject* parent)
    : RowFilterProxy(parent), source_(source)
{
    setSourceModel(source);
}

void BookingFilterProxy::setFilter(const BookingFilter& filter)
{
    // An equal filter returns early, which spares the views a layout change that would alter
    // nothing.
    if (filter == filter_) return;
    filter_ = filter;
    refilter();
}

const AdminBookingModel& BookingFilterProxy::booking(const QModelIndex& index) const
{
    // Takes an index of this proxy, not of the source model. The row is mapped first, because the
    // two numberings differ once a booking is filtered out.
    return source_->record(sourceRow(index.row()));
}

QStringList BookingFilterProxy::ids() const
{
    QStringList out;
    for (int i = 0; i < rowCount(); ++i) out.append(source_->record(sourceRow(i)).id);
    return out;
}

bool BookingFilterProxy::acceptsRow(int sourceRow) const
{
    // The parameter is already a row of the source model and hides the inherited sourceRow()
    // mapping, so it must not be mapped again.
    return filter_.accepts(source_->record(sourceRow));
}

// ---- BookingCard

BookingCard::BookingCard(BookingFilterProxy* rows, Look look) : rows_(rows), look_(std::move(look))
{
    const QFont base = QApplication::font();
    date_ = pixelFont(base, 13, QFont::Medium);
    name_ = date_;
    small_ = pixelFont(base, 11);
    type_ = pixelFont(base, 12);
    fee_ = pixelFont(base, 13, QFont::DemiBold);
    note_ = type_;
    dateH_ = QFontMetrics(date_).height();
    nameH_ = QFontMetrics(name_).height();
    smallH_ = QFontMetrics(small_).height();
    typeH_ = QFontMetrics(type_).height();
    // At least 14 pixels, the size of the note icon drawn beside the text.
    noteH_ = std::max(14, QFontMetrics(note_).height());
}

QString BookingCard::phoneOf(const AdminBookingModel& b) const
{
    // The lookup is called only at the desk, when a callback was given and the booking has a
    // patient id; otherwise the result is empty and no phone line is laid out.
    return look_.desk && look_.phoneOf && !b.patientId.isEmpty() ? look_.phoneOf(b.patientId) : QString();
}

int BookingCard::firstLineHeight(const AdminBookingModel& b) const
{
    // The tallest column decides the height. The phone adds a gap of 2 plus a line of at least 12
    // pixels for its icon, and paint() repeats this sum when it centres the names.
    int names = nameH_ + 2 + smallH_;
    if (!phoneOf(b).isEmpty()) names += 2 + std::max(12, smallH_);
    return std::max({kAvatar, dateH_ + 2 + smallH_, names, kNotesBox});
}

// Away from the desk the height doesn't depend on the booking, so no record is looked up. If no
// text column exceeds the avatar's 38 pixels, the card is 12 + 38 + 12 = 62 high. A desk card with
// a note 15 pixels high would then take 8 + 15 more, 85 in all.
int BookingCard::height(const QModelIndex& index) const
{
    // Every all-bookings card is one line high.
    if (!look_.desk) return kPadding.top() + std::max({kAvatar, dateH_ + 2 + smallH_, nameH_ + 2 + smallH_, kNotesBox}) + kPadding.bottom();
    const AdminBookingModel& b = rows_->booking(index);
    int h = kPadding.top() + firstLineHeight(b) + kPadding.bottom();
    if (look_.desk && b.hasNote()) h += kLineGap + noteH_;
    return h;
}

void BookingCard::drawText(QPainter* p, const QRect& r, const QFont& font, QRgb colour, const QString& text) const
{
    // Goes through the text cache, which is mutable because painting is const.
    texts_.draw(p, r, font, QColor(colour), text);
}

std::optional<BookingAction> BookingCard::bookingAction(const QString& name) const
{
    // The whole name must match, prefix included, so the note button's name and those of other
    // lists give nullopt.
    for (const ActionLook& a : kActions)
        if (name == look_.prefix + QLatin1String(a.label)) return a.action;
    return std::nullopt;
}

std::vector<RowAction> BookingCard::actions(const QRect& card, const QModelIndex& index) const
{
    const AdminBookingModel& b = rows_->booking(index);
    const QRect inner = card.marginsRemoved(kPadding);
    // Centred on the first line rather than the card, so that a note below doesn't push the
    // buttons down.
    const int cy = inner.top() + firstLineHeight(b) / 2;
    std::vector<RowAction> out;
    // QRect::right() is the last pixel inside, so one is added to get an exclusive edge that
    // widths can be subtracted from.
    int right = inner.right() + 1;
    if (look_.desk) {
        out.push_back({notesAction(), QRect(right - kNotesBox, cy - kNotesBox / 2, kNotesBox, kNotesBox),
                       b.hasNote() ? QStringLiteral("Edit note") : QStringLiteral("Add note")});
        // With the edge at 1000 the note button covers 972 to 999, and the next control ends
        // before 958.
        right -= kNotesBox + kSpacing;
    }
    const QList<BookingAction> allowed = bookingActionsFor(b.status);
    const QFont base = QApplication::font();
    // Walked backwards because placement runs from right to left; on screen the buttons then read
    // in the order of bookingActionsFor().
    for (auto it = allowed.rbegin(); it != allowed.rend(); ++it) {
        const ActionLook& a = lookOf(*it);
        const QSize size = ActionBtn::sizeFor(QLatin1String(a.label), base);
        out.push_back({look_.prefix + QLatin1String(a.label),
                       QRect(right - size.width(), cy - size.height() / 2, size.width(), size.height()), QString()});
        right -= size.width() + kSpacing;
    }
    return out;
}

void BookingCard::paint(const RowDelegate& d, QPainter* p, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const
{
    const AdminBookingModel& b = rows_->booking(index);
    const QFont base = QApplication::font();
    const QRect card = RowDelegate::cardRect(option.rect, index);
    const QRect inner = card.marginsRemoved(kPadding);
    const int lineH = firstLineHeight(b);
    const int cy = inner.top() + lineH / 2;

    p->save();
    RowDelegate::paintCachedCard(p, card);

    // Right to left: the note button, the actions, the badge, the fee and the type.
    int right = inner.right() + 1;
    // Asking actions() again, rather than repeating its arithmetic, keeps the painted buttons on
    // the rectangles that receive the input.
    for (const RowAction& a : actions(card, index)) {
        if (a.name == notesAction()) {
            const bool note = b.hasNote();
            // The background marks an existing note permanently, while a booking without one shows
            // it only under the pointer.
            if (note || d.isHovered(index, a.name)) {
                p->setPen(Qt::NoPen);
                p->setBrush(QColor(note ? AppTheme::kWarningFill : AppTheme::kTrackGrey));
                p->drawRoundedRect(QRectF(a.rect), 6, 6);
            }
            p->setPen(QColor(note ? AppTheme::kWarning : AppTheme::kGreyText));
            p->setFont(Icons::font(18));
            p->drawText(a.rect, Qt::AlignCenter, Icons::glyph(QStringLiteral("sticky_note_2")));
        } else if (const auto action = bookingAction(a.name)) {
            const ActionLook& look = lookOf(*action);
            const bool hovered = d.isHovered(index, a.name), pressed = d.isPressed(index, a.name);
            // The key must name whatever changes the picture: label, hover, press and font. A
            // hovered, unpressed Confirm has "Confirm|10" in its key; a state left out would show
            // a stale image.
            paintCachedPiece(p, a.rect,
                             QStringLiteral("bookingAction|") + QLatin1String(look.label) + u'|' + QChar(u'0' + int(hovered))
                                 + QChar(u'0' + int(pressed)) + u'|' + base.key(),
                             [&](QPainter& q, const QRectF& r) {
                                 ActionBtn::paint(q, r, QLatin1String(look.label), QColor(look.colour),
                                                  QLatin1String(look.icon), base, hovered, pressed);
                             });
        }
        // Ends up left of the leftmost button. With no buttons it stays at the inner edge, and the
        // badge moves there.
        right = std::min(right, a.rect.left() - kSpacing);
    }
    const QString status = StatusBadge::label(b.status);
    const QSize badge = Pill::sizeFor(status, base);
    const QRect badgeRect(right - badge.width(), cy - badge.height() / 2, badge.width(), badge.height());
    // The status alone selects the label and both colours, so it and the font suffice as the key.
    paintCachedPiece(p, badgeRect, QStringLiteral("bookingStatus|") + b.status + u'|' + base.key(), [&](QPainter& q, const QRectF& r) {
        Pill::paint(q, r, status, StatusBadge::textColorFor(b.status), StatusBadge::fillColorFor(b.status), base);
    });
    right = badgeRect.left() - kSpacing;
    const QString fee = b.feeText();
    const int feeW = fullWidth(fee_, fee);
    drawText(p, QRect(right - feeW, inner.top(), feeW, lineH), fee_, AppTheme::kDarkText, fee);
    right -= feeW + kSpacing;
    if (!look_.desk) {
        const QString type = b.typeText();
        const int typeW = fullWidth(type_, type);
        drawText(p, QRect(right - typeW, inner.top(), typeW, lineH), type_, AppTheme::kGreyText, type);
        right -= typeW + kSpacing;
    }

    // Left to right: the date over the time, the avatar, the names.
    int left = inner.left();
    int y = cy - (dateH_ + 2 + smallH_) / 2;
    // A date a little wider than its column may use part of the gap after it.
    const int dateRoom = look_.dateWidth + kSpacing - 4;
    // With the default column of 80 the text may use 80 + 14 - 4 = 90 pixels, which still leaves 4
    // before the avatar.
    drawText(p, QRect(left, y, dateRoom, dateH_), date_, AppTheme::kDarkText, b.dateText());
    drawText(p, QRect(left, y + dateH_ + 2, dateRoom, smallH_), small_, AppTheme::kGreyText, b.timeText());
    left += look_.dateWidth + kSpacing;
    QColor avatarFill(AppTheme::kSeed);
    avatarFill.setAlphaF(0.12);
    const QString initials = b.initials();
    paintCachedPiece(p, QRect(left, cy - kAvatar / 2, kAvatar, kAvatar), QStringLiteral("bookingAvatar|") + initials + u'|' + base.key(),
                     [&](QPainter& q, const QRectF& r) {
                         InitialsCircle::paint(q, r, initials, avatarFill, QColor(AppTheme::kSeed), pixelFont(base, 12, QFont::DemiBold));
                     });
    left += kAvatar + kSpacing;
    // The names get what the two sides leave over. On a narrow card the sides can meet, and the
    // width is then held at zero instead of going negative.
    const int width = std::max(0, right - left);
    const QString phone = phoneOf(b);
    const int phoneH = phone.isEmpty() ? 0 : 2 + std::max(12, smallH_);
    // Names and phone are centred as one block, so the name moves up when there is a phone.
    y = cy - (nameH_ + 2 + smallH_ + phoneH) / 2;
    drawText(p, QRect(left, y, width, nameH_), name_, AppTheme::kDarkText, b.patientName);
    y += nameH_ + 2;
    drawText(p, QRect(left, y, width, smallH_), small_, AppTheme::kGreyText, look_.desk ? b.typeText() : b.doctorName);
    if (!phone.isEmpty()) {
        y += 2 + smallH_;
        const int h = std::max(12, smallH_);
        p->setFont(Icons::font(12));
        p->setPen(QColor(AppTheme::kInfo));
        p->drawText(QRect(left, y, 12, h), Qt::AlignCenter, Icons::glyph(QStringLiteral("phone")));
        // The text starts 16 pixels in: 12 for the icon and a gap of 4.
        drawText(p, QRect(left + 16, y, std::max(0, width - 16), h), small_, AppTheme::kInfo, phone);
    }

    // The note, on a second line.
    if (look_.desk && b.hasNote()) {
        // Uses the same gap and line height that height() added for the note, so the line ends at
        // the bottom padding.
        const int top = inner.top() + lineH + kLineGap;
        p->setFont(Icons::font(14));
        p->setPen(QColor(AppTheme::kWarning));
        p->drawText(QRect(inner.left(), top, 14, noteH_), Qt::AlignCenter, Icons::glyph(QStringLiteral("sticky_note_2")));
        drawText(p, QRect(inner.left() + 20, top, std::max(0, inner.width() - 20), noteH_), note_, AppTheme::kWarning,
                 *b.receptionistNotes);
    }
    p->restore();
}

RowCard BookingCard::rowCard(std::shared_ptr<const BookingCard> card)
{
    // Each function holds its own share of the card, which therefore lives as long as any of them.
    // The card doesn't own the proxy it reads, so the proxy must outlive them.
    return {[card](const QModelIndex& index) { return card->height(index); },
            [card](const QRect& r, const QModelIndex& index) { return card->actions(r, index); },
            [card](const RowDelegate& d, QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) {
                card->paint(d, p, option, index);
            }};
}
