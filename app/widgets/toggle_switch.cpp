/*
 * Paints a two-position switch and turns clicks into requests. A click emits the opposite of the
 * held value without storing it, so the picture changes once the owner calls setOn. The widget
 * paints through the static routine, which works from its arguments alone and restores the
 * painter's state, so other painters can share it.
 */
#include "widgets/toggle_switch.h"

#include "core/theme.h"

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
    paint(p, QRectF(rect()), on_, onColor_, isEnabled(), hasFocus());
}

void ToggleSwitch::paint(QPainter& p, const QRectF& rect, bool on, const QColor& onColor, bool enabled, bool focused)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect.adjusted(1, 1, -1, -1);
    const qreal r = track.height() / 2;
    QColor fill = on ? onColor : QColor(AppTheme::kInputBorder);
    QColor border = on ? onColor : QColor(AppTheme::kSwitchOffBorder);
    QColor thumb(on ? AppTheme::kWhite : AppTheme::kGreyText);
    if (!enabled) {
        fill.setAlpha(110);
        border.setAlpha(110);
        thumb.setAlpha(140);
    }
    p.setPen(QPen(border, 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(track, r, r);
    // The thumb is larger when on. At the hinted 44 by 26 the track is 42 by 24 with r = 12, so
    // the thumb is 16 wide centred at x = 31 when on, and 12 wide centred at x = 13 when off.
    const qreal d = on ? track.height() - 8 : track.height() - 12;
    const qreal cx = on ? track.right() - r : track.left() + r;
    p.setPen(Qt::NoPen);
    p.setBrush(thumb);
    p.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
    if (focused) {
        QColor ring(AppTheme::kSeed);
        ring.setAlpha(90);
        p.setPen(QPen(ring, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), r + 1, r + 1);
    }
    p.restore();
}
