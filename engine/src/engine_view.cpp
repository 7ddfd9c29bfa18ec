/*
 * Draws the application's frames and reports them through a callback. A visible view repaints
 * through Qt's normal update, while a hidden one renders itself into a throwaway image; both run
 * paintEvent, which queues the report. Two pending flags fold repeated requests and repeated
 * reports into one queued call each.
 */
#include "engine_view.h"

#include <QChildEvent>
#include <QImage>
#include <QLayout>
#include <QMetaObject>

EngineView::EngineView(std::function<void()> frameDrawn) : frameDrawn_(std::move(frameDrawn))
{
    setObjectName(QStringLiteral("pelomarEngineView"));
}

void EngineView::requestFrame()
{
    if (isVisible()) {
        update();
        return;
    }
    if (offscreenPending_) return;
    offscreenPending_ = true;
    QMetaObject::invokeMethod(this, [this] { renderOffscreen(); }, Qt::QueuedConnection);
}

void EngineView::renderOffscreen()
{
    // Cleared first, so that a request made during the render can queue another one.
    offscreenPending_ = false;
    if (isVisible()) {
        update();
        return;
    }
    if (size().isEmpty()) {
        // Nothing to draw: the frame is complete as it is.
        notifyFrameDrawn();
        return;
    }
    if (QLayout* layout = this->layout()) layout->activate();
    fitRoot();
    const qreal ratio = devicePixelRatioF();
    // A 200 x 100 view at ratio 1.5 needs 300 x 150 pixels.
    QImage image(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    render(&image);  // runs paintEvent, which reports the frame
}

void EngineView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    notifyFrameDrawn();
}

void EngineView::notifyFrameDrawn()
{
    // Reported after the whole paint pass (children included) has finished.
    if (notifyPending_) return;
    notifyPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            notifyPending_ = false;
            if (frameDrawn_) frameDrawn_();
        },
        Qt::QueuedConnection);
}

void EngineView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitRoot();
}

void EngineView::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // When a child is added it may not be a finished QWidget yet, and the cast in fitRoot would
    // miss it.
    if (event->type() == QEvent::ChildPolished) fitRoot();
}

void EngineView::fitRoot()
{
    if (layout()) return;
    // QPointer clears itself when the root is deleted, but not when it moves to another parent.
    if (root_ && root_->parentWidget() != this) root_ = nullptr;
    if (!root_) {
        for (QObject* child : children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget && !widget->isWindow()) {
                root_ = widget;
                break;
            }
        }
    }
    if (root_ && root_->geometry() != rect()) root_->setGeometry(rect());
}
