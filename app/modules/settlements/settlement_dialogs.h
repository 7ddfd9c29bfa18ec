#pragma once

#include "modules/settlements/settlement_ledger.h"
#include "widgets/form_dialog.h"

class LedgerListModel;
class QLineEdit;
class QListView;
class QStackedWidget;
class SettlementsController;

// "Settle <name>": the amount to pay, the payment reference and "Mark as Paid". While the
// payout is written nothing closes the dialog (its buttons, a click outside); a success closes
// it, a failure or a balance that changed meanwhile is shown in it.
class SettleDialog : public FormDialog {
    Q_OBJECT
public:
    SettleDialog(SettlementsController* controller, DoctorBalance balance, QWidget* parent = nullptr);

protected:
    void submit() override;
    void render() override;

private:
    SettlementsController* controller_;
    DoctorBalance balance_;
    QLineEdit* reference_;
};

// "Ledger — <name>": the doctor's ledger entries, newest first. Closes on "Close" or a click
// outside.
class LedgerDialog : public FormDialog {
    Q_OBJECT
public:
    LedgerDialog(SettlementsController* controller, DoctorBalance balance, QWidget* parent = nullptr);

private:
    void showState();

    SettlementsController* controller_;
    DoctorBalance balance_;
    QStackedWidget* stack_;
    QListView* list_;
    LedgerListModel* model_;
};
