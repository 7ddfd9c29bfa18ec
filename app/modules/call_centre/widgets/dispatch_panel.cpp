/*
 * Shows and drives the dispatch of the open booking, which it reads from the controller's
 * currentDraft. A card holds a column of ReactiveBox sections; each builds its widgets from the
 * controller's current state and names with on() the observables it depends on. The list of
 * eligible vehicles works differently: it listens for itself and keeps rows whose key is
 * unchanged. Clicks go to the controller, either at once (radius, dismiss, auto-dispatch) or
 * through a confirm dialog (assign, cancel, complete, escalate), and the result comes back through
 * the observables. The panel itself stores no booking state.
 */
#include "modules/call_centre/widgets/dispatch_panel.h"

#include "core/clock.h"
#include "core/icons.h"
#include "core/state/router.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/call_centre/call_centre_controller.h"
#include "modules/call_centre/widgets/panel_kit.h"
#include "widgets/form_dialog.h"
#include "widgets/flow_layout.h"
#include "widgets/form_pieces.h"
#include "widgets/progress_ring.h"
#include "widgets/row_list.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>

using namespace CallCentreKit;
using namespace AppTheme;

namespace {

// A frame that calls a function when clicked. It takes a std::function in place of a signal, so it
// needs no Q_OBJECT. An empty function makes a plain card: no hand cursor and no reaction to
// clicks.
class TapCard : public QFrame {
public:
    explicit TapCard(std::function<void()> onTap) : onTap_(std::move(onTap))
    {
        if (onTap_) setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The tap counts on release, and only if the pointer is still inside the card, so pressing
        // and then dragging off the row cancels it as with a normal button.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

// Fixed-point text with the given number of decimals: km(3.14159, 1) gives "3.1 km" and km(25, 0)
// gives "25 km".
QString km(double v, int decimals) { return QString::number(v, 'f', decimals) + QStringLiteral(" km"); }

// The colour takes effect only on a filled button. A flat one that needs coloured text gets it
// from the caller through setButtonTextColour, as the two buttons of the assigned card do. The
// button has no parent until a layout takes it.
QPushButton* dialogButton(const QString& label, const QString& name, QRgb colour, bool filled)
{
    auto* b = new QPushButton(label);
    b->setObjectName(name);
    if (filled) AppTheme::setFilledButton(b, colour);
    else b->setFlat(true);
    return b;
}

// Common frame of the four confirm dialogs. It is created without a parent; the caller fills
// content() and actions() and then hands it to the Router to be shown.
FormDialog* dialog(const QString& title, const QString& name)
{
    auto* d = new FormDialog(title, 14);
    d->setObjectName(name);
    d->setProperty("closeOnClickOutside", true);
    d->setMinimumWidth(420);
    return d;
}

// Returns the label it was given, so that the call can be wrapped around text() within an
// expression.
QLabel* wrapped(QLabel* l)
{
    l->setWordWrap(true);
    return l;
}

// What one eligible vehicle's row shows.
struct VehicleRow {
    QString id, uid, number, type, distance, fresh, driver; // distance empty: unknown
    bool tappable = false;

    // Identity of a row for the list: two equal keys mean that the old widget can stay. Everything
    // the row shows or reacts to has to be in here, so a field added to VehicleRow must be added
    // to the key too, or a kept row would go on showing the old value. The separator keeps
    // neighbouring fields apart: "a" + "bc" and "ab" + "c" would otherwise give the same key.
    QString key() const
    {
        return QStringList{id, uid, number, type, distance, fresh, driver, tappable ? QStringLiteral("1") : QString()}.join(QChar(0x1f));
    }
};

// The eligible vehicles of the open booking on a widget-row list. A row is made again only when
// what it shows changes, so a poll or an edit that leaves the vehicles as they were keeps the
// rows, the scroll position and the pointer. At most `kShownRows` show at once; more scroll.
class EligibleVehicles : public QWidget {
public:
    static constexpr int kShownRows = 5;
    static constexpr int kGap = 8;

    EligibleVehicles(CallCentreController* c, std::function<void(const DispatchVehicleModel&)> assign, QWidget* parent)
        : QWidget(parent), c_(c), assign_(std::move(assign))
    {
        setObjectName(QStringLiteral("eligibleVehicles"));
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(kGap);
        caption_ = caption(QStringLiteral("ELIGIBLE VEHICLES"));
        box->addWidget(caption_);
        list_ = new RowList(0, kGap);
        list_->setObjectName(QStringLiteral("eligibleVehicleList"));
        list_->setMargins(0, 0);
        box->addWidget(list_);
        QHBoxLayout* h = nullptr;
        empty_ = tintedBox(QStringLiteral("noEligibleVehicles"), kPageBackground, kPageBackground, 8, &h);
        QLabel* t = wrapped(text(QStringLiteral("No eligible vehicles. Check that a driver is linked, online, and the vehicle status is available."), kGreyText, 12));
        t->setAlignment(Qt::AlignCenter);
        h->addWidget(t);
        box->addWidget(empty_);
        // These five are what update() depends on: the draft for pickup and status, bookings and
        // vehicles for the eligible list, and the two busy flags for whether rows can be tapped.
        watch(c->currentDraft);
        watch(c->callBookings);
        watch(c->vehicles);
        watch(c->isDispatching);
        watch(c->isClosingTrip);
        update();
    }

private:
    template <class T>
    void watch(Observable<T>& o)
    {
        // The new value is ignored; update() reads everything afresh from the controller. Passing
        // this as the listener's owner ties the callback to the widget.
        o.listen(this, [this](const T&) { schedule(); });
    }
    // Merges a burst of changes into one update. The first change queues a zero timer and later
    // ones return early until it has fired, so if the draft, the bookings and the vehicles change
    // in one go, the rows are worked out once, after all three are in place.
    void schedule()
    {
        if (scheduled_) return;
        scheduled_ = true;
        QTimer::singleShot(0, this, [this] {
            scheduled_ = false;
            // The timer fires in a later pass of the event loop, by which time the controller may
            // have been deleted; the QPointer is then null.
            if (c_) update();
        });
    }
    // Works out the rows from the controller's state and hands them to the list together with
    // their keys. It hides QWidget::update(), so a plain update() call inside this class refreshes
    // the data and does not ask for a repaint.
    void update()
    {
        const auto& open = c_->currentDraft();
        if (!open) {
            // With no open booking the rows are dropped and the whole widget disappears, caption
            // and empty message included.
            list_->reset(0, {});
            hide();
            return;
        }
        const QList<DispatchVehicleModel> list = c_->eligibleVehicles();
        // One flag for all rows: nothing can be assigned while a dispatch or a trip closing is
        // running, or when the booking is no longer active. As it ends up in each key, a change of
        // this flag remakes the rows, with or without the hand cursor.
        const bool busy = c_->isDispatching() || c_->isClosingTrip() || !open->isActive();
        // Read once, so that the GPS freshness of all the rows is judged against the same moment.
        const QDateTime now = Clock::now();
        QList<VehicleRow> rows;
        QStringList keys;
        rows.reserve(list.size());
        keys.reserve(list.size());
        for (const DispatchVehicleModel& v : list) {
            const AmbulanceModel& a = v.ambulance;
            const auto d = v.distanceFromKm(open->pickupLat, open->pickupLng);
            // The values follow the order in which VehicleRow declares its members, and most of
            // them are strings, so a swap would compile unnoticed. A distance that can't be worked
            // out becomes an empty string, which makeRow() shows as a dash.
            rows.append({a.id, a.customUID, a.vehicleNumber, DispatchPanel::typeLabel(a.type), d ? km(*d, 1) : QString(), v.gpsFreshness(now),
                         a.driverName + QStringLiteral(" · ") + a.driverPhone, !busy});
            keys.append(rows.back().key());
        }
        // The caption and list on one side and the empty message on the other are never visible
        // together.
        caption_->setVisible(!rows.isEmpty());
        list_->setVisible(!rows.isEmpty());
        empty_->setVisible(rows.isEmpty());
        show();
        if (rows.isEmpty()) {
            list_->reset(0, {});
            return;
        }
        // The height is measured once, on the first non-empty list, and then kept for the life of
        // the widget. The first row serves as the sample, with the optional parts filled in: a
        // missing distance becomes "0.0 km" and the freshness "stale", so that a chip is present.
        // Otherwise a first vehicle without GPS could give a height too small for later ones.
        if (rowHeight_ == 0) {
            // Every row is as high as its tallest form: one line of each text, a distance and a GPS chip.
            VehicleRow tallest = rows.front();
            if (tallest.distance.isEmpty()) tallest.distance = km(0, 1);
            tallest.fresh = QStringLiteral("stale");
            QWidget* sample = makeRow(tallest);
            // The sample is put under this widget and polished before it is measured, so that
            // inherited fonts and style sheets count in its size hint.
            sample->setParent(this);
            sample->ensurePolished();
            rowHeight_ = sample->sizeHint().height();
            delete sample;
        }
        const int h = rowHeight_;
        // The row factory holds its own copy of the rows, because the local list is gone when this
        // method returns and the factory may still be called later. The keys decide which existing
        // widgets stay.
        list_->reset(int(rows.size()), [this, rows](int i) { return makeRow(rows[i]); }, [h](int) { return h; }, keys);
        const int n = int(std::min<qsizetype>(rows.size(), kShownRows));
        // The height is that of the content, but at most that of kShownRows rows with the gaps
        // between them. With rows 60 px high and seven vehicles, n is 5 and the limit is 5 * 60 +
        // 4 * 8 = 332 px; the other two are reached by scrolling.
        list_->setFixedHeight(std::min(list_->contentHeight(), n * h + (n - 1) * kGap));
    }
    // Builds the widget of one row from the prepared strings alone, without asking the controller,
    // which is what allows the key to stand for the row's look.
    QWidget* makeRow(const VehicleRow& r)
    {
        std::function<void()> onTap;
        // Only the id is captured, so that tap() can look the vehicle up again. A row that can't
        // be tapped passes an empty function to TapCard.
        if (r.tappable) onTap = [this, id = r.id] { tap(id); };
        auto* row = new TapCard(onTap);
        row->setObjectName(QStringLiteral("vehicleRow_") + r.uid);
        AppTheme::setFill(row, AppTheme::kWhite, 10, kInputBorder);
        auto* g = new QVBoxLayout(row);
        g->setContentsMargins(10, 8, 10, 8);
        g->setSpacing(4);
        auto* top = new QHBoxLayout;
        top->addWidget(icon(QStringLiteral("local_shipping"), kSeed, 20));
        auto* mid = new QVBoxLayout;
        auto* first = new QHBoxLayout;
        // Created empty so that the label already has its font when the number is cut to 120 px:
        // the width has to be measured with the metrics it will be drawn in.
        QLabel* num = text(QString(), AppTheme::kDarkText, 13, QFont::Medium);
        num->setText(num->fontMetrics().elidedText(shownText(r.number), Qt::ElideRight, 120));
        first->addWidget(num);
        first->addWidget(chip(r.uid, kGreyText, kPageBackground, true));
        first->addStretch();
        mid->addLayout(first);
        mid->addWidget(text(r.type, kGreyText, 11));
        top->addLayout(mid, 1);
        auto* right = new QVBoxLayout;
        QLabel* dist = r.distance.isEmpty() ? text(QStringLiteral("—"), kGreyText, 12) : text(r.distance, kSeed, 12, QFont::Medium);
        dist->setObjectName(QStringLiteral("vehicleDistance"));
        dist->setAlignment(Qt::AlignRight);
        right->addWidget(dist);
        // A freshness other than "fresh" or "stale" gets no chip. The row keeps its height even
        // so, because the list uses the fixed rowHeight_.
        if (r.fresh == u"fresh") right->addWidget(chip(QStringLiteral("GPS live"), kSuccess, kSuccessFill), 0, Qt::AlignRight);
        else if (r.fresh == u"stale") right->addWidget(chip(QStringLiteral("GPS stale"), kWarning, kWarningFill), 0, Qt::AlignRight);
        top->addLayout(right);
        g->addLayout(top);
        auto* bottom = new QHBoxLayout;
        bottom->addWidget(icon(QStringLiteral("person"), kGreyText, 14));
        bottom->addWidget(text(r.driver, kGreyText, 11), 1);
        g->addLayout(bottom);
        return row;
    }
    // A kept row may have been made for an older copy of its vehicle: the tap takes the current one.
    void tap(const QString& id)
    {
        if (!c_) return;
        const auto& open = c_->currentDraft();
        // The same conditions as in update() are tested again, since the rows are refreshed only
        // after a delay and a click can arrive before a change of state has reached them.
        if (!open || c_->isDispatching() || c_->isClosingTrip() || !open->isActive()) return;
        for (const DispatchVehicleModel& v : c_->eligibleVehicles())
            if (v.ambulance.id == id) return assign_(v);
    }

    // A QPointer because the delayed update and the taps may come after the controller has been
    // destroyed.
    QPointer<CallCentreController> c_;
    std::function<void(const DispatchVehicleModel&)> assign_;
    QLabel* caption_;
    RowList* list_;
    QFrame* empty_;
    // 0 means not measured yet.
    int rowHeight_ = 0;
    // True from the first change until the queued update runs.
    bool scheduled_ = false;
};

} // namespace

// Text for a stored vehicle type, shared by the vehicle rows and the assign dialog. An unknown
// type is shown as it is stored, so a new one appears without a description but isn't lost.
QString DispatchPanel::typeLabel(const QString& type)
{
    if (type == u"BLS") return QStringLiteral("BLS · Basic life support");
    if (type == u"ALS") return QStringLiteral("ALS · Advanced life support");
    if (type == u"ICU") return QStringLiteral("ICU · Ventilator + monitoring");
    if (type == u"Patient Transport") return QStringLiteral("Patient transport · Non-emergency");
    return type;
}

// Text for a stored attempt outcome; an unknown one is passed through unchanged. The history
// section picks its icon and colour by the same stored values, so a new outcome needs an entry in
// both places.
QString DispatchPanel::outcomeLabel(const QString& outcome)
{
    if (outcome == u"accepted") return QStringLiteral("Accepted");
    if (outcome == u"rejected") return QStringLiteral("Rejected");
    if (outcome == u"timeout") return QStringLiteral("Timed out");
    if (outcome == u"reassigned") return QStringLiteral("Reassigned");
    if (outcome == u"offered") return QStringLiteral("Offered");
    return outcome;
}

// Age in the largest unit that fits, rounded down by integer division: 59 s gives "59s ago", 60 s
// "1m ago", 3599 s "59m ago", 3600 s "1h ago" and 86400 s "1d ago". The current time is a
// parameter so that a list of rows can share one moment.
QString DispatchPanel::_timeAgo(const QDateTime& at, const QDateTime& now)
{
    const qint64 s = at.secsTo(now); // towards zero
    if (s < 60) return QString::number(s) + QStringLiteral("s ago");
    if (s / 60 < 60) return QString::number(s / 60) + QStringLiteral("m ago");
    if (s / 3600 < 24) return QString::number(s / 3600) + QStringLiteral("h ago");
    return QString::number(s / 86400) + QStringLiteral("d ago");
}

DispatchPanel::DispatchPanel(CallCentreController* controller, QWidget* parent) : QWidget(parent), controller_(controller)
{
    setObjectName(QStringLiteral("dispatchPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* l = nullptr;
    outer->addWidget(card(this, 12, 16, 12, &l));
    outer->addStretch();
    CallCentreController* c = controller_;

    // 1. Header with the eligible count.
    auto* header = new ReactiveBox([c](QVBoxLayout* box) {
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(caption(QStringLiteral("DISPATCH")));
        h->addStretch();
        const int n = int(c->eligibleVehicles().size());
        QLabel* count = chip(QString::number(n) + QStringLiteral(" eligible"), n == 0 ? kDanger : kSuccess, n == 0 ? kDangerFill : kSuccessFill);
        count->setObjectName(QStringLiteral("eligibleCount"));
        h->addWidget(count);
        box->addWidget(w);
    });
    // eligibleVehicles() is a plain call and can't be listened to, so the count is refreshed
    // through these observables instead.
    header->on(c->currentDraft)->on(c->callBookings)->on(c->vehicles);
    l->addWidget(header);

    // 2. No-vehicle escalation banner.
    auto* banner = new ReactiveBox([this, c](QVBoxLayout* box) {
        // Returning without adding anything leaves the section empty; the assigned, auto-dispatch
        // and history sections use the same pattern.
        if (!c->noVehicleBooking()) return;
        auto* f = new QFrame;
        f->setObjectName(QStringLiteral("escalationBanner"));
        AppTheme::setFill(f, kWarningFill, 10, kWarning);
        auto* v = new QVBoxLayout(f);
        v->setContentsMargins(10, 10, 10, 10);
        auto* top = new QHBoxLayout;
        top->addWidget(icon(QStringLiteral("warning_amber"), kWarning, 18), 0, Qt::AlignTop);
        // Names the last step of the radius ladder, or the chosen search radius if the ladder is
        // empty.
        const double last = c->radiusLadderKm.isEmpty() ? c->searchRadiusKm() : c->radiusLadderKm.last();
        top->addWidget(wrapped(text(QStringLiteral("No ambulance available within ") + km(last, 0), kWarning, 12, QFont::Medium)), 1);
        v->addLayout(top);
        auto* actions = new QHBoxLayout;
        QPushButton* escalate = dialogButton(QStringLiteral("Escalate to supervisor"), QStringLiteral("escalateButton"), kWarning, true);
        const auto& open = c->currentDraft();
        // Escalation stays possible with no booking open, because the banner depends on
        // noVehicleBooking and not on the draft. Only an open booking that is no longer active, or
        // a trip being closed, disables it.
        escalate->setEnabled(!c->isClosingTrip() && !(open && !open->isActive()));
        connect(escalate, &QPushButton::clicked, this, [this] { _showEscalateDialog(); });
        QPushButton* dismiss = dialogButton(QStringLiteral("Dismiss"), QStringLiteral("dismissEscalation"), kWarning, false);
        // Clearing the value is enough to remove the banner, since this section is rebuilt on
        // noVehicleBooking.
        connect(dismiss, &QPushButton::clicked, this, [c] { c->noVehicleBooking.set(std::nullopt); });
        actions->addWidget(escalate);
        actions->addWidget(dismiss);
        actions->addStretch();
        v->addLayout(actions);
        box->addWidget(f);
    });
    banner->on(c->noVehicleBooking)->on(c->isClosingTrip)->on(c->currentDraft);
    l->addWidget(banner);

    // 3. Search radius.
    auto* radius = new ReactiveBox([this, c](QVBoxLayout* box) {
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(icon(QStringLiteral("radar"), kGreyText, 18));
        QLabel* t = text(QStringLiteral("Search radius: ") + km(c->searchRadiusKm(), 0), AppTheme::kDarkText, 12);
        t->setObjectName(QStringLiteral("radiusText"));
        h->addWidget(t, 1);
        auto* combo = new QComboBox;
        combo->setObjectName(QStringLiteral("radiusCombo"));
        // The item data is stored as double to match the type of searchRadiusKm, which findData()
        // looks for below.
        for (int v : {5, 10, 15, 25, 50}) combo->addItem(QString::number(v) + QStringLiteral(" km"), double(v));
        // A radius that isn't in the list, such as 20, gives index -1 and leaves the box blank,
        // while the text on the left still shows the value.
        combo->setCurrentIndex(combo->findData(c->searchRadiusKm()));
        // activated fires only when the user picks an item, so setting the index from code while
        // rebuilding doesn't write back to the controller.
        connect(combo, &QComboBox::activated, this, [c, combo](int i) { c->searchRadiusKm.set(combo->itemData(i).toDouble()); });
        h->addWidget(combo);
        box->addWidget(w);
    });
    radius->on(c->searchRadiusKm);
    l->addWidget(radius);

    // 4. Assigned vehicle with Complete and Cancel.
    auto* assigned = new ReactiveBox([this, c](QVBoxLayout* box) {
        const auto& open = c->currentDraft();
        // An empty ambulance id counts as no vehicle, just like a missing one. The auto-dispatch
        // section uses the opposite test, so exactly one of the two sections has content.
        if (!open || !open->ambulanceId || open->ambulanceId->isEmpty()) return;
        auto* f = new QFrame;
        f->setObjectName(QStringLiteral("assignedCard"));
        AppTheme::setFill(f, kSuccessFill, 10, kSuccess);
        auto* v = new QVBoxLayout(f);
        v->setContentsMargins(10, 10, 10, 10);
        auto* top = new QHBoxLayout;
        top->addWidget(icon(QStringLiteral("check_circle"), kSuccess, 18));
        top->addWidget(text(QStringLiteral("Assigned"), kSuccess, 13, QFont::DemiBold));
        QLabel* uid = chip(open->ambulanceCustomUID.value_or(QStringLiteral("—")), kSuccess, AppTheme::kWhite, true);
        uid->setObjectName(QStringLiteral("assignedVehicleUid"));
        top->addWidget(uid);
        top->addStretch();
        v->addLayout(top);
        QLabel* driver = text(open->driverName.value_or(QStringLiteral("Driver")) + QStringLiteral(" · ") + open->driverPhone.value_or(QStringLiteral("—")),
                              AppTheme::kDarkText, 12);
        driver->setObjectName(QStringLiteral("assignedDriver"));
        v->addWidget(driver);
        auto* actions = new QHBoxLayout;
        if (c->isClosingTrip()) actions->addWidget(new ProgressRing(14, 2, QColor(kSuccess)));
        QPushButton* complete = dialogButton(QStringLiteral("Complete trip"), QStringLiteral("completeTrip"), kSuccess, false);
        complete->setIcon(Icons::icon(QStringLiteral("check"), QColor(kSuccess), 16));
        AppTheme::setButtonTextColour(complete, kSuccess);
        QPushButton* cancel = dialogButton(QStringLiteral("Cancel booking"), QStringLiteral("cancelBooking"), kDanger, false);
        cancel->setIcon(Icons::icon(QStringLiteral("close"), QColor(kDanger), 16));
        AppTheme::setButtonTextColour(cancel, kDanger);
        // A completed or cancelled trip takes no further action.
        complete->setEnabled(!c->isClosingTrip() && open->isActive());
        cancel->setEnabled(!c->isClosingTrip() && open->isActive());
        connect(complete, &QPushButton::clicked, this, [this] { _confirmComplete(); });
        connect(cancel, &QPushButton::clicked, this, [this] { _confirmCancel(); });
        actions->addWidget(complete);
        actions->addWidget(cancel);
        actions->addStretch();
        v->addLayout(actions);
        box->addWidget(f);
    });
    assigned->on(c->currentDraft)->on(c->isClosingTrip);
    l->addWidget(assigned);

    // 5. Auto-dispatch.
    auto* actions = new ReactiveBox([c](QVBoxLayout* box) {
        const auto& open = c->currentDraft();
        if (open && open->ambulanceId && !open->ambulanceId->isEmpty()) return;
        auto* b = new BusyButton(QStringLiteral("Auto-dispatch"));
        b->setObjectName(QStringLiteral("autoDispatch"));
        b->setIcon(Icons::icon(QStringLiteral("radar"), QColor(AppTheme::kWhite), 16));
        // Auto-dispatch needs an active booking with an id and both pickup coordinates. With any
        // of these missing, or with no booking open, the button is shown but disabled.
        const bool ready = open && open->pickupLat && open->pickupLng && !open->id.isEmpty() && open->isActive();
        b->setBusy(c->isDispatching());
        b->setEnabled(!c->isDispatching() && ready);
        // The coroutine lambda captures nothing and gets the controller as a parameter. Parameters
        // are copied into the coroutine's frame and last until it ends, whereas captures belong to
        // the lambda object, a temporary that is gone while the coroutine may still be suspended.
        // The dialogs start their work in the same way.
        QObject::connect(b, &QPushButton::clicked, c, [c] { c->run([](CallCentreController* cc) -> Task<void> { co_await cc->autoDispatch(); }(c)); });
        box->addWidget(b);
    });
    actions->on(c->currentDraft)->on(c->isDispatching);
    l->addWidget(actions);

    // 6. Eligible vehicles.
    l->addWidget(new EligibleVehicles(c, [this](const DispatchVehicleModel& v) { _confirmAssign(v); }, l->parentWidget()));

    // 7. Dispatch history: the six newest attempts.
    auto* history = new ReactiveBox([c](QVBoxLayout* box) {
        const QList<DispatchAttemptModel>& attempts = c->dispatchAttempts();
        if (attempts.isEmpty()) return;
        box->setSpacing(6);
        box->addWidget(caption(QStringLiteral("DISPATCH HISTORY")));
        // One moment for all rows, so that their ages agree with each other.
        const QDateTime now = Clock::now();
        for (int i = 0; i < attempts.size() && i < 6; ++i) {
            const DispatchAttemptModel& a = attempts[i];
            // The grey circle is the default for an outcome not listed below.
            QString iconName = QStringLiteral("radio_button_unchecked");
            QRgb colour = kGreyText;
            if (a.outcome == u"accepted") iconName = QStringLiteral("check_circle_outline"), colour = kSuccess;
            else if (a.outcome == u"rejected") iconName = QStringLiteral("highlight_off"), colour = kDanger;
            else if (a.outcome == u"timeout") iconName = QStringLiteral("timer_off"), colour = kWarning;
            else if (a.outcome == u"reassigned") iconName = QStringLiteral("swap_horiz"), colour = kInfo;
            else if (a.outcome == u"offered") iconName = QStringLiteral("outgoing_mail"), colour = kInfo;
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("auditRow_%1").arg(i));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(icon(iconName, colour, 16), 0, Qt::AlignTop);
            auto* v = new QVBoxLayout;
            v->setSpacing(1);
            QLabel* title = text(DispatchPanel::outcomeLabel(a.outcome) + QStringLiteral(" · ") + a.vehicleCustomUID, colour, 12, QFont::Medium);
            title->setObjectName(QStringLiteral("auditTitle"));
            v->addWidget(title);
            QString sub = a.operatorName + QStringLiteral(" · ") + DispatchPanel::_timeAgo(a.offeredAt, now);
            // The time the attempt took is added only when the model can give one, for example " ·
            // 42s".
            if (const auto secs = a.resolutionSeconds()) sub += QStringLiteral(" · ") + QString::number(*secs) + QStringLiteral("s");
            v->addWidget(text(sub, kGreyText, 11));
            h->addLayout(v, 1);
            box->addWidget(row);
        }
    });
    history->on(c->dispatchAttempts);
    l->addWidget(history);
    // Comes last, when the sections above have been created with their observables; a new section
    // belongs above this call.
    ReactiveBox::bindAll(this, controller_);
}

// Asks before giving the vehicle to the open booking. If the booking already has one, only the
// wording changes to "Reassign": the controller call is assignVehicle() in both cases.
void DispatchPanel::_confirmAssign(const DispatchVehicleModel& vehicle)
{
    const auto& open = controller_->currentDraft();
    const bool reassign = open && open->ambulanceId && !open->ambulanceId->isEmpty();
    const AmbulanceModel& a = vehicle.ambulance;
    FormDialog* d = dialog(reassign ? QStringLiteral("Reassign vehicle?") : QStringLiteral("Assign vehicle?"), QStringLiteral("assignDialog"));
    d->content()->addWidget(text(a.vehicleNumber + QStringLiteral(" · ") + a.customUID, AppTheme::kDarkText, 14, QFont::Bold));
    QString line = a.driverName + QStringLiteral(" · ") + typeLabel(a.type);
    if (open)
        if (const auto km = vehicle.distanceFromKm(open->pickupLat, open->pickupLng))
            line += QStringLiteral(" · ") + QString::number(*km, 'f', 1) + QStringLiteral(" km away");
    QLabel* detail = wrapped(text(line, kGreyText, 13));
    detail->setObjectName(QStringLiteral("assignDetail"));
    d->content()->addWidget(detail);
    d->content()->addWidget(wrapped(text(QStringLiteral("The driver will be notified immediately. The vehicle will be marked on-trip."), kGreyText, 12)));
    QPushButton* cancel = dialogButton(QStringLiteral("Cancel"), QStringLiteral("assignCancel"), kGreyText, false);
    QPushButton* ok = dialogButton(reassign ? QStringLiteral("Reassign") : QStringLiteral("Assign"), QStringLiteral("assignConfirm"), kSeed, true);
    connect(cancel, &QPushButton::clicked, d, [] { closeTopRoute(); });
    CallCentreController* c = controller_;
    // The vehicle is copied into the handler, because the reference passed in can't be relied on
    // once this method has returned. The handler holds the controller rather than the panel and is
    // tied to the dialog, so it doesn't depend on the panel while the dialog is open.
    connect(ok, &QPushButton::clicked, d, [c, vehicle] {
        // closeTopRoute() isn't told which dialog is meant, so it runs before the work starts,
        // which might put something else on top.
        closeTopRoute();
        c->run([](CallCentreController* cc, DispatchVehicleModel v) -> Task<void> { co_await cc->assignVehicle(v); }(c, vehicle));
    });
    d->actions()->addWidget(cancel);
    d->actions()->addWidget(ok);
    Router::instance().showDialog(d);
}

// Asks for a reason, picked from chips or typed, and passes it to the controller. The confirm
// button stays disabled until there is one.
void DispatchPanel::_confirmCancel()
{
    FormDialog* d = dialog(QStringLiteral("Cancel booking?"), QStringLiteral("cancelDialog"));
    d->content()->addWidget(text(QStringLiteral("Select a reason"), kGreyText, 12));
    const QStringList reasons{QStringLiteral("No ambulance available"), QStringLiteral("Patient cancelled"), QStringLiteral("Duplicate request"),
                              QStringLiteral("Caller could not be reached"), QStringLiteral("Other")};
    struct State {
        std::optional<QString> chosen;
    };
    // Shared because several handlers read and change the choice after this method has returned;
    // it is freed with the last lambda that holds it.
    auto state = std::make_shared<State>();
    // The chips in a row that wraps.
    auto* chipsBox = new QWidget;
    auto* chips = new FlowLayout(chipsBox, 6, 6);
    QList<QPushButton*> buttons;
    for (int i = 0; i < reasons.size(); ++i) {
        auto* b = new QPushButton(reasons[i]);
        b->setObjectName(QStringLiteral("reasonChip_%1").arg(i));
        b->setCheckable(true);
        buttons << b;
        chips->addWidget(b);
    }
    d->content()->addWidget(chipsBox);
    auto* typed = wholeLineEdit();
    AppTheme::setInputIconSize(typed, AppTheme::kNoInputIconPx);
    typed->setObjectName(QStringLiteral("cancelReasonText"));
    typed->setPlaceholderText(QStringLiteral("Or type a custom reason..."));
    d->content()->addWidget(typed);
    QPushButton* back = dialogButton(QStringLiteral("Go back"), QStringLiteral("cancelGoBack"), kGreyText, false);
    QPushButton* ok = dialogButton(QStringLiteral("Cancel booking"), QStringLiteral("cancelConfirm"), kDanger, true);
    // Typed text wins over a chosen chip, and blanks around it don't count. With "Other" chosen,
    // typing " road blocked " gives "road blocked", while typing only spaces still gives "Other".
    // With neither, the result is empty.
    const auto reason = [state, typed]() -> QString {
        const QString t = typed->text().trimmed();
        if (!t.isEmpty()) return t;
        return state->chosen.value_or(QString());
    };
    // Brings the chips and the confirm button in line with the state. A click has already toggled
    // the checkable button by itself, so the checked mark is set again from the choice;
    // setChecked() doesn't emit clicked, so this can't loop.
    const auto refresh = [state, buttons, ok, reason] {
        for (QPushButton* b : buttons) {
            const bool on = state->chosen && *state->chosen == b->text();
            b->setChecked(on);
            AppTheme::setColours(b, on ? kDanger : kGreyText, on ? kDangerFill : kPageBackground, AppTheme::Box{12, 4, 12, on ? kDanger : kInputBorder});
        }
        ok->setEnabled(!reason().isEmpty());
    };
    for (QPushButton* b : buttons) {
        connect(b, &QPushButton::clicked, d, [state, b, typed, refresh] {
            // Clicking the chosen chip again takes the choice back.
            if (state->chosen && *state->chosen == b->text()) {
                state->chosen.reset();
            } else {
                // The choice is stored before the text is cleared, because clearing emits
                // textChanged, which runs refresh() at once and has to see the new chip. If the
                // text was already empty no signal comes, so the refresh() below is still needed.
                state->chosen = b->text();
                typed->clear();
            }
            refresh();
        });
    }
    connect(typed, &QLineEdit::textChanged, d, [refresh] { refresh(); });
    refresh();
    constexpr int kChipsWidth = 372;
    // The height of a wrapping row depends on its width and on the size of the chips. So the chips
    // are styled by refresh() and polished first, then the width is fixed, and only then is the
    // height asked for that width.
    for (QPushButton* b : buttons) b->ensurePolished();
    chipsBox->setFixedWidth(kChipsWidth);
    chipsBox->setFixedHeight(chips->heightForWidth(kChipsWidth));
    connect(back, &QPushButton::clicked, d, [] { closeTopRoute(); });
    CallCentreController* c = controller_;
    connect(ok, &QPushButton::clicked, d, [c, reason] {
        // Read before the dialog closes, since it looks at the dialog's own text field.
        const QString r = reason();
        if (r.isEmpty()) return;
        closeTopRoute();
        c->run([](CallCentreController* cc, QString why) -> Task<void> { co_await cc->cancelBooking(why); }(c, r));
    });
    d->actions()->addWidget(back);
    d->actions()->addWidget(ok);
    Router::instance().showDialog(d);
}

// Asks before ending the trip. There is nothing to enter, so the confirm button is enabled from
// the start and completeTrip() takes no further data.
void DispatchPanel::_confirmComplete()
{
    FormDialog* d = dialog(QStringLiteral("Mark trip complete?"), QStringLiteral("completeDialog"));
    d->content()->addWidget(wrapped(text(QStringLiteral("This frees the assigned vehicle and marks the booking completed. This action cannot be undone."), kGreyText, 13)));
    QPushButton* cancel = dialogButton(QStringLiteral("Cancel"), QStringLiteral("completeCancel"), kGreyText, false);
    QPushButton* ok = dialogButton(QStringLiteral("Complete"), QStringLiteral("completeConfirm"), kSuccess, true);
    connect(cancel, &QPushButton::clicked, d, [] { closeTopRoute(); });
    CallCentreController* c = controller_;
    connect(ok, &QPushButton::clicked, d, [c] {
        closeTopRoute();
        c->run([](CallCentreController* cc) -> Task<void> { co_await cc->completeTrip(); }(c));
    });
    d->actions()->addWidget(cancel);
    d->actions()->addWidget(ok);
    Router::instance().showDialog(d);
}

// Opened from the no-vehicle banner. The note is optional, so the confirm button is never disabled
// and an empty note goes to the controller as an empty string.
void DispatchPanel::_showEscalateDialog()
{
    FormDialog* d = dialog(QStringLiteral("Escalate to supervisor"), QStringLiteral("escalateDialog"));
    d->content()->addWidget(wrapped(text(QStringLiteral("The booking will be marked as needing supervisor attention. All online supervisors will be notified."), kGreyText, 13)));
    auto* note = new QPlainTextEdit;
    note->setObjectName(QStringLiteral("escalateNote"));
    note->setPlaceholderText(QStringLiteral("Optional note for the supervisor..."));
    note->setFixedHeight(56);
    d->content()->addWidget(note);
    QPushButton* cancel = dialogButton(QStringLiteral("Cancel"), QStringLiteral("escalateCancel"), kGreyText, false);
    QPushButton* ok = dialogButton(QStringLiteral("Escalate"), QStringLiteral("escalateConfirm"), kWarning, true);
    connect(cancel, &QPushButton::clicked, d, [] { closeTopRoute(); });
    CallCentreController* c = controller_;
    connect(ok, &QPushButton::clicked, d, [c, note] {
        // The note is taken out of the edit field before the dialog that contains it is closed.
        const QString text = note->toPlainText().trimmed();
        closeTopRoute();
        c->run([](CallCentreController* cc, QString t) -> Task<void> { co_await cc->escalateToSupervisor(t); }(c, text));
    });
    d->actions()->addWidget(cancel);
    d->actions()->addWidget(ok);
    Router::instance().showDialog(d);
}
