// The emulator's location-share page, driven over HTTP with tokens the console builds.

#include "core/http.h"
#include "services/location_share_service.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture object for each test, so ids such as r1 and a shifted emulator
// clock belong to one test's EmulatorFixture.
class SharePageTest : public ::testing::Test {
protected:
    SharePageTest() : env(false) {}
    emu::Emulator& emu() { return env.emulator(); }

    // A pending request for a link that expires in `seconds`; returns the link's path.
    QString pendingRequest(const QString& id, int seconds = 900, const QString& secret = QStringLiteral("demo-share-secret"))
    {
        // The expiry counts from the system clock, not from the emulator's, so a later
        // advanceClock() can carry the emulator past it while the token stays unchanged. A secret
        // other than the default gives a well-formed token whose signature the page refuses with
        // 403.
        const QString token = LocationShareService::buildToken(QStringLiteral("bk1"), QStringLiteral("CB1001"),
            QDateTime::currentDateTime().addSecs(seconds), secret, LocationShareService::randomNonce());
        // The stored token and the one in the link must be the same text. Fields are written in
        // Firestore's typed form, where each value is wrapped in an object naming its type.
        emu().putDocument("location_share_requests", id,
            QJsonObject{{"token", QJsonObject{{"stringValue", token}}}, {"status", QJsonObject{{"stringValue", "pending"}}}});
        return QStringLiteral("/share-loc/") + token;
    }
    // Error statuses such as 403 or 409 come back as an ordinary response, so tests can compare
    // them directly. The Content-Type header goes out only together with a body.
    HttpResponse send(const QByteArray& method, const QString& path, const QByteArray& body = {},
                      const QByteArray& type = "application/json")
    {
        HttpHeaders h{{"User-Agent", "TestPhone/1.0"}};
        if (!body.isEmpty()) h.append({"Content-Type", type});
        return waitFor(Http::send(method, QUrl(env.baseUrl().toString() + path), h, body));
    }
    // An absent document reads as an empty object, so lookups on it give empty values instead of
    // dereferencing an empty optional.
    QJsonObject fields(const QString& id) { return emu().document("location_share_requests", id).value_or(QJsonObject()); }

    EmulatorFixture env;
};

TEST_F(SharePageTest, CallerSharesAPositionOnce)
{
    const QString link = pendingRequest("r1");
    const HttpResponse page = send("GET", link);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.bodyText().contains("Share my location"));
    EXPECT_TRUE(page.bodyText().contains("Send a landmark instead"));

    EXPECT_EQ(send("POST", link, R"({"lat": 12.9716, "lng": 77.5946, "accuracy": 14.5})").status, 200);
    const QJsonObject f = fields("r1");
    EXPECT_EQ(f["status"].toObject()["stringValue"], "filled");
    EXPECT_EQ(f["lat"].toObject()["doubleValue"].toDouble(), 12.9716);
    EXPECT_EQ(f["lng"].toObject()["doubleValue"].toDouble(), 77.5946);
    EXPECT_EQ(f["accuracyMeters"].toObject()["doubleValue"].toDouble(), 14.5);
    EXPECT_EQ(f["callerUserAgent"].toObject()["stringValue"], "TestPhone/1.0");
    EXPECT_TRUE(f["submittedAt"].toObject().contains("timestampValue"));

    // A used link is refused and changes nothing.
    EXPECT_EQ(send("POST", link, R"({"lat": 1, "lng": 2})").status, 409);
    EXPECT_EQ(fields("r1")["lat"].toObject()["doubleValue"].toDouble(), 12.9716);
}

TEST_F(SharePageTest, LandmarkAnswerHasNoPosition)
{
    const QString link = pendingRequest("r2");
    // In a form body a plus sign stands for a space, so the stored reason must show the decoded
    // words behind its "Landmark: " prefix.
    EXPECT_EQ(send("POST", link, "landmark=Opposite+the+Hanuman+temple", "application/x-www-form-urlencoded").status, 200);
    const QJsonObject f = fields("r2");
    EXPECT_EQ(f["status"].toObject()["stringValue"], "filled");
    EXPECT_FALSE(f.contains("lat"));
    EXPECT_FALSE(f.contains("lng"));
    EXPECT_EQ(f["failureReason"].toObject()["stringValue"], "Landmark: Opposite the Hanuman temple");
}

TEST_F(SharePageTest, BadLinksAreRefused)
{
    const QString good = pendingRequest("r3");
    // One character of the payload changed: the signature no longer holds.
    QString tampered = good;
    // The prefix "/share-loc/" is 11 characters long and has a hyphen of its own at index 6.
    // Searching from 11 skips it, so the changed character lies in the token and not in the route.
    const qsizetype at = tampered.indexOf('-', 11) - 1;
    // A '0' becomes '1' and anything else becomes '0', so the character differs whatever the
    // random token held.
    tampered[at] = tampered[at] == u'0' ? u'1' : u'0';
    // The request is stored under the altered token, so a matching document exists and the 403 is
    // down to the signature.
    emu().putDocument("location_share_requests", "r4",
        QJsonObject{{"token", QJsonObject{{"stringValue", tampered.mid(11)}}}, {"status", QJsonObject{{"stringValue", "pending"}}}});
    EXPECT_EQ(send("GET", tampered).status, 403);
    EXPECT_EQ(send("POST", tampered, R"({"lat": 1, "lng": 2})").status, 403);
    EXPECT_FALSE(fields("r4").contains("lat"));

    EXPECT_EQ(send("GET", pendingRequest("r5", 900, "another secret")).status, 403);
    EXPECT_EQ(send("GET", "/share-loc/not-a-token").status, 400);

    // Past its 900 s, the link has expired.
    const QString expiring = pendingRequest("r6");
    // The link lives 900 s, so 901 puts the emulator one second past its end.
    emu().advanceClock(901);
    EXPECT_EQ(send("GET", expiring).status, 410);
    EXPECT_EQ(send("POST", expiring, R"({"lat": 1, "lng": 2})").status, 410);
    EXPECT_FALSE(fields("r6").contains("lat"));
}

// Bytes that count how often they are read.
struct CountedBytes {
    QByteArray bytes;
    // Both operands of a comparison point at the same counter, so it adds up the reads of the two
    // sides.
    int* reads;
    qsizetype size() const { return bytes.size(); }
    char operator[](qsizetype i) const
    {
        ++*reads;
        return bytes[i];
    }
};

TEST(SignatureCheck, ReadsEveryByteWhereverTheFirstDifferenceIs)
{
    const QByteArray expected("\x11\x22\x33\x44\x55", 5);
    // The difference sits in the first, middle or last byte, or in the length. The explicit
    // lengths matter for the guess that begins with a zero byte, which would otherwise be taken as
    // an empty string.
    const struct {
        QByteArray guess;
        bool equal;
    } cases[] = {
        {QByteArray("\x11\x22\x33\x44\x55", 5), true}, {QByteArray("\x00\x22\x33\x44\x55", 5), false},
        {QByteArray("\x11\x22\x30\x44\x55", 5), false}, {QByteArray("\x11\x22\x33\x44\x50", 5), false},
        {QByteArray("\x11\x22\x33\x44", 4), false},      {QByteArray(), false},
    };
    for (const auto& c : cases) {
        int reads = 0;
        EXPECT_EQ(emu::constantTimeEqual(CountedBytes{c.guess, &reads}, CountedBytes{expected, &reads}), c.equal);
        // Five-byte guesses cost 10 reads wherever they differ, the four-byte one 8 and the empty
        // one 0. A comparison that stopped at the first difference would make 2 reads in the
        // second case and fail here.
        EXPECT_EQ(reads, 2 * std::min(c.guess.size(), expected.size())) << c.guess.toHex().toStdString();
    }
}

} // namespace
