/*
 * Ties the engine's lifetime to a Qt window. Creation builds the controller, registers the
 * plug-ins, embeds the view and forces a frame while the window is still hidden; that frame's
 * callback shows the window. Closing or destroying the window drops the controller, after which
 * events go straight to Qt.
 */
#include "engine_window.h"

#include "../common/plugin_registrant.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>

EngineWindow::EngineWindow(const pelomar::EngineProject& project) : project_(project)
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

EngineWindow::~EngineWindow()
{
    // Done here because ~QWidget deletes the child widgets, and the controller has to go before
    // that.
    onDestroy();
}

bool EngineWindow::create(const QString& title, const QPoint& origin, const QSize& size)
{
    onDestroy();
    setWindowTitle(title);
    move(origin);
    resize(size);
    return onCreate();
}

bool EngineWindow::onCreate()
{
    const qreal ratio = devicePixelRatioF();
    // The controller takes physical pixels: 1280 x 720 at ratio 1.5 becomes 1920 x 1080.
    controller_ = std::make_unique<pelomar::ViewController>(int(width() * ratio), int(height() * ratio), project_);
    if (!controller_->engine() || !controller_->view()) return false;
    RegisterPlugins(controller_->engine());
    setChildContent(static_cast<QWidget*>(controller_->view()->nativeWindow()));
    // Set before the redraw is forced, so that this frame triggers it.
    controller_->engine()->setNextFrameCallback([this] { onFirstFrame(); });
    controller_->forceRedraw();
    return true;
}

void EngineWindow::onFirstFrame()
{
    showNormal();
    // Moved to a local first, so the listener can install another one while it runs.
    if (auto listener = std::move(firstFrameListener_)) listener();
}

void EngineWindow::onDestroy()
{
    controller_.reset();
}

void EngineWindow::setChildContent(QWidget* content)
{
    layout_->addWidget(content);
    content->setFocus();
}

bool EngineWindow::event(QEvent* event)
{
    if (controller_) {
        // An engaged result ends the handling even when it is 0, which returns false.
        if (auto result = controller_->handleTopLevelWindowProc(this, event->type(),
                                                                reinterpret_cast<uintptr_t>(event), 0))
            return *result != 0;
    }
    if (event->type() == QEvent::ApplicationFontChange && controller_ && controller_->engine())
        controller_->engine()->reloadSystemFonts();
    return QWidget::event(event);
}

void EngineWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    onDestroy();
    if (quitOnClose_) QCoreApplication::quit();
}
