/*
 * Drives the air ambulance page with mouse clicks and edits, then checks the outcome in the rows
 * of the screen's model, in the labels on the page and in the documents the emulator holds. Each
 * test starts signed in, with the page just opened and its first load over. Row actions have no
 * widget to look up, so they are found by rectangle and clicked in the list's viewport. Writes and
 * reloads finish later than the click that starts them, so the tests wait for stored text, a
 * dialog count or a page state first. Faults set by request path make a load or a write fail.
 */
#include "ui_support.h"

#include "core/state/dialog_barrier.h"

#include "modules/air_ambulance/air_ambulance_controller.h"
#include "modules/air_ambulance/air_ambulance_screen.h"
#include "widgets/status_chips.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Path of the collection. Adding "/" and an id aims a fault at one document, so that loads and
// writes to other rows still work.
const QString kQueryDocs = QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents/air_ambulance_queries");

class AirAmbulanceTest : public UiTest {
protected:
    // The wait at the end matters: until the page shows rows, shownIds() gives an empty list and
    // there is no row action to click.
    void SetUp() override
    {
        UiTest::SetUp();
        signIn(QStringLiteral("admin@miravonte.in"));
        router().offAllNamed(QStringLiteral("/air-ambulance"));
        waitLoaded();
    }
    AirAmbulanceController* controller() { return Registry::instance().find<AirAmbulanceController>(); }
    // Null while another kind of page is current. The helpers below use the result unchecked, so
    // call them only while the air ambulance page is open.
    AirAmbulanceScreen* screen() { return qobject_cast<AirAmbulanceScreen*>(router().currentPage()); }
    // The controller is looked up anew in each round and may be null at first. A failed ASSERT
    // leaves only this helper; the failure is recorded, but the calling test runs on.
    void waitLoaded() { ASSERT_TRUE(waitUntil([&] { return controller() && !controller()->isLoading(); })); }

    // Answers with what the page shows, not with what the model holds. In any state other than
    // Rows the list is empty, so a failed load and a search without a match look alike here; the
    // labels tell them apart.
    QStringList shownIds()
    {
        QStringList ids;
        if (screen()->page()->state() != ListPage::State::Rows) return ids;
        for (int row = 0; row < screen()->model()->rowCount(); ++row) ids << screen()->model()->query(row).id;
        return ids;
    }
    QRect actionRect(const QString& id, const QString& action)
    {
        // Goes from the id to the model row and from there to the area of the action in that row.
        // An empty rectangle means that the row does not offer the action, which is how the tests
        // check for absence.
        return screen()->page()->actionRect(screen()->model()->rowOf(id), action);
    }
    void clickAction(const QString& id, const QString& action)
    {
        const QRect r = actionRect(id, action);
        // Without this check a missing action would turn into a click at some unrelated point of
        // the list.
        ASSERT_FALSE(r.isEmpty()) << (id + u' ' + action).toStdString();
        QTest::mouseClick(screen()->page()->view()->viewport(), Qt::LeftButton, {}, r.center());
    }
    QString stored(const QString& id, const QString& key)
    {
        const auto doc = emulator().document("air_ambulance_queries", id);
        return doc ? (*doc)[key].toObject()["stringValue"].toString() : QStringLiteral("<none>");
    }
    static void clickOutsideDialog()
    {
        DialogBarrier* barrier = DialogBarrier::top();
        ASSERT_NE(barrier, nullptr);
        // The point near the corner must belong to the barrier and not to the dialog on it, so
        // this holds as long as dialogs leave that corner free.
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    }
    QString count() { return find<QLabel>(QStringLiteral("airCount"))->text(); }
};

TEST_F(AirAmbulanceTest, ListsNewestFirstAndFiltersByChipAndSearch)
{
    // Newest first; the enquiry without a creation time comes last.
    EXPECT_EQ(shownIds(), QStringList({"aaq_001", "aaq_002", "aaq_003", "aaq_004", "aaq_008", "aaq_005", "aaq_006", "aaq_007"}));
    EXPECT_EQ(count(), "8 queries");

    click(find<StatusChip>(QStringLiteral("airChip_quoted")));
    EXPECT_EQ(shownIds(), QStringList({"aaq_003"}));
    EXPECT_TRUE(find<StatusChip>(QStringLiteral("airChip_quoted"))->isSelected());
    EXPECT_FALSE(find<StatusChip>(QStringLiteral("airChip_all"))->isSelected());

    // An unknown status shows only under "All".
    click(find<StatusChip>(QStringLiteral("airChip_all")));
    // The search works on top of the chosen chip. "All" has to be chosen again first: under
    // "quoted" only aaq_003 is left, and aaq_006 could not be found.
    auto* search = find<QLineEdit>(QStringLiteral("airSearch"));
    search->setText(QStringLiteral("  KOLKATA "));   // airport city, trimmed, case-blind
    EXPECT_EQ(shownIds(), QStringList({"aaq_006"}));
    search->setText(QStringLiteral("example.in"));    // e-mail is not searched
    EXPECT_EQ(shownIds(), QStringList());
    EXPECT_EQ(count(), "0 queries");
    EXPECT_EQ(find<QLabel>(QStringLiteral("airEmpty"))->text(), "No queries match your search");
    search->setText(QStringLiteral("rohan"));          // by name, not by the empty patient name
    EXPECT_EQ(shownIds(), QStringList({"aaq_002"}));
}

TEST_F(AirAmbulanceTest, StepsOneStatusAtATimeAndDeclinesAfterConfirmation)
{
    // Row actions follow the status: next step and Decline while open, notes only when closed.
    EXPECT_FALSE(actionRect("aaq_001", "airNext").isEmpty());
    EXPECT_TRUE(actionRect("aaq_005", "airNext").isEmpty());
    EXPECT_TRUE(actionRect("aaq_005", "airDecline").isEmpty());
    EXPECT_FALSE(actionRect("aaq_005", "airNotes").isEmpty());
    EXPECT_TRUE(actionRect("aaq_008", "airNext").isEmpty()); // outside the sequence: decline only
    EXPECT_FALSE(actionRect("aaq_008", "airDecline").isEmpty());

    clickAction("aaq_001", "airNext");
    ASSERT_TRUE(waitUntil([&] { return stored("aaq_001", "status") == "contacted" && !controller()->isLoading(); }));
    // The next click acts on the status the row shows, not on the stored one. Without this wait it
    // could step from the old status again instead of going on from "contacted" to "quoted".
    ASSERT_TRUE(waitUntil([&] { return screen()->model()->query(screen()->model()->rowOf("aaq_001")).status == "contacted"; }));
    clickAction("aaq_001", "airNext");
    ASSERT_TRUE(waitUntil([&] { return stored("aaq_001", "status") == "quoted"; }));

    // A click outside the confirmation closes it without a write.
    clickAction("aaq_004", "airDecline");
    ASSERT_NE(find<QWidget>(QStringLiteral("airDeclineDialog")), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("airDeclineText"))->text(),
        "Mark Farah Siddiqui's air ambulance request as declined? This cannot be undone within the app.");
    clickOutsideDialog();
    ASSERT_TRUE(waitUntil([&] { return router().openDialogCount() == 0; }));
    // Read after the dialog has gone, so that an unwanted write from the outside click would have
    // had its chance to show.
    EXPECT_EQ(stored("aaq_004", "status"), "confirmed");

    clickAction("aaq_004", "airDecline");
    click(find<QPushButton>(QStringLiteral("airDeclineConfirm")));
    EXPECT_EQ(router().openDialogCount(), 0); // closed before the write
    ASSERT_TRUE(waitUntil([&] { return stored("aaq_004", "status") == "declined"; }));

    // A refused step is told and leaves the row as it was.
    emulator().setFault(kQueryDocs + "/aaq_002", {403, 0, {}});
    clickAction("aaq_002", "airNext");
    // The notice marks the end of the refused write. Checking the stored status before it would
    // pass even if the request had not yet gone out.
    ASSERT_TRUE(waitUntil([&] { return notice().first == "Error"; }));
    EXPECT_EQ(stored("aaq_002", "status"), "contacted");
}

TEST_F(AirAmbulanceTest, NotesSaveTrimmedAndAFailedSaveKeepsTheDialog)
{
    clickAction("aaq_001", "airNotes");
    auto* text = find<QPlainTextEdit>(QStringLiteral("airNotesText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), "");
    // Two spaces on each side: the editor has to keep them after a failed save, while the stored
    // text has to lose them.
    text->setPlainText(QStringLiteral("  Called at 10am.  "));

    emulator().setFault(kQueryDocs + "/aaq_001", {500, 0, QByteArray("down")});
    click(find<QPushButton>(QStringLiteral("airNotesSave")));
    // isHidden() looks at the label's own flag, so the result does not depend on whether its
    // parents are on screen.
    ASSERT_TRUE(waitUntil([&] { return !find<QLabel>(QStringLiteral("airNotesError"))->isHidden(); }));
    EXPECT_TRUE(find<QLabel>(QStringLiteral("airNotesError"))->text().startsWith("Update failed (500)"));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("airNotesCancel"))->isEnabled());
    EXPECT_EQ(text->toPlainText(), "  Called at 10am.  ");
    // A form dialog does not close on a click outside.
    clickOutsideDialog();
    EXPECT_EQ(router().openDialogCount(), 1);

    // The same dialog, with its text untouched, is submitted a second time; only the fault has
    // gone.
    emulator().clearFaults();
    click(find<QPushButton>(QStringLiteral("airNotesSave")));
    ASSERT_TRUE(waitUntil([&] { return router().openDialogCount() == 0; }));
    EXPECT_EQ(stored("aaq_001", "adminNotes"), "Called at 10am.");

    // White space only stores an empty text, and the row offers "Add notes" again.
    clickAction("aaq_003", "airNotes");
    find<QPlainTextEdit>(QStringLiteral("airNotesText"))->setPlainText(QStringLiteral("   "));
    click(find<QPushButton>(QStringLiteral("airNotesSave")));
    // An absent field would read as empty too, so the stored text alone proves little. A failed
    // save keeps the dialog open, so the dialog count shows that the save went through.
    ASSERT_TRUE(waitUntil([&] { return stored("aaq_003", "adminNotes").isEmpty() && router().openDialogCount() == 0; }));
}

TEST_F(AirAmbulanceTest, AFailedLoadShowsRetryAndKeepsTheList)
{
    // Only the start of the path is given, so the fault meets the reload whatever documents
    // request it makes.
    emulator().setFault(QStringLiteral("/v1/projects/"), {503, 0, {}});
    click(find<QWidget>(QStringLiteral("airRefreshHeader")));
    // The error takes the place of the rows on the page, while the controller still holds the
    // eight queries it loaded before.
    ASSERT_TRUE(waitUntil([&] { return screen()->page()->state() == ListPage::State::Error; }));
    EXPECT_EQ(find<QLabel>(QStringLiteral("airError"))->text(), "Could not load queries. Try refreshing.");
    EXPECT_EQ(controller()->queries().size(), 8); // kept for when the load works again

    emulator().clearFaults();
    click(find<QWidget>(QStringLiteral("airRetry")));
    ASSERT_TRUE(waitUntil([&] { return screen()->page()->state() == ListPage::State::Rows; }));
    EXPECT_EQ(shownIds().size(), 8);
}

} // namespace
