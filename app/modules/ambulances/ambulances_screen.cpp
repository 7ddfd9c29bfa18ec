/*
 * Builds the three-tab ambulances page and keeps its lists in step with the controller's
 * observables. The constructor obtains the controller, builds one list panel per tab into a
 * stacked widget, and then draws the header for the start tab. A load, a search edit or a filter
 * change sets an observable on the controller; its listener calls the matching show function,
 * which asks the controller for the filtered list and gives the panel a function that makes rows
 * by index. Rows work on copies of their record and send changes back as controller tasks or open
 * a dialog. Switching tabs rebuilds the header and turns the stack, while the panels themselves
 * stay alive.
 */
#include "modules/ambulances/ambulances_screen.h"

#include "core/errors.h"
#include "core/icons.h"
#include "core/state/notifications.h"
#include "core/state/registry.h"
#include "core/state/router.h"
#include "core/text.h"
#include "core/theme.h"
#include "models/record_utils.h"
#include "modules/ambulances/ambulance_dialogs.h"
#include "modules/ambulances/ambulance_requests.h"
#include "modules/ambulances/ambulances_controller.h"
#include "widgets/admin_scaffold.h"
#include "widgets/color_pane.h"
#include "widgets/directory_form.h"
#include "widgets/list_controls.h"
#include "widgets/row_list.h"
#include "widgets/status_chips.h"
#include "widgets/toggle_switch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

using AppTheme::pixelFont;

// The panels are told these pixel heights instead of measuring the rows, so a row function that
// gains or loses a line needs its constant changed too. A fleet row spends 20 of its 84 px on the
// top and bottom margins, which leaves 64 for its three lines.
constexpr int kFleetRowHeight = 84;
constexpr int kRequestRowHeight = 118;
// Comes to 96. The 118 repeats kRequestRowHeight and the 6 is the column spacing in requestRow, so
// a change to either must be made here as well.
constexpr int kRequestRowNoRouteHeight = 118 - 16 - 6; // without the route line and its spacing
constexpr int kDriverRowHeight = 72;

// Whole rupees, a half away from zero.
QString wholeRupees(double v) { return QString::number(qlonglong(std::llround(v))); }

// The numbers are the page positions in body_ and the positions in the tabs array of
// rebuildHeader, so all three must keep one order. An unknown or empty key gives 0, the fleet, so
// a bad start tab still shows a page.
int indexOfTab(const QString& tab)
{
    if (tab == QLatin1String("requests")) return 1;
    if (tab == QLatin1String("drivers")) return 2;
    return 0;
}

// A status other than the three named here, an empty one included, gets the danger colour.
QRgb vehicleStatusColor(const QString& status)
{
    if (status == QLatin1String("available")) return AppTheme::kSuccess;
    if (status == QLatin1String("on_trip")) return AppTheme::kInfo;
    if (status == QLatin1String("maintenance")) return AppTheme::kWarning;
    return AppTheme::kDanger;
}

QLabel* text(const QString& t, int px, QRgb color, QFont::Weight weight = QFont::Normal)
{
    auto* label = plainLabel(t);
    label->setFont(pixelFont(label->font(), px, weight));
    AppTheme::setTextColour(label, color);
    return label;
}

// A label that cuts its text with an ellipsis at its width.
class ElidedLabel : public QLabel {
public:
    // Plain text is set explicitly because QLabel's default guesses the format, and a record value
    // that looks like markup would be rendered as such.
    ElidedLabel() { setTextFormat(Qt::PlainText); }
    // The whole text is kept in full_ because the label's own text may be a cut version of it. The
    // tooltip is made from the whole text too, so a reader can still see what was cut.
    void setFull(const QString& t)
    {
        full_ = shownText(t);
        setToolTip(plainToolTip(t));
        relayout();
    }
    // QLabel's own minimum width follows its text, which would stop the layout from making the row
    // narrower. A fixed 20 px lets the label shrink and cut its text instead.
    QSize minimumSizeHint() const override { return {20, QLabel::minimumSizeHint().height()}; }

protected:
    // Cuts again from full_ at the new width, so widening the label brings back text that a
    // narrower width had hidden.
    void resizeEvent(QResizeEvent* e) override
    {
        QLabel::resizeEvent(e);
        relayout();
    }

private:
    // Measures with the label's current font, so a font set after this call shows its effect on
    // the cut only at the next resize or setFull.
    void relayout() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width()))); }
    QString full_;
};

// Makes a one-line label that takes whatever width the row has left. Callers add it with stretch
// 1, since it asks for no width of its own.
ElidedLabel* elided(const QString& t, const QString& name, int px, QRgb color)
{
    auto* label = new ElidedLabel;
    label->setObjectName(name);
    // The font comes before setFull, which measures the text with it.
    label->setFont(pixelFont(label->font(), px));
    AppTheme::setTextColour(label, color);
    // With Ignored the layout disregards the width hint. Otherwise the hint of the text as
    // currently cut would influence the width that the next cut is made for.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setFull(t);
    return label;
}

QToolButton* editButton(const QString& name)
{
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setIcon(Icons::icon(QStringLiteral("edit"), QColor(AppTheme::kGreyText), 18));
    b->setToolTip(QStringLiteral("Edit"));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QWidget* iconTile(const QString& icon)
{
    auto* tile = new ColorPane(QColor(AppTheme::Badge::identifier.fill), 10);
    tile->setFixedSize(44, 44);
    auto* l = new QHBoxLayout(tile);
    l->setContentsMargins(0, 0, 0, 0);
    auto* i = plainLabel();
    i->setPixmap(Icons::icon(icon, QColor(AppTheme::kSeed), 22).pixmap(22, 22));
    l->addWidget(i, 0, Qt::AlignCenter);
    return tile;
}

// A radius of 3 on a 6 px square makes a full circle; the two numbers must change together.
QWidget* dot(bool on)
{
    auto* d = new ColorPane(QColor(on ? AppTheme::kSuccess : AppTheme::kInputBorder), 3);
    d->setFixedSize(6, 6);
    return d;
}

// A vehicle's status choice drawn as a pill: text and arrow in the status colour on that colour
// at 10 %, fully rounded.
class StatusDropDown : public QComboBox {
public:
    // The colour is fixed for the widget's life. A changed status shows its own colour only once a
    // new row is built for it.
    explicit StatusDropDown(QRgb colour) : colour_(colour) { setFixedHeight(kHeight); }
    // Measures all entries, not just the current one, so the pill keeps its width whichever status
    // is chosen. With a widest text of 60 px the minimum applies: 96 + 20 + 18 = 134; with 120 px
    // it is 158.
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        int text = 0;
        for (int i = 0; i < count(); ++i) text = std::max(text, fm.horizontalAdvance(itemText(i)));
        return {std::max(kMinTextWidth, text) + 2 * kPadding + kArrowWidth, kHeight};
    }
    // The pill must not be squeezed below its hint, because paintEvent draws the text without an
    // ellipsis. In a narrow window the elided driver line gives way instead.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Replaces the combo box's own painting completely, so no style frame, arrow or focus mark is
    // drawn. The popup list and the keyboard and mouse handling remain those of QComboBox.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = QColor::fromRgba(colour_);
        QColor fill = colour;
        fill.setAlphaF(0.10f);
        const qreal radius = height() / 2.0;
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), radius, radius);
        p.setPen(colour);
        p.setFont(font());
        // Leaves 10 px on the left and 28 on the right for the arrow and padding. At a width of
        // 134 the text gets 134 - 10 - 28 = 96 px, and the chevron is centred at x = 134 - 10 - 9
        // = 115.
        p.drawText(rect().adjusted(kPadding, 0, -(kPadding + kArrowWidth), 0), Qt::AlignVCenter | Qt::AlignLeft,
                   currentText());
        // The arrow: a chevron centred in the last 18 px before the padding.
        const qreal cx = width() - kPadding - kArrowWidth / 2.0, cy = height() / 2.0;
        QPainterPath chevron;
        chevron.moveTo(cx - 4, cy - 2);
        chevron.lineTo(cx, cy + 2);
        chevron.lineTo(cx + 4, cy - 2);
        p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // drawPath also fills with the current brush, even for an open path. Without this the pale
        // pill colour would be laid again inside the chevron as a triangle.
        p.setBrush(Qt::NoBrush);
        p.drawPath(chevron);
    }

private:
    static constexpr int kHeight = 24, kPadding = 10, kArrowWidth = 18, kMinTextWidth = 96;
    QRgb colour_;
};

// ---- rows

QWidget* fleetRow(AmbulancesController* c, const AmbulanceModel& a)
{
    // The row's height is fixed by kFleetRowHeight, so all three text lines are present whether or
    // not the vehicle has a driver; only the content of the second one changes.
    auto* row = new ColorPane(QColor(AppTheme::kWhite), 10);
    row->setBorder(QColor(AppTheme::kInputBorder), 1);
    row->setObjectName(QStringLiteral("fleetRow_") + a.id);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(16, 10, 12, 10);
    h->setSpacing(14);
    h->addWidget(iconTile(QStringLiteral("local_shipping")));

    auto* col = new QVBoxLayout;
    col->setSpacing(3);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(text(a.vehicleNumber, 14, AppTheme::kDarkText, QFont::DemiBold));
    first->addWidget(badgeLabel(a.customUID, AppTheme::Badge::identifier.text, AppTheme::Badge::identifier.fill));
    first->addWidget(badgeLabel(a.type, AppTheme::Badge::neutral.text, AppTheme::Badge::neutral.fill));
    first->addStretch(1);
    col->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    QString line;
    // The dot tells whether the driver is online and is independent of the vehicle status in the
    // pill. Without a driver there is no such state to show, so an icon takes its place.
    if (a.hasDriver()) {
        second->addWidget(dot(a.driverOnline), 0, Qt::AlignVCenter);
        line = QStringList{a.driverName, a.driverPhone, a.location}.join(QStringLiteral(" • "));
    } else {
        auto* icon = plainLabel();
        icon->setPixmap(Icons::icon(QStringLiteral("person_off"), QColor(AppTheme::kGreyText), 14).pixmap(14, 14));
        second->addWidget(icon);
        line = QStringLiteral("No driver assigned • ") + a.location;
    }
    second->addWidget(elided(line, QStringLiteral("fleetDriver_") + a.id, 12, AppTheme::kGreyText), 1);
    col->addLayout(second);
    // Rounded for display only: a base fare of 150.5 and 12.4 per km read "Base ₹151 + ₹12/km".
    // The edit dialog receives the model with its exact values.
    auto* fares = text(QStringLiteral("Base ₹") + wholeRupees(a.baseFare) + QStringLiteral(" + ₹")
                           + wholeRupees(a.pricePerKm) + QStringLiteral("/km"),
                       12, AppTheme::kGreyText);
    fares->setObjectName(QStringLiteral("fleetFares_") + a.id);
    col->addWidget(fares);
    h->addLayout(col, 1);

    // The status pill: a drop-down in the status colour.
    auto* status = new StatusDropDown(vehicleStatusColor(a.status));
    status->setObjectName(QStringLiteral("fleetStatus_") + a.id);
    status->setCursor(Qt::PointingHandCursor);
    // The underscore is replaced only in the visible text, so "on_trip" reads "on trip". The raw
    // value travels as item data, and that is what must be written back.
    for (const QString& s : AmbulanceModel::statuses()) status->addItem(QString(s).replace(u'_', u' '), s);
    // Looks up the raw value, not the visible text. For a status outside the list findData returns
    // -1, which leaves nothing selected and the pill without text until the user picks one.
    status->setCurrentIndex(status->findData(a.status));
    status->setFont(pixelFont(status->font(), 12, QFont::Medium));
    // activated is emitted only for a choice by the user, so filling the box and setting its index
    // start no write. It is also emitted when the current entry is picked again, and that calls
    // setVehicleStatus with the same value.
    QObject::connect(status, &QComboBox::activated, row, [c, id = a.id, status](int index) {
        // The id and status are passed by value, so once started the task needs neither the row
        // nor its drop-down.
        c->run(guarded(c->setVehicleStatus(id, status->itemData(index).toString())));
    });
    h->addWidget(status, 0, Qt::AlignVCenter);
    auto* edit = editButton(QStringLiteral("fleetEdit_") + a.id);
    // Passing the vehicle opens the form on that record; the header's add button passes nullopt
    // instead. The copy is the vehicle as it was when this row was built.
    QObject::connect(edit, &QToolButton::clicked, row,
                     [c, a] { Router::instance().showDialog(new AmbulanceFormDialog(c, a)); });
    h->addWidget(edit, 0, Qt::AlignVCenter);
    return row;
}

// The footer depends on the status: "pending" offers assigning, "confirmed" offers completing or
// cancelling, and other statuses have no buttons. The optional texts are left out when they are
// either unset or empty, so no blank badge or line appears.
QWidget* requestRow(AmbulancesController* c, const AmbulanceBookingModel& r)
{
    auto* row = new ColorPane(QColor(AppTheme::kWhite), 10);
    row->setBorder(QColor(AppTheme::kInputBorder), 1);
    row->setObjectName(QStringLiteral("requestRow_") + r.id);
    auto* col = new QVBoxLayout(row);
    col->setContentsMargins(16, 10, 16, 10);
    col->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new InitialsCircle(r.initials(), 36, QColor(AppTheme::Badge::identifier.fill),
                                      QColor(AppTheme::kSeed), 13));
    auto* who = new QVBoxLayout;
    who->setSpacing(1);
    auto* name = elidedTextLabel(r.patientName, 14, AppTheme::kDarkText, QFont::DemiBold);
    name->setObjectName(QStringLiteral("requestName_") + r.id);
    who->addWidget(name);
    if (r.contactNumber && !r.contactNumber->isEmpty()) who->addWidget(text(*r.contactNumber, 12, AppTheme::kGreyText));
    top->addLayout(who, 1);
    if (r.emergencyType && !r.emergencyType->isEmpty())
        top->addWidget(badgeLabel(*r.emergencyType, AppTheme::Badge::danger.text, AppTheme::Badge::danger.fill));
    auto* badge = new StatusBadge(r.status);
    badge->setObjectName(QStringLiteral("requestStatus_") + r.id);
    top->addWidget(badge, 0, Qt::AlignVCenter);
    col->addLayout(top);

    // A row without a route has no route line and is lower by it (kRequestRowNoRouteHeight).
    const QString route = AmbulanceRequests::routeText(r);
    // showRequests makes the same test on the same text to choose the row height. The two must
    // agree, or a row with a route would get the lower height and be cramped.
    if (!route.isEmpty()) {
        auto* routeLine = new QHBoxLayout;
        routeLine->setSpacing(6);
        auto* icon = plainLabel();
        icon->setPixmap(Icons::icon(QStringLiteral("route"), QColor(AppTheme::kGreyText), 14).pixmap(14, 14));
        routeLine->addWidget(icon);
        routeLine->addWidget(elided(route, QStringLiteral("requestRoute_") + r.id, 12, AppTheme::kGreyText), 1);
        col->addLayout(routeLine);
    }
    col->addStretch(1); // spare height goes above the footer, not into the header

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    // Read from the request itself, not looked up in the fleet, and shown for any status. A
    // finished request therefore still names its vehicle, even if the fleet is not loaded.
    if (r.ambulanceCustomUID && !r.ambulanceCustomUID->isEmpty()) {
        auto* assigned = badgeLabel(QStringLiteral("Assigned: ") + *r.ambulanceCustomUID, AppTheme::Badge::info.text,
                                    AppTheme::Badge::info.fill);
        assigned->setObjectName(QStringLiteral("requestAssigned_") + r.id);
        bottom->addWidget(assigned);
    }
    // Keeps the buttons at the right edge, also when there is no badge before them.
    bottom->addStretch(1);
    if (r.status == QLatin1String("pending")) {
        auto* assign = new QPushButton(QStringLiteral("Assign ambulance"));
        assign->setObjectName(QStringLiteral("requestAssign_") + r.id);
        assign->setCursor(Qt::PointingHandCursor);
        assign->setFont(pixelFont(assign->font(), 12, QFont::Medium));
        AppTheme::setPadding(assign, 5, 12);
        // The dialog gets a copy of the request, so it does not depend on the row or on the
        // controller's list staying as they are.
        QObject::connect(assign, &QPushButton::clicked, row,
                         [c, r] { Router::instance().showDialog(new AssignAmbulanceDialog(c, r)); });
        bottom->addWidget(assign);
    } else if (r.status == QLatin1String("confirmed")) {
        // Completing starts at once on a click, with no dialog between. Cancelling goes through
        // one because cancelBooking also takes a reason.
        auto* complete = new ActionBtn(QStringLiteral("Complete trip"), QColor(AppTheme::kSuccess), QStringLiteral("check"),
                                       [c, r] { c->run(guarded(c->completeTrip(r))); });
        complete->setObjectName(QStringLiteral("requestComplete_") + r.id);
        bottom->addWidget(complete);
        auto* cancel = new ActionBtn(QStringLiteral("Cancel"), QColor(AppTheme::kDanger), QStringLiteral("close"),
                                     [c, r] { Router::instance().showDialog(new CancelRequestDialog(c, r)); });
        cancel->setObjectName(QStringLiteral("requestCancel_") + r.id);
        bottom->addWidget(cancel);
    }
    col->addLayout(bottom);
    return row;
}

// Shows two separate states: the dot and its word tell isOnline, which is only displayed here,
// while the switch shows isActive and changes it.
QWidget* driverRow(AmbulancesController* c, const DriverModel& d)
{
    auto* row = new ColorPane(QColor(AppTheme::kWhite), 10);
    row->setBorder(QColor(AppTheme::kInputBorder), 1);
    row->setObjectName(QStringLiteral("driverRow_") + d.id);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(16, 10, 12, 10);
    h->setSpacing(14);
    h->addWidget(new InitialsCircle(d.initials(), 40, QColor(AppTheme::Badge::identifier.fill), QColor(AppTheme::kSeed), 14));

    auto* col = new QVBoxLayout;
    col->setSpacing(3);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(elidedTextLabel(d.name, 14, AppTheme::kDarkText, QFont::Medium));
    first->addWidget(badgeLabel(d.customUID, AppTheme::Badge::identifier.text, AppTheme::Badge::identifier.fill));
    first->addWidget(dot(d.isOnline), 0, Qt::AlignVCenter);
    first->addWidget(text(d.isOnline ? QStringLiteral("Online") : QStringLiteral("Offline"), 11, AppTheme::kGreyText));
    first->addStretch(1);
    col->addLayout(first);
    col->addWidget(text(d.phone, 12, AppTheme::kGreyText));
    h->addLayout(col, 1);

    // A linked driver whose record has no vehicle number still gets the linked badge, with nothing
    // after the colon, so the link is not mistaken for a missing one.
    auto* link = d.isLinked() ? badgeLabel(QStringLiteral("Linked: ") + d.linkedAmbulanceVehicleNumber.value_or(QString()),
                                           AppTheme::Badge::info.text, AppTheme::Badge::info.fill)
                              : badgeLabel(QStringLiteral("Not linked"), AppTheme::Badge::neutral.text,
                                           AppTheme::Badge::neutral.fill);
    link->setObjectName(QStringLiteral("driverLink_") + d.id);
    h->addWidget(link, 0, Qt::AlignVCenter);
    auto* edit = editButton(QStringLiteral("driverEdit_") + d.id);
    QObject::connect(edit, &QToolButton::clicked, row,
                     [c, d] { Router::instance().showDialog(new DriverFormDialog(c, d)); });
    h->addWidget(edit, 0, Qt::AlignVCenter);
    // The starting position is given to the constructor, before the signal is connected, so
    // building a row does not write the driver's state back.
    auto* active = new ToggleSwitch(d.isActive, QColor(AppTheme::kSuccess));
    active->setObjectName(QStringLiteral("driverActive_") + d.id);
    QObject::connect(active, &ToggleSwitch::turned, row,
                     [c, id = d.id](bool on) { c->run(guarded(c->setDriverActive(id, on))); });
    h->addWidget(active, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// The start tab goes into the observable unchecked; indexOfTab turns an unknown key into the fleet
// page. The order in the body matters: first the controller, then the pages, then the header.
AmbulancesScreen::AmbulancesScreen(const QString& startTab, QWidget* parent) : QWidget(parent), tab(startTab)
{
    setObjectName(QStringLiteral("ambulancesScreen"));
    // Must come before the build functions, which read the controller's values and register their
    // listeners on it.
    controller_ = &Registry::instance().put<AmbulancesController>([] { return new AmbulancesController; });

    auto* actions = new QWidget;
    // Kept as a member because rebuildHeader empties and refills this layout, while the widget
    // around it is handed to the scaffold once.
    header_ = new QHBoxLayout(actions);
    header_->setContentsMargins(0, 0, 0, 0);
    header_->setSpacing(8);

    body_ = new QStackedWidget;
    // The order of these three calls defines the page numbers that indexOfTab returns.
    body_->addWidget(buildFleetView());
    body_->addWidget(buildRequestsView());
    body_->addWidget(buildDriversView());

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new AdminScaffold(QStringLiteral("ambulances"), QStringLiteral("Ambulances"), body_, actions));

    tab.listen(this, [this](const QString&) { rebuildHeader(); });
    // Draws the start tab, which needs no change of the observable. The pages must already be in
    // body_, since selecting an index the stack does not have has no effect.
    rebuildHeader();
}

// Replaces all header widgets instead of updating them, because a chip gets its selected look when
// constructed and the add button differs by tab. It ends by turning the stack, so header and page
// change together.
void AmbulancesScreen::rebuildHeader()
{
    removeLayoutItems(header_);
    const int current = indexOfTab(tab());
    // A key is at once the value stored in tab, the string indexOfTab compares with and the start
    // of the chip's object name: "fleet" gives "fleetTab". The loop below runs to 3, so a new
    // entry needs that bound raised too.
    const struct {
        const char* key;
        const char* label;
    } tabs[] = {{"fleet", "Fleet"}, {"requests", "Requests"}, {"drivers", "Drivers"}};
    for (int i = 0; i < 3; ++i) {
        const QString key = QString::fromLatin1(tabs[i].key);
        // A click only sets the observable; the tab listener does the redraw. Code that sets tab
        // from outside therefore takes the same path as a click.
        auto* chip = new TabChip(QString::fromLatin1(tabs[i].label), current == i, [this, key] { tab.set(key); });
        chip->setObjectName(key + QStringLiteral("Tab"));
        header_->addWidget(chip);
    }
    // The requests tab has no add button: requests come from patients and are only handled here.
    if (current != 1) {
        const bool fleet = current == 0;
        auto* add = new QPushButton(Icons::icon(QStringLiteral("add"), QColor(AppTheme::kWhite), 18),
                                    fleet ? QStringLiteral("Add ambulance") : QStringLiteral("Add driver"));
        add->setObjectName(fleet ? QStringLiteral("addAmbulanceButton") : QStringLiteral("addDriverButton"));
        add->setCursor(Qt::PointingHandCursor);
        // The flag is captured by value, so the button keeps opening the form that its label
        // names. The nullopt opens the form without an existing record.
        connect(add, &QPushButton::clicked, this, [this, fleet] {
            if (fleet) Router::instance().showDialog(new AmbulanceFormDialog(controller_, std::nullopt));
            else Router::instance().showDialog(new DriverFormDialog(controller_, std::nullopt));
        });
        header_->addSpacing(8);
        header_->addWidget(add);
    }
    body_->setCurrentIndex(current);
}

QWidget* AmbulancesScreen::buildFleetView()
{
    fleetPanel_ = new ListPanel(QStringLiteral("fleet"), QStringLiteral("Search vehicle, driver, ID..."),
                                QStringLiteral("local_shipping"), kFleetRowHeight, nullptr, 280);
    // The controller's search text is put in before searchEdited is connected, so restoring it is
    // not taken for a new edit.
    fleetPanel_->search()->setText(controller_->fleetSearch());
    connect(fleetPanel_, &ListPanel::searchEdited, this, [this](const QString& t) { setSearchQuery(controller_->fleetSearch, t); });
    connect(fleetPanel_, &ListPanel::refreshClicked, this, [this] { controller_->run(controller_->loadFleet()); });
    connect(fleetPanel_, &ListPanel::retryClicked, this, [this] { controller_->run(controller_->loadFleet()); });
    // All four listeners call the same function, which reads the whole state afresh. The panel
    // therefore ends up right in whatever order a load sets its list and its flags.
    controller_->fleet.listen(this, [this](const QList<AmbulanceModel>&) { showFleet(); });
    controller_->fleetSearch.listen(this, [this](const QString&) { showFleet(); });
    controller_->isLoadingFleet.listen(this, [this](bool) { showFleet(); });
    controller_->fleetLoadFailed.listen(this, [this](bool) { showFleet(); });
    // Shows the state as it is now. A new controller starts with isLoadingFleet true, so the first
    // view is the loading one; one that already holds a fleet shows its rows.
    showFleet();
    return fleetPanel_;
}

// Picks exactly one view, in the order loading, failed, empty, rows. The order matters because a
// failed load keeps the old list: testing the rows first would show old data as if it were
// current. The count is set before the choice, so during a reload it still refers to the list
// held.
void AmbulancesScreen::showFleet()
{
    const QList<AmbulanceModel> shown = controller_->filteredFleet();
    fleetPanel_->setCountText(countText(shown.size()) + QStringLiteral(" vehicles"));
    if (controller_->isLoadingFleet()) return fleetPanel_->showLoading();
    if (controller_->fleetLoadFailed()) return fleetPanel_->showError(QStringLiteral("Could not load fleet. Try refreshing."));
    // An empty list means different things with and without a search, so the text tells the user
    // whether the fleet or only the match is empty.
    if (shown.isEmpty())
        return fleetPanel_->showEmpty(controller_->fleetSearch().isEmpty() ? QStringLiteral("No ambulances yet.")
                                                                           : QStringLiteral("No vehicles match your search"));
    // The row function holds its own copy of the list, so its indexes stay valid if the
    // controller's list changes before a row is made. QList shares its data, so the copy is cheap.
    fleetPanel_->showRows(int(shown.size()), [this, shown](int i) { return fleetRow(controller_, shown[i]); });
}

QWidget* AmbulancesScreen::buildRequestsView()
{
    requestsPanel_ = new ListPanel(QStringLiteral("request"), QStringLiteral("Search patient, phone, ID..."),
                                   QStringLiteral("emergency"), kRequestRowHeight);
    // As in the fleet view, the text is set before the signal is connected.
    requestsPanel_->search()->setText(controller_->requestSearch());
    connect(requestsPanel_, &ListPanel::searchEdited, this,
            [this](const QString& t) { setRequestSearch(controller_->requestSearch, t); });
    connect(requestsPanel_, &ListPanel::refreshClicked, this, [this] { controller_->run(controller_->loadBookings()); });
    connect(requestsPanel_, &ListPanel::retryClicked, this, [this] { controller_->run(controller_->loadBookings()); });

    auto* chipBar = new QWidget;
    auto* chipLayout = new QHBoxLayout(chipBar);
    chipLayout->setContentsMargins(24, 12, 24, 0);
    // Except for "all", the first strings are request status values and must stay spelled as
    // requestRow compares them; the second are the labels. "all" is also the starting value of
    // statusFilter.
    chips_ = new StatusChipRow(QStringLiteral("requestStatus"),
                               {{QStringLiteral("all"), QStringLiteral("All")},
                                {QStringLiteral("pending"), QStringLiteral("Pending")},
                                {QStringLiteral("confirmed"), QStringLiteral("Confirmed")},
                                {QStringLiteral("completed"), QStringLiteral("Completed")},
                                {QStringLiteral("cancelled"), QStringLiteral("Cancelled")}},
                               controller_->statusFilter(),
                               [this](const QString& v) { setStatusFilter(controller_->statusFilter, v); });
    chipLayout->addWidget(chips_);
    requestsPanel_->setHeader(chipBar);

    controller_->ambulanceBookings.listen(this, [this](const QList<AmbulanceBookingModel>&) { showRequests(); });
    controller_->requestSearch.listen(this, [this](const QString&) { showRequests(); });
    // Selecting the chip here, not only on a click, keeps the chips right when other code changes
    // the filter.
    controller_->statusFilter.listen(this, [this](const QString& v) {
        chips_->select(v);
        showRequests();
    });
    controller_->isLoadingBookings.listen(this, [this](bool) { showRequests(); });
    controller_->bookingsLoadFailed.listen(this, [this](bool) { showRequests(); });
    showRequests();
    return requestsPanel_;
}

// Follows the same order of views as showFleet. The empty text is the same for no requests at all
// and for none that match, since both a search and a status filter may be narrowing the list.
void AmbulancesScreen::showRequests()
{
    const QList<AmbulanceBookingModel> shown = controller_->filteredBookings();
    requestsPanel_->setCountText(countText(shown.size()) + QStringLiteral(" requests"));
    if (controller_->isLoadingBookings()) return requestsPanel_->showLoading();
    if (controller_->bookingsLoadFailed())
        return requestsPanel_->showError(QStringLiteral("Could not load ambulance requests. Try refreshing."));
    if (shown.isEmpty()) return requestsPanel_->showEmpty(QStringLiteral("No ambulance requests found."));
    // The second function gives each row its height: 118 with a route line, 96 without. It must
    // use the same list copy as the first, so that index i means the same request in both.
    requestsPanel_->showRows(
        int(shown.size()), [this, shown](int i) { return requestRow(controller_, shown[i]); },
        [shown](int i) { return AmbulanceRequests::routeText(shown[i]).isEmpty() ? kRequestRowNoRouteHeight : kRequestRowHeight; });
}

QWidget* AmbulancesScreen::buildDriversView()
{
    driversPanel_ = new ListPanel(QStringLiteral("driver"), QStringLiteral("Search name, phone, ID..."),
                                  QStringLiteral("badge"), kDriverRowHeight, nullptr, 280);
    // Set before connecting, for the same reason as in the other two views.
    driversPanel_->search()->setText(controller_->driverSearch());
    connect(driversPanel_, &ListPanel::searchEdited, this,
            [this](const QString& t) { setSearchQuery(controller_->driverSearch, t); });
    connect(driversPanel_, &ListPanel::refreshClicked, this, [this] { controller_->run(controller_->loadDrivers()); });
    connect(driversPanel_, &ListPanel::retryClicked, this, [this] { controller_->run(controller_->loadDrivers()); });
    // Only the drivers' observables are watched here. A change to the fleet does not redraw this
    // list, because the linked vehicle number shown in a row comes from the driver record.
    controller_->driverList.listen(this, [this](const QList<DriverModel>&) { showDrivers(); });
    controller_->driverSearch.listen(this, [this](const QString&) { showDrivers(); });
    controller_->isLoadingDrivers.listen(this, [this](bool) { showDrivers(); });
    controller_->driversLoadFailed.listen(this, [this](bool) { showDrivers(); });
    showDrivers();
    return driversPanel_;
}

// The same choice of views as in showFleet: a failed reload hides the drivers still held and
// offers the error view, whose retry signal starts loadDrivers again.
void AmbulancesScreen::showDrivers()
{
    const QList<DriverModel> shown = controller_->filteredDrivers();
    driversPanel_->setCountText(countText(shown.size()) + QStringLiteral(" drivers"));
    if (controller_->isLoadingDrivers()) return driversPanel_->showLoading();
    if (controller_->driversLoadFailed())
        return driversPanel_->showError(QStringLiteral("Could not load drivers. Try refreshing."));
    if (shown.isEmpty())
        return driversPanel_->showEmpty(controller_->driverSearch().isEmpty() ? QStringLiteral("No drivers yet.")
                                                                              : QStringLiteral("No drivers match your search"));
    driversPanel_->showRows(int(shown.size()), [this, shown](int i) { return driverRow(controller_, shown[i]); });
}
