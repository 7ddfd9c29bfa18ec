/*
 * Checks the identity, file store and counter services call by call: what is sent, what comes
 * back, and which exception type and text a failure turns into. The base fixture starts an
 * emulator, adds one account and takes a token for it; the storage and counter fixtures build on
 * that and share both. A test may first place a fault or a document in the emulator, then runs a
 * call to its end and compares the recorded request, the result and the stored state. A fault set
 * without a limit stays in force until it is cleared, so the order of these steps matters.
 */
#include "core/deployment_settings.h"
#include "core/errors.h"
#include "core/http.h"
#include "services/counter_service.h"
#include "services/firebase_auth_rest.h"
#include "services/firestore_rest.h"
#include "services/storage_rest.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

class ServicesTest : public ::testing::Test {
protected:
    // The account is added in the constructor rather than in a SetUp, so derived fixtures have the
    // id and token without having to chain one.
    ServicesTest() : env(false)
    {
        localId = emu().addUser(QStringLiteral("staff@miravonte.test"), QStringLiteral("secret-1"));
        token = emu().idTokenFor(localId);
    }
    emu::Emulator& emu() { return env.emulator(); }
    const QString& apiKey() { return DeploymentSettings::instance().apiKey; }

    EmulatorFixture env;
    QString localId, token;
};

// ---- identity ---------------------------------------------------------------------------------

TEST_F(ServicesTest, SignInSendsOrderedBodyWithTheKeyAndReturnsTheWholeReply)
{
    const ValueMap reply = waitFor(FirebaseAuthRest::signIn(QStringLiteral("staff@miravonte.test"), QStringLiteral("secret-1")));
    EXPECT_EQ(reply.get("localId").toString(), localId);
    EXPECT_FALSE(reply.get("idToken").toString().isEmpty());
    EXPECT_FALSE(reply.get("refreshToken").toString().isEmpty());
    EXPECT_TRUE(reply.contains("expiresIn"));

    const auto r = emu().requests().last();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/v1/accounts:signInWithPassword");
    EXPECT_EQ(r.query, "key=" + apiKey());
    // Compared as bytes, so the order of the keys and the absence of spaces are part of what is
    // checked.
    EXPECT_EQ(r.body, R"({"email":"staff@miravonte.test","password":"secret-1","returnSecureToken":true})");
    EXPECT_EQ(r.headers.value("content-type"), "application/json");
    // Before sign-in there is no token to send; the key in the query is the only credential
    // besides the body.
    EXPECT_FALSE(r.headers.contains("authorization"));
}

TEST_F(ServicesTest, CreateUserAndRefreshToken)
{
    const ValueMap created = waitFor(FirebaseAuthRest::createUser(QStringLiteral("new@miravonte.test"), QStringLiteral("secret-2")));
    ASSERT_TRUE(emu().account(QStringLiteral("new@miravonte.test")).has_value());
    EXPECT_EQ(created.get("localId").toString(), emu().account(QStringLiteral("new@miravonte.test"))->localId);
    EXPECT_EQ(emu().requests().last().path, "/v1/accounts:signUp");

    const ValueMap refreshed = waitFor(FirebaseAuthRest::refreshToken(created.get("refreshToken").toString()));
    // The refresh reply names its fields id_token and refresh_token, unlike the idToken and
    // refreshToken of the sign-up reply, and is passed on unrenamed. A caller must read the right
    // pair.
    EXPECT_FALSE(refreshed.get("id_token").toString().isEmpty());
    EXPECT_EQ(refreshed.get("refresh_token"), created.get("refreshToken"));
    const auto r = emu().requests().last();
    EXPECT_EQ(r.path, "/v1/token");
    EXPECT_EQ(r.query, "key=" + apiKey());
    EXPECT_EQ(r.body, QByteArray(R"({"grant_type":"refresh_token","refresh_token":")")
            + created.get("refreshToken").toString().toUtf8() + "\"}");
}

TEST_F(ServicesTest, DeleteAccountRemovesOnlyTheTokensOwnAccountSoTheEmailCanSignUpAgain)
{
    const QString email = QStringLiteral("undo@miravonte.test");
    const ValueMap created = waitFor(FirebaseAuthRest::createUser(email, QStringLiteral("secret-2")));
    // The account to delete is given by its own ID token, not by an id or address, which is why
    // the staff account cannot be touched by this call.
    waitFor(FirebaseAuthRest::deleteAccount(created.get("idToken").toString()));
    EXPECT_FALSE(emu().account(email).has_value());
    EXPECT_TRUE(emu().account(QStringLiteral("staff@miravonte.test")).has_value());
    const auto r = emu().requests().last();
    EXPECT_EQ(r.path, "/v1/accounts:delete");
    EXPECT_EQ(r.query, "key=" + apiKey());
    EXPECT_EQ(r.body, QByteArray(R"({"idToken":")") + created.get("idToken").toString().toUtf8() + "\"}");

    // The deleted account's tokens are dead; the address is free again.
    EXPECT_EQ(failureOf<AuthRestException>(FirebaseAuthRest::deleteAccount(created.get("idToken").toString())),
        "INVALID_ID_TOKEN");
    EXPECT_EQ(failureOf<AuthRestException>(FirebaseAuthRest::refreshToken(created.get("refreshToken").toString())),
        "INVALID_REFRESH_TOKEN");
    EXPECT_NO_THROW(waitFor(FirebaseAuthRest::createUser(email, QStringLiteral("secret-3"))));
}

TEST_F(ServicesTest, RefusalsCarryTheServiceMessageOrTheFallback)
{
    const QString email = QStringLiteral("staff@miravonte.test");
    EXPECT_EQ(failureOf<AuthRestException>(FirebaseAuthRest::signIn(email, QStringLiteral("wrong"))), "INVALID_PASSWORD");
    EXPECT_EQ(failureOf<AuthRestException>(FirebaseAuthRest::signIn(QStringLiteral("nobody@x.in"), QStringLiteral("p"))),
        "EMAIL_NOT_FOUND");
    EXPECT_EQ(failureOf<AuthRestException>(FirebaseAuthRest::createUser(email, QStringLiteral("secret-3"))), "EMAIL_EXISTS");
    EXPECT_EQ(failureOf<AuthRestException>(FirebaseAuthRest::refreshToken(QStringLiteral("bogus"))), "INVALID_REFRESH_TOKEN");

    // Refusals without a message fall back to the operation's own text.
    for (const QByteArray& body : {QByteArray("{}"), QByteArray(R"({"error":{"code":400}})"), QByteArray(R"({"error":"x"})")}) {
        emu().clearFaults();
        // The path is a prefix, so one fault answers sign-in, sign-up and refresh alike.
        emu().setFault(QStringLiteral("/v1/"), emu::Emulator::Fault{400, 0, body});
        EXPECT_EQ(failureOf<AuthRestException>(FirebaseAuthRest::signIn(email, QStringLiteral("p"))), "Login failed");
        EXPECT_EQ(failureOf<AuthRestException>(FirebaseAuthRest::createUser(email, QStringLiteral("p"))),
            "Account creation failed");
        EXPECT_EQ(failureOf<AuthRestException>(FirebaseAuthRest::refreshToken(QStringLiteral("t"))), "Token refresh failed");
    }
}

TEST_F(ServicesTest, NonJsonOrNonObjectRepliesFailAsFormatErrorsWhateverTheStatus)
{
    // The body is judged before the status: an HTML page sent with 502 gives a format error, not
    // the fallback text of a refusal.
    for (int status : {200, 502}) {
        emu().clearFaults();
        emu().setFault(QStringLiteral("/v1/"), emu::Emulator::Fault{status, 0, "<html>Bad gateway</html>"});
        EXPECT_THROW(waitFor(FirebaseAuthRest::signIn(QStringLiteral("a@b.in"), QStringLiteral("p"))), FormatException);
        EXPECT_THROW(waitFor(FirebaseAuthRest::refreshToken(QStringLiteral("t"))), FormatException);
    }
    emu().clearFaults();
    // This is valid JSON but not an object, so it has no fields to read and counts as a format
    // error as well.
    emu().setFault(QStringLiteral("/v1/"), emu::Emulator::Fault{200, 0, "[1,2]"});
    EXPECT_THROW(waitFor(FirebaseAuthRest::createUser(QStringLiteral("a@b.in"), QStringLiteral("p"))), FormatException);
}

TEST_F(ServicesTest, UnreachableServiceIsANetworkErrorWithoutTheKey)
{
    // Status 0 stands for a service that gives no HTTP answer at all.
    emu().setFault(QStringLiteral("/v1/"), emu::Emulator::Fault{0, 0, {}});
    try {
        waitFor(FirebaseAuthRest::signIn(QStringLiteral("a@b.in"), QStringLiteral("p")));
        ADD_FAILURE() << "no failure";
    } catch (const NetworkException& e) {
        // The key is part of the request address, so an error text that quoted the address would
        // carry it into messages and logs.
        EXPECT_FALSE(e.text().contains(apiKey())) << e.text().toStdString();
    }
}

// ---- file store -------------------------------------------------------------------------------

class StorageTest : public ServicesTest {
protected:
    // The file name is fixed, so a second call in one test overwrites the first file. The
    // temporary directory is removed with the fixture.
    QString writeFile(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(StorageTest, UploadStoresTheBytesAndReturnsAWorkingDownloadAddress)
{
    static const char kPdf[] = "%PDF-1.4\n\x00\xff binary";
    // The length comes from sizeof, less the terminator, because the zero byte inside the data
    // would end a plain C string early and hide a truncated upload.
    const QByteArray pdf(kPdf, sizeof kPdf - 1);
    const QString name = QStringLiteral("lab_reports/b 1(x)!*'~.pdf");
    const QString address = waitFor(StorageRest::uploadFile(token, writeFile(pdf), name));

    const auto up = emu().requests().last();
    EXPECT_EQ(up.headers.value("authorization"), "Bearer " + token);
    EXPECT_EQ(up.headers.value("content-type"), "application/pdf");
    EXPECT_EQ(up.body, pdf);
    EXPECT_EQ(emu().object(name), pdf);

    const auto& s = DeploymentSettings::instance();
    // The slash becomes %2F, so the whole object name stays one path segment, and the blank
    // becomes %20. The characters (x)!*'~ stay as they are.
    const QString prefix = s.storageEndpoint + "/v0/b/" + s.storageBucket + "/o/lab_reports%2Fb%201(x)!*'~.pdf?alt=media&token=";
    EXPECT_TRUE(address.startsWith(prefix)) << address.toStdString();
    EXPECT_FALSE(address.mid(prefix.size()).isEmpty());

    // No authorization header is sent: the token at the end of the address must be enough to fetch
    // the file.
    const HttpResponse download = waitFor(Http::send("GET", QUrl(address)));
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.body, pdf);
}

TEST_F(StorageTest, FailuresOfTheUpload)
{
    const QString file = writeFile("%PDF");
    // The first 29 characters end right after the status (11 for "Exception: ", 15 for "Upload
    // failed (", 3 for "401"), so the rest of the text is left open.
    EXPECT_EQ(failureOf<GeneralException>(StorageRest::uploadFile(QStringLiteral("bad"), file, QStringLiteral("r.pdf")))
                  .left(29),
        "Exception: Upload failed (401");

    const qsizetype before = emu().requests().size();
    EXPECT_THROW(waitFor(StorageRest::uploadFile(token, dir.filePath(QStringLiteral("missing.pdf")), QStringLiteral("r.pdf"))),
        AppException);
    // A file that cannot be read fails locally, before anything is sent.
    EXPECT_EQ(emu().requests().size(), before);

    // An upload answered with 200 still fails when the reply lacks what the download address is
    // built from.
    emu().setFault(QStringLiteral("/v0/"), emu::Emulator::Fault{200, 0, R"({"name":"r.pdf"})"});
    EXPECT_THROW(waitFor(StorageRest::uploadFile(token, file, QStringLiteral("r.pdf"))), FormatException);
}

// ---- counter ----------------------------------------------------------------------------------

class CounterTest : public ServicesTest {
protected:
    // A missing document reads as an empty object, so tests need no separate check for it. The
    // values keep their typed form, such as an integerValue holding text.
    QJsonObject counters() { return emu().document(QStringLiteral("counters"), QStringLiteral("uids")).value_or(QJsonObject()); }
    // The arguments are taken by value because the coroutine runs on after the call that made it;
    // the list it appends to must outlive it.
    static Task<void> collect(QString token, QString kind, QStringList* out)
    {
        out->append(co_await CounterService::generateCustomUID(token, kind));
    }
};

TEST_F(CounterTest, FirstIdentifierCreatesTheDocumentAndCountsPerKind)
{
    EXPECT_EQ(waitFor(CounterService::generateCustomUID(token, QStringLiteral("callbooking"))), "CB1");
    EXPECT_EQ(waitFor(CounterService::generateCustomUID(token, QStringLiteral("callbooking"))), "CB2");
    EXPECT_EQ(waitFor(CounterService::generateCustomUID(token, QStringLiteral("ambulance"))), "AM1");
    // Each kind has its own field in the one document, so the ambulance number does not advance
    // this count.
    EXPECT_EQ(counters().value("callbooking").toObject().value("integerValue").toString(), "2");
    EXPECT_EQ(counters().value("ambulance").toObject().value("integerValue").toString(), "1");
}

TEST_F(CounterTest, StoredCountersOfEveryShape)
{
    struct Case {
        const char* kind;
        const char* stored; // typed value JSON, or nullptr for absent
        const char* expected;
    };
    // The text "7" is no number, so counting restarts at 1, as it does for null and absent values.
    // 7.9 gives 8 because the fraction is dropped. Patient numbers are padded to six digits, so 5
    // gives PT000006, while 999999 grows to PT1000000 instead of being cut. A kind without a
    // prefix of its own gets UID.
    for (const Case& c : {Case{"driver", R"({"stringValue":"7"})", "DV1"}, Case{"lab", R"({"doubleValue":7.9})", "LB8"},
             Case{"hospital", R"({"integerValue":"41"})", "HP42"}, Case{"patient", R"({"integerValue":"999999"})", "PT1000000"},
             Case{"patient", R"({"integerValue":"5"})", "PT000006"}, Case{"doctor", nullptr, "DR1"},
             Case{"agent", R"({"nullValue":null})", "AG1"}, Case{"widget", nullptr, "UID1"}}) {
        QJsonObject fields;
        if (c.stored) fields.insert(QString::fromLatin1(c.kind), QJsonDocument::fromJson(c.stored).object());
        // Every pass replaces the whole document, so the second patient case starts from 5 and not
        // from the result of the first.
        emu().putDocument(QStringLiteral("counters"), QStringLiteral("uids"), fields);
        EXPECT_EQ(waitFor(CounterService::generateCustomUID(token, QString::fromLatin1(c.kind))), c.expected) << c.kind;
    }
    // A text counter is replaced by the number 1.
    emu().putDocument(QStringLiteral("counters"), QStringLiteral("uids"), QJsonDocument::fromJson(R"({"driver":{"stringValue":"7"}})").object());
    waitFor(CounterService::generateCustomUID(token, QStringLiteral("driver")));
    EXPECT_EQ(counters().value("driver").toObject(), QJsonDocument::fromJson(R"({"integerValue":"1"})").object());
}

TEST_F(CounterTest, OverlappingCallsGetDifferentIdentifiers)
{
    // Every request waits a little on the server, so the calls are in flight together.
    emu().setFault(QStringLiteral("/v1/"), emu::Emulator::Fault{200, 50, {}, -1, true});
    QStringList ids;
    {
        // The scope is declared after the list, so it is destroyed first and no task can write to
        // a list that is gone.
        CoroutineScope scope;
        for (int i = 0; i < 4; ++i) scope.launch(collect(token, QStringLiteral("callbooking"), &ids));
        EXPECT_TRUE(QTest::qWaitFor([&] { return ids.size() == 4; }, 10000));
    }
    // The calls may finish in any order, so the identifiers are sorted first. Sorting as text is
    // enough while the numbers have one digit. The comparison then rules out both duplicates and
    // gaps.
    ids.sort();
    EXPECT_EQ(ids, QStringList({"CB1", "CB2", "CB3", "CB4"}));
}

TEST_F(CounterTest, RefusedIncrementFailsAndLeavesTheCounter)
{
    emu().putDocument(QStringLiteral("counters"), QStringLiteral("uids"), QJsonDocument::fromJson(R"({"lab":{"integerValue":"3"}})").object());
    const QString text = failureOf<FirestoreRestException>(CounterService::generateCustomUID(QStringLiteral("bad"), QStringLiteral("lab")));
    EXPECT_TRUE(text.startsWith("Update failed (401): ")) << text.toStdString();
    // The refused call must not have counted: the next identifier is still 4.
    EXPECT_EQ(counters().value("lab").toObject().value("integerValue").toString(), "3");

    // A stored double beyond 64-bit integers gives no identifier rather than a wrapped number.
    emu().putDocument(QStringLiteral("counters"), QStringLiteral("uids"), QJsonDocument::fromJson(R"({"lab":{"doubleValue":1e19}})").object());
    // 1e19 lies above the largest signed 64-bit integer, about 9.22e18, so the converted value
    // could not be trusted.
    EXPECT_THROW(waitFor(CounterService::generateCustomUID(token, QStringLiteral("lab"))), FormatException);

    // The commit is answered with success but its result holds no new counter value. The call has
    // to fail rather than make up an identifier.
    emu().setFault(QStringLiteral("/v1/"), emu::Emulator::Fault{200, 0, R"({"writeResults":[{}]})"});
    EXPECT_THROW(waitFor(CounterService::generateCustomUID(token, QStringLiteral("lab"))), FormatException);
}

} // namespace
