/*
 * Draws a turning arc, and a button that shows it in place of its label. A timer advances the
 * angle and asks for a repaint; it is started and stopped by the show and hide events, so
 * BusyButton drives the animation just by showing or hiding its ring.
 */
#include "widgets/progress_ring.h"

#include <QPainter>
#include <QStyle>
#include <QTimer>

ProgressRing::ProgressRing(int diameter, qreal stroke, QColor color, QWidget* parent)
    : QWidget(parent), diameter_(diameter), stroke_(stroke), color_(std::move(color)), timer_(new QTimer(this))
{
    setFixedSize(diameter_, diameter_);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_->setInterval(16);
    connect(timer_, &QTimer::timeout, this, [this] {
        // 60 steps of 6 degrees at 16 ms make a turn in about 0.96 s.
        angle_ = (angle_ + 6) % 360;
        update();
    });
}

QSize ProgressRing::sizeHint() const { return {diameter_, diameter_}; }

void ProgressRing::showEvent(QShowEvent*) { timer_->start(); }
void ProgressRing::hideEvent(QHideEvent*) { timer_->stop(); }

void ProgressRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color_, stroke_);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The pen is centred on the arc, so half of it falls outside. Diameter 16 with stroke 2 gives
    // an inset of 1.5 and a 13 wide arc, whose ink stays within the widget.
    const qreal inset = stroke_ / 2 + 0.5;
    QRectF r(inset, inset, diameter_ - 2 * inset, diameter_ - 2 * inset);
    // Qt angles are in 1/16 degree, counter-clockwise; spin clockwise.
    p.drawArc(r, -angle_ * 16, 270 * 16);
}

BusyButton::BusyButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent), label_(text), ring_(new ProgressRing(16, 2, QColor(AppTheme::kWhite), this))
{
    ring_->hide();
}

void BusyButton::setBusy(bool busy)
{
    // Also protects labelledSize_: a repeated setBusy(true) would measure the button without its
    // label.
    if (busy == busy_) return;
    if (busy) labelledSize_ = QPushButton::sizeHint();
    busy_ = busy;
    setEnabled(!busy);
    setText(busy ? QString() : label_);
    // The look set on the button (or the application's) has a busy state that keeps its fill.
    setProperty("busy", busy);
    // Style sheet rules that select on a property are matched again only when the widget is
    // repolished.
    style()->unpolish(this);
    style()->polish(this);
    update();
    ring_->setVisible(busy);
    ring_->move((width() - ring_->width()) / 2, (height() - ring_->height()) / 2);
}

QSize BusyButton::sizeHint() const
{
    // Keep the labelled size while the label is hidden.
    return busy_ ? labelledSize_ : QPushButton::sizeHint();
}

void BusyButton::resizeEvent(QResizeEvent* e)
{
    QPushButton::resizeEvent(e);
    ring_->move((width() - ring_->width()) / 2, (height() - ring_->height()) / 2);
}
