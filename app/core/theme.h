#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QAbstractButton;
class QApplication;
class QCalendarWidget;
class QWidget;

// The console's one theme: a Material 3 light scheme derived from the seed colour #4F46E5
// ("tonal spot"), with the console's fixed colours for pages, text inputs and buttons.
namespace AppTheme {

// One name per colour, by what it is for. The figures tell their series apart with the
// purpose colours below (kSeed, kSuccess, kInfo, kWarning, kDanger, kAccent).
inline constexpr QRgb kSeed = 0xFF4F46E5;          // primary: actions, selection, identifiers
inline constexpr QRgb kPageBackground = 0xFFF8F9FA; // pages, and light grey boxes on cards
inline constexpr QRgb kInputBorder = 0xFFE5E7EB;    // borders of inputs and cards, grid lines
// Fixed colours shared by the screens.
inline constexpr QRgb kDarkIndigo = 0xFF1E1B4B;   // sign-in background, side bar
inline constexpr QRgb kPaleIndigo = 0xFFC7D2FE;   // text on the side bar, indigo outlines
inline constexpr QRgb kIndigoDivider = 0xFF312E81; // lines on the side bar
inline constexpr QRgb kGreyText = 0xFF6B7280; // secondary text, captions, axis labels
inline constexpr QRgb kDarkText = 0xFF111827;
// Colours by purpose: success (confirmed work, saved), danger (cancel, failure), info, warning.
inline constexpr QRgb kSuccess = 0xFF059669;
inline constexpr QRgb kSuccessFill = 0xFFD1FAE5;
inline constexpr QRgb kDanger = 0xFFDC2626;
inline constexpr QRgb kDangerFill = 0xFFFEE2E2;
inline constexpr QRgb kInfo = 0xFF2563EB;
inline constexpr QRgb kInfoFill = 0xFFDBEAFE;
inline constexpr QRgb kWarning = 0xFFD97706;
inline constexpr QRgb kWarningFill = 0xFFFEF3C7;
inline constexpr QRgb kTrackGrey = 0xFFF3F4F6; // the empty part of a bar, neutral fills
// Violet accent and its fill: super admins' rows and badges (managers use kInfo, receptionists
// kSuccess), samples collected, a figure series of its own.
inline constexpr QRgb kAccent = 0xFF7C3AED, kAccentFill = 0xFFEDE9FE;
inline constexpr QRgb kDialogBarrier = 0x8A000000;  // dims the window under a dialog (black, 54 %)
inline constexpr QRgb kSwitchOffBorder = 0xFF9CA3AF; // an off switch's outline
// Map: background where no tile is drawn, pickup and destination markers.
inline constexpr QRgb kMapBackground = 0xFFE0E0E0;
inline constexpr QRgb kPickupMarker = kSeed;
inline constexpr QRgb kDestinationMarker = kSuccess;
// Call centre and shared: light indigo fill, faint icons, the hint strip over the map.
inline constexpr QRgb kIndigoFill = 0xFFEEF2FF; // identifiers, selected chips, avatar circles
inline constexpr QRgb kFaintIcon = 0xFFD1D5DB;  // faint icons (the empty workspace), panel scroll handles
inline constexpr QRgb kHintStrip = 0xB3111827;  // a hint strip over the map (dark, translucent)

// Badges, status pills and tinted actions of the directories and lab bookings: text on fill.
struct Tint {
    QRgb text, fill;
};
namespace Badge {
inline constexpr Tint identifier{kSeed, kIndigoFill};    // record identifiers (indigo)
inline constexpr Tint info{kInfo, kInfoFill};     // confirmed, home collection, ambulance (blue)
inline constexpr Tint waiting{kWarning, kWarningFill};  // pending and unknown states (amber)
inline constexpr Tint inProgress{kAccent, kAccentFill}; // sample collected (violet)
inline constexpr Tint done{kSuccess, kSuccessFill};     // report ready, completed, active switch (green)
inline constexpr Tint danger{kDanger, kDangerFill};   // cancelled, emergency, cancel actions (red)
inline constexpr Tint neutral{kGreyText, kTrackGrey};   // secondary identifiers (grey)
} // namespace Badge

// `base` at `px` pixels and `weight`.
inline QFont pixelFont(QFont base, int px, QFont::Weight weight = QFont::Normal)
{
    base.setPixelSize(px);
    base.setWeight(weight);
    return base;
}

// Status and filter chips of the lists.
inline constexpr QRgb kChipSelectedFill = kIndigoFill;
inline constexpr QRgb kChipSelectedBorder = 0xFFA5B4FC;

inline constexpr QRgb kWhite = 0xFFFFFFFF;      // cards, inputs, text on filled buttons
inline constexpr QRgb kTransparent = 0x00000000; // no fill

// Looks set on one widget. Modules call these instead of writing style sheet text, so colours
// and shapes stay in the theme. A fill or border of kTransparent is left out.
struct Box {
    int radius = 0;
    int padV = 0, padH = 0; // padding, top/bottom and left/right
    QRgb border = kTransparent;
};
// Text colour on a transparent background.
void setTextColour(QWidget* w, QRgb colour);
// Text on a fill, with corners, padding and an optional 1 px border (badges, pills, banners).
void setColours(QWidget* w, QRgb text, QRgb fill, const Box& box = {});
inline void setTint(QWidget* w, const Tint& tint, const Box& box = {}) { setColours(w, tint.text, tint.fill, box); }
// A message box under a form or on a page: text on fill, 8 px corners, 10 px by 12 px padding.
inline void setBanner(QWidget* w, const Tint& tint) { setTint(w, tint, Box{8, 10, 12}); }
// A button filled with `fill` (hover and pressed a little darker), text in `text`.
void setFilledButton(QAbstractButton* b, QRgb fill, QRgb text = kWhite);
// A flat button whose text takes `colour`.
void setButtonTextColour(QAbstractButton* b, QRgb colour);
// A widget's padding (buttons, dense inputs) and, when given, its text size in pixels.
void setPadding(QWidget* w, int padV, int padH, int fontPx = 0);
// A background on a container (a card, a strip): kept off the container's children.
void setFill(QWidget* w, QRgb fill, int radius = 0, QRgb border = kTransparent);

// Overlays and lines of the shared widgets (alpha in the top byte: use QColor::fromRgba).
inline constexpr QRgb kNavHoverOverlay = 0x0EFFFFFF;   // side-bar entry under the pointer
inline constexpr QRgb kNavPressedOverlay = 0x1CFFFFFF; // side-bar entry held down
inline constexpr QRgb kPressedOverlay = 0x12000000;    // chips held down
inline constexpr QRgb kScrollHandle = 0x2E000000;      // thin scroll bars on light pages
// Thin, rounded scroll bar without arrows: `handle` over a clear track.
void setThinScrollBar(QWidget* bar, QRgb handle);
// The busy look of filled buttons (BusyButton sets "busy"), part of the application's style sheet.
QString busyButtonRules();
// A password field that masks each character with a bullet.
void setBulletMask(QWidget* input);
// A button drawn as a text input (white, thin outline, 8 px corners, text at the left).
void setInputBox(QAbstractButton* b);
// The date picker's month view in the console's colours: a white month bar with chevrons, grey
// weekday names, every day in dark text, the chosen day filled with the seed colour.
void setCalendarLook(QCalendarWidget* calendar);
// Icons inside text inputs (search magnifier, password eye): 24 px, 18 px in a dense field.
inline constexpr int kInputIconPx = 24, kDenseInputIconPx = 18;
// The size of the icons inside one text input, when not kInputIconPx.
void setInputIconSize(QWidget* input, int px);
int inputIconSize(const QWidget* input);
// Makes the application draw the icons inside text inputs at those sizes (part of apply()).
void useInputIconSizes(QApplication& app);

// Sign-in page, column heads and message panels.
inline constexpr QRgb kCaptionText = 0xFF374151; // captions over the sign-in fields
inline constexpr QRgb kCardShadow = 0x5A000000;  // the soft shadow under the sign-in card (black, 35 %)
// A flat button with no padding whose text takes `colour` (column heads).
void setPlainButton(QAbstractButton* b, QRgb colour);
// A panel filled with `tint.fill` whose labels take `tint.text` (notices, message strips).
void setTintedPanel(QWidget* w, const Tint& tint, int radius = 0);

// Map markers, edge lines, outlined buttons and see-through scrolling (the call centre's columns).
inline constexpr QRgb kMarkerShadow = 0x0E000000; // soft rings under a map marker (black, about 5 %)
// Icon size of an input that holds no icon: its text alone sets its height (see setInputIconSize).
inline constexpr int kNoInputIconPx = 0;
inline constexpr QRgb kPanelScrollHandle = kFaintIcon; // thin scroll bars of the call-centre columns and queue
// A fill with a 1 px `line` along one edge only (top bars: the bottom; list rows: the top). The line
// is drawn over the widget's own edge: it takes no room from the layout inside.
void setEdgeLine(QWidget* w, QRgb fill, QRgb line, Qt::Edge edge);
// A button with a 1 px border (`box.border`): `text` on `fill`, `hoverFill` under the pointer; grey
// text and border while disabled (outlined buttons, round map buttons).
void setBorderedButton(QAbstractButton* b, QRgb text, QRgb fill, QRgb hoverFill, const Box& box);
// A scroll area or list that shows what is behind it: no fill of its own, nor of the scroll areas
// and contents inside it, and thin (6 px) vertical bars with a kPanelScrollHandle handle.
void setClearScrolling(QWidget* area);

// Style sheet, palette and font on the application.
void apply(QApplication& app);
const QPalette& palette();
// A colour role of the seed's scheme by name ("primary", "onPrimary", "surface", "outline", ...);
// an invalid colour for an unknown role.
QColor seedTone(const char* role);
QString styleSheet();
// "Segoe UI"; where it is missing "Inter" (real medium and semibold weights), else "DejaVu Sans".
QString fontFamily();

} // namespace AppTheme
