/*
 * Turns icon names into characters of an icon font and draws them as icons or labels. A
 * compiled-in table maps names to characters, while ensureLoaded() looks for the font and keeps
 * its family name in one shared string, where empty means not loaded yet. icon() and label()
 * combine the two, taking the character from glyph() and the sized font from font(). A
 * QGuiApplication must exist before a font or icon is asked for.
 */
#include "core/icons.h"

#include "core/assets.h"
#include "core/text.h"
#include "core/theme.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

struct Codepoint {
    const char* name;
    char16_t code;
};

// Must stay sorted by name in strcmp order, since glyph() does a binary search; an entry out of
// place may not be found.
constexpr Codepoint kCodepoints[] = {
#include "core/icons.inc"
};

const QString kFontFile = QStringLiteral("MaterialIcons-Regular.ttf");
const QString kSystemFont =
    QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");

QString& loadedFamily()
{
    static QString family;
    return family;
}

} // namespace

bool Icons::ensureLoaded()
{
    // Only success is remembered. After a failure the next call tries all the places again.
    if (!loadedFamily().isEmpty()) return true;
    QStringList candidates;
    const QString assets = Assets::directory();
    if (!assets.isEmpty()) {
        const QDir dir(assets);
        candidates << dir.filePath(QStringLiteral("fonts/") + kFontFile) << dir.filePath(kFontFile)
                   << dir.filePath(QStringLiteral("../") + kFontFile);
    }
    candidates << kSystemFont;
    for (const QString& path : candidates) {
        if (!QFile::exists(path)) continue;
        const int id = QFontDatabase::addApplicationFont(path);
        // A file Qt cannot load as a font just moves the search on to the next candidate.
        if (id < 0) continue;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) continue;
        loadedFamily() = families.first();
        return true;
    }
    // Installed under the system's fonts without a file we know of.
    if (QFontDatabase::hasFamily(QStringLiteral("Material Icons"))) {
        loadedFamily() = QStringLiteral("Material Icons");
        return true;
    }
    return false;
}

QString Icons::family()
{
    ensureLoaded();
    return loadedFamily().isEmpty() ? QStringLiteral("Material Icons") : loadedFamily();
}

QFont Icons::font(int pixelSize)
{
    QFont f(family());
    // QFont refuses a pixel size of 0 or less, so the smallest is 1.
    f.setPixelSize(std::max(1, pixelSize));
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QString Icons::glyph(const QString& name)
{
    const QByteArray key = name.toLatin1();
    const auto it = std::lower_bound(std::begin(kCodepoints), std::end(kCodepoints), key,
        [](const Codepoint& c, const QByteArray& k) { return std::strcmp(c.name, k.constData()) < 0; });
    // The search stops at the first name not below the key, which may be a different name or the
    // end of the table.
    if (it != std::end(kCodepoints) && key == it->name) return QString(QChar(it->code));
    return name;
}

QIcon Icons::icon(const QString& name, const QColor& color, int size)
{
    QIcon result;
    for (const qreal ratio : {1.0, 2.0}) {
        // Size 18 gives pixmaps of 18 and 36 pixels. The ratio is set before painting starts, so
        // both are drawn in the same 18 by 18 logical square.
        QPixmap pixmap(int(size * ratio), int(size * ratio));
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(color);
        p.setFont(font(size));
        p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, glyph(name));
        // The painter has to release the pixmap before it is copied into the icon.
        p.end();
        result.addPixmap(pixmap);
    }
    return result;
}

QLabel* Icons::label(const QString& name, const QColor& color, int size, QWidget* parent)
{
    auto* l = plainLabel(glyph(name), parent);
    l->setFont(font(size));
    l->setAlignment(Qt::AlignCenter);
    l->setFixedSize(size, size);
    AppTheme::setTextColour(l, color.rgba());
    return l;
}
