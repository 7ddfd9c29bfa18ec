/*
 * Lays out the location column of the call-centre workspace: mode toggle, place search, map with
 * pins, summary cards, the SMS location link and the manual address. User actions go to the
 * controller, and its observables bring the results back, either through a ReactiveBox that
 * rebuilds its section or through the listeners set in the constructor, which move the camera and
 * redraw the markers. The panel itself owns little state beyond whether the result list is open.
 * Sections read the controller while they are being built, so it must be fully usable before the
 * panel is created.
 */
#include "modules/call_centre/widgets/map_panel.h"

#include "core/clock.h"
#include "core/icons.h"
#include "core/state/notifications.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/call_centre/call_centre_controller.h"
#include "modules/call_centre/widgets/panel_kit.h"
#include "widgets/map/map_view.h"
#include "widgets/progress_ring.h"
#include "widgets/state_flags.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>

using namespace CallCentreKit;
using namespace AppTheme;

namespace {

// A frame that reports a click anywhere on it.
class ClickFrame : public QFrame {
public:
    explicit ClickFrame(std::function<void()> onTap) : onTap_(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
    // Acts on release, not on press, so a user who presses and then drags off the frame cancels
    // the tap. The position is in the frame's own coordinates, which is why it can be tested
    // against rect(). An empty callback is allowed and makes the frame inert.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

QToolButton* roundButton(const QString& iconName, const QString& tip, const QString& name)
{
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setIcon(Icons::icon(iconName, QColor(AppTheme::kDarkText), 18));
    b->setFixedSize(36, 36);
    b->setCursor(Qt::PointingHandCursor);
    AppTheme::setBorderedButton(b, AppTheme::kDarkText, AppTheme::kWhite, kPageBackground, AppTheme::Box{18, 0, 0, kInputBorder});
    return b;
}

// Latitude comes first, in fixed notation with the given number of decimals: 9.0123456 gives
// "9.01235" with 5 and "9.012346" with 6. QString::number ignores the user's locale, so the
// decimal sign stays a dot and cannot be confused with the comma between the two values.
QString coordsText(const LatLng& p, int decimals)
{
    return QString::number(p.latitude, 'f', decimals) + QStringLiteral(", ") + QString::number(p.longitude, 'f', decimals);
}

} // namespace

// Any mode other than "pickup" is read as destination, the same rule the toggle and the summary
// cards follow. Keep them in step if a third mode is added.
QString MapPanel::_placingHint(const QString& mode, bool pinSet)
{
    if (mode == u"pickup")
        return pinSet ? QStringLiteral("Pickup set. Tap elsewhere to move it, or switch to destination.")
                      : QStringLiteral("Tap the map to drop the pickup pin.");
    return pinSet ? QStringLiteral("Destination set. Tap elsewhere to move it.") : QStringLiteral("Tap the map to drop the destination pin.");
}

// Whole minutes, rounded down: 119 seconds left gives "1" and 59 gives "0". A time already past is
// held at "0"; without that test, a link that ran out 120 seconds ago would read "-2".
QString MapPanel::_minutesLeft(const QDateTime& expiresAt, const QDateTime& now)
{
    const qint64 secs = now.secsTo(expiresAt);
    return QString::number(secs <= 0 ? 0 : secs / 60);
}

// The order of the steps matters. _buildMap() sets map_, which the listeners and _buildMarkers()
// use without a null check, and bindAll() comes last because it reaches only the boxes that exist
// when it runs.
MapPanel::MapPanel(CallCentreController* controller, QWidget* parent) : QWidget(parent), controller_(controller)
{
    setObjectName(QStringLiteral("mapPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* l = nullptr;
    outer->addWidget(card(this, 12, 16, 12, &l));
    outer->addStretch();

    l->addWidget(_buildHeader());
    l->addWidget(_buildSearchBar());
    l->addWidget(_buildMap());
    l->addWidget(_buildPinSummary(true));
    l->addWidget(_buildShareControl());
    l->addWidget(_buildPinSummary(false));

    // Manual address, with the spinner of a running reverse look-up beside it.
    auto* row = new QHBoxLayout;
    manualAddress_ = wholeLineEdit();
    AppTheme::setInputIconSize(manualAddress_, AppTheme::kNoInputIconPx);
    manualAddress_->setObjectName(QStringLiteral("manualAddress"));
    manualAddress_->setPlaceholderText(QStringLiteral("Manual address (if map is inaccurate)"));
    AppTheme::setPadding(manualAddress_, 6, 8);
    manualAddress_->setFont(AppTheme::pixelFont(manualAddress_->font(), 12));
    // textEdited fires for typing only, not for setText(). The writes this panel makes when the
    // pin moves therefore do not come back to the controller as a manual address.
    connect(manualAddress_, &QLineEdit::textEdited, this, [this](const QString& t) { controller_->setPickupAddressManually(t); });
    row->addWidget(manualAddress_, 1);
    // While no look-up runs the build adds nothing, and a ReactiveBox without content hides
    // itself, so the address field gets the full width of the row.
    auto* spinner = new ReactiveBox([this](QVBoxLayout* box) {
        if (!controller_->isResolvingAddress()) return;
        auto* ring = new ProgressRing(16, 2, QColor(kSeed));
        ring->setObjectName(QStringLiteral("resolvingSpinner"));
        box->addWidget(ring);
    });
    spinner->on(controller_->isResolvingAddress);
    row->addWidget(spinner);
    l->addLayout(row);

    // Start values and the two subscriptions that keep the camera in step.
    const auto& open = controller_->currentDraft();
    manualAddress_->setText(open ? open->pickupAddress.value_or(QString()) : QString());
    // A new pickup pin recentres the map but keeps the zoom the user has chosen. The address is
    // read from the draft at that moment, so the draft must already hold the new address when the
    // pin is set for the field to show it. A cleared pin leaves both camera and field as they are.
    controller_->pickupPin.listen(this, [this](const std::optional<LatLng>& pin) {
        if (!pin) return;
        moveCameraIfLaidOut(*pin, map_->zoom());
        const auto& draft = controller_->currentDraft();
        const QString address = draft ? draft->pickupAddress.value_or(QString()) : QString();
        // setText() moves the cursor to the end and drops the undo history, so it is skipped when
        // the field already shows the address.
        if (manualAddress_->text() != address) manualAddress_->setText(address);
    });
    // Unlike a pin change, this takes the controller's zoom too. Only mapCenter is listened to, so
    // a new mapZoom has to be set before the centre to be used in the same move.
    controller_->mapCenter.listen(this, [this](const LatLng& c) { moveCameraIfLaidOut(c, controller_->mapZoom()); });
    controller_->pickupPin.listen(this, [this](const auto&) { _buildMarkers(); });
    controller_->destinationPin.listen(this, [this](const auto&) { _buildMarkers(); });
    // Draws the pins of a booking that was already open when the panel was created.
    _buildMarkers();
    // From here on a rebuild still waiting in the event loop does nothing once the controller is
    // gone, as the build functions read it through a plain pointer.
    ReactiveBox::bindAll(this, controller_);
}

void MapPanel::moveCameraIfLaidOut(const LatLng& center, double zoom)
{
    // Moves asked for before the map was first laid out are skipped: it starts from the
    // controller's centre and zoom when it is shown.
    if (!map_->isVisible() || map_->width() <= 0) return;
    // The controller's zoom is forced into the range the map supports; with a range of 3 to 18, a
    // request for 20 would give 18.
    map_->moveCamera(center, std::clamp(zoom, map_->minZoom(), map_->maxZoom()));
}

QWidget* MapPanel::_buildHeader()
{
    auto* header = new ReactiveBox([this](QVBoxLayout* box) {
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(caption(QStringLiteral("LOCATION")));
        h->addStretch();
        const QString mode = controller_->placingMode();
        for (const auto& [key, label] : {std::pair{QStringLiteral("pickup"), QStringLiteral("Pickup")},
                                         std::pair{QStringLiteral("destination"), QStringLiteral("Destination")}}) {
            // Exactly one of the two buttons is selected whatever the mode holds, since everything
            // that is not "pickup" falls to the destination button.
            const bool selected = key == u"pickup" ? mode == u"pickup" : mode != u"pickup";
            auto* b = new QPushButton(label);
            b->setObjectName(QStringLiteral("placeToggle_") + key);
            b->setCheckable(true);
            b->setChecked(selected);
            b->setCursor(Qt::PointingHandCursor);
            AppTheme::setColours(b, selected ? AppTheme::kWhite : kGreyText, selected ? kSeed : kPageBackground,
                                 AppTheme::Box{14, 4, 12, selected ? kSeed : kInputBorder});
            b->setFont(AppTheme::pixelFont(b->font(), 12));
            // The key is copied into the handler because the list it comes from ends with the
            // loop. Setting the mode only schedules a rebuild, so the clicked button is not
            // deleted inside its own signal.
            connect(b, &QPushButton::clicked, this, [this, key] { controller_->placingMode.set(key); });
            h->addWidget(b);
        }
        box->addWidget(w);
    });
    header->on(controller_->placingMode);
    return header;
}

// Typing opens the result list and hands the text to the controller, which fills isSearching and
// searchResults. The list closes again when a result is picked, the field is cleared by its icon,
// or the map is tapped.
QWidget* MapPanel::_buildSearchBar()
{
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    search_ = wholeLineEdit();
    search_->setObjectName(QStringLiteral("placeSearch"));
    search_->setPlaceholderText(QStringLiteral("Search villages, roads, hospitals, landmarks..."));
    AppTheme::setPadding(search_, 6, 8);
    AppTheme::setInputIconSize(search_, AppTheme::kInputIconPx);
    search_->addAction(Icons::icon(QStringLiteral("search"), QColor(kGreyText), AppTheme::kInputIconPx), QLineEdit::LeadingPosition);
    auto* clear = search_->addAction(Icons::icon(QStringLiteral("close"), QColor(kGreyText), AppTheme::kInputIconPx), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("placeSearchClear"));
    clear->setVisible(false);
    // Listens to textChanged, which also fires when code empties the field, so the clear icon
    // disappears after a result is picked as well.
    connect(search_, &QLineEdit::textChanged, this, [clear](const QString& t) { clear->setVisible(!t.isEmpty()); });
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& t) {
        setFlagOn(showResults_);
        controller_->onSearchChanged(t);
    });
    // clear() does not emit textEdited, so the controller has to be told of the empty text here.
    // The old results are emptied too, or they would be there to show when the list next opens.
    connect(clear, &QAction::triggered, this, [this] {
        search_->clear();
        setFlagOff(showResults_);
        controller_->onSearchChanged(QString());
        controller_->searchResults.set({});
    });
    l->addWidget(search_);

    auto* results = new ReactiveBox([this](QVBoxLayout* box) {
        // The cases are tested in order: closed list, running search, no hits, hits. The spinner
        // comes before the empty test so that "No results" is not shown while an answer is still
        // on its way.
        if (!showResults_()) return;
        if (controller_->isSearching()) {
            auto* ring = new ProgressRing(18, 2, QColor(kSeed));
            ring->setObjectName(QStringLiteral("searchSpinner"));
            box->addWidget(ring, 0, Qt::AlignHCenter);
            return;
        }
        const QList<GeocodeResult> found = controller_->searchResults();
        if (found.isEmpty()) {
            QLabel* none = text(QStringLiteral("No results. Try a landmark or village name."), kGreyText, 12);
            none->setObjectName(QStringLiteral("searchNoResults"));
            box->addWidget(none);
            return;
        }
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("searchResultsList"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setMaximumHeight(220);
        auto* inner = new QWidget;
        auto* il = new QVBoxLayout(inner);
        il->setContentsMargins(0, 0, 0, 0);
        il->setSpacing(0);
        for (int i = 0; i < found.size(); ++i) {
            const GeocodeResult r = found[i];
            // The row holds its own copy of the result, because the list it was read from is local
            // to this build. Emptying the field by code starts no new search, and closing the list
            // only schedules the rebuild that removes this row, so the handler can finish first.
            auto* row = new ClickFrame([this, r] {
                setFlagOff(showResults_);
                search_->clear();
                controller_->run(controller_->pickSearchResult(r));
            });
            row->setObjectName(QStringLiteral("searchResult_%1").arg(i));
            // Rows after the first have a line above them, with 6 px clear below it.
            if (i > 0) AppTheme::setEdgeLine(row, AppTheme::kTransparent, kInputBorder, Qt::TopEdge);
            auto* rl = new QHBoxLayout(row);
            rl->setContentsMargins(6, i > 0 ? 7 : 6, 6, 6);
            rl->addWidget(icon(QStringLiteral("place"), kSeed, 16), 0, Qt::AlignTop);
            QLabel* name = text(r.displayName, AppTheme::kDarkText, 12);
            name->setWordWrap(true);
            // Room for two lines of text: a line spacing of 15 px gives 32 px. A longer name is
            // cut off there.
            name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
            rl->addWidget(name, 1);
            il->addWidget(row);
        }
        scroll->setWidget(inner);
        box->addWidget(scroll);
    });
    // The three sources often change together, for example when a search ends; their changes are
    // merged into one rebuild per pass of the event loop.
    results->on(showResults_)->on(controller_->isSearching)->on(controller_->searchResults);
    l->addWidget(results);
    return w;
}

// The map, the buttons and the hint strip overlap, which a normal layout cannot do. They are plain
// children of a holder with a fixed height, and the Placer below sets their geometry.
QWidget* MapPanel::_buildMap()
{
    auto* holder = new QWidget;
    holder->setFixedHeight(380);
    map_ = new MapView(holder);
    map_->setObjectName(QStringLiteral("mapView"));
    // The start position is set directly, since moveCameraIfLaidOut() would skip a map that is not
    // visible yet.
    map_->moveCamera(controller_->mapCenter(), controller_->mapZoom());
    connect(map_, &MapView::tapped, this, [this](const LatLng& p) {
        setFlagOff(showResults_);
        controller_->onMapTap(p);
    });

    auto* buttons = new QWidget(holder);
    auto* bl = new QVBoxLayout(buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(8);
    QToolButton* recenter = roundButton(QStringLiteral("my_location"), QStringLiteral("Recenter on pickup"), QStringLiteral("recenterPickup"));
    QToolButton* zoomIn = roundButton(QStringLiteral("add"), QStringLiteral("Zoom in"), QStringLiteral("zoomIn"));
    QToolButton* zoomOut = roundButton(QStringLiteral("remove"), QStringLiteral("Zoom out"), QStringLiteral("zoomOut"));
    connect(recenter, &QToolButton::clicked, this, [this] {
        // Goes to zoom 15 whatever the current zoom is. Without a pickup pin the button does
        // nothing.
        if (const auto pin = controller_->pickupPin()) map_->moveCamera(*pin, 15);
    });
    // Steps from the map's own camera and leaves the controller's mapZoom untouched. A later
    // pickup pin keeps the zoom reached here, while a change of mapCenter replaces it.
    connect(zoomIn, &QToolButton::clicked, this, [this] { map_->moveCamera(map_->center(), map_->zoom() + 1); });
    connect(zoomOut, &QToolButton::clicked, this, [this] { map_->moveCamera(map_->center(), map_->zoom() - 1); });
    bl->addWidget(recenter);
    bl->addWidget(zoomIn);
    bl->addWidget(zoomOut);

    auto* strip = new ReactiveBox([this](QVBoxLayout* box) {
        auto* f = new QFrame;
        f->setObjectName(QStringLiteral("hintStrip"));
        AppTheme::setFill(f, kHintStrip);
        auto* h = new QHBoxLayout(f);
        h->setContentsMargins(10, 6, 10, 6);
        h->addWidget(icon(QStringLiteral("touch_app"), AppTheme::kWhite, 16));
        const QString mode = controller_->placingMode();
        // Looks at the pin of the current mode only, so the hint can ask for a destination while
        // the pickup is already set. The strip listens to both pins for this reason.
        const bool pinSet = mode == u"pickup" ? controller_->pickupPin().has_value() : controller_->destinationPin().has_value();
        QLabel* hint = text(_placingHint(mode == u"pickup" ? mode : QStringLiteral("destination"), pinSet), AppTheme::kWhite, 12);
        hint->setObjectName(QStringLiteral("placingHint"));
        hint->setWordWrap(true);
        // With an ignored width hint the label takes the width it is given and wraps, so a long
        // hint makes the strip taller and not wider.
        hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(hint, 1);
        box->addWidget(f);
    }, holder);
    strip->on(controller_->placingMode)->on(controller_->pickupPin)->on(controller_->destinationPin);

    // Children placed by hand over the map: the buttons at the top right, the strip at the bottom.
    class Placer : public QObject {
    public:
        // Watches the holder for size changes and the strip for changes of its content. As a child
        // of the holder it lives exactly as long as the widgets it places, which is why its
        // creator keeps no pointer to it.
        Placer(QWidget* holder, MapView* map, QWidget* buttons, QWidget* strip)
            : QObject(holder), holder_(holder), map_(map), buttons_(buttons), strip_(strip)
        {
            holder->installEventFilter(this);
            strip->installEventFilter(this);
        }
        bool eventFilter(QObject*, QEvent* e) override
        {
            // A rebuilt hint reaches the strip as a LayoutRequest, and its new text may need
            // another height. place() resizes the strip, which sends a Resize back to this filter;
            // placing_ stops that from calling place() again without end. Returning false lets the
            // widgets still handle each event themselves.
            if (e->type() == QEvent::Show || e->type() == QEvent::LayoutRequest || (e->type() == QEvent::Resize && !placing_)) place();
            return false;
        }
        void place()
        {
            placing_ = true;
            const QSize s = holder_->size();
            map_->setGeometry(0, 0, s.width(), s.height());
            // Three 36 px buttons with two 8 px gaps make a column of 36 by 124. In a holder 600
            // px wide it starts at x = 600 - 36 - 10 = 554.
            const QSize b = buttons_->sizeHint();
            buttons_->setGeometry(s.width() - b.width() - 10, 10, b.width(), b.height());
            // The hint wraps, so the strip's height depends on the width it gets. The strip is
            // then set against the bottom edge: 48 px high in a 380 px holder puts its top at 332.
            const int h = strip_->hasHeightForWidth() ? strip_->heightForWidth(s.width()) : strip_->sizeHint().height();
            strip_->setGeometry(0, s.height() - h, s.width(), h);
            buttons_->raise();
            strip_->raise();
            placing_ = false;
        }

    private:
        QWidget *holder_, *map_, *buttons_, *strip_;
        bool placing_ = false;
    };
    new Placer(holder, map_, buttons, strip);
    return holder;
}

// One builder serves both cards. A click on a card selects its pin for placing, and the change of
// mode then redraws both cards, as each listens to placingMode.
QWidget* MapPanel::_buildPinSummary(bool pickup)
{
    auto* box = new ReactiveBox([this, pickup](QVBoxLayout* outer) {
        const QString mode = pickup ? QStringLiteral("pickup") : QStringLiteral("destination");
        const bool current = pickup ? controller_->placingMode() == u"pickup" : controller_->placingMode() != u"pickup";
        const std::optional<LatLng> pin = pickup ? controller_->pickupPin() : controller_->destinationPin();
        const auto& draft = controller_->currentDraft();
        auto* f = new ClickFrame([this, mode] { controller_->placingMode.set(mode); });
        f->setObjectName(pickup ? QStringLiteral("pickupCard") : QStringLiteral("destinationCard"));
        f->setProperty("highlighted", current);
        AppTheme::setFill(f, current ? kIndigoFill : AppTheme::kWhite, 10, current ? kSeed : kInputBorder);
        auto* h = new QHBoxLayout(f);
        h->setContentsMargins(10, 8, 10, 8);
        h->setSpacing(10);
        QLabel* badge = icon(pickup ? QStringLiteral("local_shipping") : QStringLiteral("flag"), current ? AppTheme::kWhite : kGreyText, 16);
        badge->setFixedSize(30, 30);
        badge->setAlignment(Qt::AlignCenter);
        AppTheme::setColours(badge, current ? AppTheme::kWhite : kGreyText, current ? kSeed : kPageBackground, AppTheme::Box{15});
        h->addWidget(badge);
        auto* col = new QVBoxLayout;
        col->setSpacing(2);
        auto* top = new QHBoxLayout;
        top->setSpacing(6);
        top->addWidget(caption(pickup ? QStringLiteral("PICKUP") : QStringLiteral("DESTINATION")));
        if (pickup && draft && draft->locationSource) {
            const QString src = *draft->locationSource;
            // Any source other than the two tested here is shown as manual. A draft without a
            // source gets no badge, and neither does the destination card.
            const QString label = src == u"map_pin" ? QStringLiteral("map pin") : src == u"caller_shared" ? QStringLiteral("caller shared") : QStringLiteral("manual");
            QLabel* c = chip(label, kSeed, kIndigoFill);
            c->setObjectName(QStringLiteral("pickupSourceBadge"));
            top->addWidget(c);
        }
        top->addStretch();
        col->addLayout(top);
        const QString address = draft ? (pickup ? draft->pickupAddress : draft->destinationAddress).value_or(QString()) : QString();
        // An empty address counts as missing. The line falls back to the pin's coordinates, then
        // to "Not set".
        const QString line = !address.isEmpty() ? address : pin ? coordsText(*pin, 5) : QStringLiteral("Not set");
        auto* addr = new ElidedLabel(line);
        addr->setFont(AppTheme::pixelFont(addr->font(), 12));
        AppTheme::setTextColour(addr, AppTheme::kDarkText);
        addr->setObjectName(pickup ? QStringLiteral("pickupAddressLine") : QStringLiteral("destinationAddressLine"));
        col->addWidget(addr);
        h->addLayout(col, 1);
        if (pin) {
            auto* copy = new QToolButton;
            copy->setObjectName(pickup ? QStringLiteral("copyPickup") : QStringLiteral("copyDestination"));
            copy->setToolTip(QStringLiteral("Copy coordinates"));
            copy->setIcon(Icons::icon(QStringLiteral("content_copy"), QColor(kGreyText), 16));
            copy->setAutoRaise(true);
            // The button takes the click itself, so copying does not also switch the placing mode
            // through the card. The pin is captured by value; when it changes, the card is rebuilt
            // with a new button.
            connect(copy, &QToolButton::clicked, this, [this, pin] { _copyCoords(pin); });
            h->addWidget(copy);
        }
        outer->addWidget(f);
    });
    box->on(controller_->placingMode)->on(controller_->currentDraft);
    // Both observables have the same type, so the conditional yields the chosen one itself and not
    // a copy, and the box listens to the real pin.
    box->on(pickup ? controller_->pickupPin : controller_->destinationPin);
    return box;
}

// Shows one of two states: a waiting box with a cancel button while a request is pending, or the
// send button. A request that exists but is no longer pending brings the send button back.
QWidget* MapPanel::_buildShareControl()
{
    auto* box = new ReactiveBox([this](QVBoxLayout* outer) {
        const auto& request = controller_->activeShareRequest();
        if (request && request->isPending()) {
            auto* f = new QFrame;
            f->setObjectName(QStringLiteral("shareWaiting"));
            AppTheme::setFill(f, kInfoFill, 10, kInfo);
            auto* h = new QHBoxLayout(f);
            h->setContentsMargins(10, 8, 10, 8);
            h->setSpacing(10);
            h->addWidget(new ProgressRing(16, 2, QColor(kInfo)));
            auto* col = new QVBoxLayout;
            col->setSpacing(2);
            QLabel* title = text(QStringLiteral("Waiting for caller to share location"), AppTheme::kDarkText, 12);
            title->setObjectName(QStringLiteral("shareWaitingText"));
            col->addWidget(title);
            QLabel* left = text(QStringLiteral("Link expires in ") + _minutesLeft(request->expiresAt, Clock::now())
                                    + QStringLiteral(" min"),
                                kGreyText, 11);
            left->setObjectName(QStringLiteral("shareMinutesLeft"));
            col->addWidget(left);
            h->addLayout(col, 1);
            QPushButton* cancel = button(QStringLiteral("Cancel"), QString(), QStringLiteral("text"), QStringLiteral("shareCancel"));
            connect(cancel, &QPushButton::clicked, this, [this] { controller_->run(controller_->cancelShareRequest()); });
            h->addWidget(cancel);
            outer->addWidget(f);
            return;
        }
        const bool busy = controller_->isRequestingShare();
        QPushButton* send = button(QStringLiteral("Send location link via SMS"), busy ? QString() : QStringLiteral("share_location"),
                                   QStringLiteral("outlined"), QStringLiteral("shareSend"));
        // The button is disabled while a request is being sent, so a second click cannot start
        // another. The spinner stands at the left edge, and the icon is left out meanwhile to make
        // room for it.
        send->setEnabled(!busy);
        if (busy) {
            auto* row = new QHBoxLayout(send);
            row->setContentsMargins(12, 0, 0, 0);
            row->addWidget(new ProgressRing(14, 2, QColor(kSeed)), 0, Qt::AlignVCenter);
            row->addStretch();
        }
        connect(send, &QPushButton::clicked, this, [this] { controller_->run(controller_->requestLocationShare()); });
        outer->addWidget(send);
    });
    box->on(controller_->activeShareRequest)->on(controller_->isRequestingShare);
    return box;
}

// Passes the full set of markers on each call, so a cleared pin disappears simply by not being in
// the list. Without pins the list is empty.
void MapPanel::_buildMarkers()
{
    QList<MapMarker> markers;
    if (const auto p = controller_->pickupPin()) markers.append({*p, QColor(AppTheme::kPickupMarker), QStringLiteral("local_shipping")});
    if (const auto d = controller_->destinationPin()) markers.append({*d, QColor(AppTheme::kDestinationMarker), QStringLiteral("flag")});
    map_->setMarkers(markers);
}

void MapPanel::_copyCoords(const std::optional<LatLng>& point)
{
    if (!point) return;
    // Copies six decimals, one more than the card shows.
    QApplication::clipboard()->setText(coordsText(*point, 6));
    showNotice(QStringLiteral("Copied"), QStringLiteral("Coordinates copied to clipboard."), NoticeKind::Success,
               NoticePosition::Bottom, kCopiedNoticeMs);
}
