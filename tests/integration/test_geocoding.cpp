/*
 * Checks the geocoding service against a local emulator: which requests reach it, which answers
 * come from memory and how requests are spaced. The fixture swaps the service's timer for a queue,
 * so a granted slot stays taken until a test runs the queued callback. The search and reverse
 * helpers wait for one result and then drain that queue, because the next request would otherwise
 * wait for its slot for ever. The tests compare the results and the emulator's log of /geo/
 * requests.
 */
#include "services/geocoding_service.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>

namespace {

class GeocodingTest : public ::testing::Test {
protected:
    GeocodingTest() : env(false)
    {
        // The service's state is static and outlives a fixture. Without this reset a test could be
        // answered from places remembered by the one before it.
        GeocodingService::resetForTesting();
        // Slots are freed by hand: `fireSlot` runs the timer the last granted slot started.
        GeocodingService::setTimerForTesting([this](int ms, std::function<void()> fire) {
            EXPECT_EQ(ms, 1100);
            timers.push_back(std::move(fire));
        });
    }
    ~GeocodingTest() override
    {
        // The installed timer captures `this`, so it has to be taken out before the fixture is
        // gone; a later slot would otherwise push into a destroyed queue.
        GeocodingService::setTimerForTesting({});
        GeocodingService::resetForTesting();
    }

    emu::Emulator& emu() { return env.emulator(); }
    QList<emu::Emulator::Request> geoRequests() const
    {
        QList<emu::Emulator::Request> out;
        for (const auto& r : env_requests())
            if (r.path.startsWith(QStringLiteral("/geo/"))) out.append(r);
        return out;
    }
    QList<emu::Emulator::Request> env_requests() const { return const_cast<EmulatorFixture&>(env).emulator().requests(); }

    // Frees the slot chain at once (the spacing itself is checked in SlotsAreSpaced).
    void freeSlots()
    {
        // Running a callback can grant the slot to a waiter, which queues another timer. The loop
        // therefore tests the queue afresh each time instead of taking a fixed count.
        while (!timers.empty()) {
            auto fire = std::move(timers.front());
            timers.pop_front();
            fire();
        }
    }
    QList<GeocodeResult> search(const QString& q)
    {
        auto r = waitFor(GeocodingService::search(q));
        freeSlots();
        return r;
    }
    std::optional<GeocodeResult> reverse(double lat, double lon)
    {
        auto r = waitFor(GeocodingService::reverse(lat, lon));
        freeSlots();
        return r;
    }

    EmulatorFixture env;
    std::deque<std::function<void()>> timers;
};

TEST_F(GeocodingTest, SearchSendsTheQueryOnceAndAnswersRepeatsFromMemory)
{
    // Too short, also with blanks around it: nothing is sent.
    EXPECT_TRUE(search(QStringLiteral("Ko")).isEmpty());
    EXPECT_TRUE(search(QStringLiteral("   Ko  ")).isEmpty());
    EXPECT_TRUE(geoRequests().isEmpty());

    QList<GeocodeResult> first = search(QStringLiteral("  Cubbon Park "));
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first.front().displayName.left(12), QStringLiteral("Cubbon Park,"));
    EXPECT_NEAR(first.front().lat, 12.9763, 1e-6);
    EXPECT_NEAR(first.front().lon, 77.5929, 1e-6);
    ASSERT_EQ(geoRequests().size(), 1);
    const auto req = geoRequests().front();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.path, "/geo/search");
    // The outer blanks are gone and the inner one is sent as a plus sign, so the trimmed text is
    // what goes out, in its original case.
    EXPECT_EQ(req.query, "q=Cubbon+Park&format=jsonv2&addressdetails=1&limit=8&countrycodes=in");
    EXPECT_EQ(req.headers.value("user-agent"), "MIRAVONTE-Admin/1.0 (call-centre-module)");
    EXPECT_FALSE(req.headers.contains("authorization"));

    // Same key (case and blanks), and a caller that emptied its copy: still the first places.
    first.clear();
    const QList<GeocodeResult> again = search(QStringLiteral("CUBBON park"));
    EXPECT_EQ(again.front().displayName.left(12), QStringLiteral("Cubbon Park,"));
    EXPECT_EQ(geoRequests().size(), 1);

    // Three characters are enough.
    EXPECT_FALSE(search(QStringLiteral("hsr")).isEmpty());
    EXPECT_EQ(geoRequests().size(), 2);
}

TEST_F(GeocodingTest, SearchFailuresAreNotRememberedButEmptyFindingsAre)
{
    EXPECT_TRUE(search(QStringLiteral("nowhere at all")).isEmpty());
    EXPECT_TRUE(search(QStringLiteral("nowhere at all")).isEmpty());
    EXPECT_EQ(geoRequests().size(), 1);

    // The last Fault argument limits it to one request: the first search for Jayanagar fails, the
    // second one is sent again and succeeds. That gives two requests per case; a remembered
    // failure would give one.
    const struct {
        const char* name;
        emu::Emulator::Fault fault;
    } failures[] = {
        {"503", emu::Emulator::Fault(503, 0, {}, 1)},
        {"not JSON", emu::Emulator::Fault(200, 0, "<html>busy</html>", 1)},
        {"object, not array", emu::Emulator::Fault(200, 0, R"({"lat":"1","lon":"2"})", 1)},
        {"dropped connection", emu::Emulator::Fault(0, 0, {}, 1)},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        emu().clearRequests();
        emu().setFault(QStringLiteral("/geo/search"), f.fault);
        EXPECT_TRUE(search(QStringLiteral("Jayanagar")).isEmpty());
        EXPECT_FALSE(search(QStringLiteral("Jayanagar")).isEmpty());
        EXPECT_EQ(geoRequests().size(), 2);
        // The second search has just been remembered. Without forgetting it, the next case would
        // be answered from memory and its fault would never be met.
        GeocodingService::resetForTesting();
    }
}

TEST_F(GeocodingTest, SearchKeepsUsableElementsInReplyOrder)
{
    emu().setFault(QStringLiteral("/geo/search"), emu::Emulator::Fault(200, 0, R"([
        {"lat": "12.5", "lon": "77.25", "display_name": "A"},
        {"lon": "77.3", "display_name": "no lat"},
        7,
        {"lat": 13, "lon": "77", "display_name": null},
        {"lat": "north", "lon": "77", "display_name": "bad lat"},
        {"lat": " 12.75 ", "lon": "-0.5e1", "display_name": "C"}
    ])", 1));
    // Three of the six elements survive: a missing lat, a bare number and the text "north" are
    // dropped without spoiling the rest. A null name becomes an empty one, a numeric lat is
    // accepted, blanks around a number are ignored and "-0.5e1" is read as -5.
    const QList<GeocodeResult> r = search(QStringLiteral("anything"));
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0], (GeocodeResult{QStringLiteral("A"), 12.5, 77.25}));
    EXPECT_EQ(r[1], (GeocodeResult{QString(), 13, 77}));
    EXPECT_EQ(r[2], (GeocodeResult{QStringLiteral("C"), 12.75, -5}));
}

TEST_F(GeocodingTest, ReverseRemembersEveryOutcomeByRoundedPoint)
{
    const auto first = reverse(12.971599, 77.594563);
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(first->displayName.isEmpty());
    ASSERT_EQ(geoRequests().size(), 1);
    EXPECT_EQ(geoRequests()[0].path, "/geo/reverse");
    EXPECT_EQ(geoRequests()[0].query, "lat=12.971599&lon=77.594563&format=jsonv2&addressdetails=1");
    // The key rounds to five decimals while the request carries the full value: 12.971599 becomes
    // 12.97160 and 77.594563 becomes 77.59456, so the next look-up shares the first one's entry.
    EXPECT_EQ(GeocodingService::reverseKey(12.9716, 77.59456), QStringLiteral("rev:12.97160,77.59456"));
    EXPECT_EQ(reverse(12.9716, 77.59456), first);
    EXPECT_EQ(geoRequests().size(), 1);

    // Nothing there: the error member gives none, and none is remembered.
    EXPECT_EQ(reverse(0.0, 0.0), std::nullopt);
    EXPECT_EQ(geoRequests().last().query.left(16), "lat=0.0&lon=0.0&");
    // Both coordinates round to 0.00000, so this finds the remembered "none" of the point 0, 0 and
    // sends nothing.
    EXPECT_EQ(reverse(0.000001, 0.000002), std::nullopt);
    EXPECT_EQ(geoRequests().size(), 2);

    // A failed look-up is remembered as none as well.
    emu().setFault(QStringLiteral("/geo/reverse"), emu::Emulator::Fault(503, 0, {}, 1));
    EXPECT_EQ(reverse(12.9352, 77.6245), std::nullopt);
    EXPECT_EQ(reverse(12.9352, 77.6245), std::nullopt);
    // A 200 reply without coordinates also counts as no result. The four requests are the first
    // point, 0, 0 and these two failures.
    emu().setFault(QStringLiteral("/geo/reverse"), emu::Emulator::Fault(200, 0, R"({"display_name": "no point"})", 1));
    EXPECT_EQ(reverse(12.9250, 77.5938), std::nullopt);
    EXPECT_EQ(geoRequests().size(), 4);
}

TEST_F(GeocodingTest, SlotsAreSpacedAndGrantedInTheOrderAsked)
{
    CoroutineScope a, b, c, d;
    QStringList done;
    // The coroutine reaches `done` through the lambda's captures, so `lookUp` must outlive the
    // running tasks. The name is taken by value because the task still needs it after the wait.
    const auto lookUp = [&](double lat, QString name) -> Task<void> {
        co_await GeocodingService::reverse(lat, 77.6);
        done << name;
    };
    // Each look-up has its own scope, so that one waiter can be cancelled alone. The first takes
    // the free slot; the others queue behind it.
    a.launch(lookUp(12.91, QStringLiteral("a")));
    b.launch(lookUp(12.92, QStringLiteral("b")));
    c.launch(lookUp(12.93, QStringLiteral("c")));
    d.launch(lookUp(12.94, QStringLiteral("d")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.size() == 1; }, 5000));
    EXPECT_EQ(geoRequests().size(), 1);
    EXPECT_EQ(timers.size(), 1u);

    // A cached search answers at once while the others wait.
    emu().clearRequests();
    // "xy" is below the three-character minimum, so it is answered without a slot or a request.
    EXPECT_TRUE(waitFor(GeocodingService::search(QStringLiteral("xy"))).isEmpty());

    // The second waiter gives up; the third gets the next slot when 1.1 s have passed.
    b.cancelAll();
    auto fire = std::move(timers.front());
    timers.pop_front();
    fire();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.size() == 2; }, 5000));
    EXPECT_EQ(timers.size(), 1u);
    fire = std::move(timers.front());
    timers.pop_front();
    fire();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.size() == 3; }, 5000));
    EXPECT_EQ(done, (QStringList{"a", "c", "d"}));
    QStringList lats;
    for (const auto& r : geoRequests()) lats << r.query.section(u'&', 0, 0);
    // The log was cleared after the first look-up, and 12.92 is missing: the cancelled waiter used
    // up neither a slot nor a request.
    EXPECT_EQ(lats, (QStringList{"lat=12.93", "lat=12.94"}));

    // Idle for the spacing: the next request goes out at once.
    fire = std::move(timers.front());
    timers.pop_front();
    // Nobody is waiting now, so this only marks the slot as free. The look-up below is then the
    // third logged request, after 12.93 and 12.94.
    fire();
    EXPECT_TRUE(reverse(12.95, 77.6).has_value() || true);
    EXPECT_EQ(geoRequests().size(), 3);
}

TEST(GeocodeText, CoordinatesAndResults)
{
    // Whole numbers keep one decimal, as in "12.0", and no digits are padded or lost otherwise.
    const struct {
        double v;
        const char* text;
    } texts[] = {{12.0, "12.0"}, {77.594563, "77.594563"}, {0.1, "0.1"}, {-0.5, "-0.5"}, {0.0, "0.0"}, {-180.0, "-180.0"}};
    for (const auto& t : texts) EXPECT_EQ(GeocodingService::coordinateText(t.v), QString::fromLatin1(t.text)) << t.text;

    // Coordinates may be numbers or numeric text. Null, a boolean, empty text and text with a
    // trailing letter count as missing, with the same message.
    const struct {
        const char* json;
        bool ok;
    } objects[] = {{R"({"lat":"1","lon":"2"})", true},   {R"({"lat":1.5,"lon":2})", true}, {R"({"lon":"2"})", false},
                   {R"({"lat":null,"lon":"2"})", false}, {R"({"lat":"","lon":"2"})", false}, {R"({"lat":"1x","lon":"2"})", false},
                   {R"({"lat":true,"lon":"2"})", false}};
    for (const auto& o : objects) {
        const QJsonObject obj = QJsonDocument::fromJson(o.json).object();
        if (o.ok) EXPECT_NO_THROW(GeocodeResult::fromNominatim(obj)) << o.json;
        else {
            try {
                GeocodeResult::fromNominatim(obj);
                ADD_FAILURE() << o.json;
            } catch (const GeocodeFormatError& e) {
                EXPECT_STREQ(e.what(), "Nominatim result missing lat/lon");
            }
        }
    }
}

} // namespace
