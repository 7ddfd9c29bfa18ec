#include "engine_window.h"

#include "../common/plugin_registrant.h"

EngineWindow::EngineWindow(const pelomar::EngineProject& project) : project_(project) {}

EngineWindow::~EngineWindow()
{
    controller_.reset();
}

bool EngineWindow::onCreate()
{
    if (!Win32Window::onCreate()) return false;

    const RECT frame = clientArea();
    // The view controller creates the engine from the project.
    controller_ = std::make_unique<pelomar::ViewController>(frame.right - frame.left, frame.bottom - frame.top,
                                                            project_);
    if (!controller_->engine() || !controller_->view()) return false;
    RegisterPlugins(controller_->engine());
    setChildContent(static_cast<HWND>(controller_->view()->nativeWindow()));

    controller_->engine()->setNextFrameCallback([this] { show(); });
    // A frame even while the window is hidden, so that the callback runs.
    controller_->forceRedraw();
    return true;
}

void EngineWindow::onDestroy()
{
    controller_.reset();
    Win32Window::onDestroy();
}

LRESULT EngineWindow::messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    // The engine sees top-level messages first.
    if (controller_) {
        if (std::optional<intptr_t> result = controller_->handleTopLevelWindowProc(window, message, wparam, lparam))
            return *result;
    }
    if (message == WM_FONTCHANGE && controller_) controller_->engine()->reloadSystemFonts();
    return Win32Window::messageHandler(window, message, wparam, lparam);
}
