/*
 * Gives the process a console when it has none and turns its wide command line into UTF-8
 * arguments. Splitting is left to the shell API, and the host logic walks the entries with the
 * converter defined here.
 */
#include "utils.h"

#include "host_logic.h"

#include <pelomar/engine.h>

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <iostream>
#include <optional>

namespace {

std::optional<std::string> convertUtf16ToUtf8(std::u16string_view text)
{
    // WideCharToMultiByte fails for a length of 0, which would turn an empty argument into an
    // invalid one.
    if (text.empty()) return std::string();
    const auto* units = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    // The first call only measures. With an explicit length no terminator is counted, so "é" gives
    // 2.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, units, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::nullopt;
    std::string out(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, units, length, out.data(), size, nullptr, nullptr) != size)
        return std::nullopt;
    return out;
}

}  // namespace

void CreateAndAttachConsole()
{
    // Fails when the process already has a console; the streams then stay as they are.
    if (!AllocConsole()) return;
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    PelomarResyncOutputStreams();
}

std::vector<std::string> GetCommandLineArguments()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) return {};
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    std::vector<std::string> result =
        host::EntryArguments(count, reinterpret_cast<const char16_t* const*>(arguments), convertUtf16ToUtf8);
    // The array and its strings are one block, and the result holds copies by now.
    LocalFree(arguments);
    return result;
}
