// Process entry of pelomar: console, COM, the engine project from "data", the main window and
// the message loop until the window is closed.

#include "engine_window.h"
#include "utils.h"

#include <pelomar/client.h>

#include <windows.h>
#include <objbase.h>

#include <cstdlib>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // Output goes to the parent's console, or to a new one when running under a debugger.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) CreateAndAttachConsole();

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    pelomar::EngineProject project(std::wstring(L"data"));
    project.setEntryArguments(GetCommandLineArguments());

    EngineWindow window(project);
    if (!window.create(L"pelomar", {10, 10}, {1280, 720})) return EXIT_FAILURE;
    window.setQuitOnClose(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    return EXIT_SUCCESS;
}
