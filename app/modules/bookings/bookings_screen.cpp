#include "modules/bookings/bookings_screen.h"

#include "core/icons.h"
#include "core/state/registry.h"
#include "core/state/router.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/bookings/bookings_controller.h"
#include "widgets/admin_scaffold.h"
#include "widgets/booking_dialogs.h"
#include "widgets/breakdown_item.h"
#include "widgets/form_pieces.h"
#include "widgets/list_controls.h"
#include "widgets/progress_ring.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

enum ListPage { Loading = 0, Error = 1, Rows = 2, Empty = 3 };

} // namespace

BookingsScreen::BookingsScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bookingsScreen"));
    controller_ = &Registry::instance().put<BookingsController>([] { return new BookingsController; });

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(buildToolbar());

    list_ = new QStackedWidget;
    list_->setObjectName(QStringLiteral("bookingsList"));
    list_->addWidget(loadingPane(QStringLiteral("bookingsLoading")));

    auto* failed = new QWidget;
    auto* failedBox = new QVBoxLayout(failed);
    failedBox->addStretch(1);
    error_ = textLabel(QString(), 14, AppTheme::kGreyText);
    error_->setObjectName(QStringLiteral("bookingsError"));
    error_->setAlignment(Qt::AlignCenter);
    failedBox->addWidget(error_);
    failedBox->addSpacing(12);
    auto* retry = new QPushButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("bookingsRetry"));
    connect(retry, &QPushButton::clicked, this, [this] { reload(); });
    failedBox->addWidget(retry, 0, Qt::AlignHCenter);
    failedBox->addStretch(1);
    list_->addWidget(failed);

    list_->addWidget(rowColumn(rows_, 12));

    auto* empty = new QWidget;
    auto* emptyBox = new QVBoxLayout(empty);
    emptyBox->addStretch(1);
    emptyBox->addWidget(Icons::label(QStringLiteral("calendar_month"), AppTheme::kInputBorder, 56), 0, Qt::AlignHCenter);
    emptyBox->addSpacing(12);
    empty_ = textLabel(QString(), 14, AppTheme::kGreyText);
    empty_->setObjectName(QStringLiteral("bookingsEmpty"));
    emptyBox->addWidget(empty_, 0, Qt::AlignHCenter);
    emptyBox->addStretch(1);
    list_->addWidget(empty);
    col->addWidget(list_, 1);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new AdminScaffold(QStringLiteral("bookings"), QStringLiteral("Bookings"), body));

    const auto redraw = [this] {
        renderToolbar();
        renderList();
    };
    controller_->bookings.listen(this, [redraw](const auto&) { redraw(); });
    controller_->isLoading.listen(this, [redraw](bool) { redraw(); });
    controller_->errorText.listen(this, [redraw](const QString&) { redraw(); });
    controller_->searchText.listen(this, [redraw](const QString&) { redraw(); });
    controller_->statusFilter.listen(this, [redraw](const QString&) { redraw(); });
    controller_->typeFilter.listen(this, [redraw](const QString&) { redraw(); });
    controller_->fromDate.listen(this, [redraw](const auto&) { redraw(); });
    controller_->toDate.listen(this, [redraw](const auto&) { redraw(); });
    controller_->doctorOptions.listen(this, [this](const auto&) { renderDoctors(); });
    controller_->doctorFilter.listen(this, [this](const QString&) { renderDoctors(); });
    renderDoctors();
    redraw();
}

void BookingsScreen::reload() { controller_->run(controller_->loadBookings()); }

QWidget* BookingsScreen::buildToolbar()
{
    auto* bar = new ColorPane(QColor(AppTheme::kWhite));
    bar->setBottomLine(QColor(AppTheme::kInputBorder), 1);
    auto* lines = new QVBoxLayout(bar);
    lines->setContentsMargins(24, 12, 24, 12);
    lines->setSpacing(10);

    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("bookingsSearch"));
    search_->setFixedWidth(260);
    search_->setPlaceholderText(QStringLiteral("Search patient, doctor, ID..."));
    search_->addAction(Icons::icon(QStringLiteral("search"), AppTheme::kGreyText, AppTheme::kInputIconPx),
                       QLineEdit::LeadingPosition);
    connect(search_, &QLineEdit::textChanged, this,
            [this](const QString& text) { setSearchText(controller_->searchText, text); });
    first->addWidget(search_);
    typeChips_ = new QWidget;
    auto* typeRow = new QHBoxLayout(typeChips_);
    typeRow->setContentsMargins(0, 0, 0, 0);
    typeRow->setSpacing(6);
    first->addWidget(typeChips_);
    first->addStretch(1);
    count_ = textLabel(QString(), 12, AppTheme::kGreyText);
    count_->setObjectName(QStringLiteral("bookingsCount"));
    first->addWidget(count_);
    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("bookingsRefresh"));
    refresh->setIcon(Icons::icon(QStringLiteral("refresh"), QColor(AppTheme::kGreyText), 20));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAutoRaise(true);
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    first->addWidget(refresh);
    lines->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(8);
    statusChips_ = new QWidget;
    auto* statusRow = new QHBoxLayout(statusChips_);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(6);
    second->addWidget(statusChips_);
    second->addSpacing(8);
    doctor_ = new QComboBox;
    doctor_->setObjectName(QStringLiteral("bookingsDoctor"));
    doctor_->setFixedWidth(180);
    connect(doctor_, &QComboBox::activated, this, [this](int index) {
        controller_->doctorFilter.set(doctor_->itemData(index).toString());
        reload();
    });
    second->addWidget(doctor_);
    dates_ = new DateRangeFilter(QStringLiteral("bookings"), controller_, controller_->fromDate, controller_->toDate, this);
    dates_->addTo(second);
    second->addStretch(1);
    lines->addLayout(second);
    return bar;
}

void BookingsScreen::renderToolbar()
{
    removeLayoutItems(typeChips_->layout());
    const std::pair<const char*, const char*> types[] = {{"appointment", "Appointments"}, {"ambulance", "Ambulance"}};
    for (const auto& [value, label] : types) {
        const QString v = QString::fromLatin1(value);
        auto* chip = new TabChip(QString::fromLatin1(label), controller_->typeFilter() == v, [this, v] {
            controller_->typeFilter.set(v);
            reload();
        });
        chip->setObjectName(QStringLiteral("bookingsType_") + v);
        typeChips_->layout()->addWidget(chip);
    }
    fillStatusChips(statusChips_, controller_->statusFilter(), QStringLiteral("bookingsStatus_"), [this](const QString& value) {
        controller_->statusFilter.set(value);
        reload();
    });
    dates_->render();
    count_->setText(controller_->totalCount());
}

void BookingsScreen::renderDoctors()
{
    doctor_->clear();
    doctor_->addItem(QStringLiteral("All doctors"), QStringLiteral("all"));
    const QFontMetrics fm(doctor_->font());
    for (const auto& option : controller_->doctorOptions())
        doctor_->addItem(fm.elidedText(shownText(option.name), Qt::ElideRight, 150), option.id);
    const int at = doctor_->findData(controller_->doctorFilter());
    doctor_->setCurrentIndex(at < 0 ? 0 : at);
}

void BookingsScreen::renderList()
{
    if (controller_->isLoading()) {
        list_->setCurrentIndex(Loading);
        return;
    }
    if (!controller_->errorText().isEmpty()) {
        error_->setText(controller_->errorText());
        list_->setCurrentIndex(Error);
        return;
    }
    const QList<AdminBookingModel> shown = controller_->filteredBookings();
    QList<QWidget*> rows;
    for (const AdminBookingModel& b : shown) rows.append(new BookingRow(controller_, b));
    replaceRows(rows_, rows);
    empty_->setText(controller_->searchText().isEmpty() ? QStringLiteral("No bookings found")
                                                        : QStringLiteral("No bookings match your search"));
    list_->setCurrentIndex(shown.isEmpty() ? Empty : Rows);
}

// ---- BookingRow

BookingRow::BookingRow(BookingsController* controller, AdminBookingModel booking, QWidget* parent)
    : ColorPane(QColor(AppTheme::kWhite), 10, parent), controller_(controller), booking_(std::move(booking))
{
    setBorder(QColor(AppTheme::kInputBorder), 1);
    const QString id = booking_.id;
    setObjectName(QStringLiteral("allBookingRow_") + id);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(14);

    auto* when = new QVBoxLayout;
    when->setSpacing(2);
    auto* date = textLabel(booking_.dateText(), 13, AppTheme::kDarkText, QFont::Medium);
    date->setObjectName(QStringLiteral("allBookingDate_") + id);
    when->addWidget(date);
    when->addWidget(textLabel(booking_.timeText(), 11, AppTheme::kGreyText));
    auto* whenBox = new QWidget;
    whenBox->setFixedWidth(92);
    whenBox->setLayout(when);
    when->setContentsMargins(0, 0, 0, 0);
    row->addWidget(whenBox);

    QColor avatarFill(AppTheme::kSeed);
    avatarFill.setAlphaF(0.12);
    row->addWidget(new InitialsCircle(booking_.initials(), 38, avatarFill, QColor(AppTheme::kSeed), 12));
    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    who->addWidget(textLabel(booking_.patientName, 13, AppTheme::kDarkText, QFont::Medium));
    auto* doctor = textLabel(booking_.doctorName, 11, AppTheme::kGreyText);
    doctor->setObjectName(QStringLiteral("allBookingDoctor_") + id);
    who->addWidget(doctor);
    row->addLayout(who, 1);
    row->addWidget(textLabel(booking_.typeText(), 12, AppTheme::kGreyText));
    row->addWidget(textLabel(booking_.feeText(), 13, AppTheme::kDarkText, QFont::DemiBold));
    auto* badge = new StatusBadge(booking_.status);
    badge->setObjectName(QStringLiteral("allBookingStatus_") + id);
    row->addWidget(badge);

    for (QWidget* button : bookingActionButtons(booking_, patientLine(), QStringLiteral("allBooking"),
                                                bookingWritesOf(controller_)))
        row->addWidget(button);
}

QString BookingRow::patientLine() const { return booking_.patientName + QStringLiteral(" with ") + booking_.doctorName; }
