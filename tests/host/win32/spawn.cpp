// Starts a program with a command line that holds a lone UTF-16 surrogate between two plain
// arguments, waits for it and ends with its exit code.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) return 2;
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\" before ";
    commandLine += wchar_t(0xD800);
    commandLine += L" after";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 3;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 4;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(code);
}
