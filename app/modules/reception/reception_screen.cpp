/*
 * Shows the reception desk: a header with two tab chips and Refresh, above a stack holding the
 * Today and All bookings views. The constructor builds the widgets once and then listens to the
 * controller; the render methods bring existing widgets up to date from its values. Both lists run
 * through the same chain of model, filter proxy, card, delegate and view, and their row actions
 * meet in onAction. User input only changes observables or starts controller tasks, and the
 * listeners do the redrawing. Without a linked doctor a fixed notice replaces all of this.
 */
#include "modules/reception/reception_screen.h"

#include "core/icons.h"
#include "core/state/registry.h"
#include "core/state/router.h"
#include "core/theme.h"
#include "modules/reception/reception_controller.h"
#include "widgets/admin_scaffold.h"
#include "widgets/booking_dialogs.h"
#include "widgets/booking_list.h"
#include "widgets/breakdown_item.h"
#include "widgets/form_pieces.h"
#include "widgets/list_controls.h"
#include "widgets/list_frame.h"
#include "widgets/list_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Fixes the screen's form at construction: the notice or the full desk, depending on whether a
// doctor is linked at that moment.
ReceptionScreen::ReceptionScreen(QString startTab, QWidget* parent) : QWidget(parent), tab(std::move(startTab))
{
    setObjectName(QStringLiteral("receptionScreen"));
    controller_ = &Registry::instance().put<ReceptionController>([] { return new ReceptionController; });
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    // Returning here leaves the header, body and list pointers null. That holds up because no
    // listener has been attached yet, so no render method can run and touch them.
    if (!controller_->hasLinkedDoctor()) {
        frame->addWidget(new AdminScaffold(QStringLiteral("reception"), QStringLiteral("Reception"), buildBlockedState()));
        return;
    }
    const QString title = controller_->linkedDoctorName().value_or(QStringLiteral("Reception"));
    // Body and header must both be built before the listeners below, whose render methods use the
    // header row, the stack and the two lists without null checks.
    QWidget* body = buildBody();
    frame->addWidget(new AdminScaffold(QStringLiteral("reception"), title, body, buildHeader()));

    // A tab change touches both parts: the header to move the chip's highlight, the body to swap
    // the page.
    tab.listen(this, [this](const QString&) {
        renderHeader();
        renderBody();
    });
    controller_->isLoading.listen(this, [this](bool) { renderBody(); });
    controller_->errorText.listen(this, [this](const QString&) { renderBody(); });
    // The All model is filled before renderAll, which counts the rows left after filtering.
    // Today's model is filled inside renderToday, as it needs only a part of the list.
    controller_->bookings.listen(this, [this](const QList<AdminBookingModel>& list) {
        all_.model->setRecords(list);
        renderToday();
        renderAll();
    });
    controller_->searchText.listen(this, [this](const QString&) { renderAll(); });
    // The chips are set from the value as well as writing it, so they stay in step when the filter
    // is changed from elsewhere.
    controller_->statusFilter.listen(this, [this](const QString& value) {
        chips_->select(value);
        renderAll();
    });
    controller_->fromDate.listen(this, [this](const std::optional<QDate>&) { renderAll(); });
    controller_->toDate.listen(this, [this](const std::optional<QDate>&) { renderAll(); });
    // A phone line changes its row's height.
    controller_->patientPhones.listen(this, [this](const QHash<QString, QString>&) {
        // The views are painted, not made of widgets, so new phones need both steps: a new layout
        // for the row heights and a repaint for the text.
        for (const List* list : {&today_, &all_}) {
            list->view->relayout();
            list->view->viewport()->update();
        }
    });
    // First draw from what the controller holds now. The model comes first again, since renderAll
    // reads its row count.
    all_.model->setRecords(controller_->bookings());
    renderHeader();
    renderToday();
    renderAll();
    renderBody();
}

// The equal stretches above and below keep the notice in the vertical middle of the page.
QWidget* ReceptionScreen::buildBlockedState()
{
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("receptionBlocked"));
    auto* col = new QVBoxLayout(w);
    col->addStretch(1);
    col->addWidget(Icons::label(QStringLiteral("link_off"), QColor(AppTheme::kGreyText), 56), 0, Qt::AlignHCenter);
    col->addSpacing(12);
    col->addWidget(textLabel(QStringLiteral("No doctor assigned yet"), 18, AppTheme::kDarkText, QFont::DemiBold), 0,
                   Qt::AlignHCenter);
    col->addSpacing(6);
    col->addWidget(textLabel(QStringLiteral("Please contact your administrator to get linked to a doctor."), 13,
                             AppTheme::kGreyText),
                   0, Qt::AlignHCenter);
    col->addStretch(1);
    return w;
}

// Makes only the empty row; renderHeader puts the chips and the button in it, on the first draw
// and on each tab change.
QWidget* ReceptionScreen::buildHeader()
{
    header_ = new QWidget;
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    return header_;
}

// Rebuilds the whole row, because a TabChip is given its selected state when it is made. The old
// items have to go first, or each tab change would add another set.
void ReceptionScreen::renderHeader()
{
    // The cast relies on buildHeader having given header_ a QHBoxLayout.
    auto* row = static_cast<QHBoxLayout*>(header_->layout());
    removeLayoutItems(row);
    // A click only sets tab; the listener in the constructor does the redraw, so setting tab from
    // code has the same effect.
    auto* today = new TabChip(QStringLiteral("Today"), tab() == QLatin1String("today"),
                              [this] { tab.set(QStringLiteral("today")); });
    today->setObjectName(QStringLiteral("receptionTabToday"));
    auto* all = new TabChip(QStringLiteral("All bookings"), tab() == QLatin1String("all"),
                            [this] { tab.set(QStringLiteral("all")); });
    all->setObjectName(QStringLiteral("receptionTabAll"));
    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("receptionRefresh"));
    refresh->setIcon(Icons::icon(QStringLiteral("refresh"), QColor(AppTheme::kGreyText), 20));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAutoRaise(true);
    refresh->setCursor(Qt::PointingHandCursor);
    connect(refresh, &QToolButton::clicked, this, [this] { controller_->run(controller_->loadBookings()); });
    row->addWidget(today);
    row->addWidget(all);
    row->addWidget(refresh);
}

// The outer ListStates wraps both tabs, so loading and error cover the whole body. Each list has a
// ListStates of its own inside, used for the empty message.
QWidget* ReceptionScreen::buildBody()
{
    tabs_ = new QStackedWidget;
    tabs_->addWidget(buildTodayView());
    tabs_->addWidget(buildAllView());
    body_ = new ListStates(QStringLiteral("reception"), tabs_, QString(), {AppTheme::kGreyText, true});
    body_->setObjectName(QStringLiteral("receptionBody"));
    connect(body_, &ListStates::retryClicked, this, [this] { controller_->run(controller_->loadBookings()); });
    return body_;
}

// Loading wins over an error, and an error wins over content, so bookings kept from an earlier
// load stay hidden after a failed one. The page is chosen only when content is shown, which is why
// a tab change also comes through here.
void ReceptionScreen::renderBody()
{
    if (controller_->isLoading()) {
        body_->showLoading();
    } else if (!controller_->errorText().isEmpty()) {
        body_->showError(controller_->errorText());
    } else {
        // Any value of tab other than "today" leads to the All page.
        tabs_->setCurrentWidget(tab() == QLatin1String("today") ? todayView_ : allView_);
        body_->showContent();
    }
}

// Wires up one list and returns its parts as a set of pointers. The view reads the proxy, not the
// model, so its row numbers are those of the filtered rows. The prefix names the view and its
// states, which keeps the two lists apart.
ReceptionScreen::List ReceptionScreen::buildList(const QString& prefix, const QString& emptyIcon)
{
    List list;
    list.model = new BookingListModel(this);
    list.rows = new BookingFilterProxy(list.model, this);
    // The card asks for phones while it works on a row; the guarded pointer gives an empty phone
    // instead of a bad access if the controller is gone by then.
    QPointer<ReceptionController> c(controller_);
    // The card is shared between the delegate that draws with it and the returned List, which
    // onAction later asks what an action means.
    list.card = std::make_shared<BookingCard>(
        list.rows, BookingCard::Look{.prefix = QStringLiteral("booking"),
                                     .dateWidth = 92,
                                     .desk = true,
                                     .phoneOf = [c](const QString& id) { return c ? c->phoneFor(id) : QString(); }});
    list.delegate = new CardDelegate(BookingCard::rowCard(list.card), this);
    list.view = new RowListView;
    list.view->setObjectName(prefix + QStringLiteral("Rows"));
    list.view->setModel(list.rows);
    list.view->setRowDelegate(list.delegate);
    list.states = new ListStates(prefix, list.view, emptyIcon, {AppTheme::kGreyText, true});
    // The local list is about to be returned by value, so the handler cannot refer to it. It keeps
    // the proxy pointer instead and compares it at click time to find the member, today_ or all_,
    // that the action belongs to.
    connect(list.delegate, &RowDelegate::actionTriggered, this,
            [this, rows = list.rows](const QModelIndex& index, const QString& action) {
                onAction(rows == today_.rows ? today_ : all_, index, action);
            });
    return list;
}

QWidget* ReceptionScreen::buildTodayView()
{
    // The side margins are on the card's own row, not on this view, so the list below can use the
    // full width.
    auto* view = todayView_ = new QWidget;
    view->setObjectName(QStringLiteral("receptionToday"));
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 20, 0, 0);
    col->setSpacing(0);
    auto* card = new ColorPane(QColor(AppTheme::kWhite), 12);
    card->setBorder(QColor(AppTheme::kInputBorder), 1);
    auto* cardBox = new QVBoxLayout(card);
    cardBox->setContentsMargins(20, 16, 20, 16);
    cardBox->setSpacing(12);
    cardBox->addWidget(sectionTitle(QStringLiteral("Today's status breakdown")));
    breakdown_ = new QWidget;
    breakdown_->setObjectName(QStringLiteral("receptionBreakdown"));
    // Left empty here; renderToday fills it with one tile per status.
    auto* items = new QHBoxLayout(breakdown_);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(24);
    cardBox->addWidget(breakdown_);
    auto* cardRow = new QHBoxLayout;
    cardRow->setContentsMargins(24, 0, 24, 0);
    cardRow->addWidget(card);
    col->addLayout(cardRow);

    // today_ must be assigned before its states widget goes into the layout on the next line.
    today_ = buildList(QStringLiteral("receptionToday"), QStringLiteral("event_available"));
    col->addWidget(today_.states, 1);
    return view;
}

// Takes today's bookings once and uses that list for the tiles, the model and the empty check, so
// the three cannot disagree.
void ReceptionScreen::renderToday()
{
    const QList<AdminBookingModel> today = controller_->todaysBookings();
    auto* items = static_cast<QHBoxLayout*>(breakdown_->layout());
    // Tiles are made anew with their numbers on each call, so the former ones are removed first.
    removeLayoutItems(items);
    const struct {
        const char* label;
        const char* status;
        QRgb color;
    } tiles[] = {{"Confirmed", "confirmed", AppTheme::kInfo},
                 {"Pending", "pending", AppTheme::kWarning},
                 {"Completed", "completed", AppTheme::kSuccess},
                 {"Cancelled", "cancelled", AppTheme::kDanger}};
    // Each tile gets its own count and the day's total. With five bookings, two confirmed, one
    // pending, one completed and one of some other status, the counts are 2, 1, 1 and 0, each out
    // of 5; the other status has no tile but is still in the total.
    for (const auto& t : tiles) {
        int n = 0;
        for (const AdminBookingModel& b : today)
            if (b.status == QLatin1String(t.status)) ++n;
        auto* item = new BreakdownItem(QString::fromLatin1(t.label), n, int(today.size()), QColor(t.color));
        item->setObjectName(QStringLiteral("breakdown_") + QLatin1String(t.status));
        items->addWidget(item, 1);
    }
    today_.model->setRecords(today);
    // Covers only the list area, so the breakdown stays visible with zeros on a day without
    // appointments.
    if (today.isEmpty()) today_.states->showEmpty(QStringLiteral("No appointments today"));
    else today_.states->showContent();
}

// Builds the toolbar, its second row of filters and the list. The filter widgets start from the
// controller's values, so search, status and dates match the filter that the first renderAll
// applies.
QWidget* ReceptionScreen::buildAllView()
{
    allView_ = new QWidget;
    allView_->setObjectName(QStringLiteral("receptionAll"));
    auto* col = new QVBoxLayout(allView_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    toolbar_ = new ListToolbar(QStringLiteral("reception"), QStringLiteral("Search patient or booking ID..."), 300);
    // The desk's Refresh is in the header.
    toolbar_->refresh()->setObjectName(QString());
    toolbar_->refresh()->hide();
    // Filled before the connection below, so restoring the text does not count as a search edit.
    toolbar_->search()->setText(controller_->searchText());
    connect(toolbar_, &ListToolbar::searchEdited, this,
            [this](const QString& text) { setSearchText(controller_->searchText, text); });
    auto* second = new QWidget;
    auto* row = new QHBoxLayout(second);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // A chip only writes statusFilter; the listener in the constructor then marks the chip and
    // filters the list.
    chips_ = new BookingStatusChips(QStringLiteral("statusChip_"), controller_->statusFilter(),
                                    [this](const QString& value) { controller_->statusFilter.set(value); });
    row->addWidget(chips_);
    row->addSpacing(12);
    // Given the two date observables themselves, so the picker and the filter work on the same
    // values.
    dates_ = new DateRangeFilter(QStringLiteral("reception"), controller_, controller_->fromDate, controller_->toDate, this);
    dates_->addTo(row);
    row->addStretch(1);
    toolbar_->addRow(second);
    col->addWidget(toolbar_);

    all_ = buildList(QStringLiteral("receptionAll"), QStringLiteral("calendar_month"));
    col->addWidget(all_.states, 1);
    return allView_;
}

// Applies all filters together as one new BookingFilter. The filter must be set first, because the
// count and the choice between rows and message read the proxy's row count after filtering.
void ReceptionScreen::renderAll()
{
    all_.rows->setFilter(BookingFilter(controller_->statusFilter(), controller_->searchText(), false,
                                       controller_->fromDate(), controller_->toDate()));
    dates_->render();
    toolbar_->count()->setText(QString::number(all_.rows->rowCount()) + QStringLiteral(" bookings"));
    if (all_.rows->rowCount() > 0)
        all_.states->showContent();
    else
        all_.states->showEmpty(controller_->searchText().isEmpty() ? QStringLiteral("No bookings found")
                                                                   : QStringLiteral("No bookings match your search"));
}

// Turns an action on a painted row into a dialog. The list is passed in because the index is valid
// only for that list's own proxy. An action the card does not recognise does nothing.
void ReceptionScreen::onAction(const List& list, const QModelIndex& index, const QString& action)
{
    if (!index.isValid()) return;
    // A copy, so the dialog keeps its booking when a reload replaces the records behind the index.
    const AdminBookingModel booking = list.rows->booking(index);
    if (action == list.card->notesAction()) {
        QPointer<ReceptionController> c(controller_);
        const LaunchFn launch = [c = controller_](Task<void> t) { c->run(std::move(t)); };
        // The save callback captures the booking's id by value, since it runs long after this
        // method has returned. It returns the controller's task, and launch is the means to run
        // it.
        Router::instance().showDialog(new NotesDialog(
            booking, [c, id = booking.id](QString text) -> Task<void> { return c->saveReceptionistNote(id, text); },
            launch));
    } else if (const auto which = list.card->bookingAction(action)) {
        // bookingAction gives a value only for actions that have a booking dialog; the writes are
        // bundled from the controller, so they end in its reload.
        openBookingDialog(*which, booking, booking.patientName, bookingWritesOf(controller_));
    }
}
