// Engine double for the Windows program: the engine's C interface with plain Win32. It records
// what the program gives it and does, and acts as told by PELOMAR_DOUBLE_* variables:
//   PELOMAR_DOUBLE_REFUSE_VIEW=1      no view controller is created
//   PELOMAR_DOUBLE_AFTER_FRAME=a,b,.. after the first frame: fonts (WM_FONTCHANGE), consume (a
//                                     message the engine answers), light / dark (change
//                                     AppsUseLightTheme, then WM_DWMCOLORIZATIONCOLORCHANGED),
//                                     dpi (WM_DPICHANGED with a suggested rectangle), close (WM_CLOSE)
// At engine creation it also records the program's resources (icon group, version block, manifest),
// and at unload whether the program's window class is still registered.

#include <pelomar/engine.h>

#include "report.h"

#include <windows.h>

#include <cwchar>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Implements the engine's C interface with plain windows and writes what it sees as lines through
// record. The view controller owns the engine and destroys it with itself; the messenger is
// reference counted and may live on, its engine pointer then being null. A forced redraw posts
// kFrameDrawn to the view, where viewProc runs the stored callback once, records the window and
// carries out the actions from the environment. Messages are not carried: sends and responses
// return 0.
struct PelomarMessenger {
    int references = 1;
    PelomarEngineOpaque* engine = nullptr;
};

// Lives in the engine's map, so a registrar that was handed out is gone once the engine is
// destroyed.
struct PelomarPluginRegistrarOpaque {
    PelomarEngineOpaque* engine = nullptr;
};

// Part of its controller, so a view reference is valid for as long as the controller is.
struct PelomarViewOpaque {
    HWND window = nullptr;
};

// Owns the engine and both windows. holder is a popup that is never shown; it is the view's parent
// until the program makes the view a child of its own window.
struct PelomarViewControllerOpaque {
    PelomarEngineOpaque* engine = nullptr;
    HWND holder = nullptr;
    PelomarViewOpaque view;
};

struct PelomarEngineOpaque {
    PelomarMessenger* messenger = nullptr;
    // A std::map leaves its entries in place when it grows, so registrar pointers stay valid as
    // further plug-ins ask for theirs.
    std::map<std::string, PelomarPluginRegistrarOpaque> registrars;
    // Null when no callback is waiting; viewProc clears it as it takes it.
    PelomarCallback frameCallback = nullptr;
    void* frameUser = nullptr;
    PelomarViewControllerOpaque* controller = nullptr;
};

namespace {

// Both numbers lie in the WM_APP range, which Windows leaves to applications. This one goes to the
// view, the next to the program's top-level window.
constexpr UINT kFrameDrawn = WM_APP + 1;
constexpr UINT kConsumedMessage = WM_APP + 0x51;
constexpr wchar_t kViewClass[] = L"PELOMAR_DOUBLE_VIEW";
constexpr wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Keeps the report to a single message_loop line, however many messages are fetched.
bool messageLoopSeen = false;

// The first conversion only measures, the second fills the buffer. Lengths are passed explicitly,
// so no terminator ends up in the result. Empty text returns early because the conversion treats a
// length of 0 as an error.
std::string utf8(const std::wstring& text)
{
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::vector<std::wstring> afterFrameActions()
{
    std::vector<std::wstring> actions;
    std::wstringstream list(doubleEnvironment(L"PELOMAR_DOUBLE_AFTER_FRAME"));
    std::wstring action;
    // Empty pieces are dropped, so "fonts,,close" gives the two actions fonts and close.
    while (std::getline(list, action, L','))
        if (!action.empty()) actions.push_back(action);
    return actions;
}

// Gives left, top, width and height. The right and bottom edges lie outside the rectangle, so 30,
// 40, 1630, 940 becomes "30 40 1600 900".
std::string rectText(const RECT& rect)
{
    return std::to_string(rect.left) + " " + std::to_string(rect.top) + " " + std::to_string(rect.right - rect.left) +
           " " + std::to_string(rect.bottom - rect.top);
}

void recordWindow(HWND view)
{
    // By the time of the first frame the view is expected to sit inside the program's window; if
    // it did not, the root would be the holder and the lines below would describe that.
    HWND root = GetAncestor(view, GA_ROOT);
    RECT window{}, client{}, content{};
    GetWindowRect(root, &window);
    GetClientRect(root, &client);
    GetWindowRect(view, &content);
    // Used for the class name and then for the title; either is cut after 255 characters.
    wchar_t name[256] = {};
    GetClassNameW(root, name, 256);
    record("class " + utf8(name));
    GetWindowTextW(root, name, 256);
    record("title " + utf8(name));
    record("window " + rectText(window));
    record("visible " + std::to_string(IsWindowVisible(root) ? 1 : 0));
    // A client rectangle starts at 0, 0, so right and bottom are its width and height.
    record("client " + std::to_string(client.right) + " " + std::to_string(client.bottom));
    record("view " + std::to_string(content.right - content.left) + " " + std::to_string(content.bottom - content.top));
    // WS_OVERLAPPEDWINDOW combines several style bits, so the masked value is compared with the
    // whole; a test for non-zero would accept just one of them.
    record("style_overlapped " + std::to_string((GetWindowLongW(root, GWL_STYLE) & WS_OVERLAPPEDWINDOW) ==
                                                WS_OVERLAPPEDWINDOW ? 1 : 0));
    record(std::string("show_state ") + (IsIconic(root) ? "minimized" : IsZoomed(root) ? "maximized" : "normal"));
}

// The suggested rectangle of the DPI change: another origin and the 120-DPI size.
constexpr RECT kSuggested{30, 40, 30 + 1600, 40 + 900};

void changeDpi(HWND root, HWND view)
{
    RECT suggested = kSuggested;
    // Sent, not posted: the window has dealt with the change before it is measured, and the
    // pointer to the local rectangle is used only during the call. A window that follows the
    // suggestion is recorded as "30 40 1600 900".
    SendMessageW(root, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
    RECT window{}, client{}, content{};
    GetWindowRect(root, &window);
    GetClientRect(root, &client);
    GetWindowRect(view, &content);
    record("dpi_changed window " + rectText(window));
    // Compares sizes only; the position of the view inside the client area is not looked at.
    record("dpi_changed view_fills " + std::to_string(content.right - content.left == client.right &&
                                                      content.bottom - content.top == client.bottom ? 1 : 0));
}

#pragma pack(push, 2)
// The entry takes 14 bytes in the resource. With default packing the compiler would pad it to 16,
// and the entries after the first would be read from the wrong place.
struct IconGroupEntry {
    BYTE width, height, colors, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// One line per fact of the executable's resources, as Windows reads them.
void recordResources()
{
    HMODULE program = GetModuleHandleW(nullptr);
    if (HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */)) {
        const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(program, found)));
        // The group begins with three WORDs, the third being the number of images, so the entries
        // start at byte 6. Without data the count is 0 and the loop below never touches the null
        // pointer.
        const WORD count = data ? reinterpret_cast<const WORD*>(data)[2] : 0;
        record("icon_group 101 images " + std::to_string(count));
        const auto* entries = data ? reinterpret_cast<const IconGroupEntry*>(data + 6) : nullptr;
        // Width and height are single bytes, and a stored 0 stands for 256.
        for (WORD i = 0; i < count; ++i)
            record("icon " + std::to_string(entries[i].width ? entries[i].width : 256) + "x" +
                   std::to_string(entries[i].height ? entries[i].height : 256) + " bits " +
                   std::to_string(entries[i].bitCount));
    }

    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(program, path, MAX_PATH);
    DWORD unused = 0;
    // The size is 0 when the program has no version block; the vector is then empty and all
    // version lines are left out.
    std::vector<BYTE> block(GetFileVersionInfoSizeW(path, &unused));
    if (!block.empty() && GetFileVersionInfoW(path, 0, DWORD(block.size()), block.data())) {
        void* value = nullptr;
        UINT size = 0;
        // The returned pointer leads into block, which therefore has to outlive each use of value.
        if (VerQueryValueW(block.data(), L"\\", &value, &size) && size >= sizeof(VS_FIXEDFILEINFO)) {
            const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
            const auto dotted = [](DWORD high, DWORD low) {
                return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
                       std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
            };
            record("version_file " + dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
            record("version_product " + dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
            record("version_type " + std::to_string(fixed->dwFileType));
        }
        // Only the first language and code page pair is used, which takes 4 bytes.
        if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &size) && size >= 4) {
            const WORD language = static_cast<const WORD*>(value)[0];
            const WORD codePage = static_cast<const WORD*>(value)[1];
            record("version_translation " + std::to_string(language) + " " + std::to_string(codePage));
            wchar_t table[9];
            // The string table is named by both numbers as four hex digits each: language 1033 and
            // code page 1200 give "040904b0", which with its terminator fills the nine characters.
            swprintf(table, 9, L"%04x%04x", language, codePage);
            for (const wchar_t* name : {L"FileDescription", L"FileVersion", L"InternalName", L"OriginalFilename",
                                        L"ProductName", L"ProductVersion"}) {
                const std::wstring query = L"\\StringFileInfo\\" + std::wstring(table) + L"\\" + name;
                // A string that is absent or empty gets no line.
                if (VerQueryValueW(block.data(), query.c_str(), &value, &size) && size > 0)
                    record("version_string " + utf8(name) + " " + utf8(static_cast<const wchar_t*>(value)));
            }
        }
    }

    if (HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */)) {
        const auto* text = static_cast<const char*>(LockResource(LoadResource(program, found)));
        std::string line;
        // Resource text has no terminator, so its size is what ends the loop.
        for (DWORD i = 0; text && i < SizeofResource(program, found); ++i) {
            const char c = text[i] == '\r' || text[i] == '\n' || text[i] == '\t' ? ' ' : text[i];
            // Runs of line breaks, tabs and spaces shrink to one space and leading ones vanish, so
            // the manifest fits on one report line: "a\r\n\tb" becomes "a b".
            if (c != ' ' || (!line.empty() && line.back() != ' ')) line += c;
        }
        record("manifest " + line);
    }
}

void runAfterFrame(HWND view)
{
    HWND root = GetAncestor(view, GA_ROOT);
    // The actions run in the order given, and a name that matches none of them is ignored.
    for (const std::wstring& action : afterFrameActions()) {
        if (action == L"fonts") {
            SendMessageW(root, WM_FONTCHANGE, 0, 0);
        } else if (action == L"consume") {
            // The send returns what the program's window procedure returned, so 42 here shows that
            // the engine's answer came through unchanged.
            record("consumed_result " + std::to_string(SendMessageW(root, kConsumedMessage, 0, 0)));
        } else if (action == L"light" || action == L"dark") {
            const DWORD value = action == L"light" ? 1 : 0;
            // Written before the message is sent, so that a window which rereads the setting on
            // that message finds the new value: 1 for light, 0 for dark.
            RegSetKeyValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme", REG_DWORD, &value, sizeof(value));
            SendMessageW(root, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
        } else if (action == L"dpi") {
            changeDpi(root, view);
        } else if (action == L"close") {
            // Posted, so that the window closes after viewProc has finished with this frame.
            // Sending it could destroy the view while its own handler is still running.
            PostMessageW(root, WM_CLOSE, 0, 0);
        }
    }
}

LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint marks the area as painted; without it Windows would keep asking for WM_PAINT.
        HDC dc = BeginPaint(window, &paint);
        FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EndPaint(window, &paint);
        return 0;
    }
    case kFrameDrawn: {
        auto* controller = reinterpret_cast<PelomarViewControllerOpaque*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // The pointer is null for the holder, which shares this procedure, and for a view that is
        // being created or destroyed.
        if (!controller || !controller->engine) return 0;
        record("frame");
        PelomarEngineOpaque* engine = controller->engine;
        PelomarCallback callback = engine->frameCallback;
        // Cleared before the call, so that a callback set from inside the callback is kept for the
        // next frame.
        engine->frameCallback = nullptr;
        // Frames without a waiting callback are only counted as "frame", so the window report and
        // the actions are not repeated for them.
        if (callback) {
            callback(engine->frameUser);
            // Taken after the callback, so the record includes what the program did in it, such as
            // showing the window.
            recordWindow(window);
            runAfterFrame(window);
        }
        return 0;
    }
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK getMessageHook(int code, WPARAM wparam, LPARAM lparam)
{
    // A negative code has to be passed on without being looked at, as the rules for Windows hooks
    // demand.
    if (code >= 0 && !messageLoopSeen) {
        messageLoopSeen = true;
        record("message_loop");
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

HINSTANCE moduleInstance()
{
    HMODULE module = nullptr;
    // Finds the module that contains viewProc, which is this library and not the program. The
    // reference count is left alone, so there is nothing to free.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&viewProc), &module);
    return module;
}

// When the double is unloaded at process exit, the program's window object is gone: records
// whether its window class is still registered.
struct ClassAtExit {
    ~ClassAtExit()
    {
        WNDCLASSEXW info{};
        info.cbSize = sizeof(info);
        // A class belongs to the module that registered it, so the lookup uses the program's own
        // handle.
        const bool registered = GetClassInfoExW(GetModuleHandleW(nullptr), L"DESKTOP_HOST_WINDOW", &info);
        record("class_registered_at_exit " + std::to_string(registered ? 1 : 0));
    }
} classAtExit;

}  // namespace

PelomarEngineRef PelomarEngineCreate(const PelomarEngineProject* project)
{
    // A struct smaller than the one known here is refused before any other field is read; a larger
    // one is accepted.
    if (!project || project->struct_size < sizeof(PelomarEngineProject)) return nullptr;
    record("engine_created");
    record(std::string("assets ") + (project->asset_directory ? project->asset_directory : ""));
    record(std::string("icu ") + (project->icu_data_path ? project->icu_data_path : ""));
    record(std::string("app ") + (project->app_library_path ? project->app_library_path : ""));
    record(std::string("entry ") + (project->entry_point ? project->entry_point : ""));
    record("argc " + std::to_string(project->entry_argument_count));
    for (int i = 0; i < project->entry_argument_count; ++i)
        record("arg " + std::to_string(i) + " " + project->entry_arguments[i]);
    recordResources();

    auto* engine = new PelomarEngineOpaque;
    engine->messenger = new PelomarMessenger;
    engine->messenger->engine = engine;
    // Being static, the hook is installed once per process, and only for the calling thread: the
    // first engine has to be created on the thread that runs the message loop.
    static HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, getMessageHook, nullptr, GetCurrentThreadId());
    (void)hook;
    return engine;
}

int PelomarEngineDestroy(PelomarEngineRef engine)
{
    if (!engine) return 0;
    record("engine_destroyed");
    // The message hook stays for the rest of the process: a loop run after this is seen too.
    engine->messenger->engine = nullptr;
    // Gives up the engine's own reference. If somebody else holds one, the messenger lives on and
    // reports itself as unavailable, because its engine pointer was cleared first.
    PelomarMessengerRelease(engine->messenger);
    delete engine;
    return 1;
}

void PelomarEngineReloadSystemFonts(PelomarEngineRef)
{
    record("reload_fonts");
}

void PelomarEngineSetNextFrameCallback(PelomarEngineRef engine, PelomarCallback callback, void* user)
{
    record("next_frame_callback");
    // There is one slot: a second call before the next frame replaces the callback and its user
    // pointer.
    engine->frameCallback = callback;
    engine->frameUser = user;
}

PelomarPluginRegistrarRef PelomarEngineGetPluginRegistrar(PelomarEngineRef engine, const char* plugin_name)
{
    record(std::string("registrar ") + plugin_name);
    // Creates the entry on first use; asking again for the same name returns the same registrar.
    PelomarPluginRegistrarOpaque& registrar = engine->registrars[plugin_name];
    registrar.engine = engine;
    return &registrar;
}

PelomarMessenger* PelomarEngineGetMessenger(PelomarEngineRef engine)
{
    return engine ? engine->messenger : nullptr;
}

// Takes over the engine whatever the outcome: on refusal it is destroyed here, so the caller must
// not destroy it after a null result.
PelomarViewControllerRef PelomarViewControllerCreate(int width, int height, PelomarEngineRef engine)
{
    if (!engine) return nullptr;
    record("view_controller " + std::to_string(width) + " " + std::to_string(height));
    if (doubleEnvironment(L"PELOMAR_DOUBLE_REFUSE_VIEW") == L"1") {
        record("view_refused");
        PelomarEngineDestroy(engine);
        return nullptr;
    }
    // The class is registered once per process, since registering the same name again would fail.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = viewProc;
        windowClass.hInstance = moduleInstance();
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kViewClass;
        RegisterClassW(&windowClass);
        registered = true;
    }
    auto* controller = new PelomarViewControllerOpaque;
    controller->engine = engine;
    engine->controller = controller;
    // A child window needs a parent when it is created. The holder is never visible, so the view,
    // though created with WS_VISIBLE, does not show until it is moved into a visible window.
    controller->holder = CreateWindowExW(0, kViewClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                         moduleInstance(), nullptr);
    controller->view.window = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                              controller->holder, nullptr, moduleInstance(), nullptr);
    // Set after creation, so the messages Windows sends during CreateWindowExW still find no
    // controller.
    SetWindowLongPtrW(controller->view.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller));
    return controller;
}

void PelomarViewControllerDestroy(PelomarViewControllerRef controller)
{
    if (!controller) return;
    record("view_controller_destroyed");
    // The view may be gone already: Windows destroys child windows together with their parent.
    if (IsWindow(controller->view.window)) {
        // Detaches the controller first, so that a message handled during DestroyWindow cannot
        // reach it.
        SetWindowLongPtrW(controller->view.window, GWLP_USERDATA, 0);
        DestroyWindow(controller->view.window);
    }
    if (IsWindow(controller->holder)) DestroyWindow(controller->holder);
    // The engine goes after the windows that refer to it, and the controller last, since its
    // fields are read up to here.
    PelomarEngineDestroy(controller->engine);
    delete controller;
}

PelomarEngineRef PelomarViewControllerGetEngine(PelomarViewControllerRef controller)
{
    return controller ? controller->engine : nullptr;
}

PelomarViewRef PelomarViewControllerGetView(PelomarViewControllerRef controller)
{
    return controller ? &controller->view : nullptr;
}

void PelomarViewControllerForceRedraw(PelomarViewControllerRef controller)
{
    record("force_redraw");
    record("visible_before_frame " + std::to_string(IsWindowVisible(GetAncestor(controller->view.window, GA_ROOT)) ? 1 : 0));
    // The frame is drawn offscreen and reported on the next turn of the message loop.
    PostMessageW(controller->view.window, kFrameDrawn, 0, 0);
}

int PelomarViewControllerHandleTopLevelWindowProc(PelomarViewControllerRef, void*, unsigned int message, uintptr_t,
                                                  intptr_t, intptr_t* result)
{
    if (message == WM_FONTCHANGE) record("toplevel WM_FONTCHANGE");
    if (message == WM_DWMCOLORIZATIONCOLORCHANGED) record("toplevel WM_DWMCOLORIZATIONCOLORCHANGED");
    // Returning 1 tells the program to hand *result back from its window procedure. The other
    // messages give 0 and leave *result alone, so the program goes on with them itself.
    if (message == kConsumedMessage) {
        *result = 42;
        return 1;
    }
    return 0;
}

void* PelomarViewGetWindow(PelomarViewRef view)
{
    return view ? view->window : nullptr;
}

PelomarMessenger* PelomarPluginRegistrarGetMessenger(PelomarPluginRegistrarRef registrar)
{
    return registrar ? registrar->engine->messenger : nullptr;
}

int PelomarMessengerSend(PelomarMessenger*, const char*, const unsigned char*, long long, PelomarBinaryReply, void*)
{
    // 0 means the message was not taken, so the reply function is never called.
    return 0;
}

void PelomarMessengerSetHandler(PelomarMessenger*, const char* channel, PelomarMessageHandler handler, void*)
{
    // A null handler stands for removal. Neither the handler nor its user pointer is kept.
    record(std::string(handler ? "handler " : "handler_removed ") + channel);
}

int PelomarMessengerSendResponse(PelomarMessenger*, PelomarResponseHandle*, const unsigned char*, long long)
{
    return 0;
}

PelomarMessenger* PelomarMessengerAddRef(PelomarMessenger* messenger)
{
    if (messenger) ++messenger->references;
    return messenger;
}

void PelomarMessengerRelease(PelomarMessenger* messenger)
{
    // The last reference deletes the messenger, which can be long after its engine was destroyed.
    if (messenger && --messenger->references == 0) delete messenger;
}

void PelomarMessengerLock(PelomarMessenger*) {}

void PelomarMessengerUnlock(PelomarMessenger*) {}

int PelomarMessengerIsAvailable(PelomarMessenger* messenger)
{
    // True while the engine pointer is set; PelomarEngineDestroy clears it.
    return messenger && messenger->engine;
}

unsigned int PelomarGetDpiForMonitor(void* monitor)
{
    using GetDpiForMonitorFn = HRESULT WINAPI(HMONITOR, int, UINT*, UINT*);
    // 0 marks "no answer yet" and leads to the fallback below.
    UINT dpi = 0;
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        // Looked up at run time, so the program also starts where shcore.dll or this function does
        // not exist.
        auto* get = reinterpret_cast<GetDpiForMonitorFn*>(
            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT y = 0;
        // A failed call may have left anything in dpi, so it is set back to 0.
        if (get && get(static_cast<HMONITOR>(monitor), 0 /* effective DPI */, &dpi, &y) != S_OK) dpi = 0;
        FreeLibrary(shcore);
    }
    if (dpi == 0) {
        HDC screen = GetDC(nullptr);
        // The fallback is the horizontal DPI of the screen, the same whichever monitor was asked
        // about.
        dpi = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
    }
    record("dpi " + std::to_string(dpi));
    return dpi;
}

void PelomarResyncOutputStreams(void)
{
    record("resync_output_streams");
}
