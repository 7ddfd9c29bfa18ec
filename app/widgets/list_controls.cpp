/*
 * Makes the labels, pills, buttons and chips of list screens, and empties layouts that are about
 * to be refilled. Pill and ActionBtn keep measuring and drawing in the static sizeFor and paint,
 * which their own sizeHint and paintEvent also use, so a row painted without widgets looks the
 * same as the real control. The paddings added in a size are the ones its drawing relies on, so
 * the two must change together. Buttons and chips pass a click on to the callback given at
 * construction.
 */
#include "widgets/list_controls.h"

#include "core/icons.h"
#include "core/text.h"
#include "core/theme.h"
#include "widgets/elided_label.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>

namespace {
// Replaces the alpha of its own copy of the colour; an alpha the colour already had is not
// multiplied in.
QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(alpha);
    return c;
}
} // namespace

QString capitalizeFirst(const QString& word)
{
    if (word.isEmpty()) return word;
    return word.left(1).toUpper() + word.mid(1);
}

QLabel* textLabel(const QString& text, int px, QRgb colour, QFont::Weight weight)
{
    auto* l = plainLabel(text);
    l->setFont(AppTheme::pixelFont(l->font(), px, weight));
    AppTheme::setTextColour(l, colour);
    return l;
}

QLabel* elidedTextLabel(const QString& text, int px, QRgb colour, QFont::Weight weight)
{
    auto* l = new ElidedLabel(text);
    l->setFont(AppTheme::pixelFont(l->font(), px, weight));
    AppTheme::setTextColour(l, colour);
    // Preferred lets the layout make the label narrower than its size hint, which is when the
    // ellipsis comes in.
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return l;
}

QLabel* wrappedLabel(const QString& text, int px, QRgb colour, QFont::Weight weight)
{
    QLabel* l = textLabel(text, px, colour, weight);
    l->setWordWrap(true);
    return l;
}

// Takes from the front, so the items that stay are the last ones: with 5 items and keep 2, the
// first three go. With keep at or above the count nothing happens.
void removeLayoutItems(QLayout* layout, int keep)
{
    while (layout->count() > keep) {
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* w = item->widget()) {
            // Deletion waits for the event loop, so the widget is hidden now; otherwise it would
            // stay visible at its old place beside the new items. The delay also lets a chip's
            // click handler rebuild the row that holds the chip.
            w->hide();
            w->deleteLater();
        }
        // Deleting a widget's layout item does not delete the widget, hence the separate
        // deleteLater above.
        delete item;
    }
}

// ---- Pill

Pill::Pill(QString text, QColor textColor, QColor fill, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), textColor_(std::move(textColor)), fill_(std::move(fill))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont Pill::pillFont(const QFont& base) { return AppTheme::pixelFont(base, 11, QFont::Medium); }

// Leaves 10 px at each side and 3 px above and below: a text 40 px wide in a font 14 px high gives
// 60 x 20. It measures shownText, the same string that paint draws.
QSize Pill::sizeFor(const QString& text, const QFont& base)
{
    QFontMetrics fm(pillFont(base));
    return {fm.horizontalAdvance(shownText(text)) + 20, fm.height() + 6};
}

QSize Pill::sizeHint() const { return sizeFor(text_, font()); }

void Pill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), text_, textColor_, fill_, font());
}

// Saves and restores the painter, because a list row goes on drawing with it afterwards.
void Pill::paint(QPainter& p, const QRectF& r, const QString& text, const QColor& textColor, const QColor& fill,
                 const QFont& base)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Half the height gives fully round ends: a pill 20 px high gets radius 10. The cap of 20
    // matters only above 40 px.
    const qreal radius = std::min<qreal>(20, r.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    p.setPen(textColor);
    p.setFont(pillFont(base));
    p.drawText(r, Qt::AlignCenter, shownText(text));
    p.restore();
}

// ---- StatusBadge

StatusBadge::StatusBadge(const QString& status, QWidget* parent)
    : Pill(label(status), textColorFor(status), fillColorFor(status), parent)
{
}

QString StatusBadge::label(const QString& status)
{
    return status.isEmpty() ? QStringLiteral("—") : capitalizeFirst(status);
}

namespace {
// The match is exact and case-sensitive, so "Confirmed", an empty status and any unknown word get
// the waiting tint.
const AppTheme::Tint& statusTint(const QString& status)
{
    if (status == QLatin1String("confirmed")) return AppTheme::Badge::info;
    if (status == QLatin1String("completed")) return AppTheme::Badge::done;
    if (status == QLatin1String("cancelled")) return AppTheme::Badge::danger;
    return AppTheme::Badge::waiting;
}
} // namespace

QColor StatusBadge::textColorFor(const QString& status) { return QColor(statusTint(status).text); }

QColor StatusBadge::fillColorFor(const QString& status) { return QColor(statusTint(status).fill); }

// ---- ActionBtn

ActionBtn::ActionBtn(const QString& label, const QColor& color, const QString& iconName, std::function<void()> onTap,
                     QWidget* parent)
    : QAbstractButton(parent), color_(color), iconName_(iconName)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Makes Qt repaint when the pointer enters or leaves; paintEvent reads underMouse() and would
    // otherwise show an old hover look.
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [fn = std::move(onTap)] {
        // Calling an empty std::function throws, so a button without a callback ignores the click.
        if (fn) fn();
    });
}

QFont ActionBtn::labelFont() const { return AppTheme::pixelFont(font(), 12, QFont::Medium); }

QSize ActionBtn::sizeFor(const QString& label, const QFont& base)
{
    QFontMetrics fm(AppTheme::pixelFont(base, 12, QFont::Medium));
    // From left to right: 10 padding, 13 icon, 4 gap, the label, 10 padding. A 50 px label gives a
    // width of 87. The height takes the taller of text and icon, plus 6 px above and below.
    return {10 + 13 + 4 + fm.horizontalAdvance(label) + 10, std::max(fm.height(), 13) + 12};
}

QSize ActionBtn::sizeHint() const { return sizeFor(text(), font()); }

void ActionBtn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), text(), color_, iconName_, font(), underMouse(), isDown());
}

void ActionBtn::paint(QPainter& p, const QRectF& rect, const QString& label, const QColor& color,
                      const QString& iconName, const QFont& base, bool hovered, bool pressed)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the 0.5 px pen lies outside the path, so this inset keeps the whole outline inside
    // the rect.
    const QRectF r = rect.adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath shape;
    shape.addRoundedRect(r, 8, 8);
    p.fillPath(shape, withAlpha(color, 0.08));
    // This second layer lies over the 8 % fill, so the tints add up to about 21 % when pressed and
    // 13 % when hovered. Pressed wins when both hold.
    if (pressed || hovered) p.fillPath(shape, withAlpha(color, pressed ? 0.14 : 0.05));
    p.setPen(QPen(withAlpha(color, 0.30), 0.5));
    p.setBrush(Qt::NoBrush); // the outline only, whatever brush the caller left set
    p.drawPath(shape);

    p.setPen(color);
    const int iconX = int(rect.left()) + 10;
    const int top = int(rect.top()), height = int(rect.height());
    p.setFont(Icons::font(13));
    p.drawText(QRect(iconX, top, 13, height), Qt::AlignCenter, Icons::glyph(iconName));
    p.setFont(AppTheme::pixelFont(base, 12, QFont::Medium));
    // The label starts 27 px from the left, and its box runs to the right edge. At the size from
    // sizeFor, that leaves the 10 px of right padding free.
    p.drawText(QRect(iconX + 13 + 4, top, int(rect.right()) - iconX - 17, height), Qt::AlignVCenter | Qt::AlignLeft,
               label);
    p.restore();
}

// ---- TabChip

TabChip::TabChip(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), selected_(selected)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [fn = std::move(onTap)] {
        if (fn) fn();
    });
}

QFont TabChip::labelFont() const
{
    // The selected chip uses a heavier weight, which can make its text wider; sizeHint and
    // paintEvent both take the font from here so that the label fits.
    return AppTheme::pixelFont(font(), 12, selected_ ? QFont::Medium : QFont::Normal);
}

QSize TabChip::sizeHint() const
{
    QFontMetrics fm(labelFont());
    return {fm.horizontalAdvance(text()) + 28, fm.height() + 16};
}

void TabChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor indigo(AppTheme::kSeed);
    // The half-pixel inset centres the 1 px pen on whole pixels, which keeps the border sharp and
    // inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(selected_ ? indigo : QColor(AppTheme::kInputBorder), 1));
    p.setBrush(selected_ ? indigo : QColor(AppTheme::kPageBackground));
    p.drawRoundedRect(r, 8, 8);
    // The overlay goes on before the text, so a press tints the chip but not its label.
    if (isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(AppTheme::kPressedOverlay));
        p.drawRoundedRect(r, 8, 8);
    }
    p.setPen(QColor(selected_ ? AppTheme::kWhite : AppTheme::kGreyText));
    p.setFont(labelFont());
    p.drawText(rect(), Qt::AlignCenter, text());
}
