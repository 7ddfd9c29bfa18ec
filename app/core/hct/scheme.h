#pragma once

#include "core/hct/hct.h"

#include <map>
#include <string>

namespace hct {

// Colours of one hue and chroma at every tone.
class TonalPalette {
public:
    TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}
    static TonalPalette fromArgb(Argb argb);
    double hue() const { return hue_; }
    double chroma() const { return chroma_; }
    Argb tone(double tone) const { return solveToArgb(hue_, chroma_, tone); }

private:
    double hue_, chroma_;
};

// The "tonal spot" scheme of a seed colour: primary at chroma 36, secondary 16, tertiary 24
// with the hue turned by 60 degrees, neutral 6, neutral variant 8, and the fixed error palette.
struct TonalSpot {
    explicit TonalSpot(Argb seed);
    Hct source;
    TonalPalette primary, secondary, tertiary, neutral, neutralVariant, error;
};

// The light colour roles of a tonal-spot scheme at standard contrast, by role name
// ("primary", "onPrimary", "primaryContainer", "surface", "outline", ...).
std::map<std::string, Argb> lightRoles(const TonalSpot& scheme);

// WCAG contrast ratio of two tones.
double contrastRatioOfTones(double a, double b);

} // namespace hct
