#pragma once

#include "core/lat_lng.h"
#include "widgets/map/tile_cache.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// A pin on the map: a disc of `diameter` pixels in `colour` with a white icon of the Material
// Icons font, centred on its point. Markers have no action of their own.
struct MapMarker {
    LatLng point;
    QColor colour;
    QString icon;
    int diameter = 40;
};

// A slippy map: raster tiles of the Web-Mercator grid around a camera (centre and zoom, zoom
// kept within [minZoom, maxZoom]), a marker layer above them. Drag pans; the wheel and a
// double click zoom around the cursor; a click without a drag reports the point under it
// (after the double-click interval, so a double click does not also tap). Where no tile is
// drawn the background colour shows.
class MapView : public QWidget {
    Q_OBJECT
public:
    explicit MapView(QWidget* parent = nullptr, TileCache* cache = nullptr);

    LatLng center() const { return center_; }
    double zoom() const { return zoom_; }
    double minZoom() const { return minZoom_; }
    double maxZoom() const { return maxZoom_; }
    void setZoomLimits(double minZoom, double maxZoom);

    // Moves the camera; the zoom is clamped to the limits, the latitude to the projection's.
    void moveCamera(const LatLng& center, double zoom);
    // Zooms to `zoom` keeping the point under `pos` (widget pixels) where it is.
    void zoomAround(const QPointF& pos, double zoom);

    // Widget pixel <-> point, for the current camera and size.
    LatLng pointAt(const QPointF& pos) const;
    QPointF positionOf(const LatLng& point) const;

    void setMarkers(QList<MapMarker> markers);
    const QList<MapMarker>& markers() const { return markers_; }

    void setBackground(const QColor& c);
    // Milliseconds a click waits for a second click before it counts as a tap.
    void setTapDelay(int ms) { tapDelayMs_ = ms; }

    // The tiles the current camera covers (wrapping east-west), nearest to the centre first.
    QList<TileKey> visibleTiles() const;
    // Draws background, tiles and markers (the paint event's work; also used by benchmarks).
    void paintMap(QPainter& p);

    TileCache* tileCache() const { return cache_; }

signals:
    void tapped(const LatLng& point);
    void cameraChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    int tileZoom() const;
    void cameraMoved();
    void requestTiles();
    void drawMarker(QPainter& p, const MapMarker& m);

    QPointer<TileCache> cache_;
    LatLng center_{20.5937, 78.9629};
    double zoom_ = 5;
    double minZoom_ = 3;
    double maxZoom_ = 18;
    QColor background_;
    QList<MapMarker> markers_;

    QPointF pressPos_;
    QPointF lastDragPos_;
    bool pressed_ = false;
    bool dragging_ = false;
    QTimer tapTimer_;
    LatLng pendingTap_;
    int tapDelayMs_;
};
