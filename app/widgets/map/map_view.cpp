/*
 * Shows a pannable, zoomable tile map with markers and turns mouse input into camera moves and
 * taps. Drag, wheel and double click all end in moveCamera(), which sanitises the values and, if
 * something changed, has cameraMoved() request tiles, repaint and signal. Painting uses just the
 * tiles the cache already holds; a tile that arrives later triggers another repaint. Positions are
 * converted through world pixels, the projection's plane at a given zoom, with the camera centre
 * at the middle of the widget.
 */
#include "widgets/map/map_view.h"

#include "core/icons.h"
#include "core/theme.h"
#include "widgets/map/web_mercator.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
// The deepest tile level asked for. If the limits allow zoom 20, level 18 tiles are drawn enlarged
// 2^2 = 4 times.
constexpr int kMaxTileZoom = 18;
}

MapView::MapView(QWidget* parent, TileCache* cache)
    : QWidget(parent), cache_(cache ? cache : TileCache::shared()), background_(QColor::fromRgb(AppTheme::kMapBackground)),
      tapDelayMs_(QApplication::doubleClickInterval())
{
    // Promises Qt that every pixel gets painted, which holds because paintMap() first fills the
    // whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::OpenHandCursor);
    tapTimer_.setSingleShot(true);
    connect(&tapTimer_, &QTimer::timeout, this, [this] { emit tapped(pendingTap_); });
    connect(cache_, &TileCache::tileLoaded, this, [this](const TileKey& k) {
        // Tiles of another level are not drawn at the current zoom, so their arrival needs no
        // repaint.
        if (k.z == tileZoom()) update();
    });
}

void MapView::setZoomLimits(double minZoom, double maxZoom)
{
    minZoom_ = minZoom;
    // Limits of 5 and 3 become 5 and 5: std::clamp requires that the lower bound not exceed the
    // upper.
    maxZoom_ = std::max(minZoom, maxZoom);
    moveCamera(center_, zoom_);
}

void MapView::moveCamera(const LatLng& center, double zoom)
{
    // A NaN or infinite zoom keeps the current one; below, one bad coordinate keeps the whole
    // current centre.
    const double z = std::clamp(std::isfinite(zoom) ? zoom : zoom_, minZoom_, maxZoom_);
    LatLng c = center;
    if (!std::isfinite(c.latitude) || !std::isfinite(c.longitude)) c = center_;
    // Web Mercator runs to infinity at the poles, hence the bound on latitude.
    c.latitude = std::clamp(c.latitude, -WebMercator::kMaxLatitude, WebMercator::kMaxLatitude);
    // Brings the longitude into -180 to 180, so 190 becomes -170 and panning can go round the
    // world.
    c.longitude = std::remainder(c.longitude, 360.0);
    // An unchanged camera sends no signal, so a cameraChanged slot may set the same camera again
    // without looping.
    if (c == center_ && z == zoom_) return;
    center_ = c;
    zoom_ = z;
    cameraMoved();
}

void MapView::zoomAround(const QPointF& pos, double zoom)
{
    const LatLng anchor = pointAt(pos);
    // The centre must be computed at the zoom that moveCamera() will really use; with an unclamped
    // value the map would slide when zooming against a limit.
    const double z = std::clamp(zoom, minZoom_, maxZoom_);
    const QPointF anchorWorld = WebMercator::project(anchor, z);
    // In an 800 x 600 widget with the cursor at (500, 300), the offset is (100, 0), so the new
    // centre lies 100 world pixels left of the anchor.
    const QPointF centreWorld = anchorWorld - (pos - QPointF(width() / 2.0, height() / 2.0));
    moveCamera(WebMercator::unproject(centreWorld, z), z);
}

LatLng MapView::pointAt(const QPointF& pos) const
{
    const QPointF c = WebMercator::project(center_, zoom_);
    return WebMercator::unproject(c + (pos - QPointF(width() / 2.0, height() / 2.0)), zoom_);
}

QPointF MapView::positionOf(const LatLng& point) const
{
    const QPointF c = WebMercator::project(center_, zoom_);
    return WebMercator::project(point, zoom_) - c + QPointF(width() / 2.0, height() / 2.0);
}

void MapView::setMarkers(QList<MapMarker> markers)
{
    markers_ = std::move(markers);
    update();
}

void MapView::setBackground(const QColor& c)
{
    background_ = c;
    update();
}

int MapView::tileZoom() const
{
    // Tiles exist for whole levels only: zoom 5.4 uses level 5, and 5.5 uses level 6.
    return std::clamp(int(std::lround(zoom_)), 0, kMaxTileZoom);
}

QList<TileKey> MapView::visibleTiles() const
{
    QList<TileKey> out;
    if (width() <= 0 || height() <= 0) return out;
    const int tz = tileZoom();
    // Screen pixels per tile pixel: zoom 5.4 on level 5 gives 2^0.4, about 1.32. Dividing the
    // widget size by it gives the extent covered in world pixels of that level.
    const double scale = std::exp2(zoom_ - tz);
    const QPointF c = WebMercator::project(center_, tz);
    const double halfW = width() / 2.0 / scale, halfH = height() / 2.0 / scale;
    const int n = 1 << tz;
    const int x0 = int(std::floor((c.x() - halfW) / WebMercator::kTileSize));
    const int x1 = int(std::floor((c.x() + halfW) / WebMercator::kTileSize));
    // Rows stop at the map's top and bottom edges, while columns may run past either side and are
    // wrapped below.
    const int y0 = std::max(0, int(std::floor((c.y() - halfH) / WebMercator::kTileSize)));
    const int y1 = std::min(n - 1, int(std::floor((c.y() + halfH) / WebMercator::kTileSize)));
    struct Item {
        TileKey key;
        double d;
    };
    std::vector<Item> items;
    QSet<TileKey> seen;
    for (int ty = y0; ty <= y1; ++ty) {
        for (int tx = x0; tx <= x1; ++tx) {
            // The second modulo handles negative columns: with n = 8, column -1 gives -1 + 8 = 7,
            // the easternmost tile.
            const TileKey key{tz, ((tx % n) + n) % n, ty};
            // A wide widget at low zoom can show the same tile more than once, but it needs
            // requesting once.
            if (seen.contains(key)) continue;
            seen.insert(key);
            const double dx = (tx + 0.5) * WebMercator::kTileSize - c.x();
            const double dy = (ty + 0.5) * WebMercator::kTileSize - c.y();
            // The squared distance is enough for sorting, so no root is taken.
            items.push_back({key, dx * dx + dy * dy});
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.d < b.d; });
    for (const Item& i : items) out.append(i.key);
    return out;
}

void MapView::cameraMoved()
{
    requestTiles();
    update();
    emit cameraChanged();
}

void MapView::requestTiles()
{
    // A hidden map requests nothing; showEvent() catches up.
    if (cache_ && isVisible()) cache_->want(visibleTiles());
}

void MapView::paintMap(QPainter& p)
{
    p.fillRect(rect(), background_);
    if (cache_ && width() > 0 && height() > 0) {
        const int tz = tileZoom();
        const double scale = std::exp2(zoom_ - tz);
        const QPointF c = WebMercator::project(center_, tz);
        const QPointF topLeft = c - QPointF(width() / 2.0 / scale, height() / 2.0 / scale);
        const int n = 1 << tz;
        const double side = WebMercator::kTileSize * scale;
        const int x0 = int(std::floor(topLeft.x() / WebMercator::kTileSize));
        const int y0 = std::max(0, int(std::floor(topLeft.y() / WebMercator::kTileSize)));
        const int x1 = int(std::floor((topLeft.x() + width() / scale) / WebMercator::kTileSize));
        const int y1 = std::min(n - 1, int(std::floor((topLeft.y() + height() / scale) / WebMercator::kTileSize)));
        for (int ty = y0; ty <= y1; ++ty) {
            for (int tx = x0; tx <= x1; ++tx) {
                const QPixmap* pm = cache_->find(TileKey{tz, ((tx % n) + n) % n, ty});
                if (!pm) continue;
                // The lookup uses the wrapped column but the position uses the plain one, so
                // repeated copies of the world line up side by side.
                const QPointF at((tx * WebMercator::kTileSize - topLeft.x()) * scale, (ty * WebMercator::kTileSize - topLeft.y()) * scale);
                // At a whole zoom level exp2(0) is exactly 1, and tiles are drawn unscaled on
                // whole pixels, which keeps them sharp.
                if (scale == 1.0) p.drawPixmap(QPoint(int(std::round(at.x())), int(std::round(at.y()))), *pm);
                else p.drawPixmap(QRectF(at, QSizeF(side, side)).toAlignedRect(), *pm); // whole pixels: no seams
            }
        }
    }
    for (const MapMarker& m : markers_) drawMarker(p, m);
}

void MapView::drawMarker(QPainter& p, const MapMarker& m)
{
    const QPointF at = positionOf(m.point);
    const double r = m.diameter / 2.0;
    // For a 40 px marker r is 20, so it is skipped once its centre is over 40 px outside; the
    // shadow reaches at most r + 6 = 26 px.
    if (at.x() < -r * 2 || at.y() < -r * 2 || at.x() > width() + r * 2 || at.y() > height() + r * 2) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Soft shadow: a few widening translucent rings below the disc.
    for (int i = 4; i >= 1; --i) {
        // The ellipses overlap, so the shadow darkens from the outermost one towards the disc.
        p.setBrush(QColor::fromRgba(AppTheme::kMarkerShadow));
        p.drawEllipse(at + QPointF(0, 2), r + i, r + i);
    }
    p.setBrush(m.colour);
    p.drawEllipse(at, r, r);
    p.setPen(QColor(AppTheme::kWhite));
    p.setFont(Icons::font(int(m.diameter * 0.55)));
    p.drawText(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r), Qt::AlignCenter, Icons::glyph(m.icon));
    p.restore();
}

void MapView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintMap(p);
}

void MapView::resizeEvent(QResizeEvent*)
{
    requestTiles();
}

void MapView::showEvent(QShowEvent*)
{
    requestTiles();
}

void MapView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    dragging_ = false;
    pressPos_ = lastDragPos_ = e->position();
}

void MapView::mouseMoveEvent(QMouseEvent* e)
{
    if (!pressed_) return;
    if (!dragging_ && (e->position() - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
    if (!dragging_) {
        dragging_ = true;
        // A drag started soon after a click cancels that click's waiting tap.
        tapTimer_.stop();
        setCursor(Qt::ClosedHandCursor);
    }
    // On the first drag step this still measures from the press position, so the map catches up
    // with the distance spent below the threshold.
    const QPointF delta = e->position() - lastDragPos_;
    lastDragPos_ = e->position();
    // Dragging right by 30 px moves the centre 30 world pixels left, so the map follows the
    // cursor.
    const QPointF c = WebMercator::project(center_, zoom_) - delta;
    moveCamera(WebMercator::unproject(c, zoom_), zoom_);
}

void MapView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    if (dragging_) {
        dragging_ = false;
        setCursor(Qt::OpenHandCursor);
        return;
    }
    // The point is taken now, because the camera may move before the timer fires.
    pendingTap_ = pointAt(e->position());
    if (tapDelayMs_ <= 0) emit tapped(pendingTap_);
    else tapTimer_.start(tapDelayMs_);
}

void MapView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    tapTimer_.stop();
    // The release that ends the double click then finds no press and does not start a tap.
    pressed_ = false;
    // Goes to a whole level: 5.4 becomes 6, and 5.5 becomes 7.
    zoomAround(e->position(), std::round(zoom_) + 1);
}

void MapView::wheelEvent(QWheelEvent* e)
{
    // One notch of a common wheel is 120 units, hence one zoom level; finer devices send less and
    // zoom by fractions.
    const double steps = e->angleDelta().y() / 120.0;
    if (steps == 0) return;
    zoomAround(e->position(), zoom_ + steps);
    e->accept();
}
