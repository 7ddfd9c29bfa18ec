// The labs page on the demo data: the laboratories tab with its form, and the lab bookings tab
// with the status chain, cancellation and the report upload.

#include "ui_support.h"

#include "core/http.h"
#include "modules/labs/lab_booking_row.h"
#include "services/firestore_rest.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

namespace {

// Drives the labs screen from its two tabs and compares what the widgets show with the documents,
// stored files and requests in the emulator. The fixture signs in, waits for the seeded labs and
// redirects http links to a local object, while the file dialog is replaced by a function that
// each upload test supplies. Booking tests must switch to the second tab first. Since rows are
// rebuilt after a write, tests poll and look widgets up again by name rather than keep pointers to
// them.
const QString kDocs = QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents");

// Receives the addresses handed to the system's URL handler.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    // Qt calls the handler by its method name through the meta-object, so the method must stay
    // invokable, keep this name and take one QUrl.
    Q_INVOKABLE void open(const QUrl& url) { opened.append(url); }
};

class LabsPage : public UiTest {
protected:
    // The URL handler is installed before the page can open a link. The wait at the end lets tests
    // click lab rows at once; if it fails, googletest skips the test body.
    void SetUp() override
    {
        UiTest::SetUp();
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
        signIn(QStringLiteral("admin@miravonte.in"));
        router().offAllNamed(QStringLiteral("/labs"));
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("labRow_lab_ayush_mys")) != nullptr; }));
    }
    // The handler and the picker outlive a test unless they are reset, while the catcher and
    // whatever a picker captured do not. Both are therefore released before the base class tears
    // down.
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        setReportPickerForTesting({});
        UiTest::TearDown();
    }

    // Gives the document as the emulator holds it, or an empty map when the id is unknown.
    ValueMap stored(const QString& collection, const QString& id)
    {
        const auto doc = emulator().document(collection, id);
        if (!doc) return {};
        return FirestoreRest::decodeDocumentFields(QJsonDocument(QJsonObject{{"fields", *doc}}).toJson());
    }
    // Compares the encoded forms, in which Firestore marks each value with its type, so a price
    // that turned from a double into an integer would count as a change. Parsing the text again
    // makes the comparison independent of key order.
    static bool sameFields(const ValueMap& a, const ValueMap& b)
    {
        const auto plain = [](const ValueMap& m) { return nlohmann::json::parse(FirestoreRest::encodeFields(m).dump()); };
        return plain(a) == plain(b);
    }
    void type(const QString& field, const QString& text)
    {
        auto* edit = find<QLineEdit>(field);
        ASSERT_NE(edit, nullptr) << field.toStdString();
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // A dialog that is hidden but still waiting for deletion counts as closed.
    bool dialogClosed(const char* name)
    {
        QWidget* d = find(QString::fromLatin1(name));
        return !d || !d->isVisible();
    }
    // For saves that are expected to succeed; the form's own error text is printed if the dialog
    // stays open. A failure returns from this helper, not from the test.
    void save()
    {
        click(find(QStringLiteral("labSubmit")));
        ASSERT_TRUE(waitUntil([&] { return dialogClosed("labFormDialog"); }))
            << find<QLabel>(QStringLiteral("labFormError"))->text().toStdString();
    }
    // Gives an empty string when the button does not exist, so waits can poll through the moment
    // when a row is being rebuilt.
    QString buttonText(const QString& name)
    {
        auto* b = find<QAbstractButton>(name);
        return b ? b->text() : QString();
    }
    QString statusOf(const QString& id) { return stored("bookings", id).get("status").toString(); }
    // Built from the source directory set at compile time, so the tests can run from any working
    // directory.
    QString fixture() const { return QStringLiteral(MIRAVONTE_SOURCE_DIR "/emulator/seed/files/lab-report-sample.pdf"); }
    // Empty when the file cannot be opened.
    QByteArray fixtureBytes() const
    {
        QFile f(fixture());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Every booking test starts here. The wait is needed because the bookings arrive after the tab
    // is shown.
    void openBookings()
    {
        click(find(QStringLiteral("bookingsTab")));
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("labBookingRow_bk_lab_0002")) != nullptr; }));
    }

    // Must live as long as it is registered as the http handler, that is from SetUp to TearDown.
    UrlCatcher catcher;
};

TEST_F(LabsPage, AddLabWithCatalogueAndHospital)
{
    click(find(QStringLiteral("addLabButton")));
    auto* submit = find<QPushButton>(QStringLiteral("labSubmit"));
    // The identifier is reserved asynchronously; the form can be submitted once it is shown.
    ASSERT_TRUE(waitUntil([&] { return find<QLabel>(QStringLiteral("labUid"))->text() == "LB7"; }));
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("testRemove_0"))->isEnabled()); // the last row stays

    type(QStringLiteral("labName"), QStringLiteral(" Zen Labs "));
    type(QStringLiteral("testName_0"), QStringLiteral("CBC"));
    type(QStringLiteral("testPrice_0"), QStringLiteral("499.5"));
    click(find(QStringLiteral("labAddTest")));
    type(QStringLiteral("testName_1"), QStringLiteral("Lipid"));
    type(QStringLiteral("testPrice_1"), QStringLiteral("six hundred"));
    click(find(QStringLiteral("labAddTest")));
    // The trailing space is deliberate: names are compared trimmed, so "CBC " clashes with row 0.
    type(QStringLiteral("testName_2"), QStringLiteral("CBC "));
    type(QStringLiteral("testPrice_2"), QStringLiteral("450"));
    click(submit);
    // A price that is not a number and a repeated name are errors of their rows; nothing is written.
    EXPECT_EQ(find<QLabel>(QStringLiteral("testError_1"))->text(), "Enter the price as a number, for example 499.5.");
    EXPECT_EQ(find<QLabel>(QStringLiteral("testError_2"))->text(), "This test is already in the catalog.");
    // Of two equal names only the later row is marked; the first keeps its place.
    EXPECT_TRUE(find<QLabel>(QStringLiteral("testError_0"))->isHidden());
    EXPECT_EQ(find<QLabel>(QStringLiteral("labFormError"))->text(), "Correct the marked tests.");
    EXPECT_TRUE(requestsTo("POST", "/documents/labs").isEmpty());

    type(QStringLiteral("testPrice_1"), QStringLiteral("600"));
    click(find(QStringLiteral("testRemove_2")));
    // The removed row is deleted later by Qt, so the deletion is forced before checking that its
    // field is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(find(QStringLiteral("testName_2")), nullptr);
    auto* hospital = find<QComboBox>(QStringLiteral("labHospital"));
    // The hospitals load separately from the form. Entry 0 is the unlinked choice, so a count
    // above 1 means at least one hospital has arrived.
    ASSERT_TRUE(waitUntil([&] { return hospital->isVisible() && hospital->count() > 1; }));
    EXPECT_EQ(hospital->itemText(0), "— Not linked —");
    const int ruby = hospital->findData(QStringLiteral("hsp_ruby_pune"));
    // findData gives -1 for an unknown id and 0 would be the unlinked choice, so a real hospital
    // needs an index above 0.
    ASSERT_GT(ruby, 0);
    EXPECT_EQ(hospital->itemText(ruby), "Deccan Ruby Hospital (HP2)");
    hospital->setCurrentIndex(ruby);
    // Qt emits activated for a user's choice, not for setCurrentIndex, so the test sends it by
    // hand.
    emit hospital->activated(ruby);
    click(find(QStringLiteral("labHomeCollection")));
    save();
    EXPECT_EQ(notice(), std::make_pair(QStringLiteral("Added"), QStringLiteral("Lab added.")));

    ValueMap lab;
    // If no lab carries LB7 the map stays empty and the checks below fail.
    for (const QString& id : emulator().documentIds("labs"))
        if (stored("labs", id).get("customUID").toString() == "LB7") lab = stored("labs", id);
    EXPECT_EQ(lab.get("name").toString(), "Zen Labs");
    EXPECT_EQ(lab.get("country").toString(), "India");
    ASSERT_EQ(lab.get("testPackages").toList().size(), 2u);
    EXPECT_EQ(lab.get("testPrices")["CBC"], Value(499.5));
    EXPECT_EQ(lab.get("testPrices")["Lipid"], Value(600.0));
    EXPECT_EQ(lab.get("hospitalId").toString(), "hsp_ruby_pune");
    // The plain name is stored, without the "(HP2)" that the list entry adds for display.
    EXPECT_EQ(lab.get("hospitalName").toString(), "Deccan Ruby Hospital");
    EXPECT_TRUE(lab.get("hasHomeCollection").isTrue());
    EXPECT_TRUE(lab.get("isActive").isTrue());
}

TEST_F(LabsPage, EditsKeepPricesAndUnknownHospitalLinks)
{
    // An unchanged save stores exactly what was there, prices with their decimals included.
    const ValueMap before = stored("labs", "lab_ayush_mys");
    click(find(QStringLiteral("labEdit_lab_ayush_mys")));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("testPrice_0"))->text(), "499.5");
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("testPrice_2"))->text(), "2499.75");
    // The save is held back until the hospital list is there, so the link is handled with the
    // directory loaded.
    ASSERT_TRUE(waitUntil([&] { return find<QComboBox>(QStringLiteral("labHospital"))->isVisible(); }));
    save();
    EXPECT_EQ(notice(), std::make_pair(QStringLiteral("Updated"), QStringLiteral("Lab updated.")));
    EXPECT_TRUE(sameFields(stored("labs", "lab_ayush_mys"), before));

    // A link to a hospital the directory no longer has shows as "(not found)" and is kept.
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("labEdit_lab_godavari_nsk")) != nullptr; }));
    click(find(QStringLiteral("labEdit_lab_godavari_nsk")));
    auto* hospital = find<QComboBox>(QStringLiteral("labHospital"));
    ASSERT_TRUE(waitUntil([&] { return hospital->isVisible(); }));
    // The name can come only from the lab's own document here, since no hospital in the directory
    // has that id.
    EXPECT_EQ(hospital->currentText(), "Godavari General Hospital (not found)");
    save();
    ValueMap after = stored("labs", "lab_godavari_nsk");
    EXPECT_EQ(after.get("hospitalId").toString(), "hsp_closed_nsk");
    EXPECT_EQ(after.get("hospitalName").toString(), "Godavari General Hospital");

    // Unlinking writes nulls; the switch writes isActive alone.
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("labEdit_lab_godavari_nsk")) != nullptr; }));
    click(find(QStringLiteral("labEdit_lab_godavari_nsk")));
    // Each opening builds its own form, so the earlier pointer must not be used again.
    hospital = find<QComboBox>(QStringLiteral("labHospital"));
    ASSERT_TRUE(waitUntil([&] { return hospital->isVisible(); }));
    hospital->setCurrentIndex(0);
    emit hospital->activated(0);
    save();
    after = stored("labs", "lab_godavari_nsk");
    // Checked apart from the null test because it tells a stored null from a field that was
    // removed.
    EXPECT_TRUE(after.contains("hospitalId"));
    EXPECT_TRUE(after.get("hospitalId").isNull());
    EXPECT_TRUE(after.get("hospitalName").isNull());
}

TEST_F(LabsPage, BookingWalksItsChainWithTheReportUpload)
{
    openBookings();
    // The seeded report of a "report_ready" booking is served by the file store.
    const QString seeded = stored("bookings", "bk_lab_0102").get("reportUrl").toString();
    // Fetching the link over HTTP proves that the stored address really leads to the file, byte
    // for byte.
    const HttpResponse served = waitFor(Http::send("GET", QUrl(seeded)));
    EXPECT_EQ(served.status, 200) << seeded.toStdString();
    EXPECT_EQ(served.body, fixtureBytes());

    const QString id = QStringLiteral("bk_lab_0002");
    EXPECT_EQ(buttonText("labStep_" + id), "Confirm");
    click(find("labStep_" + id));
    ASSERT_TRUE(waitUntil([&] { return buttonText("labStep_" + id) == "Mark sample collected"; }));
    EXPECT_EQ(statusOf(id), "confirmed");
    click(find("labStep_" + id));
    // At this stage the step button gives way to the upload button, so uploading is the way on to
    // "report_ready".
    ASSERT_TRUE(waitUntil([&] { return find("labUpload_" + id) != nullptr; }));
    EXPECT_EQ(statusOf(id), "sample_collected");
    EXPECT_EQ(find("labStep_" + id), nullptr);

    // Closing the file dialog without a choice changes nothing.
    setReportPickerForTesting([] { return QString(); });
    // Drops the requests made so far, so that the emptiness check covers this click alone.
    emulator().clearRequests();
    click(find("labUpload_" + id));
    // There is no event to wait for when nothing should happen; the pause gives an unwanted
    // request time to arrive.
    QTest::qWait(50);
    EXPECT_TRUE(emulator().requests().isEmpty());

    setReportPickerForTesting([this] { return fixture(); });
    click(find("labUpload_" + id));
    ASSERT_TRUE(waitUntil([&] { return notice().first == "Report uploaded"; }));
    EXPECT_EQ(notice().second, "Report linked to Rohan Gokhale.");
    // The file is stored under the booking's id, not under the name of the chosen file.
    EXPECT_EQ(emulator().object("lab_reports/bk_lab_0002.pdf"), fixtureBytes());
    const ValueMap booking = stored("bookings", id);
    EXPECT_EQ(booking.get("status").toString(), "report_ready");
    QString reportId;
    // The report's id is generated, so the document is found through its link back to the booking.
    for (const QString& r : emulator().documentIds("reports"))
        if (stored("reports", r).get("bookingId").toString() == id) reportId = r;
    ASSERT_FALSE(reportId.isEmpty());
    // Booking and report must hold the same address, or the two would open different files.
    EXPECT_EQ(stored("reports", reportId).get("fileUrl"), booking.get("reportUrl"));
    EXPECT_EQ(stored("reports", reportId).get("labCustomUID").toString(), "LB2");

    // The row now offers the report and the last step; the report opens with the system handler.
    ASSERT_TRUE(waitUntil([&] { return buttonText("labStep_" + id) == "Mark completed"; }));
    click(find("labReport_" + id));
    // Fatal on purpose: the next line reads element 0.
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].toString(), booking.get("reportUrl").toString());
    click(find("labStep_" + id));
    ASSERT_TRUE(waitUntil([&] { return statusOf(id) == "completed" && find("labStep_" + id) == nullptr; }));
    // The row must be back before the next check, since an absent row has no cancel button either.
    ASSERT_TRUE(waitUntil([&] { return find("labReport_" + id) != nullptr; }));
    EXPECT_EQ(find("labCancel_" + id), nullptr);
}

TEST_F(LabsPage, CancelKeepsTheReasonThroughAFailure)
{
    openBookings();
    const QString id = QStringLiteral("bk_lab_0101");
    click(find("labCancel_" + id));
    auto* confirm = find<QPushButton>(QStringLiteral("cancelLabConfirm"));
    auto* reason = find<QPlainTextEdit>(QStringLiteral("cancelLabReason"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_FALSE(confirm->isEnabled());
    // Spaces alone are not a reason, so the button stays disabled.
    QTest::keyClicks(reason, QStringLiteral("   "));
    EXPECT_FALSE(confirm->isEnabled());
    // Keys are added to what is there, so the box now holds three leading and two trailing spaces
    // around the words.
    QTest::keyClicks(reason, QStringLiteral("Patient travelling  "));
    EXPECT_TRUE(confirm->isEnabled());

    emulator().setFault(kDocs + "/bookings/" + id, {500, 0, QByteArray("no")});
    click(confirm);
    ASSERT_TRUE(waitUntil([&] {
        return find<QLabel>(QStringLiteral("cancelLabError"))->text().startsWith("Update failed (500)");
    }));
    EXPECT_FALSE(dialogClosed("cancelLabDialog"));
    // The box keeps the text exactly as typed; trimming happens in the stored value, checked after
    // the second attempt.
    EXPECT_EQ(reason->toPlainText(), "   Patient travelling  ");
    EXPECT_TRUE(confirm->isEnabled());
    EXPECT_EQ(statusOf(id), "confirmed");

    emulator().clearFaults();
    click(confirm);
    ASSERT_TRUE(waitUntil([&] { return dialogClosed("cancelLabDialog"); }));
    const ValueMap b = stored("bookings", id);
    EXPECT_EQ(b.get("status").toString(), "cancelled");
    EXPECT_EQ(b.get("cancelReason").toString(), "Patient travelling");
    // Asks for the row as well, because the cancel button is also absent while the list is being
    // rebuilt.
    ASSERT_TRUE(waitUntil([&] { return find("labBookingRow_" + id) && !find("labCancel_" + id); }));
}

TEST_F(LabsPage, RefusedAndFailedUploadsAreShownAndTheBookingStaysAsItWas)
{
    openBookings();
    const QString id = QStringLiteral("bk_lab_0001");
    QTemporaryDir dir;
    // The name ends in .pdf but the content is plain text, so the refusal has to come from looking
    // at the bytes.
    const QString text = dir.filePath(QStringLiteral("notes.pdf"));
    {
        // The inner scope closes the file, which writes it out before the upload reads it.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("just some notes");
    }
    setReportPickerForTesting([&] { return text; });
    click(find("labUpload_" + id));
    ASSERT_TRUE(waitUntil([&] { return notice().first == "Upload failed"; }));
    EXPECT_EQ(notice().second, "The chosen file is not a PDF document.");
    EXPECT_FALSE(emulator().object("lab_reports/bk_lab_0001.pdf").has_value());

    // The commit after a successful upload fails: shown, nothing linked, the button usable again.
    clearNoticesForTesting();
    setReportPickerForTesting([this] { return fixture(); });
    // The fault hits the commit and not the file transfer, so the upload gets as far as storing
    // the object.
    emulator().setFault(kDocs + ":commit", {500, 0, QByteArray("commit refused")});
    click(find("labUpload_" + id));
    // The title is the same as in the first half; the wait means something only because the
    // earlier notice was cleared.
    ASSERT_TRUE(waitUntil([&] { return notice().first == "Upload failed"; }));
    EXPECT_TRUE(notice().second.startsWith("Commit failed (500)")) << notice().second.toStdString();
    // Checked without a wait: the uploaded object must already be gone when the failure is shown.
    EXPECT_FALSE(emulator().object("lab_reports/bk_lab_0001.pdf").has_value()) << "nothing points at it";
    EXPECT_EQ(statusOf(id), "sample_collected");
    EXPECT_FALSE(stored("bookings", id).contains("reportUrl"));
    // Both the label and the enabled state must return, otherwise the user could not try again
    // from this row.
    ASSERT_TRUE(waitUntil([&] {
        auto* b = find<QPushButton>("labUpload_" + id);
        return b && b->isEnabled() && b->text() == "Upload report";
    }));
}

TEST_F(LabsPage, AReloadWhileTheFileDialogIsOpenDoesNotLoseTheUpload)
{
    openBookings();
    const QString id = QStringLiteral("bk_lab_0001");
    // A QPointer turns null when its widget is destroyed, which is how the test sees that the old
    // row is gone.
    QPointer<QWidget> row = find("labBookingRow_" + id);
    setReportPickerForTesting([&] {
        // The list reloads while the dialog is open: the row that opened it goes away.
        click(find(QStringLiteral("labBookingRefresh")));
        // Runs the event loop inside the picker, as an open file dialog would, while the click
        // that started the upload has not yet returned.
        waitUntil([&] { return row.isNull(); });
        return fixture();
    });
    click(find("labUpload_" + id));
    // Confirms that the row really went away before the upload continued; if the wait in the
    // picker had timed out, the test would prove nothing.
    EXPECT_TRUE(row.isNull());
    ASSERT_TRUE(waitUntil([&] { return notice().first == "Report uploaded"; })) << notice().second.toStdString();
    EXPECT_EQ(statusOf(id), "report_ready");
}

} // namespace

#include "test_labs_page.moc"
