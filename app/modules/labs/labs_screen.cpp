/*
 * Builds a page of two list panels in a stack, with header chips that choose between them through
 * the `tab` observable. Typing or picking a status changes an observable of the controller, and
 * the refresh and retry buttons start a load. Listeners on those observables then redraw the panel
 * concerned. A redraw reads the controller's whole current state, so it does not matter which
 * observable fired or in what order. Row actions go back to the controller or open a dialog
 * through the router.
 */
#include "modules/labs/labs_screen.h"

#include "core/errors.h"
#include "core/icons.h"
#include "core/state/notifications.h"
#include "core/state/registry.h"
#include "core/state/router.h"
#include "core/theme.h"
#include "modules/labs/lab_booking_row.h"
#include "modules/labs/lab_dialogs.h"
#include "modules/labs/labs_controller.h"
#include "widgets/admin_scaffold.h"
#include "widgets/color_pane.h"
#include "widgets/directory_form.h"
#include "widgets/directory_row.h"
#include "widgets/form_pieces.h"
#include "widgets/list_controls.h"
#include "widgets/row_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Counts as the pages write them: digits alone ("1234 labs").
QString countText(qsizetype n) { return QString::number(n); }

// The id is taken by value because the coroutine goes on after the switch's callback has returned;
// a reference could dangle at the first suspension. A successful change needs no step here, since
// setActive reloads the list and the rows are drawn anew.
Task<void> turn(LabsController* c, QString id, bool on)
{
    try {
        co_await c->setActive(id, on);
    } catch (...) {
        // The switch keeps showing the stored value.
        showNotice(QStringLiteral("Error"), errorText(std::current_exception()), NoticeKind::Failure);
    }
}

// Both callbacks hold copies, the whole record for the edit dialog and just the id for the switch,
// so they stay valid when a reload replaces the controller's list. The dialog opens with the
// record as it was when the row was made.
QWidget* labRow(LabsController* c, const LabModel& l)
{
    QList<QLabel*> badges{badgeLabel(l.customUID, AppTheme::Badge::identifier.text, AppTheme::Badge::identifier.fill)};
    if (l.hasHomeCollection)
        badges.append(badgeLabel(QStringLiteral("Home collection"), AppTheme::Badge::info.text, AppTheme::Badge::info.fill));
    DirectoryRow::Content content{QStringLiteral("lab"), l.id, QStringLiteral("science"), l.name, badges,
                                  {l.district + QStringLiteral(", ") + l.state + QStringLiteral(" • ") + l.phone,
                                   countText(l.testPackages.size()) + QStringLiteral(" tests in catalog")},
                                  l.isActive};
    return new DirectoryRow(
        std::move(content), [c, l] { Router::instance().showDialog(new LabFormDialog(c, l)); },
        [c, id = l.id](bool on) { c->run(turn(c, id, on)); });
}

} // namespace

LabsScreen::LabsScreen(const QString& startTab, QWidget* parent) : QWidget(parent), tab(startTab)
{
    setObjectName(QStringLiteral("labsScreen"));
    // Has to be set before the views are built: the build methods read its observables, attach
    // listeners to them and draw at once.
    controller_ = &Registry::instance().put<LabsController>([] { return new LabsController; });

    auto* actions = new QWidget;
    header_ = new QHBoxLayout(actions);
    header_->setContentsMargins(0, 0, 0, 0);
    header_->setSpacing(8);

    body_ = new QStackedWidget;
    // The order fixes the stack indexes that rebuildHeader uses: 0 for the labs, 1 for the
    // bookings.
    body_->addWidget(buildLabsView());
    body_->addWidget(buildBookingsView());

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new AdminScaffold(QStringLiteral("labs"), QStringLiteral("Labs"), body_, actions));

    // The listener serves later changes, and the direct call below draws the first header. Both
    // need header_ and body_ to exist already, because rebuildHeader fills the one and switches
    // the other.
    tab.listen(this, [this](const QString&) { rebuildHeader(); });
    rebuildHeader();
}

void LabsScreen::rebuildHeader()
{
    // The chips take their selected state at construction, so a tab change replaces them all
    // instead of updating them. Clicking a chip only sets `tab`; the listener then leads back
    // here.
    removeLayoutItems(header_);
    // Anything other than "bookings" counts as the labs tab, so an unknown start tab still shows a
    // page with one chip selected.
    const bool onLabs = tab() != QLatin1String("bookings");
    auto* labs = new TabChip(QStringLiteral("Labs"), onLabs, [this] { tab.set(QStringLiteral("labs")); });
    labs->setObjectName(QStringLiteral("labsTab"));
    auto* bookings = new TabChip(QStringLiteral("Bookings"), !onLabs, [this] { tab.set(QStringLiteral("bookings")); });
    bookings->setObjectName(QStringLiteral("bookingsTab"));
    header_->addWidget(labs);
    header_->addWidget(bookings);
    // The add button belongs to the labs tab alone. It passes no record to the dialog, which makes
    // it the "Add lab" form.
    if (onLabs) {
        auto* add =
            new QPushButton(Icons::icon(QStringLiteral("add"), AppTheme::kWhite, 18), QStringLiteral("Add lab"));
        add->setObjectName(QStringLiteral("addLabButton"));
        add->setCursor(Qt::PointingHandCursor);
        connect(add, &QPushButton::clicked, this,
                [this] { Router::instance().showDialog(new LabFormDialog(controller_, std::nullopt)); });
        header_->addSpacing(8);
        header_->addWidget(add);
    }
    body_->setCurrentIndex(onLabs ? 0 : 1);
}

QWidget* LabsScreen::buildLabsView()
{
    labsPanel_ = new ListPanel(QStringLiteral("lab"), QStringLiteral("Search lab name, ID, district..."),
                               QStringLiteral("science"), DirectoryRow::kHeight);
    // The field takes over the text the controller already holds, so the box and the filtered rows
    // agree from the start. This happens before searchEdited is connected, so filling the field
    // does not reach the handler.
    labsPanel_->search()->setText(controller_->searchText());
    connect(labsPanel_, &ListPanel::searchEdited, this, [this](const QString& t) { setSearchText(controller_->searchText, t); });
    connect(labsPanel_, &ListPanel::refreshClicked, this, [this] { controller_->run(controller_->loadLabs()); });
    connect(labsPanel_, &ListPanel::retryClicked, this, [this] { controller_->run(controller_->loadLabs()); });
    // One load changes several of these observables, so showLabs can run more than once per load.
    // The last run, after isLoading turns false, is the one that leaves rows, an error or the
    // empty text on screen.
    controller_->labs.listen(this, [this](const QList<LabModel>&) { showLabs(); });
    controller_->searchText.listen(this, [this](const QString&) { showLabs(); });
    controller_->isLoading.listen(this, [this](bool) { showLabs(); });
    controller_->labsError.listen(this, [this](const QString&) { showLabs(); });
    // Draws the present state straight away instead of waiting for the next change of an
    // observable.
    showLabs();
    return labsPanel_;
}

void LabsScreen::showLabs()
{
    // The order of the tests sets the priority: loading, then error, then empty, then rows. During
    // a reload the panel shows loading although the earlier list is still held, and after a failed
    // one it shows the error instead of the earlier rows. The count is written first in each case
    // and so refers to the list held at that moment.
    const QList<LabModel> shown = controller_->filteredLabs();
    labsPanel_->setCountText(countText(shown.size()) + QStringLiteral(" labs"));
    if (controller_->isLoading()) return labsPanel_->showLoading();
    if (!controller_->labsError().isEmpty()) return labsPanel_->showError(controller_->labsError());
    if (shown.isEmpty())
        return labsPanel_->showEmpty(controller_->searchText().isEmpty() ? QStringLiteral("No labs yet.")
                                                                         : QStringLiteral("No labs match your search"));
    // The callback owns a copy of the filtered list, so index i keeps meaning the same lab even if
    // rows are requested after the controller's list has changed. With 3 labs shown, i runs from 0
    // to 2.
    labsPanel_->showRows(int(shown.size()), [this, shown](int i) { return labRow(controller_, shown[i]); });
}

QWidget* LabsScreen::buildBookingsView()
{
    bookingsPanel_ = new ListPanel(QStringLiteral("labBooking"), QStringLiteral("Search patient, phone, ID..."),
                                   QStringLiteral("biotech"), LabBookingRow::kHeight);
    bookingsPanel_->search()->setText(controller_->bookingSearchText());
    connect(bookingsPanel_, &ListPanel::searchEdited, this,
            [this](const QString& t) { setSearchText(controller_->bookingSearchText, t); });
    connect(bookingsPanel_, &ListPanel::refreshClicked, this, [this] { controller_->run(controller_->loadBookings()); });
    connect(bookingsPanel_, &ListPanel::retryClicked, this, [this] { controller_->run(controller_->loadBookings()); });

    auto* chipBar = new QWidget;
    // The chip layout must exist before rebuildStatusChips is called below, as that method empties
    // and fills it.
    chips_ = new QHBoxLayout(chipBar);
    chips_->setContentsMargins(24, 12, 24, 0);
    chips_->setSpacing(8);
    bookingsPanel_->setHeader(chipBar);

    controller_->labBookings.listen(this, [this](const QList<LabBookingModel>&) { showBookings(); });
    controller_->bookingSearchText.listen(this, [this](const QString&) { showBookings(); });
    // The filter is the one observable here that also alters the chips, because the selected chip
    // follows it. The others touch only the list.
    controller_->statusFilter.listen(this, [this](const QString&) {
        rebuildStatusChips();
        showBookings();
    });
    controller_->isLoadingBookings.listen(this, [this](bool) { showBookings(); });
    controller_->bookingsError.listen(this, [this](const QString&) { showBookings(); });
    rebuildStatusChips();
    showBookings();
    return bookingsPanel_;
}

void LabsScreen::rebuildStatusChips()
{
    removeLayoutItems(chips_);
    // "all" is a filter word and not a booking status, so it is put in front by hand and gets its
    // own label below instead of going through LabStatus::display.
    const QStringList values = QStringList{QStringLiteral("all")} + LabStatus::filterWords();
    for (const QString& value : values) {
        const QString label = value == QLatin1String("all") ? QStringLiteral("All") : LabStatus::display(value);
        // Each chip captures its own copy of the word, since the loop's reference does not outlive
        // the loop. A click sets the filter, whose listener rebuilds this row and redraws the
        // list.
        auto* chip = new TabChip(label, controller_->statusFilter() == value,
                                 [this, value] { controller_->statusFilter.set(value); });
        chip->setObjectName(QStringLiteral("labStatus_") + value);
        chips_->addWidget(chip);
    }
    // The stretch takes up the remaining width and keeps the chips together at the start of the
    // row.
    chips_->addStretch(1);
}

void LabsScreen::showBookings()
{
    // Same priority as in showLabs: loading, error, empty, rows. The empty text does not tell a
    // database without bookings from a filter that matches none.
    const QList<LabBookingModel> shown = controller_->filteredBookings();
    bookingsPanel_->setCountText(countText(shown.size()) + QStringLiteral(" bookings"));
    if (controller_->isLoadingBookings()) return bookingsPanel_->showLoading();
    if (!controller_->bookingsError().isEmpty()) return bookingsPanel_->showError(controller_->bookingsError());
    if (shown.isEmpty()) return bookingsPanel_->showEmpty(QStringLiteral("No lab bookings found."));
    bookingsPanel_->showRows(int(shown.size()),
                             [this, shown](int i) { return new LabBookingRow(controller_, shown[i]); });
}
