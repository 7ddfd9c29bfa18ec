/*
 * Checks the map projection, the map view and its tile cache, with tiles served by a local
 * emulator. Moving the camera decides which tiles the view wants; the cache loads, retries,
 * cancels or drops them, and the view draws what has arrived. The view is 800×600 throughout, so
 * its middle is (400, 300), and expected positions are worked out from the projected centre plus
 * an offset from that middle. Faults have to be set in the emulator before the requests that
 * should meet them.
 */
#include "widgets/map/map_view.h"
#include "widgets/map/web_mercator.h"
#include "test_support.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(WebMercator, ProjectsBothWays)
{
    // The world is a square of 256 px at zoom 0 and doubles with each level. Longitude 90 at zoom
    // 1 gives (90 + 180) / 360 × 512 = 384. The last case is the zoom 12 point scaled by 2 to the
    // power of 2.5.
    const struct {
        LatLng p;
        double zoom;
        QPointF world;
    } cases[] = {
        {{0, 0}, 0, {128, 128}},
        {{WebMercator::kMaxLatitude, -180}, 0, {0, 0}},
        {{-WebMercator::kMaxLatitude, 180}, 0, {256, 256}},
        {{0, 90}, 1, {384, 256}},
        {{12.9716, 77.5946}, 12, {750298.6535822223, 486178.51676183793}},
        {{-33.8688, 151.2093}, 5, {7536.851626666667, 4915.955723950295}},
        {{51.5, -0.1275}, 18, {33530664.277333334, 22317626.201535612}},
        {{12.9716, 77.5946}, 14.5, {750298.6535822223 * std::exp2(2.5), 486178.51676183793 * std::exp2(2.5)}},
    };
    for (const auto& c : cases) {
        const QPointF w = WebMercator::project(c.p, c.zoom);
        // The tolerance grows with the coordinate and never falls below 1e-6 px, so the zero
        // coordinates can be compared too.
        EXPECT_NEAR(w.x(), c.world.x(), 1e-6 * std::max(1.0, c.world.x())) << c.p.latitude << "," << c.p.longitude << " z" << c.zoom;
        EXPECT_NEAR(w.y(), c.world.y(), 1e-6 * std::max(1.0, c.world.y())) << c.p.latitude << "," << c.p.longitude << " z" << c.zoom;
        // Starts from the table's world point and not from the result above, so an error in
        // project() cannot cancel out one in unproject().
        const LatLng back = WebMercator::unproject(c.world, c.zoom);
        EXPECT_NEAR(back.latitude, c.p.latitude, 1e-9);
        EXPECT_NEAR(back.longitude, c.p.longitude, 1e-9);
    }
}

class MapViewTest : public ::testing::Test {
protected:
    MapViewTest() : env(false), cache(TileCache::kDefaultBudgetBytes)
    {
        // Retries come after 5 ms, so the tests with failing tiles do not have to wait for the
        // usual delays.
        cache.setRetryDelaysForTesting({5, 5, 5});
        view = std::make_unique<MapView>(nullptr, &cache);
        // A tap is normally held back in case a second click follows. With no delay it is reported
        // as soon as the event loop runs.
        view->setTapDelay(0);
        view->resize(800, 600);
    }
    // The emulator's log cut down to the map tiles, in the order in which they were asked for.
    QList<emu::Emulator::Request> tileRequests()
    {
        QList<emu::Emulator::Request> out;
        for (const auto& r : env.emulator().requests())
            if (r.path.startsWith(QStringLiteral("/tiles/"))) out.append(r);
        return out;
    }
    EmulatorFixture env;
    TileCache cache;
    // Declared after the cache because members are destroyed in reverse order: the view uses the
    // cache through a plain pointer and has to go first.
    std::unique_ptr<MapView> view;
};

TEST_F(MapViewTest, TapsReportThePointUnderTheCursor)
{
    view->moveCamera({12.9716, 77.5946}, 15);
    view->show();
    QSignalSpy taps(view.get(), &MapView::tapped);
    // The middle, two opposite corners and one ordinary point, so an error in the offset or the
    // scale shows up.
    const QPoint cases[] = {{400, 300}, {1, 1}, {799, 599}, {123, 456}};
    for (const QPoint& at : cases) {
        // Spaced beyond the double-click interval, so no two clicks make a double click.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, at, QApplication::doubleClickInterval() + 50);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !taps.isEmpty(); }, 2000));
        // Taking the signal out empties the spy, so the wait in the next round is for a new tap.
        const LatLng p = taps.takeFirst().at(0).value<LatLng>();
        // Independent of the view: the centre's world pixel plus the offset from the middle.
        const QPointF world = WebMercator::project({12.9716, 77.5946}, 15) + QPointF(at) - QPointF(400, 300);
        const LatLng expected = WebMercator::unproject(world, 15);
        EXPECT_NEAR(p.latitude, expected.latitude, 1e-12) << at.x() << "," << at.y();
        EXPECT_NEAR(p.longitude, expected.longitude, 1e-12) << at.x() << "," << at.y();
        const QPointF again = view->positionOf(p);
        EXPECT_NEAR(again.x(), at.x(), 1e-6);
        EXPECT_NEAR(again.y(), at.y(), 1e-6);
    }
}

TEST_F(MapViewTest, DragPansAndZoomKeepsThePointUnderTheCursor)
{
    view->moveCamera({12.9716, 77.5946}, 14);
    view->show();
    QSignalSpy taps(view.get(), &MapView::tapped);

    // The place under the cursor at the press. A drag by (120, 60) has to bring it to the release
    // point (420, 260).
    const LatLng grabbed = view->pointAt(QPointF(300, 200));
    QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(300, 200));
    QTest::mouseMove(view.get(), QPoint(350, 230));
    QTest::mouseMove(view.get(), QPoint(420, 260));
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(420, 260));
    const QPointF now = view->positionOf(grabbed);
    EXPECT_NEAR(now.x(), 420, 1e-6);
    EXPECT_NEAR(now.y(), 260, 1e-6);
    EXPECT_EQ(view->zoom(), 14);

    // Wheel and double click zoom around the cursor, within 3 to 18.
    const struct {
        double from;
        int wheel; // notches; 0 = double click
        double to;
    } zooms[] = {{14, 1, 15}, {14, -2, 12}, {17.5, 2, 18}, {18, 1, 18}, {4, -3, 3}, {3, -1, 3}, {14, 0, 15}, {18, 0, 18}};
    for (const auto& z : zooms) {
        // The camera is put back for each case, so no case depends on the result of the one
        // before.
        view->moveCamera({12.9716, 77.5946}, z.from);
        const QPointF cursor(620, 140);
        const LatLng under = view->pointAt(cursor);
        if (z.wheel) {
            // A wheel notch is 120 units of angle in Qt, so two notches down are -240.
            QWheelEvent wheel(cursor, view->mapToGlobal(cursor), {}, QPoint(0, 120 * z.wheel), Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(view.get(), &wheel);
        } else {
            QTest::mouseDClick(view.get(), Qt::LeftButton, {}, cursor.toPoint());
        }
        EXPECT_DOUBLE_EQ(view->zoom(), z.to) << z.from << " " << z.wheel;
        // Also holds where the zoom was already at its limit: the map must then stay where it is
        // and not shift.
        const QPointF kept = view->positionOf(under);
        EXPECT_NEAR(kept.x(), cursor.x(), 1e-6);
        EXPECT_NEAR(kept.y(), cursor.y(), 1e-6);
    }
    // Taps are reported through the event loop, so a false one needs time to arrive before the spy
    // is checked.
    QTest::qWait(20);
    EXPECT_TRUE(taps.isEmpty()); // neither the drag nor the double clicks tapped
    view->moveCamera({12.97, 77.59}, 40);
    EXPECT_EQ(view->zoom(), 18);
}

TEST_F(MapViewTest, LoadsVisibleTilesAndLeavesFailuresToTheBackground)
{
    view->moveCamera({12.9716, 77.5946}, 12);
    const QList<TileKey> visible = view->visibleTiles();
    // Every tile that meets the 800×600 view, the one under the centre first.
    const QPointF c = WebMercator::project({12.9716, 77.5946}, 12);
    // Counts from the tile under the left edge to the one under the right edge, both included.
    // Here these are 2929 and 2932, which makes 4 columns; the rows run from 1897 to 1900, so 16
    // tiles are visible.
    const int columns = int((c.x() + 400) / 256) - int((c.x() - 400) / 256) + 1;
    const int rows = int((c.y() + 300) / 256) - int((c.y() - 300) / 256) + 1;
    ASSERT_EQ(visible.size(), columns * rows);
    EXPECT_EQ(visible.front(), (TileKey{12, int(c.x() / 256), int(c.y() / 256)}));

    // The centre tile fails twice with 503 and then loads; another fails with 404 for good.
    const TileKey centre = visible.front();
    const TileKey broken = visible.back();
    const QString centrePath = QStringLiteral("/tiles/12/%1/%2.png").arg(centre.x).arg(centre.y);
    const QString brokenPath = QStringLiteral("/tiles/12/%1/%2.png").arg(broken.x).arg(broken.y);
    // Set before the view is shown, so the first requests already meet the faults. This one is
    // used up after two replies, the next one never.
    env.emulator().setFault(centrePath, emu::Emulator::Fault(503, 0, {}, 2));
    env.emulator().setFault(brokenPath, emu::Emulator::Fault(404, 0, {}, -1));
    view->show();
    // All the tiles but the broken one, 15 of 16, have to be in the cache with no load still
    // running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.count() == visible.size() - 1 && cache.loadingCount() == 0; }, 10000));
    EXPECT_TRUE(cache.hasFailed(broken));

    int centreHits = 0, brokenHits = 0;
    for (const auto& r : tileRequests()) {
        EXPECT_EQ(r.headers.value("user-agent"), "MiravonteMapView/1.0 (in.miravonte.admin)");
        centreHits += r.path == centrePath;
        brokenHits += r.path == brokenPath;
    }
    // Two failures and the load that succeeded. A 404 is final, so the broken tile is asked for
    // just once.
    EXPECT_EQ(centreHits, 3);
    EXPECT_EQ(brokenHits, 1);

    const QImage shot = view->grab().toImage();
    const QPointF centreAt = view->positionOf(view->center());
    EXPECT_NE(shot.pixelColor(centreAt.toPoint()), QColor(0xE0, 0xE0, 0xE0));
    // The middle of the broken tile in world pixels, moved into view coordinates by taking off the
    // centre and adding (400, 300).
    const QPointF brokenMiddle = QPointF(broken.x * 256 + 128, broken.y * 256 + 128) - c + QPointF(400, 300);
    // A tile at the edge may have its middle outside the view, so the point is moved inside, where
    // the picture has pixels to read.
    const QPoint probe(std::clamp(int(brokenMiddle.x()), 2, 797), std::clamp(int(brokenMiddle.y()), 2, 597));
    EXPECT_EQ(shot.pixelColor(probe), QColor(0xE0, 0xE0, 0xE0));

    // Moving on does not ask for the failed tile again.
    env.emulator().clearRequests();
    view->moveCamera(view->center(), 12);
    view->update();
    QTest::qWait(50);
    EXPECT_TRUE(tileRequests().isEmpty());
}

TEST_F(MapViewTest, TilesScrolledOutOfViewAreCancelled)
{
    // Holds up the tile replies, so the first loads are still running when the camera moves away.
    env.emulator().setFault(QStringLiteral("/tiles/"), emu::Emulator::Fault(200, 3000, {}, -1, true));
    view->moveCamera({12.9716, 77.5946}, 12);
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tileRequests().size() >= 6; }, 5000));
    EXPECT_EQ(cache.loadingCount(), TileCache::kDefaultConcurrency);
    const QList<TileKey> before = view->visibleTiles();

    view->moveCamera({28.6139, 77.2090}, 12); // far away: none of the earlier tiles is wanted
    const QList<TileKey> after = view->visibleTiles();
    for (const TileKey& k : before) EXPECT_FALSE(after.contains(k));
    // The loads no longer wanted have to give up their places at once, and the new tiles fill them
    // up to the limit.
    EXPECT_EQ(cache.loadingCount(), TileCache::kDefaultConcurrency);
    // The rest of the new tiles wait. A larger number would mean that old tiles were still in the
    // queue.
    EXPECT_EQ(cache.queuedCount(), after.size() - TileCache::kDefaultConcurrency);
    env.emulator().clearFaults();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.loadingCount() == 0 && cache.queuedCount() == 0; }, 10000));
    // A cancelled load must not put its tile into the cache later on.
    for (const TileKey& k : before) EXPECT_FALSE(cache.contains(k));
    for (const TileKey& k : after) EXPECT_TRUE(cache.contains(k));
}

TEST(TileCacheTest, EvictsLeastRecentlyUsedBeyondItsBudget)
{
    QPixmap tile(256, 256);
    tile.fill(Qt::red);
    // The size of one tile in memory: at 32 bits a pixel it is 256 × 256 × 4 = 262,144 bytes. The
    // budget below holds exactly three.
    const qint64 one = qint64(256) * 256 * tile.depth() / 8;
    TileCache cache(one * 3);
    cache.insert({1, 0, 0}, tile);
    cache.insert({1, 1, 0}, tile);
    cache.insert({1, 0, 1}, tile);
    // Looking up the first tile makes {1, 1, 0} the one unused for longest, so the fourth insert
    // drops that one. Without the lookup {1, 0, 0} would go.
    ASSERT_NE(cache.find({1, 0, 0}), nullptr); // used: now the newest
    cache.insert({1, 1, 1}, tile);
    EXPECT_EQ(cache.count(), 3);
    EXPECT_EQ(cache.bytes(), one * 3);
    EXPECT_TRUE(cache.contains({1, 0, 0}));
    EXPECT_FALSE(cache.contains({1, 1, 0}));
    EXPECT_TRUE(cache.contains({1, 0, 1}));
    EXPECT_TRUE(cache.contains({1, 1, 1}));
}

TEST_F(MapViewTest, MarkersSitOnTheirPoints)
{
    view->moveCamera({12.9716, 77.5946}, 15);
    // The first marker is on the camera's centre and so at (400, 300). The second takes its place
    // from pointAt(), so it should be drawn at (600, 450).
    view->setMarkers({{{12.9716, 77.5946}, QColor(0x4F, 0x46, 0xE5), QStringLiteral("local_shipping")},
                      {view->pointAt(QPointF(600, 450)), QColor(0x05, 0x96, 0x69), QStringLiteral("flag")}});
    const QImage shot = view->grab().toImage();
    // Inside the discs, off the icon's strokes: the ring 16 px from the centre.
    EXPECT_EQ(shot.pixelColor(400 - 16, 300), QColor(0x4F, 0x46, 0xE5));
    EXPECT_EQ(shot.pixelColor(600 + 16, 450), QColor(0x05, 0x96, 0x69));
    // 30 px from the centre lies outside the disc, which shows that the colour found at 16 px
    // belongs to the marker and not to the background.
    EXPECT_NE(shot.pixelColor(400 - 30, 300), QColor(0x4F, 0x46, 0xE5));
}

} // namespace
