/*
 * Drives the settlements page against the emulator, from the list of balances through the ledger
 * and settle dialogs to the stored payout. SetUp only signs in; a test calls open() itself, so
 * that documents and faults can be in place before the first load. Row actions are clicked by
 * doctor id, and results are read from the list models, the dialog's labels, the router's count of
 * open dialogs and the emulator's request log. The payout tests fix when a settlement batch may be
 * written and when the dialog may close: after a double press, during a slow write, after a
 * refusal and after a failure.
 */
#include "ui_support.h"

#include "core/state/dialog_barrier.h"
#include "modules/settlements/balance_row.h"
#include "modules/settlements/settlement_dialogs.h"
#include "modules/settlements/settlements_controller.h"
#include "modules/settlements/settlements_screen.h"
#include "widgets/list_page.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

const QString kDocs = QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents");
// A recorded payout adds one document to this collection, so comparing its ids before and after
// shows whether anything was stored.
const QString kBatches = QStringLiteral("settlement_batches");

class SettlementsUiTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        signIn(QStringLiteral("admin@miravonte.in"));
    }
    // The screen is checked first because the controller is reached through it. The wait ends when
    // loading stops, whether it succeeded or failed, which is why the failed first load can use
    // this helper too.
    void open()
    {
        router().offAllNamed(QStringLiteral("/settlements"));
        ASSERT_TRUE(screen());
        ASSERT_TRUE(waitUntil([this] { return !screen()->controller()->isLoading(); }));
    }
    SettlementsScreen* screen() const { return find<SettlementsScreen>(QStringLiteral("settlementsScreen")); }
    BalanceListModel* model() const { return screen()->model(); }
    // Names in row order, so comparing the list checks the sorting as well as the contents.
    QStringList names() const
    {
        QStringList out;
        for (int i = 0; i < model()->rowCount(); ++i) out << model()->balance(i).doctorName;
        return out;
    }
    // Clicks a row's action by the doctor's id.
    void clickAction(const QString& doctorId, const QString& action)
    {
        // rowOf() gives -1 for a doctor who has no row, for instance once nothing is owed.
        const int row = model()->rowOf(doctorId);
        ASSERT_GE(row, 0) << doctorId.toStdString();
        const QRect r = screen()->listPage()->actionRect(row, action);
        ASSERT_FALSE(r.isEmpty());
        QTest::mouseClick(screen()->listPage()->view()->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Clicks the topmost barrier 5 pixels in from its top-left corner, a point meant to lie clear
    // of the dialog itself.
    void clickOutside()
    {
        auto* barrier = DialogBarrier::top();
        ASSERT_TRUE(barrier);
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    }
    SettleDialog* settleDialog() const { return find<SettleDialog>(QStringLiteral("settleDialog")); }
    QStringList batches() { return emulator().documentIds(kBatches); }
    // Tests compare this with absolute numbers, because nothing before their own clicks commits.
    qsizetype commits() const { return requestsTo(QStringLiteral("POST"), QStringLiteral(":commit")).size(); }
    // Clears first, so a second call replaces the earlier reference instead of adding to it.
    void typeReference(const QString& text)
    {
        auto* ref = find<QLineEdit>(QStringLiteral("settleReference"));
        ASSERT_TRUE(ref);
        ref->clear();
        QTest::keyClicks(ref, text);
    }
};

TEST_F(SettlementsUiTest, ListsWhatIsOwedLargestFirst)
{
    open();
    EXPECT_EQ(screen()->listPage()->state(), ListPage::State::Rows);
    EXPECT_EQ(names(), (QStringList{"Dr. Rajesh Iyer", "Dr. Thomas Kurian", "Dr. Farah Siddiqui", "Dr. Meera Deshpande"}));
    // Row 2 is Dr. Farah Siddiqui. The amount keeps two decimals and has no thousands separator.
    EXPECT_EQ(model()->data(model()->index(2), BalanceListModel::BalanceTextRole).toString(),
              QStringLiteral("Pending balance: ₹1250.50"));
}

TEST_F(SettlementsUiTest, TheLedgerDialogShowsTheDoctorsEntriesAndClosesOnAClickOutside)
{
    open();
    clickAction(QStringLiteral("doc_thomas_kurian"), QStringLiteral("settlementLedger"));
    auto* dialog = find<LedgerDialog>(QStringLiteral("ledgerDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Ledger — Dr. Thomas Kurian"));
    auto* rows = find<QListView>(QStringLiteral("ledgerRows"));
    ASSERT_TRUE(waitUntil([&] { return rows->isVisible() && rows->model()->rowCount() == 3; }));
    clickOutside();
    // Either sign of closing ends the wait, since the widget may outlive its place in the router's
    // count. The count itself is then checked on its own.
    EXPECT_TRUE(waitUntil([this] { return !find<LedgerDialog>(QStringLiteral("ledgerDialog")) || router().openDialogCount() == 0; }));
    EXPECT_EQ(router().openDialogCount(), 0);
}

// A reload of an open ledger reports what changed: the scroll position and held rows stay.
TEST_F(SettlementsUiTest, AReloadOfTheLedgerKeepsItsPlace)
{
    const QString doctor = QStringLiteral("doc_thomas_kurian");
    const auto putEntry = [&](const QString& id, const QString& createdAt) {
        emulator().putDocument(QStringLiteral("doctor_fee_ledger"), id,
            QJsonObject{{"doctorId", typedString(doctor)}, {"type", typedString("credit")},
                        {"reason", typedString("consultation_fee")}, {"amount", QJsonObject{{"doubleValue", 10.0}}},
                        {"createdAt", typedString(createdAt)}, {"bookingId", typedString("bk_" + id)}});
    };
    // Numbers are padded to two digits, giving "extra_01" at "2025-01-01T10:00:00.000" up to
    // "extra_30" on the 30th, so the dates are well formed and sort correctly as text. With the
    // doctor's three existing entries the ledger has 33 rows.
    for (int i = 1; i <= 30; ++i)
        putEntry(QStringLiteral("extra_%1").arg(i, 2, 10, QLatin1Char('0')),
                 QStringLiteral("2025-01-%1T10:00:00.000").arg(i, 2, 10, QLatin1Char('0')));
    open();
    clickAction(doctor, QStringLiteral("settlementLedger"));
    auto* rows = find<QListView>(QStringLiteral("ledgerRows"));
    ASSERT_TRUE(waitUntil([&] { return rows->isVisible() && rows->model()->rowCount() == 33; }));
    auto* model = qobject_cast<LedgerListModel*>(rows->model());
    ASSERT_TRUE(model);
    // Checks the model's signals and indexes through both reloads and aborts the test at the first
    // inconsistency.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QScrollBar* bar = rows->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 300);
    bar->setValue(300);
    // A persistent index follows its row through insertions and removals but becomes invalid on a
    // reset, so it shows whether the reload updated the rows in place.
    const QPersistentModelIndex held(model->index(20));
    const QString heldId = model->entry(20).id;
    ASSERT_FALSE(heldId.isEmpty());
    // The spies are created after the first load, so they count signals from the reloads alone.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    SettlementsController* c = screen()->controller();
    const auto reload = [&] {
        c->run(c->loadLedgerForDoctor(doctor));
        return waitUntil([&] { return !c->isLedgerLoading() && rows->isVisible(); });
    };

    // Nothing changed in the store, so this reload must emit no row signals at all.
    ASSERT_TRUE(reload());
    EXPECT_EQ(bar->value(), 300);
    EXPECT_EQ(inserted.size() + removed.size() + resets.size(), 0);

    // One entry in and one out keep the count at 33. The new one sorts to the top and pushes the
    // held row from 20 to 21; "extra_01" has at least 29 newer entries above it, so its removal
    // happens below the held row.
    putEntry(QStringLiteral("newest"), QStringLiteral("2099-01-01T10:00:00.000"));
    emulator().removeDocument(QStringLiteral("doctor_fee_ledger"), QStringLiteral("extra_01"));
    ASSERT_TRUE(reload());
    EXPECT_EQ(model->rowCount(), 33);
    EXPECT_EQ(model->entry(0).id, QStringLiteral("newest"));
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(bar->value(), 300);
    ASSERT_TRUE(held.isValid());
    EXPECT_EQ(model->entry(held.row()).id, heldId);
}

TEST_F(SettlementsUiTest, MarkAsPaidRecordsOnePayoutAndClosesTheDialog)
{
    open();
    clickAction(QStringLiteral("doc_farah_siddiqui"), QStringLiteral("settlementSettle"));
    ASSERT_TRUE(settleDialog());
    EXPECT_EQ(settleDialog()->titleLabel()->text(), QStringLiteral("Settle Dr. Farah Siddiqui"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("settleAmount"))->text(), QStringLiteral("Amount to pay: ₹1250.50"));
    auto* pay = find<QPushButton>(QStringLiteral("settleMarkPaid"));

    // A reference of blanks does nothing.
    typeReference(QStringLiteral("   "));
    click(pay);
    // A write that should not happen cannot be waited for, so this gives a mistaken one time to
    // show up in the log.
    QTest::qWait(50);
    EXPECT_EQ(commits(), 0);
    EXPECT_TRUE(settleDialog());

    // Two quick presses record one payout.
    const QStringList before = batches();
    typeReference(QStringLiteral(" UTR-991 "));
    // This setting doesn't refuse the commit: the payout is still expected to be recorded. The
    // second press follows the first with no wait, and must not start a write of its own.
    emulator().setFault(kDocs + QStringLiteral(":commit"), {0, 200, {}, -1, true});
    click(pay);
    click(pay);
    ASSERT_TRUE(waitUntil([this] { return router().openDialogCount() == 0; }));
    EXPECT_EQ(commits(), 1);
    EXPECT_EQ(batches().size(), before.size() + 1);
    EXPECT_EQ(notice(), std::make_pair(QStringLiteral("Settled"), QStringLiteral("Doctor marked as paid.")));
    // The list is loaded again after the payout, and the row can be expected to be gone only once
    // that is done.
    ASSERT_TRUE(waitUntil([this] { return !screen()->controller()->isLoading(); }));
    EXPECT_EQ(model()->rowOf(QStringLiteral("doc_farah_siddiqui")), -1);
    EXPECT_EQ(model()->rowCount(), 3);
}

TEST_F(SettlementsUiTest, NothingClosesTheDialogWhileThePayoutIsWritten)
{
    open();
    clickAction(QStringLiteral("doc_meera_deshpande"), QStringLiteral("settlementSettle"));
    typeReference(QStringLiteral("UTR-5"));
    emulator().setFault(kDocs + QStringLiteral(":commit"), {0, 400, {}, -1, true});
    click(find<QPushButton>(QStringLiteral("settleMarkPaid")));
    // Accepts whichever comes first, the logged commit or the disabled button, so the checks below
    // run while the write is still going on.
    ASSERT_TRUE(waitUntil([this] { return commits() == 1 || !find<QPushButton>(QStringLiteral("settleCancel"))->isEnabled(); }));
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("settleCancel"))->isEnabled());
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("settleMarkPaid"))->isEnabled());
    clickOutside();
    // Gives a mistaken close time to take effect before the dialog is counted.
    QTest::qWait(20);
    EXPECT_EQ(router().openDialogCount(), 1);
    // With Cancel and the outside click both ruled out, the finished write is what closes the
    // dialog.
    ASSERT_TRUE(waitUntil([this] { return router().openDialogCount() == 0; }));
    EXPECT_EQ(commits(), 1);
}

TEST_F(SettlementsUiTest, APayoutRecordedElsewhereMeanwhileIsRefusedInTheDialog)
{
    open();
    clickAction(QStringLiteral("doc_rajesh_iyer"), QStringLiteral("settlementSettle"));
    // Another console records the payout while this dialog is open.
    emulator().putDocument(QStringLiteral("doctor_fee_ledger"), QStringLiteral("elsewhere"),
        QJsonObject{{"doctorId", typedString("doc_rajesh_iyer")}, {"type", typedString("debit")},
                    {"amount", QJsonObject{{"doubleValue", 3600.0}}}});
    // The dialog was opened on the old balance. The debit of 3600.00 brings it to zero, so the
    // payout has to be checked against the ledger as it is now, and the message must name ₹0.00.
    typeReference(QStringLiteral("UTR-2"));
    click(find<QPushButton>(QStringLiteral("settleMarkPaid")));
    auto* error = find<QLabel>(QStringLiteral("settleError"));
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    EXPECT_TRUE(error->text().contains(QStringLiteral("₹0.00"))) << error->text().toStdString();
    // The refusal comes before the write, so no commit is sent at all.
    EXPECT_EQ(commits(), 0);
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("settleCancel"))->isEnabled());
    EXPECT_EQ(router().openDialogCount(), 1);
}

TEST_F(SettlementsUiTest, AFailedWriteStaysInTheDialogAndWritesNothing)
{
    open();
    const QStringList before = batches();
    clickAction(QStringLiteral("doc_thomas_kurian"), QStringLiteral("settlementSettle"));
    typeReference(QStringLiteral("UTR-3"));
    emulator().setFault(kDocs + QStringLiteral(":commit"), {503, 0, QByteArray("unavailable")});
    click(find<QPushButton>(QStringLiteral("settleMarkPaid")));
    auto* error = find<QLabel>(QStringLiteral("settleError"));
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    EXPECT_TRUE(error->text().startsWith(QStringLiteral("Failed to record settlement: "))) << error->text().toStdString();
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("settleMarkPaid"))->isEnabled());
    // The reference stays in the field, so the user can press again without retyping it.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("settleReference"))->text(), QStringLiteral("UTR-3"));
    EXPECT_EQ(batches(), before);
    // Cancel closes it.
    click(find<QPushButton>(QStringLiteral("settleCancel")));
    EXPECT_TRUE(waitUntil([this] { return router().openDialogCount() == 0; }));
}

TEST_F(SettlementsUiTest, AFailedFirstLoadOffersRetry)
{
    // Set before open(), because the page starts its first load as soon as the route opens.
    emulator().setFault(kDocs + QStringLiteral(":runQuery"), {500, 0, {}, 1});
    open();
    EXPECT_EQ(screen()->listPage()->state(), ListPage::State::Error);
    EXPECT_EQ(notice(), std::make_pair(QStringLiteral("Error"), QStringLiteral("Failed to load balances")));
    // The fault was spent on the first load, so Retry gets all four balances.
    click(find<QPushButton>(QStringLiteral("settlementsRetry")));
    ASSERT_TRUE(waitUntil([this] { return screen()->listPage()->state() == ListPage::State::Rows; }));
    EXPECT_EQ(model()->rowCount(), 4);
}

} // namespace
