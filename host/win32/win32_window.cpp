/*
 * Wraps one top-level window whose client area is filled by a single child. Creation passes the
 * object through CreateWindowW, and windowProc stores it in the window's user data and routes
 * later messages to the virtual messageHandler. Teardown runs through destroy, whether it starts
 * from the object or from the window being closed. A count of live objects decides when the shared
 * window class is unregistered.
 */
#include "win32_window.h"

#include "host_logic.h"
#include "resource.h"

#include <pelomar/engine.h>

#include <dwmapi.h>

#include <optional>

#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20
#endif

namespace {

constexpr const wchar_t kWindowClassName[] = L"DESKTOP_HOST_WINDOW";
constexpr const wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kThemeValue[] = L"AppsUseLightTheme";

// Live Win32Window objects.
int liveWindowCount = 0;

using EnableNonClientDpiScalingFn = BOOL WINAPI(HWND);

// Scales the title bar and frame with the monitor's DPI where the system offers it.
void enableFullDpiSupportIfAvailable(HWND window)
{
    // Looked up at run time, because a direct import would keep the program from starting on
    // systems without the function.
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32) return;
    auto* enable = reinterpret_cast<EnableNonClientDpiScalingFn*>(
        reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable) enable(window);
    FreeLibrary(user32);
}

}  // namespace

// Registers the window class once and unregisters it when asked.
class WindowClassRegistrar {
public:
    static WindowClassRegistrar& instance()
    {
        // Never deleted, so it stays usable for windows destroyed while the process exits.
        static WindowClassRegistrar* registrar = new WindowClassRegistrar;
        return *registrar;
    }

    const wchar_t* windowClass()
    {
        if (!registered_) {
            WNDCLASSW windowClass{};
            windowClass.style = CS_HREDRAW | CS_VREDRAW;
            windowClass.lpfnWndProc = Win32Window::windowProc;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            // Without a brush the system does not erase the background.
            windowClass.hbrBackground = nullptr;
            windowClass.lpszMenuName = nullptr;
            windowClass.lpszClassName = kWindowClassName;
            RegisterClassW(&windowClass);
            registered_ = true;
        }
        return kWindowClassName;
    }

    void unregisterWindowClass()
    {
        UnregisterClassW(kWindowClassName, nullptr);
        registered_ = false;
    }

private:
    bool registered_ = false;
};

Win32Window::Win32Window()
{
    ++liveWindowCount;
}

Win32Window::~Win32Window()
{
    // Lowered before destroy, which unregisters the class once the count is 0.
    --liveWindowCount;
    destroy();
}

bool Win32Window::create(const std::wstring& title, const Point& origin, const Size& size)
{
    // Lets create be called again: the previous window goes first. This object is still counted,
    // so the class stays registered.
    destroy();
    const wchar_t* windowClass = WindowClassRegistrar::instance().windowClass();

    const POINT target{origin.x, origin.y};
    // The monitor is picked with the unscaled origin, since the scale is known only once the
    // monitor is.
    HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const host::ScaledWindow scaled =
        host::ScaleForDpi(origin.x, origin.y, size.width, size.height, PelomarGetDpiForMonitor(monitor));

    // WM_NCCREATE arrives during this call, so windowHandle_ is already set when it returns.
    HWND window = CreateWindowW(windowClass, title.c_str(), WS_OVERLAPPEDWINDOW, scaled.x, scaled.y, scaled.width,
                                scaled.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window) return false;
    applyFrameTheme(window);
    return onCreate();
}

// Hook for subclasses, called once the window exists; false makes create fail.
bool Win32Window::onCreate()
{
    return true;
}

// Hook for subclasses that can run more than once per window, because destroy calls it again from
// WM_DESTROY. Overrides must tolerate repeats. From the base destructor only this empty version
// runs, so a subclass releases its own members in its destructor.
void Win32Window::onDestroy() {}

bool Win32Window::show()
{
    // ShowWindow tells whether the window was visible before, so showing a hidden window returns
    // false.
    return ShowWindow(windowHandle_, SW_SHOWNORMAL) != 0;
}

LRESULT CALLBACK Win32Window::windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableFullDpiSupportIfAvailable(window);
        // Set before the default handling below, as the messages that follow during creation
        // already need the handle.
        self->windowHandle_ = window;
    } else if (Win32Window* self = fromHandle(window)) {
        return self->messageHandler(window, message, wparam, lparam);
    }
    // Also takes messages that arrive before WM_NCCREATE, when no object is stored yet.
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    switch (message) {
    case WM_DESTROY:
        // The window is already being destroyed; clearing the handle keeps destroy from calling
        // DestroyWindow on it again.
        windowHandle_ = nullptr;
        destroy();
        if (quitOnClose_) PostQuitMessage(0);
        return 0;

    case WM_DPICHANGED: {
        auto* suggested = reinterpret_cast<RECT*>(lparam);
        // Takes over the rectangle the system suggests for the new DPI: 100, 100, 2020, 1180 gives
        // a size of 1920 x 1080. The resulting WM_SIZE resizes the child.
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }

    case WM_SIZE: {
        const RECT area = clientArea();
        // The first WM_SIZE can come during creation, before there is a child.
        if (childContent_) MoveWindow(childContent_, area.left, area.top, area.right - area.left,
                                      area.bottom - area.top, TRUE);
        return 0;
    }

    case WM_ACTIVATE:
        if (childContent_) SetFocus(childContent_);
        return 0;

    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyFrameTheme(windowHandle_);
        return 0;
    }
    return DefWindowProcW(windowHandle_, message, wparam, lparam);
}

void Win32Window::destroy()
{
    // Runs before the window goes, so a subclass can release what lives inside it while the parent
    // still exists.
    onDestroy();
    if (windowHandle_) {
        DestroyWindow(windowHandle_);
        windowHandle_ = nullptr;
    }
    if (liveWindowCount == 0) WindowClassRegistrar::instance().unregisterWindowClass();
}

Win32Window* Win32Window::fromHandle(HWND window) noexcept
{
    return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void Win32Window::setChildContent(HWND content)
{
    childContent_ = content;
    // The child must belong to this window before it is moved, as its position is relative to the
    // parent's client area.
    SetParent(content, windowHandle_);
    const RECT area = clientArea();
    MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    SetFocus(childContent_);
}

RECT Win32Window::clientArea() const
{
    // Stays all zero when there is no window and GetClientRect fails.
    RECT area{};
    GetClientRect(windowHandle_, &area);
    return area;
}

void Win32Window::applyFrameTheme(HWND window)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    // A missing value or one that is not a DWORD gives an error, and the frame then keeps its
    // current look.
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kThemeValue, RRF_RT_REG_DWORD, nullptr, &value, &size);
    const std::optional<bool> dark =
        host::FrameIsDark(status == ERROR_SUCCESS ? std::optional<uint32_t>(value) : std::nullopt);
    if (!dark) return;
    // The attribute is read as a four-byte BOOL, so a C++ bool would have the wrong size.
    const BOOL enable = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, &enable, sizeof(enable));
}
