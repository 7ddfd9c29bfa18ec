/*
 * Holds the host's plain calculations: window scaling, argument conversion and the choice of frame
 * theme. They keep no state and use only standard types; the converter is passed in, so the
 * argument loop does not depend on a particular one.
 */
#include "host_logic.h"

namespace host {

ScaledWindow ScaleForDpi(int x, int y, int width, int height, unsigned int dpi)
{
    // At 144 dpi the scale is 1.5, so origin 10, 10 and size 1280 x 720 become 15, 15 and 1920 x
    // 1080.
    const double scale = dpi / 96.0;
    return {static_cast<int>(x * scale), static_cast<int>(y * scale), static_cast<int>(width * scale),
            static_cast<int>(height * scale)};
}

std::vector<std::string> EntryArguments(int count, const char16_t* const* arguments, const Utf16ToUtf8& convert)
{
    std::vector<std::string> result;
    if (!arguments) return result;
    for (int i = 1; i < count; ++i) {
        const char16_t* argument = arguments[i];
        size_t length = 0;
        while (argument && length < kMaxArgumentUnits && argument[length] != 0) ++length;
        // A null entry skips the converter and ends up as "", like one that fails to convert.
        std::optional<std::string> converted = argument ? convert(std::u16string_view(argument, length)) : std::nullopt;
        result.push_back(converted.value_or(std::string()));
    }
    return result;
}

std::optional<std::string> ConvertUtf16ToUtf8(std::u16string_view text)
{
    std::string out;
    // Three bytes per unit is the upper bound, since a surrogate pair takes two units but only
    // four bytes.
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t unit = text[i];
        uint32_t point = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= text.size()) return std::nullopt;
            const uint32_t low = text[i + 1];
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
            // written below as F0 9F 98 80.
            point = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            // Skips the low half, which would otherwise be rejected as a lone surrogate in the
            // next round.
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return std::nullopt;
        }
        if (point < 0x80) {
            out += static_cast<char>(point);
        } else if (point < 0x800) {
            out += static_cast<char>(0xC0 | (point >> 6));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            out += static_cast<char>(0xE0 | (point >> 12));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (point >> 18));
            out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    return out;
}

std::optional<bool> FrameIsDark(std::optional<uint32_t> appsUseLightTheme)
{
    if (!appsUseLightTheme) return std::nullopt;
    // 0 means dark; 1 or another nonzero value means light.
    return *appsUseLightTheme == 0;
}

}  // namespace host
