// One frame of the map view at 1920×1080 over tiles already in the cache (budget: ≤ 8 ms),
// at a whole zoom and between two zooms, still and while panning, with both markers.
#include "widgets/map/map_view.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

void fillCache(TileCache& cache, const MapView& view)
{
    for (const TileKey& k : view.visibleTiles()) {
        QImage img(256, 256, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(0xF2, 0xEF, 0xE9));
        QPainter p(&img);
        p.setPen(QPen(Qt::white, 3));
        for (int i = 64; i < 256; i += 64) {
            p.drawLine(i, 0, i, 256);
            p.drawLine(0, i, 256, i);
        }
        p.end();
        cache.insert(k, QPixmap::fromImage(img));
    }
}

void frame(benchmark::State& state, double zoom, bool pan)
{
    TileCache cache;
    MapView view(nullptr, &cache);
    view.resize(1920, 1080);
    view.moveCamera({12.9716, 77.5946}, zoom);
    view.setMarkers({{{12.9716, 77.5946}, QColor(0x4F, 0x46, 0xE5), QStringLiteral("local_shipping")},
                     {{12.95, 77.62}, QColor(0x05, 0x96, 0x69), QStringLiteral("flag")}});
    // Panning stays within one screen of the start: cache every tile that range meets.
    for (int dx = -1; dx <= 1; ++dx) {
        view.moveCamera(view.pointAt(QPointF(960 + dx * 960, 540)), zoom);
        fillCache(cache, view);
        view.moveCamera({12.9716, 77.5946}, zoom);
    }
    fillCache(cache, view);
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        if (pan) {
            step = (step + 1) % 120;
            view.moveCamera(view.pointAt(QPointF(960 + (step < 60 ? 8 : -8), 540)), zoom);
        }
        QPainter p(&target);
        view.paintMap(p);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_MapFrameWholeZoom(benchmark::State& s) { frame(s, 14, false); }
void BM_MapFrameBetweenZooms(benchmark::State& s) { frame(s, 14.4, false); }
void BM_MapFramePanning(benchmark::State& s) { frame(s, 14, true); }
BENCHMARK(BM_MapFrameWholeZoom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapFrameBetweenZooms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapFramePanning)->Unit(benchmark::kMillisecond);

} // namespace
