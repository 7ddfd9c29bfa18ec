#pragma once

#include <cstdint>

// Colour science of the Material 3 tonal palettes: CAM16 under the standard viewing conditions
// (D65, 200/pi * Y(L*50)/100 cd/m2 adapting luminance, L*50 background, average surround) and
// HCT, whose hue and chroma are CAM16's and whose tone is CIE L*.
namespace hct {

using Argb = std::uint32_t;

double linearized(int component);         // 0..255 sRGB -> 0..100 linear
int delinearized(double component);       // 0..100 linear -> 0..255 sRGB, rounded and clamped
double yFromLstar(double lstar);          // L* -> relative luminance Y (0..100)
double lstarFromY(double y);
double lstarFromArgb(Argb argb);
Argb argbFromLstar(double lstar);         // the grey of that L*
Argb argbFromRgb(int r, int g, int b);

struct Cam16 {
    double hue = 0, chroma = 0, j = 0, q = 0, m = 0, s = 0;
    static Cam16 fromArgb(Argb argb);
};

// The sRGB colour nearest to the given hue, chroma and tone: hue and tone are kept, and when
// the chroma is out of gamut it is reduced to the largest the gamut allows.
Argb solveToArgb(double hueDegrees, double chroma, double tone);

class Hct {
public:
    static Hct from(double hue, double chroma, double tone);
    static Hct fromArgb(Argb argb);
    double hue() const { return hue_; }
    double chroma() const { return chroma_; }
    double tone() const { return tone_; }
    Argb toArgb() const { return argb_; }

private:
    explicit Hct(Argb argb);
    double hue_ = 0, chroma_ = 0, tone_ = 0;
    Argb argb_ = 0xff000000;
};

} // namespace hct
