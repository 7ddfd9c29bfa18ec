/*
 * Tests signed location-share links and the request records that go with them. A token is built
 * from a JSON payload of booking id, reference, expiry and nonce, encoded in base32, followed by a
 * signature and split into short groups; the tests cover the whole token and the steps separately.
 * Link tests go through AppConfig, which is shared by the process, so they reset it before loading
 * settings and again at the end. The record tests read maps into LocationShareRequestModel and
 * check labels, expiry, stored keys and coordinate ranges.
 */
#include "core/app_config.h"
#include "core/errors.h"
#include "models/location_share_request_model.h"
#include "services/location_share_service.h"

#include <QRegularExpression>

#include <limits>

#include <gtest/gtest.h>

namespace {

// Tokens computed independently by location_share_vectors.py beside this file.
struct Vector {
    QString bid, ref;
    // Whole seconds since the epoch.
    qint64 exp;
    QString nonce, secret, token;
};
// The rows cover an ordinary booking, an empty reference with expiry 0, text outside ASCII, and
// quotes, a backslash, a tab and a newline that JSON must escape. Any change in key order,
// escaping or text encoding alters the token and fails here.
const Vector kVectors[] = {
    {"bk_7Hq2", "CB1042", 1773216000, "0a1b2c3d", "demo-share-secret",
        "FCH64-TB448-X24RK-BBWVM-GW9J4-8P24W-K5CRH-3M8J3-88RK0-D1J48-P24SB-RE0H3-MC9Q6-WSK4C-9P60R-30B12-DSQPW-RV548-X24C3-165H3-4RSKC-GH7T-6G1VA-3HF"},
    {"x", "", 0, "00000000", "k",
        "FCH64-TB448-X24Y1-25GH7-4SB64-8X248-HC49J-QGW12-78R2R-8KEDX-Q66S9-278H3-0C1G6-0R30C-1G49Y-G-H1P1X-JD6"},
    {QString::fromUtf8("bk_\u00e9t\u00e9"), QString::fromUtf8("CB 42 \u2014 \u0939\u093f\u0902\u0926\u0940"), 1800000000, "ffffffff",
        QString::fromUtf8("s\u00e9cret"),
        "FCH64-TB448-X24RK-BBZ1T-JX63N-4H2R8-KJCNK-24EH2-8D120-D1J43-H8151-0W2JB-KR54Q-ZGA90-Q0MJK-E19C0-48P24-SBRE0-H3MC9-R60R3-0C1G6-0R30B-12DSQ-PWRV5-48X24-SK6CS-K6CSK-6CRH7-T-CGV9S-BSW"},
    {"quote\"back\\slash", "tab\tnl\n", 1773216901, "deadbeef", "demo-share-secret",
        "FCH64-TB448-X24WB-NDXT6-AQ12C-9GP6T-TWBHS-PRRBK-D0H2R-8KJCN-K24EH-2EHGP-4Q3MD-SP5RV-H25GH-6AY3G-48X32-DSQ6C-S32DH-S60RJ-R8KED-XQ66S-9278H-68SB1-CHH6A-SB649-YG-J02QS-0K5"},
};

TEST(LocationShareToken, MatchesIndependentlyComputedVectors)
{
    for (const Vector& v : kVectors) {
        const QDateTime exp = QDateTime::fromSecsSinceEpoch(v.exp);
        EXPECT_EQ(LocationShareService::buildToken(v.bid, v.ref, exp, v.secret, v.nonce), v.token) << v.bid.toStdString();
    }
    // Fractions of a second are dropped from the expiry.
    const Vector& v = kVectors[0];
    // With 999 ms added, rounding to the nearest second would give the next one and a different
    // token.
    EXPECT_EQ(LocationShareService::buildToken(v.bid, v.ref, QDateTime::fromMSecsSinceEpoch(v.exp * 1000 + 999), v.secret, v.nonce),
        v.token);
    // The compact form without spaces and this key order are part of the token format, so a
    // general JSON writer that sorts keys would not do.
    EXPECT_EQ(LocationShareService::payload("b", "r\"", 7, "0a"), R"({"bid":"b","ref":"r\"","exp":7,"nonce":"0a"})");
}

TEST(LocationShareToken, Base32AndGroups)
{
    const struct {
        QByteArray bytes;
        // Each character carries five bits and the last is filled up with zero bits, without
        // padding signs. The byte ff splits into 11111 and 111 plus 00, which are 31 and 28,
        // written Z and W.
        QString text;
    } b32[] = {{"", ""}, {QByteArray(1, '\0'), "00"}, {QByteArray(1, '\xff'), "ZW"}, {"f", "CR"}, {"fo", "CSQG"},
        {"foobar", "CSQPYRK1E8"}, {QByteArray(5, '\xff'), "ZZZZZZZZ"}};
    for (const auto& c : b32) EXPECT_EQ(LocationShareService::base32Encode(c.bytes), c.text) << c.bytes.toHex().toStdString();

    // A 60-byte payload: 96 characters, 19 groups of 5 and one of 1, then the signature as 5 and 3.
    const QString payload = LocationShareService::base32Encode(QByteArray(60, 'a'));
    // 60 bytes are 480 bits, and 480 / 5 is 96 characters.
    ASSERT_EQ(payload.size(), 96);
    const QStringList groups = LocationShareService::regroup(payload + "-ABCDEFGH").split('-');
    // Grouping starts afresh after the dash, so the payload gives 20 groups and the signature 2.
    // Without that, the payload's single last character would take four from the signature.
    ASSERT_EQ(groups.size(), 22);
    EXPECT_EQ(groups[18].size(), 5);
    EXPECT_EQ(groups[19].size(), 1);
    EXPECT_EQ(groups[20], "ABCDE");
    EXPECT_EQ(groups[21], "FGH");
    // A payload length that is a multiple of 5 leaves no short group before the signature.
    EXPECT_EQ(LocationShareService::regroup("ABCDEFGHJK-MNPQRSTV"), "ABCDE-FGHJK-MNPQR-STV");
    // Empty parts vanish, but AB and C are not joined into one group.
    EXPECT_EQ(LocationShareService::regroup("--AB--C-"), "AB-C");
}

TEST(LocationShareToken, LinksNeedBothSettingsAndDifferByNonce)
{
    AppConfig::resetForTesting();
    // A secret of blanks counts as unset, so no link is made and generateLink returns an empty
    // optional instead of throwing.
    AppConfig::loadText("SHARE_BASE_URL=http://127.0.0.1:9/base\nLOCATION_SHARE_SECRET=   \n");
    EXPECT_FALSE(LocationShareService::isConfigured());
    EXPECT_FALSE(LocationShareService::generateLink("b", "CB1").has_value());

    AppConfig::resetForTesting();
    AppConfig::loadText("SHARE_BASE_URL=http://127.0.0.1:9/base\nLOCATION_SHARE_SECRET=s3cret\n");
    ASSERT_TRUE(LocationShareService::isConfigured());
    // Taken before the links are made, so that the lifetime of 900 seconds can be measured from
    // it, with one second of tolerance either way.
    const QDateTime before = QDateTime::currentDateTime();
    const auto a = LocationShareService::generateLink("b", "CB1");
    const auto b = LocationShareService::generateLink("b", "CB1");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->url, "http://127.0.0.1:9/base/share-loc/" + a->token);
    // Both calls use the same booking and reference, so the random nonce has to make the tokens
    // differ even within one second.
    EXPECT_NE(a->token, b->token);
    // The signature is the last two groups, of five and three characters.
    EXPECT_NE(a->token.section('-', -2), b->token.section('-', -2)); // signatures differ too
    EXPECT_GE(before.secsTo(a->expiresAt), 899);
    EXPECT_LE(before.secsTo(a->expiresAt), 901);
    // The alphabet leaves out I, L, O and U.
    EXPECT_TRUE(QRegularExpression("^[0-9A-HJKMNP-TV-Z]{1,5}(-[0-9A-HJKMNP-TV-Z]{1,5})*$").match(a->token).hasMatch());
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}$").match(LocationShareService::randomNonce()).hasMatch());
    // Later tests in the same process would otherwise still see this address and secret.
    AppConfig::resetForTesting();
}

TEST(LocationShareToken, LinksToOtherComputersOnlyOverHttps)
{
    struct Case {
        const char* base;
        bool allowed;
    } cases[] = {
        {"http://192.0.2.10/base", false}, {"http://share.example.org", false}, {"HTTP://0.0.0.0:8080", false},
        {"https://share.example.org", true}, {"http://127.0.0.1:9", true},     {"http://localhost:9", true},
        {"http://[::1]:9", true},
    };
    for (const Case& k : cases) {
        AppConfig::resetForTesting();
        AppConfig::loadText(QString("SHARE_BASE_URL=%1\nLOCATION_SHARE_SECRET=s3cret\n").arg(k.base));
        if (k.allowed) {
            EXPECT_TRUE(LocationShareService::generateLink("b", "CB1").has_value()) << k.base;
            continue;
        }
        try {
            LocationShareService::generateLink("b", "CB1");
            // Reached only when nothing was thrown. It records a failure without stopping, so the
            // remaining addresses are still tried.
            ADD_FAILURE() << k.base << " was used";
        } catch (const AppException& e) {
            EXPECT_EQ(e.message(), "SHARE_BASE_URL uses plain http, which is allowed only on this computer; it must use https");
        }
    }
    AppConfig::resetForTesting();
}

TEST(LocationShareRequest, ReadsWritesAndLabels)
{
    // The map mixes good and odd types: lng is text and is dropped, while submittedAt is a bare
    // number and still yields a value.
    const auto r = LocationShareRequestModel::fromMap(
        {{"bookingId", "b1"}, {"status", "filled"}, {"lat", 12.97}, {"lng", "77.59"}, {"accuracyMeters", 19.6},
            {"createdAt", "2026-03-05T10:00:00.000"}, {"expiresAt", "2026-03-05T10:15:00.000"}, {"submittedAt", 5}},
        "r1");
    EXPECT_EQ(r.id, "r1");
    EXPECT_TRUE(r.isFilled());
    EXPECT_EQ(r.lat, 12.97);
    EXPECT_EQ(r.lng, std::nullopt); // text is no position
    EXPECT_TRUE(r.submittedAt.has_value());
    // The level comes from the unrounded figure: 19.6 is below 20 and so High, although the label
    // shows 20, while exactly 20.0 is Medium.
    EXPECT_EQ(r.accuracyLabel(), QString::fromUtf8("High (±20 m)"));
    // The expiry instant itself still counts as valid; one second later does not.
    EXPECT_FALSE(r.isExpired(QDateTime(QDate(2026, 3, 5), QTime(10, 15), Qt::LocalTime)));
    EXPECT_TRUE(r.isExpired(QDateTime(QDate(2026, 3, 5), QTime(10, 15, 1), Qt::LocalTime)));

    const std::pair<std::optional<double>, const char*> labels[] = {
        {std::nullopt, "—"}, {20.0, "Medium (±20 m)"}, {99.4, "Medium (±99 m)"}, {100.0, "Low (±100 m)"}, {3.2, "High (±3 m)"}};
    for (const auto& [acc, label] : labels) {
        LocationShareRequestModel m;
        m.accuracyMeters = acc;
        EXPECT_EQ(m.accuracyLabel(), QString::fromUtf8(label));
    }

    // A new request stores exactly its eight keys.
    LocationShareRequestModel fresh;
    fresh.bookingId = "b1";
    fresh.createdAt = QDateTime::currentDateTime();
    fresh.expiresAt = fresh.createdAt.addSecs(900);
    // The list is compared in order, so the sequence of keys matters too. Position, accuracy and
    // submission time are unset here and must be left out, not stored as nulls.
    EXPECT_EQ(fresh.toMap().keys(), QStringList({"bookingId", "bookingReference", "token", "shareUrl", "status", "createdAt",
                                        "expiresAt", "createdByOperator"}));
    // Equality needs the stored text to keep milliseconds, since createdAt is the current time.
    EXPECT_EQ(LocationShareRequestModel::fromMap(fresh.toMap(), "x").expiresAt, fresh.expiresAt);
    EXPECT_EQ(LocationShareRequestModel::fromMap({}, "x").status, "pending");
}

TEST(LocationShareRequest, CoordinatesOutsideTheEarthAreNoPosition)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        // The two flags are separate because each coordinate is judged alone: 90.0001 with 0.0
        // loses the latitude and keeps the longitude. The limits of 90 and 180 are inclusive, and
        // whole numbers are read like doubles.
        Value lat, lng;
        bool latKept, lngKept;
    } cases[] = {
        {90.0, -180.0, true, true},    {-90.0, 180.0, true, true},  {12, 77, true, true},
        {9999.0, -9999.0, false, false}, {90.0001, 0.0, false, true}, {0.0, -180.5, true, false},
        {-91.0, 181.0, false, false},  {inf, -inf, false, false},   {nan, nan, false, false},
        {100, -200, false, false},
    };
    for (const Case& k : cases) {
        const auto r = LocationShareRequestModel::fromMap({{"status", "filled"}, {"lat", k.lat}, {"lng", k.lng}}, "r");
        EXPECT_EQ(r.lat.has_value(), k.latKept) << k.lat.text().toStdString();
        EXPECT_EQ(r.lng.has_value(), k.lngKept) << k.lng.text().toStdString();
        // An empty optional must not be dereferenced, so the value is compared only where one is
        // expected.
        if (k.latKept) {
            EXPECT_EQ(*r.lat, k.lat.toDouble());
        }
    }
}

} // namespace
