#include "modules/reception/reception_screen.h"

#include "core/icons.h"
#include "core/state/registry.h"
#include "core/state/router.h"
#include "core/text.h"
#include "core/theme.h"
#include "widgets/booking_dialogs.h"
#include "modules/reception/reception_controller.h"
#include "widgets/admin_scaffold.h"
#include "widgets/breakdown_item.h"
#include "widgets/form_pieces.h"
#include "widgets/list_controls.h"
#include "widgets/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using AppTheme::pixelFont;


enum BodyPage { Loading = 0, Error = 1, Today = 2, All = 3 };

// A scrolling column of rows with an empty state: page 0 the rows, page 1 the empty state.
QStackedWidget* rowList(QVBoxLayout** rows, QWidget* empty)
{
    auto* stack = new QStackedWidget;
    stack->addWidget(rowColumn(*rows, 12));
    stack->addWidget(empty);
    return stack;
}

QWidget* emptyState(const QString& icon, QLabel* text)
{
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->addStretch(1);
    col->addWidget(Icons::label(icon, QColor(AppTheme::kInputBorder), 48), 0, Qt::AlignHCenter);
    col->addSpacing(12);
    text->setFont(pixelFont(text->font(), 14));
    AppTheme::setTextColour(text, AppTheme::kGreyText);
    col->addWidget(text, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return w;
}

void fillRows(QVBoxLayout* rows, ReceptionController* controller, const QList<AdminBookingModel>& list)
{
    QList<QWidget*> widgets;
    for (const AdminBookingModel& b : list) widgets.append(new ReceptionBookingRow(controller, b));
    replaceRows(rows, widgets);
}

} // namespace

ReceptionScreen::ReceptionScreen(QString startTab, QWidget* parent) : QWidget(parent), tab(std::move(startTab))
{
    setObjectName(QStringLiteral("receptionScreen"));
    controller_ = &Registry::instance().put<ReceptionController>([] { return new ReceptionController; });
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    if (!controller_->hasLinkedDoctor()) {
        frame->addWidget(new AdminScaffold(QStringLiteral("reception"), QStringLiteral("Reception"), buildBlockedState()));
        return;
    }
    const QString title = controller_->linkedDoctorName().value_or(QStringLiteral("Reception"));
    QWidget* body = buildBody();
    frame->addWidget(new AdminScaffold(QStringLiteral("reception"), title, body, buildHeader()));

    tab.listen(this, [this](const QString&) {
        renderHeader();
        renderBody();
    });
    controller_->isLoading.listen(this, [this](bool) { renderBody(); });
    controller_->errorText.listen(this, [this](const QString&) { renderBody(); });
    controller_->bookings.listen(this, [this](const QList<AdminBookingModel>&) {
        renderToday();
        renderAll();
    });
    controller_->searchText.listen(this, [this](const QString&) { renderAll(); });
    controller_->statusFilter.listen(this, [this](const QString&) { renderAll(); });
    controller_->fromDate.listen(this, [this](const std::optional<QDate>&) { renderAll(); });
    controller_->toDate.listen(this, [this](const std::optional<QDate>&) { renderAll(); });
    renderHeader();
    renderToday();
    renderAll();
    renderBody();
}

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

QWidget* ReceptionScreen::buildHeader()
{
    header_ = new QWidget;
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    return header_;
}

void ReceptionScreen::renderHeader()
{
    auto* row = static_cast<QHBoxLayout*>(header_->layout());
    removeLayoutItems(row);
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

QWidget* ReceptionScreen::buildBody()
{
    body_ = new QStackedWidget;
    body_->setObjectName(QStringLiteral("receptionBody"));

    body_->addWidget(loadingPane(QStringLiteral("receptionLoading")));

    auto* failed = new QWidget;
    auto* failedBox = new QVBoxLayout(failed);
    failedBox->addStretch(1);
    error_ = textLabel(QString(), 14, AppTheme::kGreyText);
    error_->setObjectName(QStringLiteral("receptionError"));
    error_->setWordWrap(true);
    error_->setAlignment(Qt::AlignCenter);
    failedBox->addWidget(error_, 0, Qt::AlignHCenter);
    failedBox->addSpacing(12);
    auto* retry = new QPushButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("receptionRetry"));
    retry->setCursor(Qt::PointingHandCursor);
    connect(retry, &QPushButton::clicked, this, [this] { controller_->run(controller_->loadBookings()); });
    failedBox->addWidget(retry, 0, Qt::AlignHCenter);
    failedBox->addStretch(1);
    body_->addWidget(failed);

    body_->addWidget(buildTodayView());
    body_->addWidget(buildAllView());
    return body_;
}

void ReceptionScreen::renderBody()
{
    if (controller_->isLoading()) {
        body_->setCurrentIndex(Loading);
    } else if (!controller_->errorText().isEmpty()) {
        error_->setText(controller_->errorText());
        body_->setCurrentIndex(Error);
    } else {
        body_->setCurrentIndex(tab() == QLatin1String("today") ? Today : All);
    }
}

QWidget* ReceptionScreen::buildTodayView()
{
    auto* view = new QWidget;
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
    auto* items = new QHBoxLayout(breakdown_);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(24);
    cardBox->addWidget(breakdown_);
    auto* cardRow = new QHBoxLayout;
    cardRow->setContentsMargins(24, 0, 24, 0);
    cardRow->addWidget(card);
    col->addLayout(cardRow);

    auto* empty = plainLabel(QStringLiteral("No appointments today"));
    empty->setObjectName(QStringLiteral("receptionTodayEmpty"));
    todayList_ = rowList(&todayRows_, emptyState(QStringLiteral("event_available"), empty));
    col->addWidget(todayList_, 1);
    return view;
}

void ReceptionScreen::renderToday()
{
    const QList<AdminBookingModel> today = controller_->todaysBookings();
    auto* items = static_cast<QHBoxLayout*>(breakdown_->layout());
    removeLayoutItems(items);
    const struct {
        const char* label;
        const char* status;
        QRgb color;
    } tiles[] = {{"Confirmed", "confirmed", AppTheme::kInfo},
                 {"Pending", "pending", AppTheme::kWarning},
                 {"Completed", "completed", AppTheme::kSuccess},
                 {"Cancelled", "cancelled", AppTheme::kDanger}};
    for (const auto& t : tiles) {
        int n = 0;
        for (const AdminBookingModel& b : today)
            if (b.status == QLatin1String(t.status)) ++n;
        auto* item = new BreakdownItem(QString::fromLatin1(t.label), n, int(today.size()), QColor(t.color));
        item->setObjectName(QStringLiteral("breakdown_") + QLatin1String(t.status));
        items->addWidget(item, 1);
    }
    fillRows(todayRows_, controller_, today);
    todayList_->setCurrentIndex(today.isEmpty() ? 1 : 0);
}

QWidget* ReceptionScreen::buildAllView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("receptionAll"));
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* bar = new ColorPane(QColor(AppTheme::kWhite));
    bar->setBottomLine(QColor(AppTheme::kInputBorder), 1);
    auto* lines = new QVBoxLayout(bar);
    lines->setContentsMargins(24, 12, 24, 12);
    lines->setSpacing(10);
    auto* first = new QHBoxLayout;
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("receptionSearch"));
    search_->setFixedWidth(300);
    search_->setPlaceholderText(QStringLiteral("Search patient or booking ID..."));
    search_->addAction(Icons::icon(QStringLiteral("search"), AppTheme::kGreyText, AppTheme::kInputIconPx),
                       QLineEdit::LeadingPosition);
    search_->setText(controller_->searchText());
    connect(search_, &QLineEdit::textChanged, this,
            [this](const QString& text) { setSearchText(controller_->searchText, text); });
    first->addWidget(search_);
    first->addStretch(1);
    count_ = textLabel(QString(), 12, AppTheme::kGreyText);
    count_->setObjectName(QStringLiteral("receptionCount"));
    first->addWidget(count_);
    lines->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(8);
    chips_ = new QWidget;
    auto* chipRow = new QHBoxLayout(chips_);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(6);
    second->addWidget(chips_);
    second->addSpacing(12);
    dates_ = new DateRangeFilter(QStringLiteral("reception"), controller_, controller_->fromDate, controller_->toDate, this);
    dates_->addTo(second);
    second->addStretch(1);
    lines->addLayout(second);
    col->addWidget(bar);

    allEmpty_ = plainLabel();
    allEmpty_->setObjectName(QStringLiteral("receptionAllEmpty"));
    allList_ = rowList(&allRows_, emptyState(QStringLiteral("calendar_month"), allEmpty_));
    col->addWidget(allList_, 1);
    return view;
}

void ReceptionScreen::renderAllToolbar()
{
    fillStatusChips(chips_, controller_->statusFilter(), QStringLiteral("statusChip_"),
                    [this](const QString& value) { controller_->statusFilter.set(value); });
    dates_->render();
}

void ReceptionScreen::renderAll()
{
    renderAllToolbar();
    const QList<AdminBookingModel> list = controller_->filteredBookings();
    count_->setText(QString::number(list.size()) + QStringLiteral(" bookings"));
    fillRows(allRows_, controller_, list);
    allEmpty_->setText(controller_->searchText().isEmpty() ? QStringLiteral("No bookings found")
                                                           : QStringLiteral("No bookings match your search"));
    allList_->setCurrentIndex(list.isEmpty() ? 1 : 0);
}

// ---- ReceptionBookingRow

ReceptionBookingRow::ReceptionBookingRow(ReceptionController* controller, AdminBookingModel booking, QWidget* parent)
    : ColorPane(QColor(AppTheme::kWhite), 10, parent), controller_(controller), booking_(std::move(booking))
{
    setBorder(QColor(AppTheme::kInputBorder), 1);
    const QString id = booking_.id;
    setObjectName(QStringLiteral("bookingRow_") + id);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 12, 12);
    outer->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    outer->addLayout(row);

    auto* when = new QVBoxLayout;
    when->setSpacing(2);
    auto* date = textLabel(booking_.dateText(), 13, AppTheme::kDarkText, QFont::Medium);
    date->setObjectName(QStringLiteral("bookingDate_") + id);
    date->setMinimumWidth(92);
    when->addWidget(date);
    auto* time = textLabel(booking_.timeText(), 11, AppTheme::kGreyText);
    time->setObjectName(QStringLiteral("bookingTime_") + id);
    when->addWidget(time);
    row->addLayout(when);

    QColor avatarFill(AppTheme::kSeed);
    avatarFill.setAlphaF(0.12);
    row->addWidget(new InitialsCircle(booking_.initials(), 38, avatarFill, QColor(AppTheme::kSeed), 12));

    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    auto* name = textLabel(booking_.patientName, 13, AppTheme::kDarkText, QFont::Medium);
    name->setObjectName(QStringLiteral("bookingPatient_") + id);
    who->addWidget(name);
    who->addWidget(textLabel(booking_.typeText(), 11, AppTheme::kGreyText));
    phoneLine_ = new QWidget;
    auto* phoneRow = new QHBoxLayout(phoneLine_);
    phoneRow->setContentsMargins(0, 0, 0, 0);
    phoneRow->setSpacing(4);
    phoneRow->addWidget(Icons::label(QStringLiteral("phone"), QColor(AppTheme::kInfo), 12));
    phone_ = textLabel(QString(), 11, AppTheme::kInfo);
    phone_->setObjectName(QStringLiteral("bookingPhone_") + id);
    phoneRow->addWidget(phone_);
    phoneRow->addStretch(1);
    who->addWidget(phoneLine_);
    row->addLayout(who, 1);

    auto* fee = textLabel(booking_.feeText(), 13, AppTheme::kDarkText, QFont::DemiBold);
    fee->setObjectName(QStringLiteral("bookingFee_") + id);
    row->addWidget(fee);
    auto* badge = new StatusBadge(booking_.status);
    badge->setObjectName(QStringLiteral("bookingStatus_") + id);
    row->addWidget(badge);

    const LaunchFn launch = [c = controller_](Task<void> t) { c->run(std::move(t)); };
    for (QWidget* button :
         bookingActionButtons(booking_, booking_.patientName, QStringLiteral("booking"), bookingWritesOf(controller_)))
        row->addWidget(button);

    auto* notes = new QToolButton;
    notes->setObjectName(QStringLiteral("bookingNotes_") + id);
    notes->setIcon(Icons::icon(QStringLiteral("sticky_note_2"),
                               QColor(booking_.hasNote() ? AppTheme::kWarning : AppTheme::kGreyText), 18));
    notes->setToolTip(booking_.hasNote() ? QStringLiteral("Edit note") : QStringLiteral("Add note"));
    notes->setAutoRaise(!booking_.hasNote());
    if (booking_.hasNote())
        AppTheme::setColours(notes, AppTheme::kWarning, AppTheme::kWarningFill, AppTheme::Box{6, 4, 4});
    notes->setCursor(Qt::PointingHandCursor);
    connect(notes, &QToolButton::clicked, this, [this, launch] {
        QPointer<ReceptionController> c(controller_);
        Router::instance().showDialog(new NotesDialog(
            booking_,
            [c, id = booking_.id](QString text) -> Task<QString> { return c->saveReceptionistNote(id, text); },
            launch));
    });
    row->addWidget(notes);

    if (booking_.hasNote()) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(Icons::label(QStringLiteral("sticky_note_2"), QColor(AppTheme::kWarning), 14));
        auto* note = textLabel(*booking_.receptionistNotes, 12, AppTheme::kWarning);
        note->setObjectName(QStringLiteral("bookingNote_") + id);
        note->setMinimumWidth(40);
        note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(note, 1);
        outer->addLayout(line);
        note->setText(note->fontMetrics().elidedText(shownText(*booking_.receptionistNotes), Qt::ElideRight, 900));
    }

    showPhone();
    controller_->patientPhones.listen(this, [this](const QHash<QString, QString>&) { showPhone(); });
}

void ReceptionBookingRow::showPhone()
{
    const QString phone = booking_.patientId.isEmpty() ? QString() : controller_->phoneFor(booking_.patientId);
    phone_->setText(phone);
    phoneLine_->setVisible(!phone.isEmpty());
}
