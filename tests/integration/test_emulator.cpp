// The emulator itself, over real HTTP on 127.0.0.1.

#include <emulator/emulator.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

struct Http {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QJsonValue json() const
    {
        const QJsonDocument d = QJsonDocument::fromJson(body);
        return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
    }
};

Http send(const QByteArray& verb, const QUrl& url, const QByteArray& body = {}, const QList<QPair<QByteArray, QByteArray>>& headers = {})
{
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    for (const auto& [k, v] : headers) request.setRawHeader(k, v);
    if (!body.isEmpty() && !request.hasRawHeader("Content-Type")) request.setRawHeader("Content-Type", "application/json");
    QNetworkReply* reply = nam.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Http r{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), reply->error()};
    reply->deleteLater();
    return r;
}

QJsonObject str(const QString& s) { return {{"stringValue", s}}; }
QJsonObject integer(qint64 n) { return {{"integerValue", QString::number(n)}}; }
QJsonObject dbl(double d) { return {{"doubleValue", d}}; }

class EmulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(emu.listen(0), 0);
        emu.addUser("staff@miravonte.in", "demo1234", false, "staff1");
        token = emu.idTokenFor("staff1").toUtf8();
    }

    QUrl url(const QString& path, const QString& query = {}) const
    {
        QUrl u = emu.baseUrl();
        u.setPath(path);
        if (!query.isEmpty()) u.setQuery(query);
        return u;
    }
    QUrl docs(const QString& rest = {}, const QString& query = {}) const
    {
        return url("/v1/projects/miravonte-demo/databases/(default)/documents" + rest, query);
    }
    Http authed(const QByteArray& verb, const QUrl& u, const QJsonObject& body = {})
    {
        return send(verb, u, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(), {{"Authorization", "Bearer " + token}});
    }
    QStringList queryIds(const QJsonObject& structuredQuery)
    {
        const Http r = authed("POST", docs(":runQuery"), {{"structuredQuery", structuredQuery}});
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        QStringList ids;
        for (const QJsonValue& row : r.json().toArray())
            if (row.toObject().contains("document")) ids << row["document"]["name"].toString().section('/', -1);
        return ids;
    }

    emu::Emulator emu;
    QByteArray token;
};

TEST_F(EmulatorTest, RunQueryFiltersOrdersAndLimits)
{
    // Mixed kinds under "v": null < number (int and double together) < string; "e" lacks it.
    emu.putDocument("things", "c", {{"v", str("x")}, {"g", integer(1)}});
    emu.putDocument("things", "a", {{"v", integer(3)}, {"g", integer(1)}});
    emu.putDocument("things", "d", {{"v", QJsonObject{{"nullValue", QJsonValue::Null}}}, {"g", integer(2)}});
    emu.putDocument("things", "b", {{"v", dbl(2.5)}, {"g", dbl(1.0)}});
    emu.putDocument("things", "e", {{"g", integer(2)}});

    const auto eq = [](const QString& f, const QJsonObject& v) {
        return QJsonObject{{"fieldFilter", QJsonObject{{"field", QJsonObject{{"fieldPath", f}}}, {"op", "EQUAL"}, {"value", v}}}};
    };
    const auto order = [](const QString& f, const char* dir) {
        return QJsonArray{QJsonObject{{"field", QJsonObject{{"fieldPath", f}}}, {"direction", dir}}};
    };
    const QJsonArray from{QJsonObject{{"collectionId", "things"}}};
    const QJsonObject noFilter{{"compositeFilter", QJsonObject{{"op", "AND"}, {"filters", QJsonArray{}}}}};

    struct Case {
        const char* what;
        QJsonObject query;
        QStringList ids;
    } cases[] = {
        {"empty AND filter: all, by name", {{"from", from}, {"where", noFilter}}, {"a", "b", "c", "d", "e"}},
        {"integer 1 equals double 1.0", {{"from", from}, {"where", eq("g", dbl(1.0))}}, {"a", "b", "c"}},
        {"AND of two", {{"from", from}, {"where", QJsonObject{{"compositeFilter", QJsonObject{{"op", "AND"}, {"filters", QJsonArray{eq("g", integer(1)), eq("v", str("x"))}}}}}}}, {"c"}},
        {"ascending across kinds, missing left out", {{"from", from}, {"orderBy", order("v", "ASCENDING")}}, {"d", "b", "a", "c"}},
        {"descending with limit", {{"from", from}, {"where", noFilter}, {"orderBy", order("v", "DESCENDING")}, {"limit", 2}}, {"c", "a"}},
    };
    for (const Case& c : cases) EXPECT_EQ(queryIds(c.query), c.ids) << c.what;

    // An empty result is one element with only the read time.
    const Http empty = authed("POST", docs(":runQuery"), {{"structuredQuery", QJsonObject{{"from", from}, {"where", eq("g", integer(9))}}}});
    ASSERT_EQ(empty.status, 200);
    ASSERT_EQ(empty.json().toArray().size(), 1);
    EXPECT_EQ(empty.json()[0].toObject().keys(), QStringList{"readTime"});

    EXPECT_EQ(authed("POST", docs(":runQuery"), {{"structuredQuery", QJsonObject{{"from", from}, {"where", QJsonObject{{"fieldFilter", QJsonObject{{"op", "LESS_THAN"}}}}}}}}).status, 400);
}

TEST_F(EmulatorTest, GetCreateAndPatchDocuments)
{
    emu.putDocument("bookings", "bk1", {{"status", str("requested")}, {"note", str("call back")}, {"seq", integer(4)}});
    emu.putDocument("bookings", "bare", {});

    const Http got = authed("GET", docs("/bookings/bk1"));
    ASSERT_EQ(got.status, 200);
    EXPECT_EQ(got.json()["name"].toString(), "projects/miravonte-demo/databases/(default)/documents/bookings/bk1");
    EXPECT_EQ(got.json()["fields"]["seq"].toObject(), integer(4));
    EXPECT_FALSE(authed("GET", docs("/bookings/bare")).json().toObject().contains("fields"));

    const Http missing = authed("GET", docs("/bookings/nope"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.json()["error"]["status"].toString(), "NOT_FOUND");
    EXPECT_EQ(missing.json()["error"]["message"].toString(),
              "Document \"projects/miravonte-demo/databases/(default)/documents/bookings/nope\" not found.");

    // Masked update: listed fields change, a listed field absent from the body goes, others stay.
    const Http patched = authed("PATCH", docs("/bookings/bk1", "updateMask.fieldPaths=status&updateMask.fieldPaths=note"),
                                {{"fields", QJsonObject{{"status", str("cancelled")}, {"seq", integer(99)}}}});
    ASSERT_EQ(patched.status, 200) << patched.body.toStdString();
    EXPECT_EQ(*emu.document("bookings", "bk1"), (QJsonObject{{"status", str("cancelled")}, {"seq", integer(4)}}));

    // Masked update of a missing document creates it; an unmasked one replaces the whole.
    EXPECT_EQ(authed("PATCH", docs("/counters/uids", "updateMask.fieldPaths=ambulance"), {{"fields", QJsonObject{{"ambulance", integer(1)}}}}).status, 200);
    EXPECT_EQ(*emu.document("counters", "uids"), (QJsonObject{{"ambulance", integer(1)}}));
    EXPECT_EQ(authed("PATCH", docs("/bookings/bk1"), {{"fields", QJsonObject{{"note", str("new")}}}}).status, 200);
    EXPECT_EQ(*emu.document("bookings", "bk1"), (QJsonObject{{"note", str("new")}}));

    // Create with a generated id, then with a chosen one (twice: the second is refused).
    const Http created = authed("POST", docs("/ambulances"), {{"fields", QJsonObject{{"vehicleNumber", str("KA 01 AB 1234")}}}});
    ASSERT_EQ(created.status, 200);
    const QString newId = created.json()["name"].toString().section('/', -1);
    EXPECT_EQ(newId.size(), 20);
    EXPECT_TRUE(emu.document("ambulances", newId).has_value());
    EXPECT_EQ(authed("POST", docs("/ambulances", "documentId=amb7"), {{"fields", QJsonObject{}}}).status, 200);
    EXPECT_EQ(authed("POST", docs("/ambulances", "documentId=amb7"), {{"fields", QJsonObject{}}}).status, 409);

    // Kinds survive a round trip unchanged.
    const QJsonObject kinds{{"i", integer(-9007199254740993)}, {"d", dbl(5)}, {"t", QJsonObject{{"timestampValue", "2026-12-01T04:30:00.123Z"}}},
                            {"n", QJsonObject{{"nullValue", QJsonValue::Null}}}, {"a", QJsonObject{{"arrayValue", QJsonObject{{"values", QJsonArray{str("x"), integer(1)}}}}}}};
    ASSERT_EQ(authed("PATCH", docs("/kinds/k"), {{"fields", kinds}}).status, 200);
    EXPECT_EQ(authed("GET", docs("/kinds/k")).json()["fields"].toObject(), kinds);

    // Field paths outside back-quotes are simple names only, as the service reads them.
    for (const char* mask : {"updateMask.fieldPaths=a%20b", "updateMask.fieldPaths=2fa", "updateMask.fieldPaths=fee-type"})
        EXPECT_EQ(authed("PATCH", docs("/kinds/k", mask), {{"fields", QJsonObject{}}}).status, 400) << mask;
    ASSERT_EQ(authed("PATCH", docs("/kinds/q", "updateMask.fieldPaths=%60a%20b%60.c_1"),
                     {{"fields", QJsonObject{{"a b", QJsonObject{{"mapValue", QJsonObject{{"fields", QJsonObject{{"c_1", integer(1)}}}}}}}}}})
                  .status,
              200);
    EXPECT_EQ(emu.document("kinds", "q")->value("a b")["mapValue"]["fields"]["c_1"].toObject(), integer(1));

    // Malformed JSON and a bad integer text are the caller's fault.
    const Http garbage = send("PATCH", docs("/kinds/k"), "{not json", {{"Authorization", "Bearer " + token}});
    EXPECT_EQ(garbage.status, 400);
    EXPECT_EQ(garbage.json()["error"]["status"].toString(), "INVALID_ARGUMENT");
    EXPECT_EQ(authed("PATCH", docs("/kinds/k"), {{"fields", QJsonObject{{"i", QJsonObject{{"integerValue", "seven"}}}}}}).status, 400);
    EXPECT_EQ(authed("GET", url("/v1/nowhere")).status, 404);
}

TEST_F(EmulatorTest, CommitIncrementsAtomically)
{
    const QString name = "projects/miravonte-demo/databases/(default)/documents/counters/uids";
    const auto increment = [&](const QString& field, const QJsonObject& by) {
        const QJsonObject write{{"transform", QJsonObject{{"document", name},
                                                         {"fieldTransforms", QJsonArray{QJsonObject{{"fieldPath", field}, {"increment", by}}}}}}};
        return authed("POST", docs(":commit"), {{"writes", QJsonArray{write}}});
    };

    // Missing document and field: the increment becomes the value; integers stay integers.
    Http r = increment("callbooking", integer(1));
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_TRUE(r.json().toObject().contains("commitTime"));
    EXPECT_EQ(r.json()["writeResults"][0]["transformResults"][0].toObject(), integer(1));
    EXPECT_EQ(increment("callbooking", integer(1)).json()["writeResults"][0]["transformResults"][0].toObject(), integer(2));

    emu.putDocument("counters", "uids", {{"text", str("7")}, {"real", dbl(7.5)}});
    EXPECT_EQ(increment("text", integer(1)).json()["writeResults"][0]["transformResults"][0].toObject(), integer(1));
    EXPECT_EQ(increment("real", integer(1)).json()["writeResults"][0]["transformResults"][0].toObject(), dbl(8.5));
    EXPECT_EQ(*emu.document("counters", "uids"), (QJsonObject{{"text", integer(1)}, {"real", dbl(8.5)}}));

    // An update with a mask and a transform in one write, then a batch whose second write is bad:
    // nothing of that batch lands.
    const QJsonObject update{{"update", QJsonObject{{"name", name}, {"fields", QJsonObject{{"owner", str("ops")}}}}},
                             {"updateMask", QJsonObject{{"fieldPaths", QJsonArray{"owner"}}}},
                             {"updateTransforms", QJsonArray{QJsonObject{{"fieldPath", "text"}, {"increment", integer(2)}}}}};
    ASSERT_EQ(authed("POST", docs(":commit"), {{"writes", QJsonArray{update}}}).status, 200);
    EXPECT_EQ(*emu.document("counters", "uids"), (QJsonObject{{"text", integer(3)}, {"real", dbl(8.5)}, {"owner", str("ops")}}));
    const QJsonObject bad{{"update", QJsonObject{{"name", "projects/other/databases/(default)/documents/x/y"}}}};
    EXPECT_EQ(authed("POST", docs(":commit"), {{"writes", QJsonArray{update, bad}}}).status, 400);
    EXPECT_EQ(emu.document("counters", "uids")->value("text").toObject(), integer(3));
}

TEST_F(EmulatorTest, CommitPreconditions)
{
    const QString prefix = "projects/miravonte-demo/databases/(default)/documents/";
    emu.putDocument("vehicles", "v1", {{"status", str("available")}});
    const auto readTime = [&](const QString& id) { return authed("GET", docs("/vehicles/" + id)).json()["updateTime"].toString(); };
    const QString t1 = readTime("v1");
    const auto write = [&](const QString& id, const QJsonObject& pre, const QString& status = "on_trip") {
        QJsonObject w{{"update", QJsonObject{{"name", prefix + "vehicles/" + id}, {"fields", QJsonObject{{"status", str(status)}}}}},
                      {"updateMask", QJsonObject{{"fieldPaths", QJsonArray{"status"}}}}};
        if (!pre.isEmpty()) w["currentDocument"] = pre;
        return authed("POST", docs(":commit"), {{"writes", QJsonArray{w}}});
    };

    // A write that changes nothing keeps the update time, so a precondition on it still holds.
    const Http same = write("v1", {{"updateTime", t1}}, "available");
    ASSERT_EQ(same.status, 200) << same.body.toStdString();
    EXPECT_EQ(same.json()["writeResults"][0]["updateTime"].toString(), t1);
    EXPECT_EQ(readTime("v1"), t1);
    // The same instant written another way is the same time.
    const QString t1Nanos = t1.contains('.') ? t1.left(t1.size() - 1) + "000Z" : t1.left(t1.size() - 1) + ".000000000Z";

    struct Case {
        const char* name;
        QString id;
        QJsonObject pre;
        int status;
        QString error;
    };
    const Case cases[] = {
        {"missing document by update time", "gone", {{"updateTime", t1}}, 400, "FAILED_PRECONDITION"},
        {"must not exist", "v1", {{"exists", false}}, 409, "ALREADY_EXISTS"},
        {"must exist", "gone", {{"exists", true}}, 404, "NOT_FOUND"},
        {"both conditions", "v1", {{"exists", true}, {"updateTime", t1}}, 400, "INVALID_ARGUMENT"},
        {"not a time", "v1", {{"updateTime", "yesterday"}}, 400, "INVALID_ARGUMENT"},
        {"as read", "v1", {{"updateTime", t1Nanos}}, 200, {}},
        {"changed since the read", "v1", {{"updateTime", t1}}, 400, "FAILED_PRECONDITION"},
    };
    for (const Case& c : cases) {
        const Http r = write(c.id, c.pre);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body.toStdString();
        EXPECT_EQ(r.json()["error"]["status"].toString(), c.error) << c.name;
    }
    EXPECT_EQ(emu.document("vehicles", "v1")->value("status").toObject(), str("on_trip"));
    EXPECT_FALSE(emu.document("vehicles", "gone"));
    EXPECT_NE(readTime("v1"), t1);
}

TEST_F(EmulatorTest, AppliedThenDroppedAndObjectDelete)
{
    // The write lands, the answer never comes.
    emu.setFault("/v1/projects/", emu::Emulator::Fault::appliedThenDropped(1));
    const QJsonObject w{{"update", QJsonObject{{"name", "projects/miravonte-demo/databases/(default)/documents/k/a"},
                                               {"fields", QJsonObject{{"n", integer(1)}}}}},
                        {"currentDocument", QJsonObject{{"exists", false}}}};
    // (The test's client may resend the dropped request; the resend then finds the document.)
    authed("POST", docs(":commit"), {{"writes", QJsonArray{w}}});
    ASSERT_TRUE(emu.document("k", "a"));
    EXPECT_EQ(emu.requests().first().status, 0);

    const QString bucket = emu.options().bucket;
    const Http up = send("POST", url("/v0/b/" + bucket + "/o", "uploadType=media&name=r%2Fa.pdf"), "%PDF-1",
                         {{"Authorization", "Bearer " + token}, {"Content-Type", "application/pdf"}});
    ASSERT_EQ(up.status, 200);
    const QUrl object(emu.baseUrl().toString() + "/v0/b/" + bucket + "/o/r%2Fa.pdf");
    EXPECT_EQ(send("DELETE", object).status, 401);
    EXPECT_TRUE(emu.object("r/a.pdf"));
    EXPECT_EQ(send("DELETE", object, {}, {{"Authorization", "Bearer " + token}}).status, 204);
    EXPECT_FALSE(emu.object("r/a.pdf"));
    EXPECT_EQ(send("DELETE", object, {}, {{"Authorization", "Bearer " + token}}).status, 404);
}

TEST_F(EmulatorTest, IdentityErrorsAndTokens)
{
    emu.addUser("off@miravonte.in", "demo1234", true);
    const QString key = emu.options().apiKey;
    const auto post = [&](const QString& path, const QString& k, const QJsonObject& body) {
        return send("POST", url(path, "key=" + k), QJsonDocument(body).toJson());
    };
    const auto creds = [](const char* email, const char* password) { return QJsonObject{{"email", email}, {"password", password}, {"returnSecureToken", true}}; };

    struct Case {
        const char* path;
        QString key;
        QJsonObject body;
        QString message;
    } cases[] = {
        {"/v1/accounts:signInWithPassword", key, creds("staff@miravonte.in", "wrong1"), "INVALID_PASSWORD"},
        {"/v1/accounts:signInWithPassword", key, creds("nobody@miravonte.in", "demo1234"), "EMAIL_NOT_FOUND"},
        {"/v1/accounts:signInWithPassword", key, creds("off@miravonte.in", "demo1234"), "USER_DISABLED"},
        {"/v1/accounts:signInWithPassword", key, creds("not-an-email", "demo1234"), "INVALID_EMAIL"},
        {"/v1/accounts:signInWithPassword", key, creds("staff@miravonte.in", ""), "MISSING_PASSWORD"},
        {"/v1/accounts:signInWithPassword", "AIzaWrongKey000000000000000000000000000", creds("staff@miravonte.in", "demo1234"),
         "API key not valid. Please pass a valid API key."},
        {"/v1/accounts:signUp", key, creds("STAFF@miravonte.in", "demo1234"), "EMAIL_EXISTS"},
        {"/v1/accounts:signUp", key, creds("new@miravonte.in", "12345"), "WEAK_PASSWORD : Password should be at least 6 characters"},
        {"/v1/accounts:signUp", key, QJsonObject{{"password", "demo1234"}}, "MISSING_EMAIL"},
        {"/v1/token", key, QJsonObject{{"grant_type", "refresh_token"}, {"refresh_token", "bogus"}}, "INVALID_REFRESH_TOKEN"},
        {"/v1/token", key, QJsonObject{{"grant_type", "refresh_token"}}, "MISSING_REFRESH_TOKEN"},
    };
    for (const Case& c : cases) {
        const Http r = post(c.path, c.key, c.body);
        EXPECT_EQ(r.status, 400) << c.path << " " << c.message.toStdString();
        EXPECT_EQ(r.json()["error"]["message"].toString(), c.message) << r.body.toStdString();
    }

    // Sign-in, then the token opens the document database until it expires; a refresh keeps
    // the refresh token and brings a fresh identity token.
    const Http in = post("/v1/accounts:signInWithPassword", key, creds("Staff@miravonte.in", "demo1234"));
    ASSERT_EQ(in.status, 200);
    EXPECT_EQ(in.json()["localId"].toString(), "staff1");
    EXPECT_EQ(in.json()["expiresIn"].toString(), "3600");
    const QByteArray idToken = in.json()["idToken"].toString().toUtf8();
    const QString refresh = in.json()["refreshToken"].toString();
    EXPECT_EQ(send("GET", docs("/x/y"), {}, {{"Authorization", "Bearer " + idToken}}).status, 404);

    emu.advanceClock(3601);
    const Http expired = send("GET", docs("/x/y"), {}, {{"Authorization", "Bearer " + idToken}});
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.json()["error"]["status"].toString(), "UNAUTHENTICATED");
    EXPECT_EQ(send("GET", docs("/x/y")).status, 401);

    const Http refreshed = send("POST", url("/v1/token", "key=" + key), "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(refresh),
                                {{"Content-Type", "application/x-www-form-urlencoded"}});
    ASSERT_EQ(refreshed.status, 200) << refreshed.body.toStdString();
    EXPECT_EQ(refreshed.json()["refresh_token"].toString(), refresh);
    EXPECT_EQ(refreshed.json()["user_id"].toString(), "staff1");
    EXPECT_EQ(refreshed.json()["token_type"].toString(), "Bearer");
    const QByteArray fresh = refreshed.json()["id_token"].toString().toUtf8();
    EXPECT_EQ(send("GET", docs("/x/y"), {}, {{"Authorization", "Bearer " + fresh}}).status, 404);

    const Http up = post("/v1/accounts:signUp", key, creds("driver.ravi@miravonte.in", "secret99"));
    ASSERT_EQ(up.status, 200);
    EXPECT_EQ(emu.account("driver.ravi@miravonte.in")->localId, up.json()["localId"].toString());
}

TEST_F(EmulatorTest, UploadAndDownload)
{
    const QString bucket = emu.options().bucket;
    const QString name = "lab_reports/BK 1.pdf";
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(name));
    const QByteArray pdf = "%PDF-1.4 demo report\n";
    const auto upload = [&](const QByteArray& auth, const QString& b) {
        QUrl u = emu.baseUrl();
        u.setPath("/v0/b/" + b + "/o");
        u.setQuery("uploadType=media&name=" + encoded, QUrl::StrictMode);
        QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/pdf"}};
        if (!auth.isEmpty()) headers.append({"Authorization", auth});
        return send("POST", u, pdf, headers);
    };
    EXPECT_EQ(upload({}, bucket).status, 401);
    EXPECT_EQ(upload("Bearer " + token, "other-bucket").status, 404);

    const Http up = upload("Bearer " + token, bucket);
    ASSERT_EQ(up.status, 200) << up.body.toStdString();
    EXPECT_EQ(up.json()["name"].toString(), name);
    EXPECT_EQ(up.json()["size"].toString(), QString::number(pdf.size()));
    EXPECT_EQ(up.json()["contentType"].toString(), "application/pdf");
    const QString downloadToken = up.json()["downloadTokens"].toString();
    ASSERT_FALSE(downloadToken.isEmpty());
    EXPECT_EQ(emu.requests().last().query, "uploadType=media&name=" + name);

    const auto download = [&](const QString& object, const QString& t) {
        return send("GET", QUrl(emu.baseUrl().toString() + "/v0/b/" + bucket + "/o/" + object + "?alt=media&token=" + t));
    };
    const Http got = download(encoded, downloadToken);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, pdf);
    EXPECT_EQ(download(encoded, "wrong").status, 403);
    EXPECT_EQ(download("lab_reports%2Fnone.pdf", downloadToken).status, 404);
}

TEST_F(EmulatorTest, FaultsAndRequestLog)
{
    const QString key = emu.options().apiKey;
    const QUrl signIn = url("/v1/accounts:signInWithPassword", "key=" + key);
    const QByteArray body = R"({"email":"staff@miravonte.in","password":"demo1234","returnSecureToken":true})";

    emu.setFault("/v1/accounts:", {503, 20, "<html>upstream error</html>", 1});
    const Http faulted = send("POST", signIn, body);
    EXPECT_EQ(faulted.status, 503);
    EXPECT_EQ(faulted.body, "<html>upstream error</html>");
    EXPECT_EQ(send("POST", signIn, body).status, 200);  // the fault was used up

    emu.setFault("/v1/projects/", {500});
    const Http standard = authed("GET", docs("/a/b"));
    EXPECT_EQ(standard.status, 500);
    EXPECT_TRUE(standard.json()["error"].isObject());
    emu.setFault("/v1/projects/", {0});
    EXPECT_NE(authed("GET", docs("/a/b")).error, QNetworkReply::NoError);  // connection dropped
    emu.clearFaults();
    EXPECT_EQ(authed("GET", docs("/a/b")).status, 404);

    // The client may resend a dropped request, so only the ends of the log are fixed.
    const QList<emu::Emulator::Request> log = emu.requests();
    ASSERT_GE(log.size(), 5);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/v1/accounts:signInWithPassword");
    EXPECT_EQ(log[0].query, "key=" + key);
    EXPECT_EQ(log[0].headers.value("content-type"), "application/json");
    EXPECT_EQ(log[0].body, body);
    EXPECT_EQ(log[0].status, 503);
    EXPECT_EQ(log[1].status, 200);
    EXPECT_EQ(log[2].status, 500);
    EXPECT_EQ(log[3].status, 0);
    EXPECT_EQ(log.last().method, "GET");
    EXPECT_EQ(log.last().path, "/v1/projects/miravonte-demo/databases/(default)/documents/a/b");
    EXPECT_EQ(log.last().headers.value("authorization"), "Bearer " + token);
    EXPECT_EQ(log.last().status, 404);
    emu.clearRequests();
    EXPECT_TRUE(emu.requests().isEmpty());
}

TEST_F(EmulatorTest, RepliesAreCompressedOnlyWhenAgentAndEncodingAskForIt)
{
    emu.putDocument("bookings", "b1", {{"note", str(QString(2000, u'x'))}});
    const QByteArray query = R"({"structuredQuery":{"from":[{"collectionId":"bookings"}]}})";
    const struct {
        const char* agent;
        const char* encoding;
        bool gzip;
    } cases[] = {
        {"MiravonteAdmin (gzip)", "gzip", true},
        {"Agent/1.0 gzip", "deflate, GZIP;q=0.5", true},
        {"MiravonteAdmin", "gzip", false},
        {"MiravonteAdmin (gzip)", "identity", false},
        {"MiravonteAdmin (gzip)", "gzip;q=0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.agent) + " / " + c.encoding);
        QNetworkAccessManager nam;
        QNetworkRequest request(docs(":runQuery"));
        request.setRawHeader("Authorization", "Bearer " + token);
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("User-Agent", c.agent);
        request.setRawHeader("Accept-Encoding", c.encoding); // the reply's body then comes as sent
        QNetworkReply* reply = nam.post(request, query);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        QByteArray body = reply->readAll();
        EXPECT_EQ(reply->rawHeader("Content-Encoding"), c.gzip ? "gzip" : "");
        reply->deleteLater();
        if (c.gzip) {
            EXPECT_LT(body.size(), 500);
            QByteArray plain(64 * 1024, Qt::Uninitialized);
            z_stream zs{};
            ASSERT_EQ(inflateInit2(&zs, 16 + MAX_WBITS), Z_OK);
            zs.next_in = reinterpret_cast<Bytef*>(body.data());
            zs.avail_in = uInt(body.size());
            zs.next_out = reinterpret_cast<Bytef*>(plain.data());
            zs.avail_out = uInt(plain.size());
            EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
            plain.resize(qsizetype(zs.total_out));
            inflateEnd(&zs);
            body = plain;
        }
        const QJsonArray rows = QJsonDocument::fromJson(body).array();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0]["document"]["fields"]["note"]["stringValue"].toString().size(), 2000);
    }
}

TEST(EmulatorSeed, DemoSeedLoads)
{
    emu::Emulator emu;
    ASSERT_TRUE(emu.loadSeed(emu::Emulator::demoSeedPath())) << emu.lastError().toStdString();
    EXPECT_FALSE(emu.documentIds("admins").isEmpty());
    EXPECT_FALSE(emu.loadSeedJson(R"({"collections": {"a": {"b": {"t": {"$ts": "not a time"}}}}})"));
    EXPECT_FALSE(emu.document("a", "b").has_value());
}

TEST(EmulatorSeed, FollowsWithTheFilesOfItsFolder)
{
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& json) {
        QDir().mkpath(QFileInfo(dir.filePath(name)).path());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    };
    write("x.json", R"({"collections": {"c": {"a": {"n": 1}}}})");
    write("x.d/2.json", R"({"collections": {"c": {"a": {"n": 3}}}})");
    write("x.d/1.json", R"({"collections": {"c": {"a": {"n": 2}, "b": {"n": 1}}}})");
    write("x.d/notes.txt", "not a seed");

    emu::Emulator emu;
    ASSERT_TRUE(emu.loadSeed(dir.filePath("x.json"))) << emu.lastError().toStdString();
    EXPECT_EQ(emu.documentIds("c"), QStringList({"a", "b"}));
    EXPECT_EQ(emu.document("c", "a")->value("n").toObject().value("integerValue").toString(), "3");

    write("x.d/3.json", "{");
    emu::Emulator broken;
    EXPECT_FALSE(broken.loadSeed(dir.filePath("x.json")));
    EXPECT_TRUE(broken.lastError().startsWith("3.json: ")) << broken.lastError().toStdString();
}

}  // namespace
