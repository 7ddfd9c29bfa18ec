#pragma once

#include "core/async.h"
#include "core/state/controller.h"
#include "core/state/observable.h"
#include "core/task.h"
#include "modules/settlements/settlement_ledger.h"

#include <QList>
#include <QString>

class AuthController;

// What the platform owes each doctor, one doctor's ledger, and recording a payout.
class SettlementsController : public Controller {
    Q_OBJECT
public:
    SettlementsController();

    AuthController* auth; // the session, looked up at construction

    Observable<QList<DoctorBalance>> balances;
    Observable<bool> isLoading{true};
    Observable<QString> loadError;           // the last balance load's failure; empty after a success
    Observable<QList<LedgerEntry>> ledger;   // of `ledgerDoctorId`
    Observable<bool> isLedgerLoading{false};
    Observable<QString> ledgerError;         // the last ledger load's failure
    QString ledgerDoctorId;                  // whose ledger was requested last

    void onInit() override;

    // Reads the whole fee ledger and replaces `balances`. A failure keeps the list, sets
    // `loadError` and shows a notice. Only the latest of overlapping loads is applied.
    Task<void> loadBalances();
    // Replaces `ledger` with one doctor's entries; a failure leaves it empty and sets
    // `ledgerError`. Only the latest request is applied.
    Task<void> loadLedgerForDoctor(QString doctorId);

    // Records the payout of the whole balance: reads the ledger again and writes nothing when
    // the doctor's balance is no longer the one shown; otherwise writes the settlement batch
    // `batchId` and its ledger debit in one commit. The balances are reloaded after either.
    // One payout per doctor at a time. Fails with AppException: "The balance is now ₹…, not
    // ₹…: nothing was recorded. …" when the balance moved, else "Failed to record settlement: "
    // and the failure's text.
    Task<void> markAsPaid(DoctorBalance balance, QString paymentReference, QString batchId);

    // "batch_" and the milliseconds since the epoch now.
    static QString newBatchId();

private:

    SequenceGuard balanceLoads_;
    SequenceGuard ledgerLoads_;
    QStringList paying_; // doctors whose payout is being written
};
