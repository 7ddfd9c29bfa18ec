#pragma once

#include <QWidget>

class BalanceListModel;
class ListPage;
class SettlementsController;
struct DoctorBalance;

// "/settlements": what the platform owes each doctor, with each doctor's ledger and the
// recording of a payout.
class SettlementsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettlementsScreen(QWidget* parent = nullptr);

    SettlementsController* controller() const { return controller_; }
    ListPage* listPage() const { return list_; }
    BalanceListModel* model() const { return model_; }

    void showSettleDialog(const DoctorBalance& balance);
    void showLedger(const DoctorBalance& balance);

private:
    void showState();

    SettlementsController* controller_;
    ListPage* list_;
    BalanceListModel* model_;
};
