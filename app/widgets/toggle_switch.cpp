#include "widgets/toggle_switch.h"

#include <QPainter>
#include <QPainterPath>

ToggleSwitch::ToggleSwitch(bool on, QColor onColor, QWidget* parent)
    : QAbstractButton(parent), on_(on), onColor_(std::move(onColor))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { emit turned(!on_); });
}

void ToggleSwitch::setOn(bool on)
{
    if (on == on_) return;
    on_ = on;
    update();
}

QSize ToggleSwitch::sizeHint() const { return {44, 26}; }

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal r = track.height() / 2;
    QColor fill = on_ ? onColor_ : QColor(0xE5, 0xE7, 0xEB);
    QColor border = on_ ? onColor_ : QColor(0x9C, 0xA3, 0xAF);
    QColor thumb = on_ ? QColor(Qt::white) : QColor(0x6B, 0x72, 0x80);
    if (!isEnabled()) {
        fill.setAlpha(110);
        border.setAlpha(110);
        thumb.setAlpha(140);
    }
    p.setPen(QPen(border, 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(track, r, r);
    const qreal d = on_ ? track.height() - 8 : track.height() - 12;
    const qreal cx = on_ ? track.right() - r : track.left() + r;
    p.setPen(Qt::NoPen);
    p.setBrush(thumb);
    p.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
    if (hasFocus()) {
        p.setPen(QPen(QColor(0x4F, 0x46, 0xE5, 90), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r + 1, r + 1);
    }
}
