#pragma once

#include "modules/settlements/settlement_ledger.h"
#include "widgets/list_page.h"
#include "widgets/record_list_model.h"

#include <QList>

// The balances a settlements list shows, in order; a row is found by its doctor.
using BalanceRecords = RecordListModel<DoctorBalance, &DoctorBalance::doctorId>;
class BalanceListModel : public BalanceRecords {
    Q_OBJECT
public:
    enum Role { BalanceTextRole = Qt::UserRole + 1 }; // "Pending balance: ₹1234.50"
    using BalanceRecords::BalanceRecords;

    void setBalances(QList<DoctorBalance> balances) { setRecords(std::move(balances)); }
    const DoctorBalance& balance(int row) const { return record(row); }

    QVariant data(const QModelIndex& index, int role) const override;
};

// One doctor's balance as a card: avatar, name, pending balance, "View Ledger" and "Settle".
// Actions: "settlementLedger", "settlementSettle".
RowCard balanceRowCard();

// The entries of one doctor's ledger, newest first, matched by document id across reloads.
class LedgerListModel : public RecordListModel<LedgerEntry> {
    Q_OBJECT
public:
    using RecordListModel::RecordListModel;
    void setEntries(QList<LedgerEntry> entries) { setRecords(std::move(entries)); }
    const LedgerEntry& entry(int row) const { return record(row); }
    QVariant data(const QModelIndex& index, int role) const override; // display: the title
};

// A ledger row: arrow (down and green for a credit, up and red otherwise), the reason in
// capitals, "Booking: <id> • <date>", and the signed amount.
class LedgerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
