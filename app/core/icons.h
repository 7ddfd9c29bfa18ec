#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QLabel;
class QWidget;

// Icons of the Material Icons font, by icon name ("dashboard", "local_shipping", ...).
namespace Icons {
// Loads the font: a copy in the asset directory first ("fonts/" or beside the assets), then the
// system's. Called by every function below; true when the font is available.
bool ensureLoaded();
QString family();
QFont font(int pixelSize);
// The glyph's character; an unknown name comes back as is, which the font's ligatures draw.
QString glyph(const QString& name);
QIcon icon(const QString& name, const QColor& color, int size = 18);
QLabel* label(const QString& name, const QColor& color, int size, QWidget* parent = nullptr);
} // namespace Icons
