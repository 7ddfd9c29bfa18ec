/*
 * Builds the page that lists what each doctor is owed and connects it to the settlements
 * controller. Clicks start loads or open dialogs; results come back through the controller's
 * observables, which fill the model and let showState choose what the list displays. The page
 * keeps no loading or error state of its own, so every redraw is worked out afresh from the
 * controller.
 */
#include "modules/settlements/settlements_screen.h"

#include "core/state/registry.h"
#include "core/state/router.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/settlements/balance_row.h"
#include "modules/settlements/settlement_dialogs.h"
#include "modules/settlements/settlements_controller.h"
#include "widgets/admin_scaffold.h"
#include "widgets/list_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

SettlementsScreen::SettlementsScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settlementsScreen"));
    // Comes before the wiring, since the handlers and listeners below all go through controller_.
    controller_ = &Registry::instance().put<SettlementsController>([] { return new SettlementsController; });

    list_ = new ListPage({.prefix = QStringLiteral("settlements"), .searchHint = QString(), .searchWidth = 280,
                          .emptyIcon = QStringLiteral("account_balance_wallet")});
    // The header strip: its caption and, at its right end, the refresh button.
    list_->searchBox()->hide();
    list_->countLabel()->hide();
    auto* caption = plainLabel(QStringLiteral("Owed to Doctors"));
    caption->setObjectName(QStringLiteral("settlementsCaption"));
    caption->setFont(AppTheme::pixelFont(caption->font(), 16, QFont::DemiBold));
    AppTheme::setTextColour(caption, AppTheme::kDarkText);
    caption->setMinimumHeight(32);
    list_->toolbarControls()->addWidget(caption);

    model_ = new BalanceListModel(this);
    list_->setRows(model_, new CardDelegate(balanceRowCard(), this));

    // Refresh and retry start the same full reload; when clicks overlap, only the latest load is
    // applied.
    connect(list_, &ListPage::refreshClicked, this, [this] { controller_->run(controller_->loadBalances()); });
    connect(list_, &ListPage::retryClicked, this, [this] { controller_->run(controller_->loadBalances()); });
    connect(list_, &ListPage::actionTriggered, this, [this](const QModelIndex& index, const QString& action) {
        // The rows may have been replaced by a shorter list since the index was made, so it is
        // checked before the model is read.
        if (!index.isValid() || index.row() >= model_->rowCount()) return;
        // A copy, so a reload while the dialog is open does not change the amount the user saw.
        // markAsPaid compares exactly that amount with the ledger.
        const DoctorBalance balance = model_->balance(index.row());
        if (action == QLatin1String("settlementSettle")) showSettleDialog(balance);
        else if (action == QLatin1String("settlementLedger")) showLedger(balance);
    });

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new AdminScaffold(QStringLiteral("settlements"), QStringLiteral("Doctor Settlements"), list_));

    // The model is filled before showState runs, so the rows are current when they are shown.
    controller_->balances.listen(this, [this](const QList<DoctorBalance>& b) {
        model_->setBalances(b);
        showState();
    });
    controller_->isLoading.listen(this, [this](bool) { showState(); });
    controller_->loadError.listen(this, [this](const QString&) { showState(); });
    // Takes over what the controller already holds, so the first display does not wait for a
    // change to be announced.
    model_->setBalances(controller_->balances());
    showState();
}

// The order of the tests sets the priority. Loading hides even existing rows, and rows win over an
// error. The error is tested before the empty case, or a failed first load would claim that
// nothing is pending.
void SettlementsScreen::showState()
{
    if (controller_->isLoading()) {
        list_->showLoading();
    } else if (!controller_->balances().isEmpty()) {
        list_->showRows(); // a failed reload keeps the list it had, and says so in a notice
    } else if (!controller_->loadError().isEmpty()) {
        list_->showError(controller_->loadError());
    } else {
        list_->showEmpty(QStringLiteral("No pending settlements."));
    }
}

void SettlementsScreen::showSettleDialog(const DoctorBalance& balance)
{
    Router::instance().showDialog(new SettleDialog(controller_, balance));
}

void SettlementsScreen::showLedger(const DoctorBalance& balance)
{
    // The load starts first, so the dialog opens on its spinner.
    controller_->run(controller_->loadLedgerForDoctor(balance.doctorId));
    // The dialog is handed the controller as well as the balance, since the entries arrive later
    // in the controller's observables and not through this call.
    Router::instance().showDialog(new LedgerDialog(controller_, balance));
}
