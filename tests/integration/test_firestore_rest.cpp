/*
 * Tests the Firestore REST client against an emulator, from the values it encodes to the errors it
 * raises. A test usually seeds documents straight into the emulator, calls the client with the
 * fixture's token, then checks the result, the recorded request or the stored document. Faults set
 * on a path stand in for a bad server or a lost connection. The deployment settings are shared by
 * the whole process, so a test that changes them has to mind what follows.
 */
#include "core/deployment_settings.h"
#include "core/errors.h"
#include "services/firestore_rest.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Parses a document's fields in Firestore's own wire form, such as {"n":{"integerValue":"1"}}, so
// that seeding does not depend on the client's encoder. Text that does not parse gives an empty
// object.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

// The database returns fields in its own order: compare field maps as sets of entries.
::testing::AssertionResult sameFields(const ValueMap& actual, const ValueMap& expected)
{
    // The loop looks up just the expected keys, so the equal size is what rules out extra fields.
    // {a, b} against {a} fails here, though a matches. The contains() check keeps an absent field
    // apart from a stored null.
    bool same = actual.size() == expected.size();
    for (const auto& [key, value] : expected) same = same && actual.contains(key) && actual.get(key) == value;
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Value(actual).text().toStdString() << " vs expected "
                                         << Value(expected).text().toStdString();
}

// Holds one emulator and the token of a signed-up user for each test. Tests reach the server's
// side through emu(), which goes round the client and needs no token.
class FirestoreRestTest : public ::testing::Test {
protected:
    // The token is made in the body because the emulator in env has to exist first.
    FirestoreRestTest() : env(false)
    {
        token = emu().idTokenFor(emu().addUser(QStringLiteral("staff@miravonte.test"), QStringLiteral("secret-1")));
    }
    emu::Emulator& emu() { return env.emulator(); }
    // Taken before and after a call, the count shows whether the client sent anything at all.
    qsizetype requestCount() { return emu().requests().size(); }
    // The path under which the client's calls arrive. A fault set on it also hits requests to
    // longer paths below it, and a suffix such as ":commit" narrows it to one operation.
    QString docsPath() const
    {
        return QStringLiteral("/v1/projects/") + DeploymentSettings::instance().projectId
            + QStringLiteral("/databases/(default)/documents");
    }

    EmulatorFixture env;
    QString token;
};

TEST_F(FirestoreRestTest, WrittenValuesReadBackWithTheirKinds)
{
    // 10:00 at an offset of 5 hours 30 minutes is 04:30 UTC, the time expected below.
    const QDateTime ist(QDate(2024, 5, 1), QTime(10, 0), QTimeZone(5 * 3600 + 30 * 60));
    // The count is 2^53 + 1, which a double cannot hold: passing through one would give
    // 9007199254740992. The fee is a whole number, so it shows whether 3.0 stays a double.
    const ValueMap data{{"text", "Asha é"}, {"flag", true}, {"count", std::int64_t(9007199254740993)}, {"fee", 3.0},
        {"at", ist}, {"none", Value()}, {"tags", ValueList{"a", 2}}, {"address", ValueMap{{"city", "Pune"}, {"pin", 411001}}}};
    const QString id = waitFor(FirestoreRest::createDocument(QStringLiteral("bookings"), data, token));
    ASSERT_FALSE(id.isEmpty());
    // The recorded request has to be checked before the next call, since last() would then be the
    // read.
    EXPECT_EQ(emu().requests().last().headers.value(QStringLiteral("authorization")), QStringLiteral("Bearer ") + token);
    EXPECT_EQ(emu().requests().last().headers.value(QStringLiteral("content-type")), "application/json");

    const auto read = waitFor(FirestoreRest::getDocument(QStringLiteral("bookings"), id, token));
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(sameFields(*read, data));
    // The kinds are checked by themselves, so the test does not rest on how Value compares 3 with
    // 3.0.
    EXPECT_TRUE(read->get("fee").isDouble());
    EXPECT_TRUE(read->get("count").isInt());
    // QDateTime's == compares moments and not zones, so UTC needs a check of its own.
    EXPECT_EQ(read->get("at").toInstant().timeSpec(), Qt::UTC);
    EXPECT_EQ(read->get("at").toInstant(), QDateTime(QDate(2024, 5, 1), QTime(4, 30), Qt::UTC));
    EXPECT_EQ(emu().document(QStringLiteral("bookings"), id)->value("at").toObject().value("timestampValue").toString(),
        "2024-05-01T04:30:00Z");
}

TEST_F(FirestoreRestTest, GetDocumentMissingIsNoneAndEmptyIsEmptyMap)
{
    emu().putDocument(QStringLiteral("admins"), QStringLiteral("empty"), QJsonObject());
    // A missing document is an empty optional, while a stored document without fields is a present
    // but empty map. Callers can tell the two apart.
    EXPECT_EQ(waitFor(FirestoreRest::getDocument(QStringLiteral("admins"), QStringLiteral("nobody"), token)), std::nullopt);
    const auto empty = waitFor(FirestoreRest::getDocument(QStringLiteral("admins"), QStringLiteral("empty"), token));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST_F(FirestoreRestTest, CreateWithIdReplacesTheWholeDocument)
{
    // Firestore's JSON carries 64-bit integers as strings, hence "1" and not 1.
    emu().putDocument(QStringLiteral("config"), QStringLiteral("platform"), json(R"({"a":{"integerValue":"1"},"b":{"integerValue":"2"}})"));
    waitFor(FirestoreRest::createDocumentWithId(QStringLiteral("config"), QStringLiteral("platform"), {{"a", 5}}, token));
    EXPECT_EQ(emu().requests().last().method, "PATCH");
    // Without an update mask a PATCH replaces the document, so the field b disappears.
    EXPECT_EQ(emu().requests().last().query, "");
    EXPECT_EQ(*waitFor(FirestoreRest::getDocument(QStringLiteral("config"), QStringLiteral("platform"), token)),
        (ValueMap{{"a", 5}}));
}

TEST_F(FirestoreRestTest, UpdateChangesOnlyTheListedFieldsAndStoresNull)
{
    // The three fields cover three outcomes: status is changed, note becomes null, and fee is left
    // out of the update and has to survive.
    emu().putDocument(QStringLiteral("bookings"), QStringLiteral("b1"),
        json(R"({"status":{"stringValue":"pending"},"note":{"stringValue":"x"},"fee":{"doubleValue":5}})"));
    waitFor(FirestoreRest::updateDocument(QStringLiteral("bookings"), QStringLiteral("b1"),
        {{"status", "confirmed"}, {"note", Value()}}, token));
    // Kept as a copy, because the reads below add requests of their own.
    const auto last = emu().requests().last();
    EXPECT_EQ(last.method, "PATCH");
    // The mask names the fields in the order they were passed. A field in the mask with a null
    // value is stored as null, whereas one that is masked but missing from the body would be
    // deleted.
    EXPECT_EQ(last.query, "updateMask.fieldPaths=status&updateMask.fieldPaths=note");
    EXPECT_TRUE(sameFields(*waitFor(FirestoreRest::getDocument(QStringLiteral("bookings"), QStringLiteral("b1"), token)),
        {{"status", "confirmed"}, {"note", Value()}, {"fee", 5.0}}));
    // Looks at the stored form, since a null read through the client does not by itself show how
    // it was saved.
    EXPECT_TRUE(emu().document(QStringLiteral("bookings"), QStringLiteral("b1"))->value("note").toObject().contains("nullValue"));

    // A document that does not exist yet is created with the listed fields.
    waitFor(FirestoreRest::updateDocument(QStringLiteral("bookings"), QStringLiteral("new"), {{"k", 1}}, token));
    EXPECT_EQ(*waitFor(FirestoreRest::getDocument(QStringLiteral("bookings"), QStringLiteral("new"), token)), (ValueMap{{"k", 1}}));
}

TEST_F(FirestoreRestTest, QueryFiltersSortsLimitsAndKeepsTheDocumentId)
{
    // This document has a field named "id" of its own. The rows must still carry the real document
    // id, b1, or a stored field could pass for another document.
    emu().putDocument(QStringLiteral("bookings"), QStringLiteral("b1"),
        json(R"({"id":{"stringValue":"forged"},"status":{"stringValue":"pending"},"doctorId":{"stringValue":"d1"},"n":{"integerValue":"1"}})"));
    emu().putDocument(QStringLiteral("bookings"), QStringLiteral("b2"),
        json(R"({"status":{"stringValue":"pending"},"doctorId":{"stringValue":"d2"},"n":{"integerValue":"2"}})"));
    emu().putDocument(QStringLiteral("bookings"), QStringLiteral("b3"),
        json(R"({"status":{"stringValue":"cancelled"},"doctorId":{"stringValue":"d1"},"n":{"integerValue":"3"}})"));

    // Keeps the order of the rows, so the comparisons below check sorting as well as membership.
    const auto idsOf = [](const std::vector<ValueMap>& rows) {
        QStringList ids;
        for (const auto& r : rows) ids << r.get("id").toString();
        return ids;
    };
    const QString c = QStringLiteral("bookings");
    // Without an order given, Firestore sorts by document name.
    EXPECT_EQ(idsOf(waitFor(FirestoreRest::queryCollection(c, token))), QStringList({"b1", "b2", "b3"}));
    EXPECT_EQ(idsOf(waitFor(FirestoreRest::queryCollection(c, token, {{"status", "pending"}}))), QStringList({"b1", "b2"}));
    // Filters are joined with "and": b1 and b2 are pending, b1 and b3 belong to d1, so b1 alone is
    // left.
    EXPECT_EQ(idsOf(waitFor(FirestoreRest::queryCollection(c, token, {{"status", "pending"}, {"doctorId", "d1"}}))),
        QStringList({"b1"}));
    // No filter and no limit; the last argument asks for descending order, so n runs 3, 2, 1.
    EXPECT_EQ(idsOf(waitFor(FirestoreRest::queryCollection(c, token, {}, std::nullopt, QStringLiteral("n"), true))),
        QStringList({"b3", "b2", "b1"}));
    // The limit applies after the sort. d1 has n = 1 and n = 3, and descending order puts b3
    // first. The ascending query below gets b1 from the same filter.
    EXPECT_EQ(idsOf(waitFor(FirestoreRest::queryCollection(c, token, {{"doctorId", "d1"}}, 1, QStringLiteral("n"), true))),
        QStringList({"b3"}));

    const auto rows = waitFor(FirestoreRest::queryCollection(c, token, {{"doctorId", "d1"}}, 1, QStringLiteral("n")));
    // Stops before rows[0] is read if the query came back empty.
    ASSERT_EQ(rows.size(), 1u);
    // The id leads the row's keys, ahead of the stored fields.
    EXPECT_EQ(rows[0].keys().first(), "id");
    EXPECT_TRUE(sameFields(rows[0], {{"id", "b1"}, {"status", "pending"}, {"doctorId", "d1"}, {"n", 1}}));
    EXPECT_TRUE(waitFor(FirestoreRest::queryCollection(QStringLiteral("nothing_here"), token)).empty());

    // A projection brings only the named fields, and the reply as it came reads the same.
    const QStringList select{"n", "status", "absent"};
    // "absent" is in no document: it is left out of the rows and is not an error. The id still
    // comes along without being selected.
    const auto projected = waitFor(FirestoreRest::queryCollection(c, token, {{"doctorId", "d1"}}, std::nullopt,
        QStringLiteral("n"), false, select));
    ASSERT_EQ(projected.size(), 2u);
    EXPECT_TRUE(sameFields(projected[0], {{"id", "b1"}, {"status", "pending"}, {"n", 1}}));
    EXPECT_TRUE(sameFields(projected[1], {{"id", "b3"}, {"status", "cancelled"}, {"n", 3}}));
    const QByteArray reply = waitFor(FirestoreRest::queryReply(c, token, {{"doctorId", "d1"}}, select, QStringLiteral("n")));
    // Filtering on doctorId does not bring it into the reply, and the stored "id" field stays out
    // because it was not selected.
    EXPECT_FALSE(reply.contains("doctorId") || reply.contains("forged"));
    // Fetching the raw reply and decoding it later must match queryCollection, which received the
    // same select list, down to the order of the rows.
    EXPECT_EQ(FirestoreRest::decodeQueryReply(reply, select), projected);
}

TEST_F(FirestoreRestTest, CommitWritesEverythingOrNothing)
{
    // d1 has to exist for the update in the commit, and its fee shows that fields not listed are
    // kept.
    emu().putDocument("doctors", "d1", json(R"({"name": {"stringValue": "Old"}, "fee": {"integerValue": "500"}})"));
    emu().putDocument("old", "x", json(R"({"a": {"booleanValue": true}})"));
    // One commit mixes the four kinds of write: create needs the document to be absent, update
    // needs it to be present, set writes either way and remove deletes.
    waitFor(FirestoreRest::commit({FirestoreWrite::create("receptionists", "r1", {{"name", "Asha"}, {"doctorId", "d1"}}),
                                      FirestoreWrite::update("doctors", "d1", {{"name", "New"}, {"receptionistId", "r1"}}),
                                      FirestoreWrite::set("index", "k", {{"doctorId", "d1"}}),
                                      FirestoreWrite::remove("old", "x")},
        token));
    EXPECT_TRUE(sameFields(waitFor(FirestoreRest::getDocument("doctors", "d1", token)).value(),
        {{"name", "New"}, {"fee", 500}, {"receptionistId", "r1"}}));
    EXPECT_TRUE(sameFields(waitFor(FirestoreRest::getDocument("receptionists", "r1", token)).value(),
        {{"name", "Asha"}, {"doctorId", "d1"}}));
    EXPECT_TRUE(emu().document("index", "k").has_value());
    EXPECT_FALSE(emu().document("old", "x").has_value());

    // A create over an existing document, or an update of a missing one, fails the whole commit.
    const QString exists = failureOf<FirestoreRestException>(FirestoreRest::commit(
        {FirestoreWrite::update("doctors", "d1", {{"name", "Newer"}}), FirestoreWrite::create("receptionists", "r1", {{"name", "B"}})},
        token));
    // The valid update comes first in the list, so a server that applied writes one by one would
    // already have changed d1 when the create failed.
    EXPECT_TRUE(exists.startsWith("Commit failed (409): ")) << exists.toStdString();
    const QString missing = failureOf<FirestoreRestException>(FirestoreRest::commit(
        {FirestoreWrite::set("index", "k2", {{"doctorId", "d2"}}), FirestoreWrite::update("doctors", "nope", {{"name", "X"}})},
        token));
    EXPECT_TRUE(missing.startsWith("Commit failed (404): ")) << missing.toStdString();
    // Neither valid half was kept: the name is still "New", not "Newer", and k2 was never stored.
    EXPECT_EQ(waitFor(FirestoreRest::getDocument("doctors", "d1", token))->get("name").toString(), "New");
    EXPECT_FALSE(emu().document("index", "k2").has_value());

    // Bad ids and empty updates are refused before anything is sent.
    const qsizetype before = requestCount();
    // The slash would split the id into two path segments.
    EXPECT_EQ(failureOf<FirestoreRestException>(FirestoreRest::commit({FirestoreWrite::set("a", "x/y", {{"n", 1}})}, token)),
        "Invalid document id");
    EXPECT_EQ(failureOf<FirestoreRestException>(FirestoreRest::commit({FirestoreWrite::update("a", "b", {})}, token)),
        "Update failed: no fields to update");
    EXPECT_EQ(requestCount(), before);
}

TEST_F(FirestoreRestTest, AWriteWhoseReplyIsLostIsReadBackBeforeItCountsAsFailed)
{
    using Fault = emu::Emulator::Fault;
    // One way for a commit to go wrong and what the caller should learn from it. Whether the data
    // was stored and what the client reports are checked apart.
    struct Case {
        const char* name;
        QString faultPath; // relative to the documents path
        Fault fault;
        bool stored;
        QString failure; // "" for success; else the start of the failure's text
        bool unknown;    // the failure is WriteOutcomeUnknown
    };
    // A status of 0 means the connection drops without an answer. The first four cases fault just
    // the commit, so the client can still read the documents back and settle the outcome. The last
    // faults the whole documents path, so the read-back fails too and the outcome stays unknown.
    const Case cases[] = {
        {"applied, reply lost", ":commit", Fault::appliedThenDropped(1), true, {}, false},
        {"not applied, connection dropped", ":commit", Fault(0, 0, {}, 1), false, "Network error: ", false},
        {"server error, not applied", ":commit", Fault(503, 0, {}, 1), false, "Commit failed (503): ", false},
        {"refused", ":commit", Fault(403, 0, {}, 1), false, "Commit failed (403): ", false},
        {"reply lost and nothing readable", "", Fault(0, 0, {}, 2), false, "Network error: ", true},
    };
    // The update in each commit needs d1 to exist, or the commit would fail with 404 for a reason
    // not under test.
    emu().putDocument("doctors", "d1", {});
    int n = 0;
    for (const Case& c : cases) {
        // A new id for each case, a1 to a5: the first case does store its account, and a second
        // create of it would be refused.
        const QString id = QStringLiteral("a%1").arg(++n);
        emu().setFault(docsPath() + c.faultPath, c.fault);
        // A marker rather than "", so that a failure with an empty text is not taken for success.
        QString text = QStringLiteral("<no failure>");
        bool unknown = false;
        try {
            waitFor(FirestoreRest::commit({FirestoreWrite::create("accounts", id, {{"name", "Asha"}, {"n", n}}),
                                              FirestoreWrite::update("doctors", "d1", {{"receptionistId", id}})},
                token));
        } catch (const WriteOutcomeUnknown& e) {
            // This handler stands before the one for AppException, so an unknown outcome is noted
            // even where it is an AppException as well.
            text = e.text();
            unknown = true;
        } catch (const AppException& e) {
            text = e.text();
        }
        // Faults and d1 are put back before the checks, so no case starts with leftovers of the
        // one before.
        emu().clearFaults();
        emu().putDocument("doctors", "d1", {});
        if (c.failure.isEmpty()) {
            EXPECT_EQ(text, "<no failure>") << c.name;
        } else {
            EXPECT_TRUE(text.startsWith(c.failure)) << c.name << ": " << text.toStdString();
        }
        EXPECT_EQ(unknown, c.unknown) << c.name;
        // A failure that is known says nothing was saved; an unknown one says to check.
        if (!c.failure.isEmpty() && !c.unknown && c.fault.status == 0) {
            // Reached for the dropped connection whose write was not applied. The 503 and 403
            // cases carry a status and are not held to this wording.
            EXPECT_TRUE(text.endsWith("Nothing was saved.")) << text.toStdString();
        }
        if (c.unknown) {
            EXPECT_TRUE(text.contains("may or may not have been saved")) << text.toStdString();
        }
        // Asks the emulator directly, so the answer does not depend on the client's own account of
        // the outcome.
        EXPECT_EQ(emu().document("accounts", id).has_value(), c.stored) << c.name;
        emu().clearRequests();
    }

    // A whole-document write by id likewise.
    emu().setFault(docsPath() + "/admins/", Fault::appliedThenDropped(1));
    // There is no expected failure to catch here: an exception from the wait would itself fail the
    // test.
    waitFor(FirestoreRest::createDocumentWithId("admins", "u1", {{"name", "Asha"}}, token));
    EXPECT_TRUE(emu().document("admins", "u1").has_value());
}

TEST_F(FirestoreRestTest, UpdateTimePreconditions)
{
    emu().putDocument("ambulances", "v1", json(R"({"status": {"stringValue": "available"}})"));
    // Unlike getDocument, this also returns the time of the last update, which later writes can
    // name as their precondition.
    const auto read = waitFor(FirestoreRest::readDocument("ambulances", "v1", token));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->fields.get("status").toString(), "available");
    EXPECT_FALSE(read->updateTime.isEmpty());
    EXPECT_FALSE(waitFor(FirestoreRest::readDocument("ambulances", "none", token)));

    // A verify write changes nothing and holds while the document is as read.
    waitFor(FirestoreRest::commit({FirestoreWrite::set("offers", "o1", {{"vehicle", "v1"}}),
                                      FirestoreWrite::verify("ambulances", "v1", read->updateTime)},
        token));
    // An unchanged time shows that verify does not count as a write. Otherwise checking a document
    // would make other readers' copies stale.
    EXPECT_EQ(waitFor(FirestoreRest::readDocument("ambulances", "v1", token))->updateTime, read->updateTime);
    // The time still matches, so this goes through. It also moves the document's update time,
    // which makes read->updateTime stale for the loop below.
    waitFor(FirestoreRest::commit(
        {FirestoreWrite::update("ambulances", "v1", {{"status", "on_trip"}}).unchangedSince(read->updateTime)}, token));

    // Once it changed, both refuse with the failed precondition and write nothing.
    for (FirestoreWrite stale : {FirestoreWrite::verify("ambulances", "v1", read->updateTime),
             FirestoreWrite::update("ambulances", "v1", {{"status", "available"}}).unchangedSince(read->updateTime)}) {
        try {
            // The write to o2 would succeed alone. It goes along to show that a stale partner
            // holds back the whole commit.
            waitFor(FirestoreRest::commit({FirestoreWrite::set("offers", "o2", {{"vehicle", "v1"}}), stale}, token));
            // Reached only if the commit did not throw.
            ADD_FAILURE() << "the stale write was applied";
        } catch (const FirestoreRestException& e) {
            EXPECT_TRUE(e.changedSinceRead()) << e.text().toStdString();
            EXPECT_TRUE(e.preconditionFailed());
            // Firestore answers a failed precondition with 400, as it does other bad requests, so
            // the status alone does not tell a caller to read again and retry.
            EXPECT_EQ(e.status(), 400);
        }
    }
    EXPECT_FALSE(emu().document("offers", "o2").has_value());
    EXPECT_EQ(emu().document("ambulances", "v1")->value("status").toObject().value("stringValue").toString(), "on_trip");
}

TEST_F(FirestoreRestTest, UnsafeDocumentIdsAreRefusedWithoutARequest)
{
    const QString c = QStringLiteral("admins");
    // As part of a URL, these would point elsewhere: an empty id names the collection itself, and
    // the dot segments climb to another path.
    for (const QString& bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("x/../../other")}) {
        const qsizetype before = requestCount();
        EXPECT_EQ(failureOf<FirestoreRestException>(FirestoreRest::getDocument(c, bad, token)), "Invalid document id");
        EXPECT_EQ(failureOf<FirestoreRestException>(FirestoreRest::createDocumentWithId(c, bad, {{"a", 1}}, token)),
            "Invalid document id");
        EXPECT_EQ(failureOf<FirestoreRestException>(FirestoreRest::updateDocument(c, bad, {{"a", 1}}, token)),
            "Invalid document id");
        // Still the same after a read, a create and an update, so the check runs ahead of the
        // network in all three.
        EXPECT_EQ(requestCount(), before) << bad.toStdString();
    }
    // Other characters reach the database as part of the id.
    const QString odd = QString::fromUtf8("a b?c=1&d#é%2F");
    // Each special character has to be percent-encoded: '?' would start the query and '#' the
    // fragment. The literal "%2F" must travel as "%252F", or the server would decode it to a
    // slash.
    waitFor(FirestoreRest::createDocumentWithId(c, odd, {{"a", 1}}, token));
    // The id as the server understood it, which a client that encoded and decoded wrongly in the
    // same way could not hide.
    EXPECT_EQ(emu().documentIds(c), QStringList{odd});
    EXPECT_EQ(*waitFor(FirestoreRest::getDocument(c, odd, token)), (ValueMap{{"a", 1}}));
    waitFor(FirestoreRest::updateDocument(c, odd, {{"b", 2}}, token));
    EXPECT_TRUE(sameFields(*waitFor(FirestoreRest::getDocument(c, odd, token)), {{"a", 1}, {"b", 2}}));
}

TEST_F(FirestoreRestTest, WritesThatJsonCannotHoldFailBeforeAnyRequest)
{
    const qsizetype before = requestCount();
    const QString c = QStringLiteral("bookings");
    // JSON has no form for NaN or infinity. The three calls place such a number in a plain field,
    // inside a list and in a query filter.
    EXPECT_THROW(waitFor(FirestoreRest::createDocument(c, {{"fee", std::nan("")}}, token)), AppException);
    EXPECT_THROW(waitFor(FirestoreRest::updateDocument(c, QStringLiteral("b"), {{"x", ValueList{HUGE_VAL}}}, token)),
        AppException);
    EXPECT_THROW(waitFor(FirestoreRest::queryCollection(c, token, {{"fee", -HUGE_VAL}})), AppException);
    // An empty update would replace the document with nothing: refused.
    EXPECT_THROW(waitFor(FirestoreRest::updateDocument(c, QStringLiteral("b"), {}, token)), FirestoreRestException);
    // One count for the whole test: none of the four calls may have sent a request.
    EXPECT_EQ(requestCount(), before);
}

TEST_F(FirestoreRestTest, RefusedRequestsCarryStatusAndBody)
{
    const QString c = QStringLiteral("bookings");
    const QString bad = QStringLiteral("not-a-token");
    // The prefix ends in "{" at the calls below, which shows that the server's JSON body follows
    // the status directly.
    const auto expectRefusal = [](const QString& text, const QString& prefix) {
        EXPECT_TRUE(text.startsWith(prefix)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("UNAUTHENTICATED"))) << text.toStdString();
    };
    expectRefusal(failureOf<FirestoreRestException>(FirestoreRest::queryCollection(c, bad)), "Query failed (401): {");
    expectRefusal(failureOf<FirestoreRestException>(FirestoreRest::createDocument(c, {{"a", 1}}, bad)), "Create failed (401): {");
    expectRefusal(failureOf<FirestoreRestException>(FirestoreRest::createDocumentWithId(c, QStringLiteral("x"), {{"a", 1}}, bad)),
        "Create failed (401): {");
    expectRefusal(failureOf<FirestoreRestException>(FirestoreRest::updateDocument(c, QStringLiteral("x"), {{"a", 1}}, bad)),
        "Update failed (401): {");
    // A failed read carries the status only.
    EXPECT_EQ(failureOf<FirestoreRestException>(FirestoreRest::getDocument(c, QStringLiteral("x"), bad)),
        "Failed to load document (401)");
    // The refused creates and the refused update left nothing behind.
    EXPECT_TRUE(emu().documentIds(c).isEmpty());
}

TEST_F(FirestoreRestTest, OnlyStatus200Succeeds)
{
    const QString c = QStringLiteral("bookings");
    // The body looks like a good create reply, with a name to take an id from, yet the 201 alone
    // makes it a failure. The text repeats the body unchanged.
    emu().setFault(docsPath(), emu::Emulator::Fault{201, 0, R"({"name":"a/b"})"});
    EXPECT_EQ(failureOf<FirestoreRestException>(FirestoreRest::createDocument(c, {{"a", 1}}, token)),
        R"(Create failed (201): {"name":"a/b"})");
    emu().clearFaults();
    // With no body the text ends right after the colon and the space. The fault covers the read
    // below as well.
    emu().setFault(docsPath(), emu::Emulator::Fault{204, 0, ""});
    EXPECT_EQ(failureOf<FirestoreRestException>(FirestoreRest::updateDocument(c, QStringLiteral("x"), {{"a", 1}}, token)),
        "Update failed (204): ");
    EXPECT_EQ(failureOf<FirestoreRestException>(FirestoreRest::getDocument(c, QStringLiteral("x"), token)),
        "Failed to load document (204)");
}

TEST_F(FirestoreRestTest, NonJsonSuccessRepliesFailAsFormatErrors)
{
    const QString c = QStringLiteral("bookings");
    // The document exists, so the failed read further down comes from the reply and not from a
    // missing document.
    emu().putDocument(c, QStringLiteral("x"), QJsonObject());
    // Status 200 with a web page, as a proxy in between might answer. The status check passes and
    // the parser has to notice.
    emu().setFault(docsPath(), emu::Emulator::Fault{200, 0, "<html>proxy</html>"});
    EXPECT_THROW(waitFor(FirestoreRest::queryCollection(c, token)), FormatException);
    EXPECT_THROW(waitFor(FirestoreRest::getDocument(c, QStringLiteral("x"), token)), FormatException);
    EXPECT_THROW(waitFor(FirestoreRest::createDocument(c, {{"a", 1}}, token)), FormatException);
    emu().clearFaults();
    // A stored double that is not a JSON number fails the whole read.
    emu().putDocument(c, QStringLiteral("nan"), json(R"({"v":{"doubleValue":"NaN"}})"));
    // Firestore's JSON writes this double as the string "NaN". The read fails as a whole and does
    // not return the document without the field.
    EXPECT_THROW(waitFor(FirestoreRest::getDocument(c, QStringLiteral("nan"), token)), FormatException);
}

TEST_F(FirestoreRestTest, QueryRepliesComeCompressedAndHaveTheirOwnLimit)
{
    const QString c = QStringLiteral("bookings");
    for (int i = 0; i < 40; ++i)
        emu().putDocument(c, QStringLiteral("b%1").arg(i), json(R"({"status":{"stringValue":"confirmed"},"note":{"stringValue":"Fever since two days"}})"));
    // No limit was passed, so all 40 documents have to come back.
    EXPECT_EQ(waitFor(FirestoreRest::queryCollection(c, token)).size(), 40u);
    EXPECT_EQ(emu().requests().last().headers.value(QStringLiteral("accept-encoding")), "gzip");
    // Google's APIs look for "gzip" in the user agent as well as in the accept-encoding header
    // before they compress a reply.
    EXPECT_TRUE(emu().requests().last().headers.value(QStringLiteral("user-agent")).contains(u"gzip"));

    // About 8 KB of JSON, far less on the wire: the limit holds for the inflated reply.
    const qint64 general = DeploymentSettings::instance().maxQueryReplyBytes;
    // 1024 * 1024 * 1024 bytes is 1 GB. The value is kept so that it can be put back at the end.
    EXPECT_EQ(general, qint64(1024) * 1024 * 1024);
    // 4 * 1024 is 4096 bytes, the "4 KB" in the message. The 40 documents inflate to about twice
    // that.
    DeploymentSettings::instance().maxQueryReplyBytes = 4 * 1024;
    EXPECT_EQ(failureOf<NetworkException>(FirestoreRest::queryCollection(c, token)),
        "Network error: The server's reply body exceeds the limit of 4 KB once decompressed");
    // It is the query's own: a document read keeps the general limit.
    emu().putDocument(c, QStringLiteral("big"), json(QByteArray(R"({"note":{"stringValue":")" + QByteArray(8000, 'x') + R"("}})").constData()));
    // The note alone is 8000 characters, well over the 4096 bytes now allowed for queries, and
    // still loads.
    EXPECT_EQ(waitFor(FirestoreRest::getDocument(c, QStringLiteral("big"), token))->get("note").toString().size(), 8000);
    // The settings outlive this test, so the small limit would otherwise reach later queries in
    // the same process.
    DeploymentSettings::instance().maxQueryReplyBytes = general;
}

TEST_F(FirestoreRestTest, UnreachableDatabaseReachesTheCallerAsNetworkError)
{
    // Finds a port with no listener: the probe takes a free one from the system, and leaving the
    // block closes it. A connection to it is then refused at once, with no timeout to wait for.
    quint16 deadPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        deadPort = probe.serverPort();
    }
    // Redirects the database alone. The token was issued before this, and pointAllAt() below
    // brings the client back to the emulator.
    DeploymentSettings::instance().firestoreEndpoint = QStringLiteral("http://127.0.0.1:%1").arg(deadPort);
    EXPECT_THROW(waitFor(FirestoreRest::queryCollection(QStringLiteral("bookings"), token)), NetworkException);
    EXPECT_THROW(waitFor(FirestoreRest::getDocument(QStringLiteral("bookings"), QStringLiteral("x"), token)), NetworkException);

    // A connection dropped without an answer too.
    DeploymentSettings::instance().pointAllAt(env.baseUrl());
    // Unlike the dead port, this accepts the connection and then closes it, which is a different
    // failure in the network layer but the same exception for the caller.
    emu().setFault(docsPath(), emu::Emulator::Fault{0, 0, {}});
    EXPECT_THROW(waitFor(FirestoreRest::createDocument(QStringLiteral("bookings"), {{"a", 1}}, token)), NetworkException);
}

} // namespace
