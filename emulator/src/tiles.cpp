// Map tiles drawn here: GET /tiles/{z}/{x}/{y}.png, 256×256 PNG in the Web-Mercator grid, for
// zooms 0 to 18. A light street-map background with a grid of streets and the demo places as
// dots, labelled by zoom. A tile outside the grid of its zoom is 404; a zoom beyond 18 is 400.
// Labels need a GUI application object (the program runs one offscreen); without it tiles
// carry the dots only.

#include "geo.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace emu::detail {

namespace {

constexpr int kTile = 256;
constexpr int kMaxZoom = 18;

// Maps degrees to pixels in the whole-world square at zoom z, x growing east and y growing south;
// at zoom 0, latitude 0 and longitude 0 give (128, 128). The clamp keeps s away from 1 and -1,
// where the logarithm has no finite value, and puts the clamped limits at the edges of the square.
QPointF worldPixel(double lat, double lon, int z)
{
    const double scale = kTile * std::ldexp(1.0, z);
    const double s = std::sin(qDegreesToRadians(std::clamp(lat, -85.05112878, 85.05112878)));
    return {(lon + 180.0) / 360.0 * scale, (0.5 - std::log((1 + s) / (1 - s)) / (4 * M_PI)) * scale};
}

// Each lower zoom band labels fewer kinds of place, and below 11 drawTile writes only the city
// name.
bool labelled(const Place& p, int z)
{
    if (z >= 15) return true;
    if (z >= 13) return p.type == u"suburb" || p.type == u"hospital" || p.category == u"railway" || p.category == u"tourism";
    if (z >= 11) return p.type == u"suburb";
    return false;
}

QColor dotColour(const Place& p)
{
    if (p.type == u"hospital" || p.type == u"clinic") return QColor(0xD3, 0x2F, 0x2F);
    if (p.type == u"suburb") return QColor(0x55, 0x55, 0x55);
    if (p.category == u"railway" || p.category == u"highway") return QColor(0x6A, 0x1B, 0x9A);
    if (p.category == u"natural" || p.category == u"leisure") return QColor(0x2E, 0x7D, 0x32);
    return QColor(0x15, 0x65, 0xC0);
}

QByteArray drawTile(int z, int x, int y)
{
    QImage img(kTile, kTile, QImage::Format_RGB32);
    img.fill(QColor(0xF2, 0xEF, 0xE9));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Subtracting this origin turns world pixels into tile pixels: for x = 2 it is 512, so world x
    // 600 lands at 88.
    const QPointF origin(double(x) * kTile, double(y) * kTile);

    // Streets: world-aligned lines every 64 px, a main road every 256 px.
    p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 3));
    for (int i = 0; i < kTile; i += 64) {
        if (i == 0) continue;
        p.drawLine(QPointF(i, 0), QPointF(i, kTile));
        p.drawLine(QPointF(0, i), QPointF(kTile, i));
    }
    // The wide dark line goes down before the narrower light one, which leaves a one-pixel rim on
    // each side: (7 - 5) / 2.
    p.setPen(QPen(QColor(0xE0, 0xB8, 0x80), 7));
    p.drawLine(QPointF(0, 0), QPointF(0, kTile));
    p.drawLine(QPointF(0, 0), QPointF(kTile, 0));
    p.setPen(QPen(QColor(0xFC, 0xD6, 0xA4), 5));
    p.drawLine(QPointF(0, 0), QPointF(0, kTile));
    p.drawLine(QPointF(0, 0), QPointF(kTile, 0));

    const bool withText = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    QFont font;
    font.setPixelSize(z >= 15 ? 12 : 11);
    if (withText) p.setFont(font);
    // Places up to 140 px outside are drawn as well, so that dots and labels crossing a tile
    // border continue on the next tile. With r = 5, a dot at x = -50 starts its label at -42.
    const double margin = 140;
    const double r = z >= 13 ? 5 : z >= 10 ? 3.5 : 2.5;
    for (const Place& place : places()) {
        const QPointF pt = worldPixel(place.lat, place.lon, z) - origin;
        if (pt.x() < -margin || pt.y() < -margin || pt.x() > kTile + margin || pt.y() > kTile + margin) continue;
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(dotColour(place));
        p.drawEllipse(pt, r, r);
        if (!withText || !labelled(place, z)) continue;
        QPainterPath path;
        path.addText(pt + QPointF(r + 3, 4), font, place.name);
        // The pale outline goes first and the dark fill over it; the other way round the stroke
        // would cover the letters.
        p.setPen(QPen(QColor(255, 255, 255, 220), 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x33, 0x33, 0x33));
        p.drawPath(path);
    }
    if (withText && z < 11) {
        const QPointF city = worldPixel(12.9716, 77.5946, z) - origin;
        QFont big = font;
        big.setPixelSize(13);
        big.setBold(true);
        QPainterPath path;
        path.addText(city + QPointF(8, -8), big, QStringLiteral("Bengaluru"));
        p.setPen(QPen(QColor(255, 255, 255, 230), 3));
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x22, 0x22, 0x22));
        p.drawPath(path);
    }
    p.end();

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return png;
}

// Refuses a leading sign, which toInt would accept, so +3 is no second name for 3. Text that is
// empty, not decimal or too big for an int gives no value.
std::optional<int> number(const QString& s)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    if (!ok || s.startsWith(u'+') || s.startsWith(u'-')) return std::nullopt;
    return v;
}

} // namespace

Reply tileService(const Incoming& in)
{
    const QStringList& s = in.segments;
    if (in.method != u"GET") return Reply{405, "text/plain", "Method not allowed\n"};
    if (s.size() != 4 || !s[3].endsWith(QStringLiteral(".png"))) return notFoundPage(in.rawPath);
    const auto z = number(s[1]);
    const auto x = number(s[2]);
    const auto y = number(s[3].chopped(4));
    if (!z || !x || !y) return notFoundPage(in.rawPath);
    // This limit has to be tested before the shift below, which is undefined for a count of 64 or
    // more.
    if (*z > kMaxZoom) return Reply{400, "text/plain", "Zoom level not supported\n"};
    // Zoom z has 2^z tiles each way: at zoom 3, n is 8 and the highest valid index is 7.
    const qint64 n = qint64(1) << *z;
    if (*x >= n || *y >= n) return notFoundPage(in.rawPath);

    // Shared by all calls and used without a lock, so calls must not overlap.
    static QHash<QString, QByteArray> cache;
    const QString key = QStringLiteral("%1/%2/%3").arg(*z).arg(*x).arg(*y);
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) {
        // Emptied as a whole rather than entry by entry, so it never holds more than 4001 tiles.
        if (cache.size() > 4000) cache.clear();
        it = cache.insert(key, drawTile(*z, *x, *y));
    }
    Reply reply;
    reply.contentType = "image/png";
    reply.body = *it;
    return reply;
}

} // namespace emu::detail
