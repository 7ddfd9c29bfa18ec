/*
 * Loads the doctors' balances and single ledgers from the database and records payouts, publishing
 * what it reads through observables. The two loads each draw a serial before their first
 * suspension and test it before publishing, so a slow older load cannot overwrite a newer one. A
 * payout rereads the balance, commits its two documents only if nothing moved, and then starts a
 * balance reload. Load failures end in an error observable and a notice, while payout failures are
 * thrown to the caller.
 */
#include "modules/settlements/settlements_controller.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/local_time.h"
#include "core/state/notifications.h"
#include "core/state/registry.h"
#include "core/worker.h"
#include "modules/auth/auth_controller.h"
#include "services/firestore_rest.h"

#include <QRandomGenerator>

namespace {

const QString kLedger = QStringLiteral("doctor_fee_ledger");
const QString kBatches = QStringLiteral("settlement_batches");

// A document id as the database makes them: 20 letters and digits.
QString newDocumentId()
{
    // The alphabet has 62 characters and bounded(62) yields 0 to 61, so the terminating zero is
    // never picked. Both numbers must change together.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    for (int i = 0; i < 20; ++i) id += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]);
    return id;
}

ValueMap doctorFilter(const QString& doctorId) { return ValueMap{{QStringLiteral("doctorId"), doctorId}}; }

// Built outside the coroutines: brace lists may not live across a suspension.
std::vector<FirestoreWrite> payoutWrites(const DoctorBalance& b, const QString& reference, const QString& batchId,
                                         const QString& uid, const QString& at)
{
    // Stored in rupees like the other ledger amounts: 149960 paise become 1499.6, which paiseOf
    // rounds back to 149960. The debit therefore cancels the balance exactly.
    const double amount = b.balance();
    ValueMap batch{{QStringLiteral("doctorId"), b.doctorId},
                   {QStringLiteral("doctorName"), b.doctorName},
                   {QStringLiteral("amount"), amount},
                   {QStringLiteral("status"), QStringLiteral("paid")},
                   {QStringLiteral("paymentReference"), reference},
                   {QStringLiteral("paidAt"), at},
                   {QStringLiteral("markedBy"), uid}};
    // The amount stays positive, since the type "debit" is what makes sumAll subtract it.
    // settlementBatchId ties the entry to its batch, and a fixed text fills bookingId because the
    // payout covers the whole balance, not one booking.
    ValueMap debit{{QStringLiteral("doctorId"), b.doctorId},
                   {QStringLiteral("doctorName"), b.doctorName},
                   {QStringLiteral("bookingId"), QStringLiteral("SETTLEMENT_BATCH")},
                   {QStringLiteral("type"), QStringLiteral("debit")},
                   {QStringLiteral("reason"), QStringLiteral("settlement_paid")},
                   {QStringLiteral("amount"), amount},
                   {QStringLiteral("settlementBatchId"), batchId},
                   {QStringLiteral("createdAt"), at},
                   {QStringLiteral("createdBy"), uid}};
    std::vector<FirestoreWrite> writes;
    // The batch takes the caller's id, which the debit already refers to; the debit gets a new id
    // of its own. Both travel in one list so that a single commit carries them.
    writes.push_back(FirestoreWrite::create(kBatches, batchId, std::move(batch)));
    writes.push_back(FirestoreWrite::create(kLedger, newDocumentId(), std::move(debit)));
    return writes;
}

} // namespace

SettlementsController::SettlementsController() : auth(Registry::instance().find<AuthController>()) {}

void SettlementsController::onInit() { scope.launch(loadBalances()); }

QString SettlementsController::newBatchId()
{
    return QStringLiteral("batch_") + QString::number(Clock::now().toMSecsSinceEpoch());
}

Task<void> SettlementsController::loadBalances()
{
    // Taken before any suspension, so serials follow the order in which the loads began, not the
    // order in which their answers arrive.
    const quint64 serial = balanceLoads_.next();
    isLoading.set(true);
    try {
        const QString token = co_await freshToken(auth);
        // No doctor filter: the whole ledger is read, limited to the fields that the sums use.
        auto query = FirestoreRest::queryCollection(kLedger, token, ValueMap(), std::nullopt, std::nullopt, false,
                                                    SettlementLedger::balanceFields());
        std::vector<ValueMap> docs = co_await query;
        // The documents move into the closure, so the work off this thread owns its input and
        // touches nothing of the controller.
        auto sum = offThread([docs = std::move(docs)] { return SettlementLedger::balancesOf(docs); });
        QList<DoctorBalance> sums = co_await sum;
        // A superseded load leaves without clearing isLoading, because the newer load is still
        // running and will clear it itself.
        if (!balanceLoads_.isLatest(serial)) co_return;
        loadError.set(QString());
        balances.set(std::move(sums));
    } catch (...) {
        // The failure of a superseded load is dropped too, with no notice, as its result would not
        // have been used.
        if (!balanceLoads_.isLatest(serial)) co_return;
        // The list keeps what it held.
        loadError.set(QStringLiteral("Failed to load balances"));
        showNotice(QStringLiteral("Error"), QStringLiteral("Failed to load balances"), NoticeKind::Failure,
                   NoticePosition::Top);
    }
    // Cleared last, so whoever redraws on this change finds the balances and the error already
    // settled.
    isLoading.set(false);
}

Task<void> SettlementsController::loadLedgerForDoctor(QString doctorId)
{
    const quint64 serial = ledgerLoads_.next();
    // Loading first: an open ledger keeps its rows until the new ones arrive.
    isLedgerLoading.set(true);
    ledgerDoctorId = doctorId;
    // Emptied at once, so the rows of a doctor requested earlier do not stay held under the new
    // ledgerDoctorId.
    ledger.set({});
    ledgerError.set(QString());
    try {
        // The query below names no field list, since the view also needs the reason, booking, date
        // and id that the balance sums ignore.
        const QString token = co_await freshToken(auth);
        const std::vector<ValueMap> docs =
            co_await FirestoreRest::queryCollection(kLedger, token, doctorFilter(doctorId));
        // An entry of the wrong kind throws here and is reported like a failed query: no part of
        // the ledger is published.
        QList<LedgerEntry> entries = SettlementLedger::ledgerOf(docs);
        if (!ledgerLoads_.isLatest(serial)) co_return;
        ledger.set(std::move(entries));
    } catch (...) {
        if (!ledgerLoads_.isLatest(serial)) co_return;
        ledger.set({});
        ledgerError.set(QStringLiteral("Failed to load ledger"));
        showNotice(QStringLiteral("Error"), QStringLiteral("Failed to load ledger"), NoticeKind::Failure,
                   NoticePosition::Top);
    }
    isLedgerLoading.set(false);
}

Task<void> SettlementsController::markAsPaid(DoctorBalance balance, QString paymentReference, QString batchId)
{
    const QString failed = QStringLiteral("Failed to record settlement: ");
    // Nothing suspends between this test and the append, so two calls for one doctor cannot both
    // pass. Payouts to different doctors may overlap.
    if (paying_.contains(balance.doctorId))
        throw AppException(failed + QStringLiteral("A payout to this doctor is being recorded."));
    paying_.append(balance.doctorId);
    // The outcome is kept in locals and thrown only at the end, so that the doctor is released
    // from paying_ on every path.
    std::optional<Paise> changedTo; // the balance found now, when it is not the one paid
    QString error;
    try {
        const QString token = co_await freshToken(auth);
        // The balance must still be the one the user paid: another console may have paid it,
        // or a new credit may have arrived since the list was read. Only this doctor's entries.
        auto query = FirestoreRest::queryCollection(kLedger, token, doctorFilter(balance.doctorId), std::nullopt,
                                                    std::nullopt, false, SettlementLedger::balanceFields());
        const std::vector<ValueMap> docs = co_await query;
        const Paise now = SettlementLedger::balanceOf(docs, balance.doctorId);
        // Whole paise make an exact comparison possible. If 69960 was shown and a credit of 50000
        // has arrived since, now is 119960 and nothing is written.
        if (now != balance.balancePaise) {
            changedTo = now;
        } else {
            const QString uid = auth && auth->uid ? *auth->uid : QString();
            const QString at = LocalTime::localIsoText(Clock::now());
            co_await FirestoreRest::commit(payoutWrites(balance, paymentReference, batchId, uid, at), token);
        }
    } catch (...) {
        error = errorText(std::current_exception());
    }
    // Must come before either throw below; otherwise the doctor would stay blocked for as long as
    // this controller lives.
    paying_.removeAll(balance.doctorId);
    if (!error.isEmpty()) throw AppException(failed + error);
    // Launched, not awaited: the caller learns the outcome without waiting for the list. It also
    // runs when the balance moved, so the list catches up with the ledger.
    scope.launch(loadBalances());
    if (changedTo)
        throw AppException(QStringLiteral("The balance is now ₹%1, not ₹%2: nothing was recorded. Check the ledger "
                                          "before paying.")
                               .arg(SettlementLedger::moneyText(*changedTo),
                                    SettlementLedger::moneyText(balance.balancePaise)));
}
