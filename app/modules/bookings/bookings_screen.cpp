/*
 * Connects the bookings controller's observables to a toolbar and a painted list page. Input
 * travels one way: a widget callback sets a controller observable, its listener calls a render
 * method, and that method reads the controller again instead of trusting the widget. Picking a
 * type, a status or a doctor also starts a reload that ends at the top of the list, while the
 * search and date listeners here only refilter the rows already held. The toolbar has to exist
 * before the listeners and the first render, because they use its widgets.
 */
#include "modules/bookings/bookings_screen.h"

#include "core/state/registry.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/bookings/bookings_controller.h"
#include "widgets/admin_scaffold.h"
#include "widgets/booking_dialogs.h"
#include "widgets/booking_list.h"
#include "widgets/form_pieces.h"
#include "widgets/list_controls.h"
#include "widgets/list_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

BookingsScreen::BookingsScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bookingsScreen"));
    controller_ = &Registry::instance().put<BookingsController>([] { return new BookingsController; });

    page_ = new ListPage({.prefix = QStringLiteral("bookings"),
                          .searchHint = QStringLiteral("Search patient, doctor, ID..."),
                          .searchWidth = 260,
                          .emptyIcon = QStringLiteral("calendar_month"),
                          .errorColour = AppTheme::kGreyText});
    model_ = new BookingListModel(this);
    rows_ = new BookingFilterProxy(model_, this);
    // The delegate is built from this same card, so onAction can ask it what an action name from a
    // row stands for.
    card_ = std::make_shared<BookingCard>(rows_,
                                          BookingCard::Look{.prefix = QStringLiteral("allBooking"), .dateWidth = 80});
    page_->setRows(rows_, new CardDelegate(BookingCard::rowCard(card_), this));
    // Must come before the listeners and the render calls below: typeChips_, statusChips_, doctor_
    // and dates_ are null until it has run.
    buildToolbar();
    connect(page_, &ListPage::searchEdited, this, [this](const QString& text) { setSearchText(controller_->searchText, text); });
    connect(page_, &ListPage::refreshClicked, this, [this] { reload(false); });
    connect(page_, &ListPage::retryClicked, this, [this] { reload(false); });
    connect(page_, &ListPage::actionTriggered, this, &BookingsScreen::onAction);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new AdminScaffold(QStringLiteral("bookings"), QStringLiteral("Bookings"), page_));

    // The model gets the new records first, because renderList prints the proxy's row count.
    controller_->bookings.listen(this, [this](const auto& list) {
        model_->setRecords(list);
        renderList();
    });
    // The end of a load matters to more than the loading state: renderList also carries out a
    // pending scroll to the top at that point.
    controller_->isLoading.listen(this, [this](bool) { renderList(); });
    controller_->errorText.listen(this, [this](const QString&) { renderList(); });
    controller_->searchText.listen(this, [this](const QString&) { renderList(); });
    // Selecting the value here keeps the chips right even when something other than a chip changes
    // the filter.
    controller_->statusFilter.listen(this, [this](const QString& value) {
        statusChips_->select(value);
        renderList();
    });
    controller_->typeFilter.listen(this, [this](const QString&) { renderToolbar(); });
    controller_->fromDate.listen(this, [this](const auto&) { renderList(); });
    controller_->toDate.listen(this, [this](const auto&) { renderList(); });
    controller_->doctorOptions.listen(this, [this](const auto&) { renderDoctors(); });
    controller_->doctorFilter.listen(this, [this](const QString&) { renderDoctors(); });
    // Draws what the controller holds now, so the first picture does not wait for a change.
    model_->setRecords(controller_->bookings());
    renderDoctors();
    renderToolbar();
    renderList();
}

QString BookingsScreen::patientLine(const QString& patientName, const QString& doctorName)
{
    return patientName + QStringLiteral(" with ") + doctorName;
}

void BookingsScreen::reload(bool toTop)
{
    // A pending request survives a later plain refresh: true || false stays true until renderList
    // has scrolled.
    toTop_ = toTop_ || toTop;
    controller_->run(controller_->loadBookings());
}

void BookingsScreen::buildToolbar()
{
    // Only an empty row is made here; renderToolbar fills it with chips.
    typeChips_ = new QWidget;
    auto* typeRow = new QHBoxLayout(typeChips_);
    typeRow->setContentsMargins(0, 0, 0, 0);
    typeRow->setSpacing(6);
    page_->toolbarControls()->addWidget(typeChips_);

    auto* second = new QWidget;
    auto* row = new QHBoxLayout(second);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    statusChips_ = new BookingStatusChips(QStringLiteral("bookingsStatus_"), controller_->statusFilter(),
                                          [this](const QString& value) {
                                              // The filter is set before the reload, so the load
                                              // starts with the new choice in place.
                                              controller_->statusFilter.set(value);
                                              reload(true);
                                          });
    row->addWidget(statusChips_);
    row->addSpacing(8);
    doctor_ = new QComboBox;
    doctor_->setObjectName(QStringLiteral("bookingsDoctor"));
    doctor_->setFixedWidth(180);
    // QComboBox emits activated only for a user's choice, so refilling the box in renderDoctors
    // starts no reload. The id is read from the item data, as the visible text may be shortened.
    connect(doctor_, &QComboBox::activated, this, [this](int index) {
        controller_->doctorFilter.set(doctor_->itemData(index).toString());
        reload(true);
    });
    row->addWidget(doctor_);
    dates_ = new DateRangeFilter(QStringLiteral("bookings"), controller_, controller_->fromDate, controller_->toDate, this);
    dates_->addTo(row);
    row->addStretch(1);
    page_->addToolbarRow(second);
}

void BookingsScreen::renderToolbar()
{
    removeLayoutItems(typeChips_->layout());
    const std::pair<const char*, const char*> types[] = {{"appointment", "Appointments"}, {"ambulance", "Ambulance"}};
    for (const auto& [value, label] : types) {
        const QString v = QString::fromLatin1(value);
        // The value is captured by copy because the callback runs long after this loop has ended.
        auto* chip = new TabChip(QString::fromLatin1(label), controller_->typeFilter() == v, [this, v] {
            controller_->typeFilter.set(v);
            reload(true);
        });
        chip->setObjectName(QStringLiteral("bookingsType_") + v);
        typeChips_->layout()->addWidget(chip);
    }
}

void BookingsScreen::renderDoctors()
{
    // Clearing also loses the selection, which is restored below from the controller's filter.
    doctor_->clear();
    doctor_->addItem(QStringLiteral("All doctors"), QStringLiteral("all"));
    const QFontMetrics fm(doctor_->font());
    for (const auto& option : controller_->doctorOptions())
        doctor_->addItem(fm.elidedText(shownText(option.name), Qt::ElideRight, 150), option.id);
    // findData gives -1 when the chosen doctor is not among the options. The box then shows "All
    // doctors", while doctorFilter keeps its value and is found again once the options contain it.
    const int at = doctor_->findData(controller_->doctorFilter());
    doctor_->setCurrentIndex(at < 0 ? 0 : at);
}

void BookingsScreen::renderList()
{
    // The filter goes in before the count is taken, so the count covers the rows shown and not all
    // the rows loaded.
    rows_->setFilter(BookingFilter(controller_->statusFilter(), controller_->searchText(), true, controller_->fromDate(),
                                   controller_->toDate()));
    dates_->render();
    page_->setCount(QString::number(rows_->rowCount()) + QStringLiteral(" bookings"));
    // Only search text changes the empty message; a list emptied by status or dates says "No
    // bookings found".
    page_->showLoadState(controller_->isLoading(), controller_->errorText(),
                         controller_->searchText().isEmpty() ? QStringLiteral("No bookings found")
                                                             : QStringLiteral("No bookings match your search"));
    // Scrolling waits for the load to end, and the flag is then dropped so that later renders,
    // such as those while typing, leave the scroll position alone.
    if (toTop_ && !controller_->isLoading()) {
        toTop_ = false;
        page_->view()->scrollToTop();
    }
}

void BookingsScreen::onAction(const QModelIndex& index, const QString& action)
{
    const std::optional<BookingAction> which = card_->bookingAction(action);
    if (!which || !index.isValid()) return;
    // A copy is taken, so the dialog's booking does not depend on the row still being there after
    // a reload.
    const AdminBookingModel booking = rows_->booking(index);
    openBookingDialog(*which, booking, patientLine(booking.patientName, booking.doctorName), bookingWritesOf(controller_));
}
