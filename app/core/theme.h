#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;

// The console's one theme: a Material 3 light scheme derived from the seed colour #4F46E5
// ("tonal spot"), with the console's fixed colours for pages, text inputs and buttons.
namespace AppTheme {

inline constexpr QRgb kSeed = 0xFF4F46E5;
inline constexpr QRgb kPageBackground = 0xFFF8F9FA;
inline constexpr QRgb kInputBorder = 0xFFE5E7EB;

// Style sheet, palette and font on the application.
void apply(QApplication& app);
const QPalette& palette();
// A colour role of the seed's scheme by name ("primary", "onPrimary", "surface", "outline", ...);
// an invalid colour for an unknown role.
QColor seedTone(const char* role);
QString styleSheet();
// "Segoe UI", or "DejaVu Sans" where it is missing.
QString fontFamily();

} // namespace AppTheme
