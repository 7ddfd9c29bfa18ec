/*
 * Drives the emulator's map tile and geocoding endpoints over HTTP and checks status, content type
 * and reply shape. The fixture owns a running emulator, and get() joins a path to its base address
 * and waits for the answer. The geocoder test feeds its first search hit back into the reverse
 * lookup, so its steps depend on one another.
 */
#include "core/http.h"
#include "test_support.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

class EmulatorGeoTest : public ::testing::Test {
protected:
    EmulatorGeoTest() : env(false) {}
    HttpResponse get(const QString& pathAndQuery)
    {
        return waitFor(Http::send("GET", QUrl(env.baseUrl().toString() + pathAndQuery)));
    }
    EmulatorFixture env;
};

TEST_F(EmulatorGeoTest, TilesCoverTheGridOfEachZoom)
{
    // Zoom z has 2^z tiles a side, numbered from 0. At zoom 18 the last index is 262143, at zoom 3
    // it is 7, so 3/0/8 gives 404. Zoom 19 gives 400 instead.
    const struct {
        const char* path;
        int status;
    } cases[] = {
        {"/tiles/0/0/0.png", 200},      {"/tiles/12/2931/1896.png", 200}, {"/tiles/18/262143/262143.png", 200},
        {"/tiles/1/2/0.png", 404},      {"/tiles/3/0/8.png", 404},        {"/tiles/3/-1/0.png", 404},
        {"/tiles/19/0/0.png", 400},     {"/tiles/3/0/0.jpg", 404},        {"/tiles/3/0.png", 404},
    };
    for (const auto& c : cases) {
        const HttpResponse r = get(QString::fromLatin1(c.path));
        EXPECT_EQ(r.status, c.status) << c.path;
        // Refusals carry no image, so the checks below would fail on them.
        if (c.status != 200) continue;
        EXPECT_EQ(r.contentType, "image/png") << c.path;
        const QImage img = QImage::fromData(r.body, "PNG");
        EXPECT_EQ(img.size(), QSize(256, 256)) << c.path;
    }
}

TEST_F(EmulatorGeoTest, GeocoderAnswersInTheNominatimShape)
{
    HttpResponse r = get(QStringLiteral("/geo/search?q=victoria+hospital&format=jsonv2&addressdetails=1&limit=8&countrycodes=in"));
    ASSERT_EQ(r.status, 200);
    const QJsonArray hits = QJsonDocument::fromJson(r.body).array();
    // Stops the test here on an empty list, because first() needs an element.
    ASSERT_FALSE(hits.isEmpty());
    const QJsonObject first = hits.first().toObject();
    EXPECT_TRUE(first.value("lat").isString());
    EXPECT_TRUE(first.value("lon").isString());
    EXPECT_TRUE(first.value("display_name").toString().startsWith("Victoria Hospital, "));
    EXPECT_EQ(first.value("address").toObject().value("country_code").toString(), "in");

    r = get(QStringLiteral("/geo/search?q=victoria&countrycodes=us&format=jsonv2"));
    EXPECT_EQ(QJsonDocument::fromJson(r.body).array().size(), 0);

    // The coordinates go back as the strings the search gave, without a round trip through double
    // that could shift them.
    r = get(QStringLiteral("/geo/reverse?lat=") + first.value("lat").toString() + "&lon=" + first.value("lon").toString() + "&format=jsonv2");
    EXPECT_EQ(QJsonDocument::fromJson(r.body).object().value("display_name"), first.value("display_name"));

    r = get(QStringLiteral("/geo/reverse?lat=0.0&lon=0.0&format=jsonv2"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(r.body).object().value("error").toString(), "Unable to geocode");

    EXPECT_EQ(get(QStringLiteral("/geo/reverse?lat=12.9&format=jsonv2")).status, 400);
}

} // namespace
