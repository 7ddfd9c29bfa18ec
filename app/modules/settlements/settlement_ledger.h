#pragma once

#include "core/errors.h"
#include "core/value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// Money of the fee ledger, in whole paise: sums of stored rupee amounts stay exact.
using Paise = std::int64_t;

// What the platform owes one doctor, summed over the doctor's ledger entries.
struct DoctorBalance {
    QString doctorId;
    QString doctorName;
    Paise balancePaise = 0;

    double balance() const { return double(balancePaise) / 100.0; } // rupees
    bool operator==(const DoctorBalance&) const = default;
};

// One entry of a doctor's ledger as the ledger view shows it.
struct LedgerEntry {
    QString type;
    QString reason;
    double amount = 0;
    Paise amountPaise = 0;
    QString createdAt; // as stored
    QString bookingId;
    QString id; // the ledger document's id

    bool isCredit() const { return type == QLatin1String("credit"); }
    bool operator==(const LedgerEntry&) const = default;
};

// A ledger document that cannot be read (an amount that is not a number, a text key of
// another kind).
class LedgerFormatException : public AppException {
public:
    using AppException::AppException;
};

namespace SettlementLedger {

// Rupees to the nearest paisa; none for a non-finite amount or one beyond 2^53 paise.
std::optional<Paise> paiseOf(double rupees);

// Balances of every doctor in the ledger documents: credits add, debits subtract, other types
// count nothing; a doctor's name is that of the doctor's last credit or debit, else of the
// first entry. Only balances of at least one paisa, largest first, equal ones by name
// (ignoring case), then id. Throws LedgerFormatException for an unreadable amount.
QList<DoctorBalance> balancesOf(const std::vector<ValueMap>& entries);
// The stored fields balancesOf and balanceOf read (a query for them need bring no others).
const QStringList& balanceFields();

// The balance of one doctor in the ledger documents (0 when the doctor has none); every
// amount must read, as for balancesOf.
Paise balanceOf(const std::vector<ValueMap>& entries, const QString& doctorId);

// The ledger view's entries, newest `createdAt` text first; equal ones by booking id, then
// credits first. Throws LedgerFormatException for a key of the wrong kind.
QList<LedgerEntry> ledgerOf(const std::vector<ValueMap>& entries);

// "1234.50": fixed point, two decimals, no grouping.
QString moneyText(Paise amount);

// The ledger row's texts.
QString entryTitle(const LedgerEntry& e);    // "SETTLEMENT PAID"
QString entrySubtitle(const LedgerEntry& e); // "Booking: bk_1 • 2025-03-01"
QString entryAmountText(const LedgerEntry& e); // "+₹1499.60" / "-₹800.00"

} // namespace SettlementLedger
