#pragma once

#include "core/lat_lng.h"

#include <QPointF>

#include <cmath>
#include <numbers>

// The Web-Mercator projection of the slippy-map tile grid: at zoom z the world is a square of
// 256·2^z pixels, x growing eastwards from longitude -180, y southwards from latitude ~85.05.
namespace WebMercator {

inline constexpr int kTileSize = 256;
inline constexpr double kMaxLatitude = 85.05112877980659;

inline double worldSize(double zoom) { return kTileSize * std::exp2(zoom); }

inline QPointF project(const LatLng& p, double zoom)
{
    const double size = worldSize(zoom);
    const double lat = std::clamp(p.latitude, -kMaxLatitude, kMaxLatitude);
    const double s = std::sin(lat * std::numbers::pi / 180.0);
    const double x = (p.longitude + 180.0) / 360.0 * size;
    const double y = (0.5 - std::log((1 + s) / (1 - s)) / (4 * std::numbers::pi)) * size;
    return {x, y};
}

inline LatLng unproject(const QPointF& world, double zoom)
{
    const double size = worldSize(zoom);
    const double lon = world.x() / size * 360.0 - 180.0;
    const double n = std::numbers::pi * (1 - 2 * world.y() / size);
    const double lat = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {lat, lon};
}

} // namespace WebMercator
