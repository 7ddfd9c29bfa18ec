// Lab bookings against the emulator: the list, status steps, cancellation and report upload.

#include "core/clock.h"
#include "core/errors.h"
#include "core/http.h"
#include "core/state/registry.h"
#include "modules/auth/auth_controller.h"
#include "modules/labs/labs_controller.h"
#include "services/firestore_rest.h"
#include "test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ostream>

// Drives a LabsController against the emulator and checks both what the controller shows and what
// the emulator has stored or logged. The fixture loads the seed and fills in a signed-in session;
// each test then creates its own controller and loads the bookings before doing anything else.
// Expected failures are provoked by faults set on request paths, or by unsuitable files. Request
// counts cover everything since the log was last cleared, and clock overrides are set and removed
// inside the tests, so the order of those calls matters.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The bookings differ on purpose: b_old has its creation time as text, b_none has none, b_bare has
// no patient details, and b_appt is not a lab booking and must stay out of the list. The expected
// orders and filter results below depend on these values.
const char* kSeed = R"({
  "accounts": [{"email": "staff@miravonte.test", "password": "secret-1", "localId": "staff1"}],
  "collections": {
    "bookings": {
      "b_old":  {"bookingType": "lab", "patientName": "Old Text", "status": "completed",
                 "createdAt": "2026-01-05T09:00:00"},
      "b_none": {"bookingType": "lab", "patientName": "No Date", "status": "cancelled"},
      "b_new":  {"bookingType": "lab", "patientId": "pat_1", "patientName": "Lakshmi Narayan",
                 "contactNumber": "98455 98765", "labId": "lab_1", "labCustomUID": "LB1",
                 "status": "sample_collected", "createdAt": {"$ts": "2026-12-14T10:00:00Z"}},
      "b_mid":  {"bookingType": "lab", "patientName": "Rohan", "status": "pending",
                 "createdAt": {"$ts": "2026-06-01T10:00:00Z"}},
      "b_bare": {"bookingType": "lab", "status": "sample_collected", "createdAt": {"$ts": "2026-03-01T00:00:00Z"}},
      "b_appt": {"bookingType": "appointment", "patientName": "Not A Lab", "status": "pending"}
    }
  }
})";

// Stem of the database paths. Faults and counts append ":runQuery", ":commit" or a document path
// to it.
const QString kDocs = QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents");

class LabBookings : public ::testing::Test {
protected:
    // The session is written straight into the registered AuthController instead of signing in,
    // with an expiry an hour ahead. The uid matches the seeded account's localId. A failed ASSERT
    // here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(emu().loadSeedJson(kSeed)) << emu().lastError().toStdString();
        auth = &Registry::instance().putPermanent<AuthController>([] { return new AuthController; });
        auth->uid = QStringLiteral("staff1");
        auth->idToken = emu().idTokenFor(QStringLiteral("staff1"));
        auth->tokenExpiry = Clock::now().addSecs(3600);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { Registry::instance().resetForTesting(); }

    emu::Emulator& emu() { return env.emulator(); }
    // Reads the emulator's copy, not the controller's list, so it shows what was really written.
    // The raw fields are wrapped in a "fields" object because the decoder takes a whole document.
    // A missing document gives an empty map.
    ValueMap stored(const QString& collection, const QString& id)
    {
        const auto doc = emu().document(collection, id);
        if (!doc) return {};
        return FirestoreRest::decodeDocumentFields(QJsonDocument(QJsonObject{{"fields", *doc}}).toJson());
    }
    // The file is closed when f goes out of scope, so its bytes are on disk before the caller uses
    // the path. Reusing a name, as with r.pdf, overwrites the earlier content.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The path is matched by prefix, so passing kDocs alone covers all database paths, while kDocs
    // + ":commit" narrows it to commits.
    int count(const QString& method, const QString& prefix)
    {
        int n = 0;
        for (const auto& r : emu().requests()) n += r.method == method && r.path.startsWith(prefix);
        return n;
    }
    // Keeps the list's order, so comparing ids checks sorting as well as membership.
    static QStringList ids(const QList<LabBookingModel>& list)
    {
        QStringList out;
        for (const auto& b : list) out.append(b.id);
        return out;
    }

    EmulatorFixture env{false};
    AuthController* auth = nullptr;
    // Removed with the fixture, so files written by one test are not seen by the next.
    QTemporaryDir dir;
    const QByteArray pdf = QByteArrayLiteral("%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n");
};

TEST_F(LabBookings, LoadsLabBookingsNewestFirstAndFilters)
{
    LabsController c;
    waitFor(c.loadBookings());
    EXPECT_FALSE(c.isLoadingBookings());
    // Text creation times are read as dates; a missing one counts as 1 January 2000.
    EXPECT_EQ(ids(c.labBookings()), (QStringList{"b_new", "b_mid", "b_bare", "b_old", "b_none"}));

    // Status and search must both match: "cancelled" with "rohan" shows nothing because Rohan's
    // booking is pending. The search ignores case and outer spaces, and blanks alone mean no
    // search. It matches parts of the name, number and id: " B_MI " finds b_mid, and "98455 9"
    // finds 98455 98765. "unknown" finds b_bare, which has no patient name.
    struct Case { const char* status; const char* search; QStringList shown; };
    for (const Case& k : {Case{"all", "   ", {"b_new", "b_mid", "b_bare", "b_old", "b_none"}},
                          Case{"all", "LAKSHMI", {"b_new"}}, Case{"all", "98455 9", {"b_new"}},
                          Case{"all", " B_MI ", {"b_mid"}}, Case{"sample_collected", "", {"b_new", "b_bare"}},
                          Case{"sample_collected", "unknown", {"b_bare"}}, Case{"cancelled", "rohan", {}}}) {
        c.statusFilter.set(QString::fromLatin1(k.status));
        c.bookingSearchText.set(QString::fromLatin1(k.search));
        EXPECT_EQ(ids(c.filteredBookings()), k.shown) << k.status << " / " << k.search;
    }

    // A failed load is reported through bookingsError and keeps the five rows already loaded; the
    // next successful load empties the message.
    emu().setFault(kDocs + ":runQuery", {500});
    waitFor(c.loadBookings());
    EXPECT_EQ(c.bookingsError(), "Could not load lab bookings. Try refreshing.");
    EXPECT_EQ(c.labBookings().size(), 5);
    emu().clearFaults();
    waitFor(c.loadBookings());
    EXPECT_EQ(c.bookingsError(), "");
}

TEST_F(LabBookings, StepAndCancelWriteOnlyTheirKeys)
{
    LabsController c;
    waitFor(c.loadBookings());
    waitFor(c.setBookingStatus("b_mid", "confirmed"));
    EXPECT_EQ(emu().requests().last().method, "POST"); // the reload follows the write
    EXPECT_EQ(stored("bookings", "b_mid").get("status").toString(), "confirmed");
    // Index 1 is still b_mid, as the list is sorted by creation time and a status change does not
    // move it.
    EXPECT_EQ(c.labBookings()[1].status, "confirmed");

    // A local time without a zone, which is why the expected cancelledAt text has no offset. The
    // override is removed straight after the call so later steps read the real clock.
    Clock::setForTesting([] { return QDateTime(QDate(2026, 12, 17), QTime(18, 5, 9)); });
    waitFor(c.cancelBooking("b_mid", "  Patient travelling  "));
    Clock::setForTesting({});
    const ValueMap after = stored("bookings", "b_mid");
    EXPECT_EQ(after.get("status").toString(), "cancelled");
    EXPECT_EQ(after.get("cancelReason").toString(), "Patient travelling");
    EXPECT_EQ(after.get("cancelledAt").toString(), "2026-12-17T18:05:09.000");
    // The name survives because the cancellation updates its own fields and does not replace the
    // document.
    EXPECT_EQ(after.get("patientName").toString(), "Rohan");

    // The fault is on this one document's path. Only the first 18 characters, up to the status
    // code, are compared, so the rest of the message may vary.
    emu().setFault(kDocs + "/bookings/b_new", {403});
    EXPECT_EQ(failureOf<FirestoreRestException>(c.setBookingStatus("b_new", "report_ready")).left(18),
              "Update failed (403");
    EXPECT_EQ(stored("bookings", "b_new").get("status").toString(), "sample_collected");
}

TEST_F(LabBookings, UploadStoresTheFileAndLinksBookingAndReportInOneCommit)
{
    LabsController c;
    waitFor(c.loadBookings());
    // Drops the initial load from the log, so the counts below belong to the upload alone.
    emu().clearRequests();
    // Fixed in UTC so that the stored uploadedAt can be compared as an instant, whatever the
    // machine's time zone. The clock lambda holds a reference to it, so the override must go
    // before this variable does.
    const QDateTime at(QDate(2026, 12, 17), QTime(20, 0), QTimeZone::utc());
    Clock::setForTesting([&] { return at; });
    waitFor(c.uploadReport("b_new", file("report.pdf", pdf)));
    Clock::setForTesting({});

    // The file store holds the same bytes, as a PDF, under the booking's object name.
    EXPECT_EQ(emu().object("lab_reports/b_new.pdf"), pdf);
    int uploads = 0;
    for (const auto& r : emu().requests())
        if (r.path.startsWith("/v0/b/")) {
            ++uploads;
            EXPECT_EQ(r.headers.value("content-type"), "application/pdf");
        }
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(count("POST", kDocs + ":commit"), 1);
    // No separate PATCH may appear: a booking written outside the commit could be marked ready
    // without its report, or the reverse.
    EXPECT_EQ(count("PATCH", kDocs), 0);

    const ValueMap booking = stored("bookings", "b_new");
    EXPECT_EQ(booking.get("status").toString(), "report_ready");
    const QString url = booking.get("reportUrl").toString();
    const QStringList reports = emu().documentIds("reports");
    // Stops here if the count is wrong, since reports[0] is read next.
    ASSERT_EQ(reports.size(), 1);
    const ValueMap report = stored("reports", reports[0]);
    // Written in this key order, in one commit with the booking's update.
    QByteArray commitBody;
    for (const auto& r : emu().requests())
        if (r.path == kDocs + ":commit") commitBody = r.body;
    // ordered_json keeps the keys as they were sent; the plain json type would sort them and make
    // the order check below meaningless.
    const auto commit = nlohmann::ordered_json::parse(commitBody.toStdString());
    ASSERT_EQ(commit["writes"].size(), 2u);
    // The mask names just these two fields, so the commit leaves the booking's other fields as
    // they were.
    EXPECT_EQ(commit["writes"][0]["updateMask"]["fieldPaths"], nlohmann::ordered_json({"reportUrl", "status"}));
    QStringList order;
    for (const auto& [key, value] : commit["writes"][1]["update"]["fields"].items()) order.append(QString::fromStdString(key));
    EXPECT_EQ(order, (QStringList{"bookingId", "patientId", "patientName", "labId", "labCustomUID", "fileUrl", "type",
                                  "uploadedAt"}));
    EXPECT_EQ(report.get("bookingId").toString(), "b_new");
    EXPECT_EQ(report.get("patientId").toString(), "pat_1");
    EXPECT_EQ(report.get("patientName").toString(), "Lakshmi Narayan");
    EXPECT_EQ(report.get("labId").toString(), "lab_1");
    EXPECT_EQ(report.get("labCustomUID").toString(), "LB1");
    EXPECT_EQ(report.get("fileUrl").toString(), url);
    EXPECT_EQ(report.get("type").toString(), "lab_report");
    EXPECT_EQ(report.get("uploadedAt").toInstant(), at);

    // The list was reloaded, and the address opens the file without a session.
    EXPECT_EQ(c.labBookings()[0].status, "report_ready");
    EXPECT_EQ(c.labBookings()[0].reportUrl, url);
    EXPECT_TRUE(c.uploadingIds().isEmpty());
    // Sent directly with no token, using only the address stored in the booking.
    const HttpResponse opened = waitFor(Http::send("GET", QUrl(url)));
    EXPECT_EQ(opened.status, 200);
    EXPECT_EQ(opened.body, pdf);

    // A booking missing from the loaded list gives a record of empty texts but its id.
    emu().putDocument("bookings", "b_elsewhere", QJsonObject{{"bookingType", QJsonObject{{"stringValue", "lab"}}},
                                                              {"status", QJsonObject{{"stringValue", "sample_collected"}}}});
    waitFor(c.uploadReport("b_elsewhere", file("second.pdf", pdf)));
    // Two reports exist by now, so the new one is picked out by its bookingId.
    for (const QString& id : emu().documentIds("reports")) {
        const ValueMap r = stored("reports", id);
        if (r.get("bookingId").toString() != "b_elsewhere") continue;
        for (const char* key : {"patientId", "patientName", "labId", "labCustomUID"})
            EXPECT_EQ(r.get(key), Value(QString())) << key;
    }
}

TEST_F(LabBookings, AFailedCommitAfterTheUploadLeavesBookingAndReportsUntouched)
{
    LabsController c;
    waitFor(c.loadBookings());
    // Only the commit fails, so the file has already been stored when the error arrives and the
    // controller has to undo that step.
    emu().setFault(kDocs + ":commit", {500, 0, QByteArray("commit refused")});
    const QString failure = failureOf<FirestoreRestException>(c.uploadReport("b_new", file("r.pdf", pdf)));
    EXPECT_EQ(failure.left(20), "Commit failed (500):") << failure.toStdString();
    EXPECT_FALSE(emu().object("lab_reports/b_new.pdf").has_value()); // nothing points at it: deleted again
    // Together with the missing object, this shows that the file was removed by a request and not
    // simply never uploaded.
    EXPECT_EQ(count("DELETE", "/v0/b/"), 1);
    const ValueMap booking = stored("bookings", "b_new");
    EXPECT_EQ(booking.get("status").toString(), "sample_collected");
    EXPECT_FALSE(booking.contains("reportUrl"));
    EXPECT_TRUE(emu().documentIds("reports").isEmpty());
    EXPECT_TRUE(c.uploadingIds().isEmpty());
    // The log is not cleared in this test, so one query is the initial load and the second must
    // come from the failed upload.
    EXPECT_GE(count("POST", kDocs + ":runQuery"), 2); // reloaded after the failure too

    // The same booking can be uploaded again once the service answers.
    emu().clearFaults();
    waitFor(c.uploadReport("b_new", file("r.pdf", pdf)));
    EXPECT_EQ(stored("bookings", "b_new").get("status").toString(), "report_ready");
    EXPECT_EQ(emu().documentIds("reports").size(), 1);
    EXPECT_TRUE(emu().object("lab_reports/b_new.pdf").has_value());

    // A commit that was applied but whose reply was lost is a success: the file stays.
    emu().setFault(kDocs + ":commit", emu::Emulator::Fault::appliedThenDropped(1));
    waitFor(c.uploadReport("b_bare", file("r.pdf", pdf)));
    EXPECT_EQ(stored("bookings", "b_bare").get("status").toString(), "report_ready");
    EXPECT_TRUE(emu().object("lab_reports/b_bare.pdf").has_value());
    // One report for b_new and one for b_bare: the lost reply did not lead to a second record.
    EXPECT_EQ(emu().documentIds("reports").size(), 2);
}

TEST_F(LabBookings, RefusesFilesThatAreNotReportsAndASecondUploadOfTheSameBooking)
{
    LabsController c;
    waitFor(c.loadBookings());
    QByteArray big = pdf;
    // One byte over the limit. Padding with spaces keeps the PDF header, so size is the only
    // reason to refuse it; the other array sits exactly on the limit.
    big.resize(LabsController::kMaxReportBytes + 1, ' ');
    QByteArray limit = pdf;
    limit.resize(LabsController::kMaxReportBytes, ' ');
    struct Case { QString name; QByteArray bytes; const char* message; };
    // The .pdf name does not help: content decides, and an empty file counts as not a PDF.
    const Case cases[] = {
        {"notes.pdf", QByteArrayLiteral("plain text, not a document"), "The chosen file is not a PDF document."},
        {"empty.pdf", QByteArray(), "The chosen file is not a PDF document."},
        {"big.pdf", big, "The report is larger than 20 MB; choose a smaller PDF file."},
    };
    // Lets the check after the refusals prove that none of them, nor the missing file, caused a
    // request.
    emu().clearRequests();
    for (const Case& k : cases)
        EXPECT_EQ(failureOf<AppException>(c.uploadReport("b_new", file(k.name, k.bytes))), k.message) << k.name.toStdString();
    EXPECT_EQ(failureOf<AppException>(c.uploadReport("b_new", dir.filePath("missing.pdf"))).left(20),
              "Cannot open missing.");
    EXPECT_TRUE(emu().requests().isEmpty());

    // Exactly 20 MB is accepted; while it uploads, a second upload of the booking is refused.
    emu().setFault("/v0/b/", emu::Emulator::Fault(0, 300, {}, -1, true));
    bool done = false;
    // Started without waiting, because waitFor would finish this upload before the second could
    // overlap it. The booking must be marked as uploading as soon as start returns, since that
    // mark is what turns the second call away.
    Task<void> first = c.uploadReport("b_new", file("limit.pdf", limit));
    first.start([&] { done = true; });
    EXPECT_TRUE(c.uploadingIds().contains("b_new"));
    EXPECT_EQ(failureOf<AppException>(c.uploadReport("b_new", file("other.pdf", pdf))),
              "A report for this booking is being uploaded.");
    // Runs the event loop until the first upload completes, for at most 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    first.result();
    // The size is that of limit.pdf, so the refused other.pdf did not replace it.
    EXPECT_EQ(emu().object("lab_reports/b_new.pdf")->size(), limit.size());
    EXPECT_TRUE(c.uploadingIds().isEmpty());
}

} // namespace
