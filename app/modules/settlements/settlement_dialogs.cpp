/*
 * Provides two dialogs on one doctor's balance, one to record a payment and one to read the
 * ledger. Each keeps its own copy of the balance and leaves the work to the shared settlements
 * controller. The settle dialog hands its payment task to the form base, which closes it after the
 * save. The ledger dialog starts no load when it opens: it follows three of the controller's
 * observables and shows a ring, the rows or an error with Retry, provided the controller's ledger
 * is that of its own doctor.
 */
#include "modules/settlements/settlement_dialogs.h"

#include "core/state/notifications.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/settlements/balance_row.h"
#include "modules/settlements/settlements_controller.h"
#include "widgets/form_dialog.h"
#include "widgets/list_controls.h"
#include "widgets/progress_ring.h"
#include "widgets/scrolling.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// ---- SettleDialog

SettleDialog::SettleDialog(SettlementsController* controller, DoctorBalance balance, QWidget* parent)
    : FormDialog(QStringLiteral("Settle ") + balance.doctorName, 16, parent), controller_(controller),
      balance_(std::move(balance))
{
    // The base class is initialised before the members, so the title reads doctorName before the
    // balance is moved from. From here on only balance_ may be used, as the parameter has been
    // emptied.
    setObjectName(QStringLiteral("settleDialog"));
    setProperty("closeOnClickOutside", true);
    auto* body = new QWidget;
    body->setFixedWidth(420);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* amount = wrappedLabel(QStringLiteral("Amount to pay: ₹") + SettlementLedger::moneyText(balance_.balancePaise), 16,
                             AppTheme::kSeed, QFont::Bold);
    amount->setObjectName(QStringLiteral("settleAmount"));
    col->addWidget(amount);
    col->addWidget(wrappedLabel(QStringLiteral("Please transfer the amount to the doctor via NEFT, then enter the UTR / "
                                            "Reference Number below."),
                             13, AppTheme::kGreyText));
    reference_ = wholeLineEdit();
    reference_->setObjectName(QStringLiteral("settleReference"));
    reference_->setPlaceholderText(QStringLiteral("UTR / Payment Reference"));
    col->addWidget(formField(QStringLiteral("UTR / Payment Reference"), reference_));
    error_ = formErrorLabel(true);
    error_->setObjectName(QStringLiteral("settleError"));
    col->addWidget(error_);
    content()->addWidget(body);

    addActions(QStringLiteral("settleCancel"), QStringLiteral("Mark as Paid"), QStringLiteral("settleMarkPaid"));
    // Comes last because render touches reference_, which has to exist by then.
    render();
}

// Adds the reference field to what the base form updates: it is locked during a save, so the text
// on screen stays the one that was submitted.
void SettleDialog::render()
{
    FormDialog::render();
    reference_->setReadOnly(state_.saving); // the form marks itself busy: no closing by a click outside
}

// Starts the payment with the trimmed reference. A reference of nothing but spaces counts as empty
// and starts nothing, and a submit during a running save is ignored, so one save cannot be started
// on top of another.
void SettleDialog::submit()
{
    if (state_.saving) return;
    const QString reference = reference_->text().trimmed();
    if (reference.isEmpty()) return;
    // Passes the same balance_ whose amount the dialog shows, so a change to the list behind it
    // does not alter what is marked as paid.
    saveThenClose(*controller_, controller_->markAsPaid(balance_, reference, SettlementsController::newBatchId()),
                  QStringLiteral("Settled"), QStringLiteral("Doctor marked as paid."), NoticeKind::Success,
                  NoticePosition::Top);
}

// ---- LedgerDialog

LedgerDialog::LedgerDialog(SettlementsController* controller, DoctorBalance balance, QWidget* parent)
    : FormDialog(QStringLiteral("Ledger — ") + balance.doctorName, 16, parent), controller_(controller),
      balance_(std::move(balance))
{
    setObjectName(QStringLiteral("ledgerDialog"));
    setProperty("closeOnClickOutside", true);

    stack_ = new QStackedWidget;
    stack_->setObjectName(QStringLiteral("ledgerArea"));
    // One fixed size for all three pages keeps the dialog from jumping when the ring gives way to
    // rows or an error.
    stack_->setFixedSize(520, 380);

    auto* loading = new QWidget;
    auto* loadingBox = new QVBoxLayout(loading);
    auto* ring = new ProgressRing(32, 3, QColor(AppTheme::kSeed));
    ring->setObjectName(QStringLiteral("ledgerLoading"));
    loadingBox->addWidget(ring, 0, Qt::AlignCenter);
    // The order of the addWidget calls sets the indexes showState uses: 0 for the ring, 1 for the
    // rows, 2 for the error.
    stack_->addWidget(loading);

    // Neither setModel nor setItemDelegate takes ownership, so the model is parented to the dialog
    // and the delegate to the list.
    model_ = new LedgerListModel(this);
    list_ = new QListView;
    list_->setObjectName(QStringLiteral("ledgerRows"));
    list_->setModel(model_);
    list_->setItemDelegate(new LedgerRowDelegate(list_));
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the view measure one row for all, which holds because LedgerRowDelegate returns a fixed
    // height.
    list_->setUniformItemSizes(true);
    setSeeThrough(list_);
    setThinScrollBars(list_);
    stack_->addWidget(list_);

    auto* failed = new QWidget;
    auto* failedBox = new QVBoxLayout(failed);
    failedBox->addStretch(1);
    auto* errorText = wrappedLabel(QStringLiteral("Failed to load ledger"), 14, AppTheme::kDanger);
    errorText->setObjectName(QStringLiteral("ledgerError"));
    failedBox->addWidget(errorText, 0, Qt::AlignHCenter);
    auto* retry = new QPushButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("ledgerRetry"));
    retry->setCursor(Qt::PointingHandCursor);
    // Asks for this dialog's doctor again; the ring returns through the isLedgerLoading listener,
    // not from here.
    connect(retry, &QPushButton::clicked, this,
            [this] { controller_->run(controller_->loadLedgerForDoctor(balance_.doctorId)); });
    failedBox->addWidget(retry, 0, Qt::AlignHCenter);
    failedBox->addStretch(1);
    stack_->addWidget(failed);
    content()->addWidget(stack_);

    auto* close = dialogTextButton(QStringLiteral("Close"), QStringLiteral("ledgerClose"));
    connect(close, &QPushButton::clicked, this, [this] { reject(); });
    actions()->addWidget(close);

    // All three lead to showState, which reads the complete state each time, so the order in which
    // the controller changes them does not matter.
    controller_->ledger.listen(this, [this](const QList<LedgerEntry>&) { showState(); });
    controller_->isLedgerLoading.listen(this, [this](bool) { showState(); });
    controller_->ledgerError.listen(this, [this](const QString&) { showState(); });
    showState();
}

// Picks the page from the controller's state, with loading ahead of error and error ahead of rows.
// That order lets a retry show the ring even if the previous error text is still set, and rows
// that arrive while loading is still on are taken over once it ends.
void LedgerDialog::showState()
{
    // Only the ledger this dialog asked for.
    if (controller_->ledgerDoctorId != balance_.doctorId) return;
    if (controller_->isLedgerLoading()) {
        stack_->setCurrentIndex(0);
        return;
    }
    if (!controller_->ledgerError().isEmpty()) {
        stack_->setCurrentIndex(2);
        return;
    }
    // Reached only with no load running and no error, so an empty ledger shows as an empty list.
    model_->setEntries(controller_->ledger());
    stack_->setCurrentIndex(1);
}
