#pragma once

// Appends lines to the file named by PELOMAR_DOUBLE_REPORT (UTF-8), for the check script.

#include <windows.h>

#include <cstdio>
#include <string>

inline std::wstring doubleEnvironment(const wchar_t* name)
{
    wchar_t buffer[4096];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 4096);
    return length > 0 && length < 4096 ? std::wstring(buffer, length) : std::wstring();
}

inline void record(const std::string& line)
{
    const std::wstring path = doubleEnvironment(L"PELOMAR_DOUBLE_REPORT");
    if (path.empty()) return;
    if (FILE* file = _wfopen(path.c_str(), L"ab")) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fputc('\n', file);
        std::fclose(file);
    }
}
