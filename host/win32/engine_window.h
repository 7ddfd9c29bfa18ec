#pragma once

#include "win32_window.h"

#include <pelomar/client.h>

#include <memory>

// The main window: hosts the engine's view and shows itself at the engine's first frame.
class EngineWindow : public Win32Window {
public:
    explicit EngineWindow(const pelomar::EngineProject& project);
    ~EngineWindow() override;

protected:
    LRESULT messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    bool onCreate() override;
    void onDestroy() override;

private:
    pelomar::EngineProject project_;
    std::unique_ptr<pelomar::ViewController> controller_;
};
