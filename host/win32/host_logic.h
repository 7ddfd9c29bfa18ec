#pragma once

// Decisions of the Windows program that need no Windows headers.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct ScaledWindow {
    int x = 0, y = 0, width = 0, height = 0;
};

// Origin and size multiplied by dpi / 96 and truncated to whole pixels.
ScaledWindow ScaleForDpi(int x, int y, int width, int height, unsigned int dpi);

// UTF-16 to UTF-8; nothing when the text is not valid UTF-16 (a lone surrogate).
using Utf16ToUtf8 = std::function<std::optional<std::string>(std::u16string_view)>;

// The longest entry argument converted, in UTF-16 units.
constexpr size_t kMaxArgumentUnits = 32767;

// The entry arguments from a split command line: the program (first entry) is skipped, each
// other entry is converted from its first kMaxArgumentUnits units; one that does not convert
// becomes "", so the count stays the same.
std::vector<std::string> EntryArguments(int count, const char16_t* const* arguments, const Utf16ToUtf8& convert);

// Strict UTF-16 to UTF-8 conversion.
std::optional<std::string> ConvertUtf16ToUtf8(std::u16string_view text);

// Whether the window frame is dark for the "AppsUseLightTheme" value; nothing when the value
// could not be read (the frame stays as it is).
std::optional<bool> FrameIsDark(std::optional<uint32_t> appsUseLightTheme);

}  // namespace host
