/*
 * Paints two small widgets by hand: a statistic with its label, count, proportional bar and
 * percentage, and a button showing a calendar icon beside a label. Both derive their look from the
 * stored values at paint time, and their size hints are tied to the fixed offsets used in
 * painting.
 */
#include "widgets/breakdown_item.h"

#include "core/icons.h"
#include "core/theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

BreakdownItem::BreakdownItem(QString label, int count, int total, QColor color, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), count_(count), total_(total), color_(std::move(color))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int BreakdownItem::percent(int count, int total)
{
    // Multiplying by 100.0 first keeps the division in floating point: 1 of 8 is 12.5 and rounds
    // to 13. A total of zero or less gives 0. Items are rounded separately, so three equal thirds
    // show 33 each and add up to 99.
    return total > 0 ? int(std::lround(100.0 * count / total)) : 0;
}

QString BreakdownItem::percentText() const { return QString::number(percent(count_, total_)) + QLatin1Char('%'); }

// The height is where the percentage line ends, 40 + 18.
QSize BreakdownItem::sizeHint() const { return {160, 58}; }

void BreakdownItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const QFont labelFont = AppTheme::pixelFont(font(), 12);
    const QFont countFont = AppTheme::pixelFont(font(), 16, QFont::Bold);
    p.setFont(labelFont);
    p.setPen(QColor::fromRgba(AppTheme::kGreyText));
    p.drawText(QRect(0, 0, w, 22), Qt::AlignLeft | Qt::AlignVCenter, label_);
    p.setFont(countFont);
    p.setPen(QColor::fromRgba(AppTheme::kDarkText));
    p.drawText(QRect(0, 0, w, 22), Qt::AlignRight | Qt::AlignVCenter, QString::number(count_));
    const QRectF track(0, 28, w, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(AppTheme::kTrackGrey));
    p.drawRoundedRect(track, 4, 4);
    // The bar uses the unrounded share, capped at the full track when the count exceeds the total.
    const double share = total_ > 0 ? double(count_) / total_ : 0.0;
    if (share > 0) {
        p.setBrush(color_);
        p.drawRoundedRect(QRectF(0, 28, w * std::min(1.0, share), 8), 4, 4);
    }
    p.setFont(AppTheme::pixelFont(font(), 11, QFont::Medium));
    p.setPen(color_);
    p.drawText(QRect(0, 40, w, 18), Qt::AlignLeft | Qt::AlignVCenter, percentText());
}

DateButton::DateButton(QString label, QWidget* parent) : QWidget(parent), label_(std::move(label))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DateButton::setLabel(const QString& label)
{
    label_ = label;
    // The size hint depends on the label and the size policy is fixed, so the layout must be told
    // before the repaint.
    updateGeometry();
    update();
}

QSize DateButton::sizeHint() const
{
    const QFontMetrics fm(AppTheme::pixelFont(font(), 12));
    // The text starts at 32, after the icon. A label 60 wide gives a button of 104, whose text
    // area of 104 - 36 = 68 leaves a little slack.
    return {fm.horizontalAdvance(label_) + 44, 32};
}

void DateButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(AppTheme::kInputBorder), 1));
    p.setBrush(QColor::fromRgba(AppTheme::kPageBackground));
    // The half-pixel inset puts the one-pixel outline on whole pixels and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const QColor grey = QColor::fromRgba(AppTheme::kGreyText);
    p.drawPixmap(10, (height() - 16) / 2, Icons::icon(QStringLiteral("calendar_today"), grey, 16).pixmap(16, 16));
    p.setFont(AppTheme::pixelFont(font(), 12));
    p.setPen(grey);
    p.drawText(QRect(32, 0, width() - 36, height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
}

void DateButton::mouseReleaseEvent(QMouseEvent* e)
{
    // A release outside the button, or of another mouse button, emits nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}
