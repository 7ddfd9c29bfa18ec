/*
 * Supplies the texts and the painting of two lists, doctors' balances and the entries of one
 * ledger. For balances, the model gives the name and amount by role, and balanceRowCard bundles
 * three functions for height, buttons and painting. The painter takes its button rectangles from
 * the same function that the bundle hands out, so what is drawn and what is reported as an action
 * agree. Ledger rows have a delegate of their own that reads the whole entry from the model, since
 * the roles carry only its title.
 */
#include "modules/settlements/balance_row.h"

#include "core/icons.h"
#include "core/text.h"
#include "core/theme.h"

#include <QApplication>
#include <QPainter>

namespace {

using AppTheme::pixelFont;

constexpr int kAvatar = 40, kButtonH = 34, kSpacing = 12, kLedgerRowH = 60;
const QMargins kPadding(16, 14, 16, 14);
const QString kLedgerAction = QStringLiteral("settlementLedger");
const QString kSettleAction = QStringLiteral("settlementSettle");

// Works on its own copy, so the caller's colour keeps its alpha.
QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// The fonts are functions and not constants because they derive from the application's font, which
// is not ready when namespace-level constants are initialised.
QFont nameFont() { return pixelFont(QApplication::font(), 15, QFont::DemiBold); }
QFont smallFont() { return pixelFont(QApplication::font(), 13); }
QFont buttonFont() { return pixelFont(QApplication::font(), 14, QFont::Medium); }

// The label's width plus 16 pixels of padding on either side.
int buttonWidth(const QString& label) { return 16 + QFontMetrics(buttonFont()).horizontalAdvance(label) + 16; }

} // namespace

// ---- BalanceListModel

QVariant BalanceListModel::data(const QModelIndex& index, int role) const
{
    // Null when the index has no record, which gives an empty value for any role.
    const DoctorBalance* shown = recordAt(index);
    if (!shown) return {};
    const DoctorBalance& b = *shown;
    switch (role) {
    case Qt::DisplayRole: return b.doctorName;
    case BalanceTextRole: return QStringLiteral("Pending balance: ₹") + SettlementLedger::moneyText(b.balancePaise);
    default: return {};
    }
}

// ---- The balance card

namespace {

// The tallest of avatar, button and text block decides, plus 14 pixels above and below. Fonts 18
// and 16 high give 18 + 4 + 16 = 38, so the avatar's 40 wins and the card is 68; fonts 22 and 19
// high give 45 and a card of 73.
int balanceCardHeight(const QModelIndex&)
{
    const int texts = QFontMetrics(nameFont()).height() + 4 + QFontMetrics(smallFont()).height();
    return kPadding.top() + std::max({kAvatar, kButtonH, texts}) + kPadding.bottom();
}

// Lays the buttons out from the right edge inwards, both centred vertically, with "View Ledger" 8
// pixels left of "Settle".
std::vector<RowAction> balanceActions(const QRect& card, const QModelIndex&)
{
    const QRect inner = card.marginsRemoved(kPadding);
    const int top = inner.center().y() - kButtonH / 2;
    const int settleW = buttonWidth(QStringLiteral("Settle"));
    const int ledgerW = buttonWidth(QStringLiteral("View Ledger"));
    // QRect::right() is the last pixel inside, hence the + 1. With inner.right() at 783 and widths
    // of 80 and 110, "Settle" covers 704 to 783 and "View Ledger" 586 to 695.
    const QRect settle(inner.right() - settleW + 1, top, settleW, kButtonH);
    const QRect ledger(settle.left() - 8 - ledgerW, top, ledgerW, kButtonH);
    return {{kLedgerAction, ledger, QString()}, {kSettleAction, settle, QString()}};
}

// Draws the avatar at the left, then the buttons, and last the texts, because their width depends
// on where the leftmost button begins.
void paintBalanceCard(const RowDelegate& d, QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const QRect card = RowDelegate::cardRect(option.rect, index);
    const QRect inner = card.marginsRemoved(kPadding);
    const int cy = inner.center().y();
    const QColor indigo(AppTheme::kSeed);

    p->save();
    RowDelegate::paintCard(p, card);

    // Person avatar.
    const QRect avatar(inner.left(), cy - kAvatar / 2, kAvatar, kAvatar);
    p->setPen(Qt::NoPen);
    p->setBrush(withAlpha(indigo, 0.12));
    p->drawEllipse(avatar);
    p->setPen(indigo);
    p->setFont(Icons::font(22));
    p->drawText(avatar, Qt::AlignCenter, Icons::glyph(QStringLiteral("person")));

    // Buttons: outlined "View Ledger", filled "Settle".
    int right = inner.right();
    for (const RowAction& a : balanceActions(card, index)) {
        // Half a pixel in on each side keeps the one-pixel outline inside the button's rectangle.
        const QRectF r = QRectF(a.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool hover = d.isHovered(index, a.name), pressed = d.isPressed(index, a.name);
        if (a.name == kSettleAction) {
            p->setPen(Qt::NoPen);
            // Pressed is tested before hover, so the darkest shade wins when both hold. The
            // outlined button below tints only under the pointer, and more strongly when pressed.
            p->setBrush(pressed ? indigo.darker(125) : hover ? indigo.darker(110) : indigo);
            p->drawRoundedRect(r, 8, 8);
            p->setPen(QColor(AppTheme::kWhite));
        } else {
            p->setPen(QPen(withAlpha(indigo, 0.5), 1));
            p->setBrush(hover ? withAlpha(indigo, pressed ? 0.12 : 0.06) : QColor::fromRgba(AppTheme::kTransparent));
            p->drawRoundedRect(r, 8, 8);
            p->setPen(indigo);
        }
        p->setFont(buttonFont());
        p->drawText(a.rect, Qt::AlignCenter, a.name == kSettleAction ? QStringLiteral("Settle") : QStringLiteral("View Ledger"));
        // After the loop this is the left edge of the leftmost button, whatever order the actions
        // come in.
        right = std::min(right, a.rect.left());
    }

    // Name and the pending balance beside the avatar.
    const QFont nf = nameFont(), sf = smallFont();
    const int nh = QFontMetrics(nf).height(), sh = QFontMetrics(sf).height();
    const int left = avatar.right() + 1 + kSpacing;
    // Zero at the least, as on a narrow card the buttons may reach the avatar. With inner.left()
    // at 16 the avatar ends at 55 and the text starts at 68; a button at 586 leaves 586 - 12 - 68
    // = 506 pixels.
    const int width = std::max(0, right - kSpacing - left);
    // Centres name, gap and balance as one block, using the same 4-pixel gap as balanceCardHeight.
    int y = cy - (nh + 4 + sh) / 2;
    p->setFont(nf);
    p->setPen(QColor(AppTheme::kDarkText));
    p->drawText(QRect(left, y, width, nh), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(nf).elidedText(shownText(index.data(Qt::DisplayRole).toString()), Qt::ElideRight, width));
    y += nh + 4;
    p->setFont(sf);
    p->setPen(QColor(AppTheme::kDanger));
    p->drawText(QRect(left, y, width, sh), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(sf).elidedText(shownText(index.data(BalanceListModel::BalanceTextRole).toString()), Qt::ElideRight, width));
    p->restore();
}

} // namespace

RowCard balanceRowCard() { return {balanceCardHeight, balanceActions, paintBalanceCard}; }

// ---- LedgerListModel

QVariant LedgerListModel::data(const QModelIndex& index, int role) const
{
    const LedgerEntry* e = recordAt(index);
    return e && role == Qt::DisplayRole ? QVariant(SettlementLedger::entryTitle(*e)) : QVariant();
}

// ---- LedgerRowDelegate

QSize LedgerRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {200, kLedgerRowH}; }

void LedgerRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The row needs the full entry, so the view must use a LedgerListModel directly; with another
    // model, a proxy included, nothing is painted.
    const auto* model = qobject_cast<const LedgerListModel*>(index.model());
    if (!model) return;
    const LedgerEntry& e = model->entry(index.row());
    const QColor colour(e.isCredit() ? AppTheme::kSuccess : AppTheme::kDanger);
    const QRect r = option.rect.adjusted(8, 0, -8, 0);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(colour);
    p->setFont(Icons::font(22));
    const QRect icon(r.left(), r.top(), 32, r.height());
    p->drawText(icon, Qt::AlignCenter,
                Icons::glyph(e.isCredit() ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward")));

    const QFont amountFont = pixelFont(QApplication::font(), 14, QFont::DemiBold);
    const QString amount = SettlementLedger::entryAmountText(e);
    // The amount is measured first and never shortened; the title and subtitle get what remains
    // and are elided.
    const int amountW = QFontMetrics(amountFont).horizontalAdvance(amount);
    p->setFont(amountFont);
    p->drawText(QRect(r.right() - amountW, r.top(), amountW + 1, r.height()), Qt::AlignRight | Qt::AlignVCenter, amount);

    const QFont titleFont = pixelFont(QApplication::font(), 14, QFont::Bold);
    const QFont subFont = pixelFont(QApplication::font(), 12);
    const int th = QFontMetrics(titleFont).height(), sh = QFontMetrics(subFont).height();
    const int left = icon.right() + 1 + 12;
    // For a row from 0 to 519, r runs from 8 to 511 and the text starts at 52. An amount 70 wide
    // leaves 511 - 70 - 12 - 52 = 377 pixels, and zero is the floor.
    const int width = std::max(0, r.right() - amountW - 12 - left);
    int y = r.center().y() - (th + 2 + sh) / 2;
    p->setFont(titleFont);
    p->setPen(QColor(AppTheme::kDarkText));
    p->drawText(QRect(left, y, width, th), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(titleFont).elidedText(shownText(SettlementLedger::entryTitle(e)), Qt::ElideRight, width));
    y += th + 2;
    p->setFont(subFont);
    p->setPen(QColor(AppTheme::kGreyText));
    p->drawText(QRect(left, y, width, sh), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(subFont).elidedText(shownText(SettlementLedger::entrySubtitle(e)), Qt::ElideRight, width));
    p->setPen(QPen(QColor(AppTheme::kInputBorder), 1));
    // Uses the row's full rectangle, so the divider runs past the 8-pixel inset of the content.
    p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    p->restore();
}
