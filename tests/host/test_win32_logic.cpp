// The Windows program's pure decisions: window scaling per DPI, entry arguments, frame theme.

#include "host_logic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using host::EntryArguments;

// Checks the host's decisions as plain functions on fixed values, with no window or registry
// involved. Scaling cuts fractions off, an argument that is not valid UTF-16 turns into an empty
// string without shifting its neighbours, and an unreadable theme value gives no decision at all.
TEST(Win32Logic, ScalesOriginAndSizeByDpiTruncatingToWholePixels)
{
    struct Case {
        unsigned int dpi;
        host::ScaledWindow expected;
    };
    // The factor is dpi / 96. At 120 it is 1.25, so the origin 10 becomes 12.5 and is cut to 12,
    // while 1280 becomes 1600; at 72 it is 0.75 and 7.5 becomes 7.
    const Case cases[] = {
        {96, {10, 10, 1280, 720}},   {120, {12, 12, 1600, 900}},  {144, {15, 15, 1920, 1080}},
        {168, {17, 17, 2240, 1260}}, {192, {20, 20, 2560, 1440}}, {72, {7, 7, 960, 540}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        const host::ScaledWindow scaled = host::ScaleForDpi(10, 10, 1280, 720, c.dpi);
        EXPECT_EQ(scaled.x, c.expected.x);
        EXPECT_EQ(scaled.y, c.expected.y);
        EXPECT_EQ(scaled.width, c.expected.width);
        EXPECT_EQ(scaled.height, c.expected.height);
    }
}

TEST(Win32Logic, EntryArgumentsSkipTheProgramAndKeepTheirCount)
{
    const std::u16string surrogatePair = u"\U0001F691";  // ambulance, a surrogate pair
    const std::u16string loneHigh(1, char16_t(0xD83D));
    // The letters around the bad unit are valid, yet the whole argument becomes empty. The next
    // string has both halves of a pair in the wrong order, which is just as invalid.
    const std::u16string loneLow = std::u16string(u"a") + char16_t(0xDE91) + u"b";
    const std::u16string reversed = std::u16string() + char16_t(0xDE91) + char16_t(0xD83D);

    struct Case {
        const char* name;
        std::vector<std::u16string> commandLine;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"program only", {u"C:\\pelomar\\pelomar.exe"}, {}},
        {"plain and empty", {u"pelomar.exe", u"--verbose", u""}, {"--verbose", ""}},
        {"non-ASCII", {u"pelomar.exe", u"h\u00e9llo w\u00f6rld", surrogatePair}, {"h\xC3\xA9llo w\xC3\xB6rld", "\xF0\x9F\x9A\x91"}},
        {"invalid UTF-16 becomes empty",
         {u"pelomar.exe", u"first", loneHigh, loneLow, reversed, u"last"},
         {"first", "", "", "", "last"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const char16_t*> argv;
        for (const std::u16string& argument : c.commandLine) argv.push_back(argument.c_str());
        // Entry 0, the program's name, is dropped: the six entries of the invalid case give five
        // results, in their old places.
        EXPECT_EQ(EntryArguments(int(argv.size()), argv.data(), host::ConvertUtf16ToUtf8), c.expected);
    }
    EXPECT_TRUE(EntryArguments(0, nullptr, host::ConvertUtf16ToUtf8).empty());  // the split failed
}

TEST(Win32Logic, OnlyTheFirst32767UnitsOfAnArgumentAreConverted)
{
    const std::u16string program = u"pelomar.exe";
    // Five units over the limit, so exactly those five are lost.
    const std::u16string longArgument(host::kMaxArgumentUnits + 5, u'x');
    // A surrogate pair cut by the limit leaves a lone high surrogate: the entry becomes "".
    std::u16string cutPair(host::kMaxArgumentUnits - 1, u'y');
    // 32766 units and the two of the pair make 32768, so the cut at 32767 falls between the
    // halves.
    cutPair += u"\U0001F691";
    const char16_t* argv[] = {program.c_str(), longArgument.c_str(), cutPair.c_str()};
    const std::vector<std::string> arguments = EntryArguments(3, argv, host::ConvertUtf16ToUtf8);
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_EQ(arguments[0], std::string(host::kMaxArgumentUnits, 'x'));
    EXPECT_EQ(arguments[1], "");
}

TEST(Win32Logic, FrameIsDarkExactlyWhenAppsUseLightThemeIsZero)
{
    EXPECT_EQ(host::FrameIsDark(0u), true);
    EXPECT_EQ(host::FrameIsDark(1u), false);
    // Any value other than 0 counts as light, not just 1.
    EXPECT_EQ(host::FrameIsDark(2u), false);
    EXPECT_EQ(host::FrameIsDark(std::nullopt), std::nullopt);  // unreadable value: frame unchanged
}
