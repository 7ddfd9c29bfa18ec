/*
 * Derives tonal palettes from one seed colour and picks the light roles from them by tone. The
 * palettes take just the hue from the seed, since their chromas are fixed, and the error palette
 * ignores the seed. They store no colours: each role is solved to sRGB when lightRoles runs. The
 * contrast function works on tones alone.
 */
#include "core/hct/scheme.h"

#include <algorithm>
#include <cmath>

namespace hct {

TonalPalette TonalPalette::fromArgb(Argb argb)
{
    // The tone of argb is dropped, so light and dark shades with equal hue and chroma give the
    // same palette.
    const Hct h = Hct::fromArgb(argb);
    return TonalPalette(h.hue(), h.chroma());
}

namespace {
double turned(double hue, double degrees)
{
    // fmod keeps the sign of its dividend, hence the correction below: 330 + 60 gives 30, while
    // -30 becomes 330.
    double h = std::fmod(hue + degrees, 360.0);
    return h < 0 ? h + 360.0 : h;
}
} // namespace

// source must stay declared before the palettes in the struct, because members initialise in
// declaration order and these read its hue.
TonalSpot::TonalSpot(Argb seed)
    : source(Hct::fromArgb(seed)),
      primary(source.hue(), 36.0),
      secondary(source.hue(), 16.0),
      tertiary(turned(source.hue(), 60.0), 24.0),
      neutral(source.hue(), 6.0),
      neutralVariant(source.hue(), 8.0),
      error(25.0, 84.0)
{
}

std::map<std::string, Argb> lightRoles(const TonalSpot& s)
{
    return {
        {"primary", s.primary.tone(40)},
        {"onPrimary", s.primary.tone(100)},
        {"primaryContainer", s.primary.tone(90)},
        {"onPrimaryContainer", s.primary.tone(10)},
        {"inversePrimary", s.primary.tone(80)},
        {"surfaceTint", s.primary.tone(40)},
        {"secondary", s.secondary.tone(40)},
        {"onSecondary", s.secondary.tone(100)},
        {"secondaryContainer", s.secondary.tone(90)},
        {"onSecondaryContainer", s.secondary.tone(10)},
        {"tertiary", s.tertiary.tone(40)},
        {"onTertiary", s.tertiary.tone(100)},
        {"tertiaryContainer", s.tertiary.tone(90)},
        {"onTertiaryContainer", s.tertiary.tone(10)},
        {"error", s.error.tone(40)},
        {"onError", s.error.tone(100)},
        {"errorContainer", s.error.tone(90)},
        {"onErrorContainer", s.error.tone(10)},
        {"background", s.neutral.tone(98)},
        {"onBackground", s.neutral.tone(10)},
        {"surface", s.neutral.tone(98)},
        {"onSurface", s.neutral.tone(10)},
        {"surfaceDim", s.neutral.tone(87)},
        {"surfaceBright", s.neutral.tone(98)},
        {"surfaceContainerLowest", s.neutral.tone(100)},
        {"surfaceContainerLow", s.neutral.tone(96)},
        {"surfaceContainer", s.neutral.tone(94)},
        {"surfaceContainerHigh", s.neutral.tone(92)},
        {"surfaceContainerHighest", s.neutral.tone(90)},
        {"surfaceVariant", s.neutralVariant.tone(90)},
        {"onSurfaceVariant", s.neutralVariant.tone(30)},
        {"inverseSurface", s.neutral.tone(20)},
        {"onInverseSurface", s.neutral.tone(95)},
        {"outline", s.neutralVariant.tone(50)},
        {"outlineVariant", s.neutralVariant.tone(80)},
        {"shadow", s.neutral.tone(0)},
        {"scrim", s.neutral.tone(0)},
    };
}

double contrastRatioOfTones(double a, double b)
{
    const double ya = yFromLstar(std::clamp(a, 0.0, 100.0));
    const double yb = yFromLstar(std::clamp(b, 0.0, 100.0));
    const double lighter = std::max(ya, yb), darker = std::min(ya, yb);
    // The 5.0 is WCAG's 0.05 on the 0..100 scale of Y and keeps the divisor above zero. Tones 40
    // and 100 give about 105 / 16.25 = 6.5, in either order.
    return (lighter + 5.0) / (darker + 5.0);
}

} // namespace hct
