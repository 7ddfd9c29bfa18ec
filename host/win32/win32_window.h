#pragma once

#include <windows.h>

#include <string>

// A top-level window that scales its origin and size to the DPI of its monitor, follows the
// user's light or dark frame setting and hosts one child window as its content.
class Win32Window {
public:
    struct Point {
        int x, y;
    };
    struct Size {
        int width, height;
    };

    Win32Window();
    virtual ~Win32Window();

    // Creates the window (hidden) at origin with size, both in logical pixels. False when the
    // window or the content of the creation hook could not be created.
    bool create(const std::wstring& title, const Point& origin, const Size& size);
    // Shows the window normally; whether it was visible before.
    bool show();
    // Runs the destruction hook, destroys the window and, when no window object is left,
    // unregisters the window class.
    void destroy();
    // Makes content a child that fills the client area, and focuses it.
    void setChildContent(HWND content);
    HWND handle() const { return windowHandle_; }
    // When set, destroying the window ends the message loop.
    void setQuitOnClose(bool quitOnClose) { quitOnClose_ = quitOnClose; }
    RECT clientArea() const;

protected:
    virtual LRESULT messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool onCreate();
    virtual void onDestroy();

private:
    friend class WindowClassRegistrar;

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    static Win32Window* fromHandle(HWND window) noexcept;
    static void applyFrameTheme(HWND window);

    bool quitOnClose_ = false;
    HWND windowHandle_ = nullptr;
    HWND childContent_ = nullptr;
};
