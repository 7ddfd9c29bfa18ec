/*
 * Paints a filled, optionally rounded rectangle with a border or a bottom line, and a circle with
 * centred text. Border and bottom line share one colour and width, so the later of setBorder() and
 * setBottomLine() replaces the earlier. The circle is drawn by a static method that the widget's
 * own paintEvent() also uses.
 */
#include "widgets/color_pane.h"

#include "core/theme.h"

#include <QPainter>

ColorPane::ColorPane(QColor fill, qreal radius, QWidget* parent)
    : QWidget(parent), fill_(std::move(fill)), radius_(radius)
{
}

void ColorPane::setBorder(QColor color, qreal width)
{
    line_ = std::move(color);
    lineWidth_ = width;
    bottomOnly_ = false;
}

void ColorPane::setBottomLine(QColor color, qreal width)
{
    line_ = std::move(color);
    lineWidth_ = width;
    bottomOnly_ = true;
}

void ColorPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool border = lineWidth_ > 0 && !bottomOnly_;
    // A pen is centred on its outline, so the rectangle shrinks by half the pen width; without
    // this the outer half of the border would be clipped.
    const qreal inset = border ? lineWidth_ / 2 : 0;
    p.setPen(border ? QPen(line_, lineWidth_) : QPen(Qt::NoPen));
    p.setBrush(fill_);
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_, radius_);
    if (lineWidth_ > 0 && bottomOnly_) {
        p.setPen(QPen(line_, lineWidth_));
        // Height 50 and width 1 give y = 49.5, so the stroke covers 49 to 50.
        const qreal y = height() - lineWidth_ / 2;
        p.drawLine(QPointF(0, y), QPointF(width(), y));
    }
}

InitialsCircle::InitialsCircle(QString text, int diameter, QColor fill, QColor textColor, int textPx, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), fill_(std::move(fill)), textColor_(std::move(textColor)), textPx_(textPx)
{
    setFixedSize(diameter, diameter);
    setAccessibleName(text_);
}

void InitialsCircle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), text_, fill_, textColor_, AppTheme::pixelFont(font(), textPx_, QFont::DemiBold));
}

void InitialsCircle::paint(QPainter& p, const QRectF& rect, const QString& text, const QColor& fill,
                           const QColor& textColor, const QFont& font)
{
    // The painter is the caller's, so its pen, brush, font and hints are put back at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(rect);
    p.setPen(textColor);
    p.setFont(font);
    p.drawText(rect, Qt::AlignCenter, text);
    p.restore();
}
