/*
 * Runs the settlements controller against the emulator's demo ledger: loading what each doctor is
 * owed, recording payouts and showing one doctor's ledger. Payout tests load the balances, pick
 * one and pass it to markAsPaid() with a reference and a batch id; the controller compares it with
 * the current ledger before it writes. Results are then checked in the emulator's documents as
 * well as in the controller. Balances are whole paise in the controller, while the documents hold
 * rupees as doubles.
 */
#include "core/clock.h"
#include "core/errors.h"
#include "core/state/notifications.h"
#include "modules/auth/auth_controller.h"
#include "modules/settlements/settlements_controller.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this by the namespace of its argument, so it stands outside the unnamed
// namespace. Without it a failed comparison would print the raw bytes of a balance.
void PrintTo(const DoctorBalance& b, std::ostream* os)
{
    *os << "{" << b.doctorId.toStdString() << ", " << b.doctorName.toStdString() << ", " << b.balancePaise << "}";
}

namespace {

// Adding ":commit" or ":runQuery" to this path aims a fault at writes or at queries alone, so a
// payout can pass its balance check and still fail to commit.
const QString kDocs = QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents");
const QString kLedger = QStringLiteral("doctor_fee_ledger");
const QString kBatches = QStringLiteral("settlement_batches");

class SettlementsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The account signed in here is the adm_super_01 that payouts record in markedBy and
        // createdBy.
        waitFor(auth.login(QStringLiteral("admin@miravonte.in"), QStringLiteral("demo1234")));
        controller.auth = &auth;
        // The requests of the login are forgotten, so each test counts its own.
        emu().clearRequests();
    }
    // Notices live outside the fixture, so they have to be cleared or they would carry over into
    // the next test.
    void TearDown() override { clearNoticesForTesting(); }

    emu::Emulator& emu() { return env.emulator(); }
    // The payout's failure text; "" when it was recorded.
    static QString failureOf(Task<void> payout)
    {
        try {
            // The task is handed over whole, and waitFor() rethrows the exception it ended with,
            // which is then turned into the text compared by the tests.
            waitFor(std::move(payout));
        } catch (...) {
            return errorText(std::current_exception());
        }
        return {};
    }
    // The ledger's amount comes first and the amount on screen second, both in paise.
    static QString balanceChanged(Paise now, Paise shown)
    {
        return QStringLiteral("The balance is now ₹%1, not ₹%2: nothing was recorded. Check the ledger before paying.")
            .arg(SettlementLedger::moneyText(now), SettlementLedger::moneyText(shown));
    }
    DoctorBalance balanceOf(const QString& doctorId)
    {
        for (const DoctorBalance& b : controller.balances())
            if (b.doctorId == doctorId) return b;
        // A doctor who is not in the list gives a default balance with an empty doctorId, which
        // the payout test uses to see that the doctor is gone.
        return {};
    }
    // Unwraps one typed Firestore field. An absent field gives an empty object, so reading its
    // stringValue yields empty text.
    QJsonObject field(const QJsonObject& doc, const char* key) { return doc.value(QLatin1String(key)).toObject(); }
    // Ledger documents that record a settlement debit of the batch.
    QList<QJsonObject> debitsOf(const QString& batchId)
    {
        // Documents are matched by batch id alone, whatever their type, so the caller checks the
        // type itself.
        QList<QJsonObject> out;
        for (const QString& id : emu().documentIds(kLedger)) {
            const QJsonObject doc = *emu().document(kLedger, id);
            if (field(doc, "settlementBatchId")["stringValue"].toString() == batchId) out.append(doc);
        }
        return out;
    }
    // Counts the commits that were requested, whether or not they succeeded.
    qsizetype commits()
    {
        qsizetype n = 0;
        for (const auto& r : env.emulator().requests())
            if (r.path.endsWith(QStringLiteral(":commit"))) ++n;
        return n;
    }
    // The amount is positive and in rupees; the type is what makes it lower the balance. For
    // example, 3600.0 takes off 360000 paise.
    void putDebit(const QString& id, const QString& doctorId, double amount)
    {
        emu().putDocument(kLedger, id,
            QJsonObject{{"doctorId", QJsonObject{{"stringValue", doctorId}}}, {"type", QJsonObject{{"stringValue", "debit"}}},
                        {"amount", QJsonObject{{"doubleValue", amount}}}});
    }

    // The controller keeps a pointer to auth and both talk to the emulator. Destruction runs from
    // the last member to the first, so this order keeps each alive until its users are gone.
    EmulatorFixture env;
    AuthController auth;
    SettlementsController controller;
};

TEST_F(SettlementsTest, BalancesOfTheDemoLedger)
{
    waitFor(controller.loadBalances());
    EXPECT_FALSE(controller.isLoading());
    EXPECT_EQ(controller.loadError(), "");
    // Credits and debits of the demo data: one doctor is settled, one refund cancels a credit.
    const QList<DoctorBalance> expected{{"doc_rajesh_iyer", "Dr. Rajesh Iyer", 360000},
        {"doc_thomas_kurian", "Dr. Thomas Kurian", 289960}, {"doc_farah_siddiqui", "Dr. Farah Siddiqui", 125050},
        {"doc_meera_deshpande", "Dr. Meera Deshpande", 120000}};
    // The lists are compared in order, so this also checks that the largest balance comes first.
    EXPECT_EQ(controller.balances(), expected);
}

TEST_F(SettlementsTest, APayoutWritesTheBatchAndItsDebitTogetherAndClearsTheBalance)
{
    // The clock is frozen so that the batch id, which is made from the time, can be predicted. It
    // is released before the payout runs.
    Clock::setForTesting([] { return QDateTime(QDate(2026, 12, 17), QTime(15, 4, 5, 6)); });
    waitFor(controller.loadBalances());
    const DoctorBalance thomas = balanceOf(QStringLiteral("doc_thomas_kurian"));
    const QString batchId = SettlementsController::newBatchId();
    Clock::setForTesting({});
    // The id carries milliseconds since the epoch. At 15:04:05.006 its last four digits are 5006,
    // which shows that the milliseconds are not dropped.
    EXPECT_EQ(batchId, QStringLiteral("batch_") + QString::number(QDateTime(QDate(2026, 12, 17), QTime(15, 4, 5, 6)).toMSecsSinceEpoch()));

    ASSERT_EQ(failureOf(controller.markAsPaid(thomas, QStringLiteral("UTR-77"), batchId)), "");
    // Batch and debit travel in one commit, so a failure cannot leave one without the other.
    EXPECT_EQ(commits(), 1);

    const auto batch = emu().document(kBatches, batchId);
    ASSERT_TRUE(batch);
    // QJsonObject returns its keys sorted, hence the alphabetical list. An extra field would fail
    // this as surely as a lost one.
    EXPECT_EQ(batch->keys(), (QStringList{"amount", "doctorId", "doctorName", "markedBy", "paidAt", "paymentReference", "status"}));
    // 289960 paise become 2899.6 rupees, without rounding to whole rupees.
    EXPECT_EQ(field(*batch, "amount")["doubleValue"].toDouble(), 2899.6);
    EXPECT_EQ(field(*batch, "doctorId")["stringValue"].toString(), "doc_thomas_kurian");
    EXPECT_EQ(field(*batch, "doctorName")["stringValue"].toString(), "Dr. Thomas Kurian");
    EXPECT_EQ(field(*batch, "status")["stringValue"].toString(), "paid");
    EXPECT_EQ(field(*batch, "paymentReference")["stringValue"].toString(), "UTR-77");
    EXPECT_EQ(field(*batch, "markedBy")["stringValue"].toString(), "adm_super_01");
    // The time is stored as text and not as a Firestore timestamp, so it is parsed here to prove
    // that it is a valid date.
    EXPECT_TRUE(QDateTime::fromString(field(*batch, "paidAt")["stringValue"].toString(), Qt::ISODateWithMs).isValid());

    const auto debits = debitsOf(batchId);
    ASSERT_EQ(debits.size(), 1);
    const QJsonObject& d = debits.first();
    EXPECT_EQ(field(d, "amount")["doubleValue"].toDouble(), 2899.6);
    EXPECT_EQ(field(d, "type")["stringValue"].toString(), "debit");
    EXPECT_EQ(field(d, "reason")["stringValue"].toString(), "settlement_paid");
    // A settlement belongs to no single booking, so this field holds a fixed marker.
    EXPECT_EQ(field(d, "bookingId")["stringValue"].toString(), "SETTLEMENT_BATCH");
    EXPECT_EQ(field(d, "doctorId")["stringValue"].toString(), "doc_thomas_kurian");
    EXPECT_EQ(field(d, "createdBy")["stringValue"].toString(), "adm_super_01");
    // The whole typed values are compared, so both documents must carry the same moment in the
    // same form.
    EXPECT_EQ(field(d, "createdAt"), field(*batch, "paidAt"));

    // The balances are loaded again after a payout, so the list is read only once that load has
    // ended.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !controller.isLoading(); }));
    EXPECT_EQ(balanceOf(QStringLiteral("doc_thomas_kurian")).doctorId, ""); // paid off: gone from the list
    EXPECT_EQ(controller.balances().size(), 3);
}

TEST_F(SettlementsTest, TwoPressesWriteOneBatch)
{
    waitFor(controller.loadBalances());
    const DoctorBalance farah = balanceOf(QStringLiteral("doc_farah_siddiqui"));
    emu().setFault(kDocs + QStringLiteral(":commit"), {0, 200, {}, -1, true}); // a slow answer
    // The two payouts have different batch ids, so the refusal of the second must depend on the
    // doctor and not on a repeated id.
    Task<void> first = controller.markAsPaid(farah, QStringLiteral("R1"), QStringLiteral("batch_1"));
    Task<void> second = controller.markAsPaid(farah, QStringLiteral("R1"), QStringLiteral("batch_2"));
    bool firstDone = false;
    // The first payout must be started before the second is waited for; the delayed commit then
    // keeps it open while the second tries.
    first.start([&] { firstDone = true; });
    const QString failure2 = failureOf(std::move(second));
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstDone; }));
    // result() would rethrow a failure of the first payout, which the done flag alone does not
    // show.
    EXPECT_NO_THROW(first.result());
    EXPECT_EQ(failure2, "Failed to record settlement: A payout to this doctor is being recorded.");
    EXPECT_EQ(emu().documentIds(kBatches).filter(QStringLiteral("batch_")).size(), 3); // the demo's two and this one
    EXPECT_TRUE(emu().document(kBatches, QStringLiteral("batch_1")));
    EXPECT_FALSE(emu().document(kBatches, QStringLiteral("batch_2")));

    // Once paid, the same stale balance is refused: the ledger now says 0.
    emu().clearFaults();
    // farah is still the copy taken before the payout and says 125050 paise, while the ledger now
    // gives 0. The message must name both.
    EXPECT_EQ(failureOf(controller.markAsPaid(farah, QStringLiteral("R1"), QStringLiteral("batch_3"))),
              balanceChanged(0, farah.balancePaise));
    EXPECT_FALSE(emu().document(kBatches, QStringLiteral("batch_3")));
}

TEST_F(SettlementsTest, ABalanceChangedSinceItWasShownIsNotPaid)
{
    waitFor(controller.loadBalances());
    // Both balances are copied before the ledger changes below, so they are out of date by the
    // time they are paid.
    const DoctorBalance rajesh = balanceOf(QStringLiteral("doc_rajesh_iyer"));
    const DoctorBalance meera = balanceOf(QStringLiteral("doc_meera_deshpande"));
    // Another console paid Dr. Iyer; a new fee reached Dr. Deshpande.
    putDebit(QStringLiteral("other_console"), QStringLiteral("doc_rajesh_iyer"), 3600.0);
    // This entry has no type and counts as a credit: 120000 paise plus 0.25 rupees make 120025.
    emu().putDocument(kLedger, QStringLiteral("new_fee"),
        QJsonObject{{"doctorId", QJsonObject{{"stringValue", "doc_meera_deshpande"}}}, {"amount", QJsonObject{{"doubleValue", 0.25}}}});
    emu().clearRequests();

    EXPECT_EQ(failureOf(controller.markAsPaid(rajesh, QStringLiteral("UTR1"), QStringLiteral("batch_a"))),
              balanceChanged(0, rajesh.balancePaise));
    // A balance that grew is refused just like one that shrank; any difference stops the payout.
    EXPECT_EQ(failureOf(controller.markAsPaid(meera, QStringLiteral("UTR2"), QStringLiteral("batch_b"))),
              balanceChanged(120025, meera.balancePaise));
    // The comparison comes before the write, so not even a refused commit may be seen.
    EXPECT_EQ(commits(), 0);
    EXPECT_FALSE(emu().document(kBatches, QStringLiteral("batch_a")));
    EXPECT_TRUE(debitsOf(QStringLiteral("batch_b")).isEmpty());
}

TEST_F(SettlementsTest, AFailedCommitWritesNothing)
{
    waitFor(controller.loadBalances());
    const qsizetype ledgerSize = emu().documentIds(kLedger).size();
    emu().setFault(kDocs + QStringLiteral(":commit"), {500, 0, QByteArray("commit refused")});
    // The balance is still current, so the payout gets past the ledger check and fails at the
    // commit itself.
    const QString failure = failureOf(controller.markAsPaid(balanceOf(QStringLiteral("doc_thomas_kurian")),
                                                            QStringLiteral("U"), QStringLiteral("batch_x")));
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Failed to record settlement: "))) << failure.toStdString();
    EXPECT_TRUE(failure.contains(QStringLiteral("500"))) << failure.toStdString();
    EXPECT_FALSE(emu().document(kBatches, QStringLiteral("batch_x")));
    // Together with the absent batch, the unchanged size shows that no debit was left behind.
    EXPECT_EQ(emu().documentIds(kLedger).size(), ledgerSize);
    EXPECT_EQ(controller.balances().size(), 4);
}

TEST_F(SettlementsTest, AFailedLoadKeepsTheListAndSaysSo)
{
    waitFor(controller.loadBalances());
    // The amount is text and not a number. One such entry fails the whole load instead of being
    // left out, since a balance computed without it could be wrong.
    emu().putDocument(kLedger, QStringLiteral("bad"), QJsonObject{{"doctorId", QJsonObject{{"stringValue", "x"}}},
                                                                   {"amount", QJsonObject{{"stringValue", "500"}}}});
    waitFor(controller.loadBalances());
    EXPECT_EQ(controller.balances().size(), 4);
    EXPECT_EQ(controller.loadError(), "Failed to load balances");
    // The bad entry is removed first, so the next failure comes from the fault alone. That fault
    // covers one request, which lets the last load succeed and clear the message.
    emu().removeDocument(kLedger, QStringLiteral("bad"));
    emu().setFault(kDocs + QStringLiteral(":runQuery"), {503, 0, {}, 1});
    waitFor(controller.loadBalances());
    EXPECT_EQ(controller.loadError(), "Failed to load balances");
    waitFor(controller.loadBalances());
    EXPECT_EQ(controller.loadError(), "");
}

TEST_F(SettlementsTest, TheLedgerOfTheLastRequestedDoctorWins)
{
    // The first request answers late; the second doctor's ledger must stay.
    emu().setFault(kDocs + QStringLiteral(":runQuery"), {0, 300, {}, 1, true});
    // Only the first query is delayed, so the request made first finishes last.
    Task<void> slow = controller.loadLedgerForDoctor(QStringLiteral("doc_rajesh_iyer"));
    bool slowDone = false;
    slow.start([&] { slowDone = true; });
    waitFor(controller.loadLedgerForDoctor(QStringLiteral("doc_thomas_kurian")));
    // The slow reply has to arrive before the checks, or they would pass without its late result
    // ever having been handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return slowDone; }));
    ASSERT_EQ(controller.ledger().size(), 3);
    EXPECT_EQ(controller.ledger().first().bookingId, "bk_apt_0098"); // newest first
    EXPECT_EQ(SettlementLedger::entryAmountText(controller.ledger()[1]), QStringLiteral("+₹1499.60"));
    // The flag must be down after both requests have ended, whichever finished last.
    EXPECT_FALSE(controller.isLedgerLoading());

    emu().setFault(kDocs + QStringLiteral(":runQuery"), {500, 0, {}});
    waitFor(controller.loadLedgerForDoctor(QStringLiteral("doc_rajesh_iyer")));
    // A failed ledger load empties the list, unlike a failed load of the balances. The old entries
    // belong to another doctor and would be read as those of the one just requested.
    EXPECT_TRUE(controller.ledger().isEmpty());
    EXPECT_EQ(controller.ledgerError(), "Failed to load ledger");
}

} // namespace
