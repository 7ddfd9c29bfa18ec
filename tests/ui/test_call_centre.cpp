/*
 * Runs the call centre screen as an operator would, against the emulator's bookings, vehicles and
 * place look-ups. The tests act through the widgets or, where timing or rare data matters, set the
 * controller's state directly, and then read the widgets, the controller's draft and the stored
 * documents. A call passes from a new draft to a stored booking, from the queue back to the
 * workspace, and through dispatch to completion. Much of this arrives by debounce, poll or late
 * reply, so most steps wait for a condition before the next one. The last test checks plain text
 * helpers without the screen.
 */
#include "ui_support.h"

#include "core/clock.h"
#include "modules/call_centre/call_centre_controller.h"
#include "modules/call_centre/call_centre_screen.h"
#include "modules/call_centre/widgets/call_queue.h"
#include "modules/call_centre/widgets/dispatch_panel.h"
#include "modules/call_centre/widgets/map_panel.h"
#include "services/geocoding_service.h"
#include "widgets/form_dialog.h"
#include "widgets/map/map_view.h"
#include "widgets/row_list.h"

#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QPushButton>
#include <QTimer>

namespace {

// The geocoding service is static and outlives a test, so it is reset both before and after each
// one. The helpers below read widgets by name and bookings straight from the emulator.
class CallCentreUi : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        GeocodingService::resetForTesting();
        // Slots free at once: the spacing is the service's own test.
        GeocodingService::setTimerForTesting([](int, std::function<void()> fire) { QTimer::singleShot(0, fire); });
    }
    void TearDown() override
    {
        // The test timer is taken away before the reset, so that a later test does not run with
        // it.
        GeocodingService::setTimerForTesting({});
        GeocodingService::resetForTesting();
        UiTest::TearDown();
    }

    CallCentreController& cc() { return get<CallCentreController>(); }
    // A reference to the controller's current draft, empty while no booking is open. Read it again
    // after each action and do not hold on to a value from before.
    const std::optional<CallBookingModel>& draft() { return cc().currentDraft(); }

    // The operator signed in, the fleet loaded, and a new draft open.
    void openDraftWithVehicles()
    {
        // The ASSERTs in here end only this helper, so a test that calls it wraps the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        signIn(QStringLiteral("rahul.verma@miravonte.in"));
        ASSERT_NE(waitFind(QStringLiteral("callCentreScreen")), nullptr);
        ASSERT_TRUE(waitUntil([&] { return !cc().isLoadingVehicles() && !cc().vehicles().isEmpty(); }));
        click(waitFind(QStringLiteral("newBooking")));
        ASSERT_TRUE(waitUntil([&] { return draft().has_value(); }));
    }

    // Adds to what the field already holds and does not clear it first, so two calls on one field
    // join their texts.
    void type(const QString& name, const QString& text)
    {
        auto* e = find<QLineEdit>(name);
        ASSERT_NE(e, nullptr) << name.toStdString();
        e->setFocus();
        QTest::keyClicks(e, text);
    }
    // Waits for a widget that exists and is visible. After a timeout it returns what the last
    // look-up found: null, or a widget that is there but hidden.
    template <class W = QWidget>
    W* waitFind(const QString& name)
    {
        W* w = nullptr;
        waitUntil([&] {
            w = find<W>(name);
            return w && w->isVisible();
        });
        return w;
    }
    // Stored booking documents of the call centre, by id.
    QStringList callBookingIds()
    {
        // The collection also holds other kinds of booking, so the type field picks out those of
        // the call centre.
        QStringList out;
        for (const QString& id : emulator().documentIds(QStringLiteral("bookings"))) {
            const auto doc = emulator().document(QStringLiteral("bookings"), id);
            if (doc && doc->value("bookingType").toObject().value("stringValue").toString() == "ambulance_call") out << id;
        }
        return out;
    }
    // Gives a field as text so that one comparison serves names and coordinates: 12.9763 becomes
    // "12.976300". A field of another kind, or none at all, gives an empty text. The booking
    // itself must exist.
    QString stored(const QString& id, const QString& key)
    {
        const QJsonObject v = emulator().document(QStringLiteral("bookings"), id)->value(key).toObject();
        if (v.contains("stringValue")) return v.value("stringValue").toString();
        if (v.contains("doubleValue")) return QString::number(v.value("doubleValue").toDouble(), 'f', 6);
        return {};
    }
    // The types come in the order of the event ids, which need not be the order of the events, so
    // tests ask whether a type is contained and not where it stands.
    QStringList eventTypes(const QString& bookingId)
    {
        QStringList out;
        for (const QString& id : emulator().documentIds(QStringLiteral("booking_events"))) {
            const auto doc = emulator().document(QStringLiteral("booking_events"), id);
            if (doc->value("bookingId").toObject().value("stringValue").toString() == bookingId)
                out << doc->value("type").toObject().value("stringValue").toString();
        }
        return out;
    }
};

// One call from start to end: intake, pickup by search, destination by a tap, creation, the queue,
// dispatch to a driver and completion. Each stage uses what the one before left, so a fatal check
// stops the test where the chain breaks.
TEST_F(CallCentreUi, OperatorTakesACallFromIntakeToCompletion)
{
    signIn(QStringLiteral("rahul.verma@miravonte.in"));
    ASSERT_NE(waitFind(QStringLiteral("callCentreScreen")), nullptr);
    // Short intervals keep the test quick. They are set before the first search and the first poll
    // of this test.
    cc().searchDebounceMs = 20;
    cc().pollIntervalMs = 200;
    ASSERT_TRUE(waitUntil([&] { return !cc().isLoadingBookings() && !cc().callBookings().isEmpty(); }));
    // The ids from before the call; the new booking is later the one that is not among them.
    const QStringList before = callBookingIds();
    EXPECT_NE(find(QStringLiteral("readyBadge")), nullptr);

    // Intake.
    click(waitFind(QStringLiteral("newBooking")));
    ASSERT_TRUE(waitUntil([&] { return draft().has_value() && find(QStringLiteral("callerName")) != nullptr; }));
    EXPECT_EQ(waitFind<QLabel>(QStringLiteral("stateBadgeText"))->text(), "Draft");
    // The blank at the end is typed on purpose. Both the draft and the stored booking are expected
    // to keep the name as it was typed.
    type(QStringLiteral("callerName"), QStringLiteral("Meera Iyer "));
    type(QStringLiteral("callerPhone"), QStringLiteral("+91 98450-1111x1"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("callerPhone"))->text(), "+91 98450-11111"); // the letter is refused
    type(QStringLiteral("patientName"), QStringLiteral("Gopal Iyer"));
    // The age field refuses the letter too, so 7a2 ends up as 72 in the draft.
    type(QStringLiteral("patientAge"), QStringLiteral("7a2"));
    click(waitFind(QStringLiteral("priority_critical")));
    ASSERT_TRUE(waitUntil([&] { return draft()->priority == "critical"; }));
    EXPECT_EQ(draft()->callerName, "Meera Iyer ");
    EXPECT_EQ(draft()->patientAge, QStringLiteral("72"));

    // Pickup from a place search.
    type(QStringLiteral("placeSearch"), QStringLiteral("Cubbon Park"));
    auto* firstResult = waitFind(QStringLiteral("searchResult_0"));
    ASSERT_NE(firstResult, nullptr);
    click(firstResult);
    ASSERT_TRUE(waitUntil([&] { return draft()->pickupLat.has_value(); }));
    // The pickup comes from the chosen place and not from the map's centre. Choosing a result also
    // moves the map to zoom 14 and empties the search box, as the next checks show.
    EXPECT_NEAR(*draft()->pickupLat, 12.9763, 1e-6);
    EXPECT_TRUE(draft()->pickupAddress->startsWith("Cubbon Park, "));
    EXPECT_EQ(draft()->locationSource, QStringLiteral("map_pin"));
    EXPECT_EQ(cc().mapZoom(), 14);
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("placeSearch"))->text().isEmpty());

    // Destination by a tap on the map: the address comes from the reverse look-up.
    click(waitFind(QStringLiteral("placeToggle_destination")));
    // The changed hint shows that the map now places the destination. A tap before that could move
    // the pickup.
    ASSERT_TRUE(waitUntil([&] {
        auto* hint = find<QLabel>(QStringLiteral("placingHint"));
        return hint && hint->text() == "Tap the map to drop the destination pin.";
    }));
    auto* map = find<MapView>(QStringLiteral("mapView"));
    ASSERT_NE(map, nullptr);
    // With no delay the tap counts as soon as the mouse is released.
    map->setTapDelay(0);
    // The screen position is worked out from the map as it stands now, so the camera must have
    // moved to the pickup first.
    const QPoint tapAt = (map->positionOf({12.9796, 77.5906})).toPoint(); // Vidhana Soudha, in view at zoom 14
    ASSERT_TRUE(map->rect().contains(tapAt));
    QTest::mouseClick(map, Qt::LeftButton, {}, tapAt);
    ASSERT_TRUE(waitUntil([&] { return draft()->destinationAddress.has_value(); }));
    EXPECT_TRUE(draft()->destinationAddress->startsWith("Vidhana Soudha, "));
    // Rounding to a whole pixel shifts the tap a little from the landmark. The exact comparison is
    // therefore with the coordinates under that pixel, not with the ones written above.
    const LatLng tapped = map->pointAt(tapAt);
    EXPECT_DOUBLE_EQ(*draft()->destinationLat, tapped.latitude);
    EXPECT_DOUBLE_EQ(*draft()->destinationLng, tapped.longitude);
    EXPECT_NEAR(*draft()->pickupLat, 12.9763, 1e-6); // the pickup stayed

    // Create: stored as requested with its event, the workspace closes.
    click(waitFind(QStringLiteral("createBooking")));
    // Closing the workspace and storing the booking are waited for together, as neither alone
    // shows that the save went through.
    ASSERT_TRUE(waitUntil([&] { return !draft().has_value() && callBookingIds().size() == before.size() + 1; }));
    QString id;
    for (const QString& i : callBookingIds())
        if (!before.contains(i)) id = i;
    EXPECT_EQ(stored(id, "status"), "requested");
    EXPECT_EQ(stored(id, "callerName"), "Meera Iyer ");
    // The phone was typed as +91 98450-11111. The country code, the blank and the hyphen are gone
    // from the fingerprint, so the same number written differently still matches.
    EXPECT_EQ(stored(id, "phoneFingerprint"), "9845011111");
    EXPECT_EQ(stored(id, "priority"), "critical");
    EXPECT_EQ(stored(id, "pickupLat"), "12.976300");
    EXPECT_TRUE(stored(id, "destinationAddress").startsWith("Vidhana Soudha, "));
    EXPECT_TRUE(stored(id, "bookingReference").startsWith("CB"));
    // The event is a document of its own and may arrive after the booking, so it gets its own
    // wait.
    ASSERT_TRUE(waitUntil([&] { return eventTypes(id).contains("requested"); }));

    // Queue: the new booking is listed; a tap opens it on the Workspace.
    click(waitFind(QStringLiteral("tabQueue")));
    auto* list = waitFind<QListView>(QStringLiteral("queueList"));
    ASSERT_NE(list, nullptr);
    auto* model = qobject_cast<CallQueueModel*>(list->model());
    int row = -1;
    // The queue may still be loading, and the position of the new booking is not fixed, so its row
    // is searched by id until it appears.
    ASSERT_TRUE(waitUntil([&] {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->at(r).id == id) row = r;
        return row >= 0;
    }));
    // A row outside the view has a rectangle outside the viewport, and a click there would miss
    // it. Scrolling comes first, and the click goes to the viewport, where an item view takes its
    // mouse events.
    list->scrollTo(model->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(model->index(row, 0)).center());
    ASSERT_TRUE(waitUntil([&] { return draft() && draft()->id == id && find(QStringLiteral("workspace"))->isVisible(); }));
    EXPECT_EQ(waitFind<QLabel>(QStringLiteral("stateBadgeText"))->text(), "Active");

    // Dispatch to the nearest eligible vehicle; the scripted driver accepts, the poll sees it.
    emu::DriversClientOptions drivers;
    // The scripted driver runs faster than real time so that the answer comes within the test's
    // wait.
    drivers.pace = 100;
    drivers.tickMs = 50;
    drivers.tripStepSeconds = 24 * 3600; // the trip stays "accepted" until the operator completes it
    emulator().startDriversClient(drivers);
    auto* dispatch = waitFind<QPushButton>(QStringLiteral("autoDispatch"));
    ASSERT_NE(dispatch, nullptr);
    // The button is off at first; clicking it too early would do nothing and the wait below would
    // run out.
    ASSERT_TRUE(waitUntil([&] { return dispatch->isEnabled(); }));
    click(dispatch);
    // An offer, the driver's answer and the stored vehicle all have to happen first, hence the
    // longer limit of 20 seconds. On failure the text tells how far the booking got.
    ASSERT_TRUE(waitUntil([&] { return stored(id, "status") == "accepted" && !stored(id, "ambulanceId").isEmpty(); }, 20000))
        << "stored: " << stored(id, "status").toStdString() << ", error: " << cc().errorMessage().toStdString();
    // The stored booking as the queue reloads it, opened again: its vehicle is assigned.
    click(find(QStringLiteral("headerRefresh")));
    // Copied out of the controller's list, so it stays valid when a later reload replaces that
    // list.
    std::optional<CallBookingModel> loaded;
    ASSERT_TRUE(waitUntil([&] {
        // A reload may bring the booking before it has its vehicle, so one without an ambulanceId
        // is passed over and the wait goes on.
        for (const CallBookingModel& b : cc().callBookings())
            if (b.id == id && b.ambulanceId) loaded = b;
        return loaded.has_value();
    }));
    cc().openBookingForEdit(*loaded);
    EXPECT_TRUE(waitUntil([&] {
        auto* uid = find<QLabel>(QStringLiteral("assignedVehicleUid"));
        return uid && uid->isVisible() && uid->text() == stored(id, "ambulanceCustomUID");
    }));

    // Complete through its confirmation.
    click(waitFind(QStringLiteral("completeTrip")));
    // The first click only opens the question; this one completes the trip.
    click(waitFind(QStringLiteral("completeConfirm")));
    ASSERT_TRUE(waitUntil([&] { return stored(id, "status") == "completed"; }, 20000));
    EXPECT_TRUE(waitUntil([&] { return eventTypes(id).contains("completed"); }));
    // Stops the scripted driver so that it no longer changes bookings once the test is over.
    emulator().stopDriversClient();
}

// Covers the workspace with no booking open, the count under different filters, and the widths at
// which the three panels change from side by side to stacked.
TEST_F(CallCentreUi, EmptyWorkspaceQueueFiltersAndLayouts)
{
    signIn(QStringLiteral("rahul.verma@miravonte.in"));
    ASSERT_NE(waitFind(QStringLiteral("callCentreScreen")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !cc().isLoadingBookings() && !cc().callBookings().isEmpty(); }));
    EXPECT_NE(find(QStringLiteral("emptyWorkspace")), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("readyBadgeText"))->text(), "Ready to take a call");

    click(find(QStringLiteral("viewQueue")));
    auto* count = waitFind<QLabel>(QStringLiteral("queueCount"));
    ASSERT_NE(count, nullptr);
    // The expected number is worked out once at the call, and the label is then given time to
    // reach it.
    const auto countIs = [&](qsizetype n) {
        return waitUntil([&] { return count->text() == QString::number(n) + " bookings"; });
    };
    EXPECT_TRUE(countIs(cc().filteredBookings().size()));

    // The whole hint is drawn in the 280 px box: its ink reaches as far as the hint is wide
    // (an elided hint ends earlier, at its "…").
    auto* search = find<QLineEdit>(QStringLiteral("queueSearch"));
    EXPECT_EQ(search->width(), 280);
    const QString hint = search->placeholderText();
    // The hint is set as real text for a moment: with the cursor at position 0, the cursor's
    // rectangle tells where text begins in the box. It is cleared again before the picture is
    // taken, so that what gets drawn is the hint.
    search->setText(hint);
    search->setCursorPosition(0);
    const int start = search->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    search->clear();
    const QImage drawn = search->grab().toImage();
    int ink = -1;
    // Looks for the rightmost dark pixel in a band of 13 rows around the middle. The last 3
    // columns are left out so that the border does not count as ink.
    for (int x = start; x < drawn.width() - 3; ++x)
        for (int y = drawn.height() / 2 - 6; y <= drawn.height() / 2 + 6; ++y)
            if (qGray(drawn.pixel(x, y)) < 200) ink = x;
    // The 4 px allow for space at the end of the last letter. If text starts at 10 and the hint is
    // 230 wide, the ink has to reach 236 or further.
    EXPECT_GE(ink, start + search->fontMetrics().horizontalAdvance(hint) - 4);

    click(find(QStringLiteral("statusChip_all")));
    EXPECT_TRUE(countIs(cc().callBookings().size()));
    // Three blanks must not narrow the list. The next text is typed after them, so the search that
    // finds nothing also begins with blanks.
    type(QStringLiteral("queueSearch"), QStringLiteral("   "));
    EXPECT_TRUE(countIs(cc().callBookings().size()));
    type(QStringLiteral("queueSearch"), QStringLiteral("no such caller"));
    EXPECT_TRUE(countIs(0));
    EXPECT_EQ(waitFind<QLabel>(QStringLiteral("queueEmpty"))->text(), "No bookings match your search");

    // A booking with both pins: 900 px or more puts the panels side by side, less stacks them.
    click(find(QStringLiteral("tabWorkspace")));
    click(waitFind(QStringLiteral("newBooking")));
    ASSERT_NE(waitFind(QStringLiteral("wideLayout")), nullptr);
    auto* layout = find(QStringLiteral("draftLayout"));
    // The width that the rest of the window takes beside the draft area. Adding it gives the
    // layout itself exactly 899 px, the last stacked width, and then 900 px, the first with the
    // panels side by side.
    const int chrome = root->width() - layout->width();
    root->resize(899 + chrome, 720);
    ASSERT_NE(waitFind(QStringLiteral("narrowLayout")), nullptr);
    EXPECT_EQ(layout->width(), 899);
    root->resize(900 + chrome, 720);
    ASSERT_NE(waitFind(QStringLiteral("wideLayout")), nullptr);
    // The side column is two parents above the panel, and it is that column that has the fixed
    // width.
    EXPECT_EQ(find(QStringLiteral("callerPanel"))->parentWidget()->parentWidget()->width(), 360);
    EXPECT_EQ(find(QStringLiteral("dispatchPanel"))->parentWidget()->parentWidget()->width(), 340);
}

// The warning compares the fingerprint of the number being typed with those of the loaded
// bookings. The list is made up here, so that closed bookings, a missing fingerprint and two
// matches can be told apart.
TEST_F(CallCentreUi, DuplicateCallWarningFollowsTheCallbackPhone)
{
    signIn(QStringLiteral("rahul.verma@miravonte.in"));
    ASSERT_NE(waitFind(QStringLiteral("callCentreScreen")), nullptr);
    // The first load must be over, or its bookings could replace the ones set below.
    ASSERT_TRUE(waitUntil([&] { return !cc().isLoadingBookings(); }));
    const auto booking = [](QString id, QString ref, QString status, std::optional<QString> fp) {
        CallBookingModel b;
        b.id = id;
        b.bookingReference = ref;
        b.status = status;
        b.phoneFingerprint = fp;
        return b;
    };
    // Newest first: a completed one, one without a fingerprint, then two active ones.
    cc().callBookings.set({booking("a", "CB40", "completed", "9845012345"), booking("b", "CB39", "requested", std::nullopt),
                           booking("c", "CB38", "draft", "9845012345"), booking("d", "CB37", "offered", "9845012345")});
    click(waitFind(QStringLiteral("newBooking")));
    auto* phone = waitFind<QLineEdit>(QStringLiteral("callerPhone"));
    ASSERT_NE(phone, nullptr);
    // Gives the text that is shown and nothing for a hidden warning, after pending updates have
    // been handled.
    const auto warning = [&]() -> QString {
        QCoreApplication::processEvents();
        auto* t = find<QLabel>(QStringLiteral("duplicateWarningText"));
        return t && t->isVisible() ? t->text() : QString();
    };
    phone->setFocus();
    QTest::keyClicks(phone, QStringLiteral("+91 98450"));
    EXPECT_TRUE(warning().isEmpty()); // seven digits, no booking has them
    // Completes the number to +91 98450-12345, whose fingerprint is 9845012345.
    QTest::keyClicks(phone, QStringLiteral("-12345"));
    ASSERT_TRUE(waitUntil([&] { return !warning().isEmpty(); }));
    // CB40 has the same number but is completed, and CB39 has no fingerprint, so CB38 is the first
    // active match. CB37 matches too but stands later in the list.
    EXPECT_EQ(warning(), "An active booking (CB38) exists for this number. Confirm this is a different patient.");
    click(find(QStringLiteral("dismissDuplicate")));
    ASSERT_TRUE(waitUntil([&] { return warning().isEmpty(); }));
    // Taking away the last digit ends the match. Typing it again makes the same number, and the
    // warning has to return although it was dismissed before.
    QTest::keyClick(phone, Qt::Key_Backspace);
    EXPECT_TRUE(waitUntil([&] { return warning().isEmpty(); }));
    QTest::keyClicks(phone, QStringLiteral("5"));
    EXPECT_TRUE(waitUntil([&] { return !warning().isEmpty(); })); // back after a dismissal
    phone->clear();
    // Five digits are a part of the number only, and a part must not match.
    QTest::keyClicks(phone, QStringLiteral("98450"));
    EXPECT_TRUE(waitUntil([&] { return warning().isEmpty(); }));
}

// Each tinted box keeps its fill once the screen names it (its look follows the name it ends with).
TEST_F(CallCentreUi, BadgesAndTintedBoxesShowTheirFills)
{
    using namespace AppTheme;
    signIn(QStringLiteral("rahul.verma@miravonte.in"));
    ASSERT_NE(waitFind(QStringLiteral("callCentreScreen")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !cc().isLoadingBookings(); }));
    // Inside the 1 px border, clear of the content: the box's own fill.
    const auto fillOf = [&](const QString& name) -> QRgb {
        QWidget* w = waitFind(name);
        if (!w) return 0;
        const QImage img = w->grab().toImage();
        // Three pixels in from the left edge at half height, as a point inside the border and
        // before the content.
        return img.pixel(3, img.height() / 2);
    };
    EXPECT_EQ(fillOf(QStringLiteral("readyBadge")), kPageBackground);

    // An active booking with the number typed below, so that the duplicate warning has a reason to
    // show.
    CallBookingModel active;
    active.id = QStringLiteral("a");
    active.bookingReference = QStringLiteral("CB40");
    active.status = QStringLiteral("requested");
    active.phoneFingerprint = QStringLiteral("9845012345");
    cc().callBookings.set({active});
    click(waitFind(QStringLiteral("newBooking")));
    // With no vehicles at all, the box that says none is eligible appears and its fill can be
    // checked.
    cc().vehicles.set({});
    ASSERT_NE(waitFind(QStringLiteral("callerPhone")), nullptr);
    type(QStringLiteral("callerPhone"), QStringLiteral("9845012345"));
    EXPECT_EQ(fillOf(QStringLiteral("referenceBadge")), kIndigoFill);
    EXPECT_EQ(fillOf(QStringLiteral("stateBadge")), kWarningFill);
    EXPECT_EQ(fillOf(QStringLiteral("duplicateWarning")), kWarningFill);
    EXPECT_EQ(fillOf(QStringLiteral("noEligibleVehicles")), kPageBackground);
}

// A look-up belongs to the pin and the booking it was started for. The replies are held back here
// so that one of these has changed when they arrive, and the late answer must then be dropped.
TEST_F(CallCentreUi, LateLookUpsAreDroppedWhenThePinOrBookingMoved)
{
    signIn(QStringLiteral("rahul.verma@miravonte.in"));
    ASSERT_NE(waitFind(QStringLiteral("callCentreScreen")), nullptr);
    click(waitFind(QStringLiteral("newBooking")));
    ASSERT_TRUE(waitUntil([&] { return draft().has_value(); }));

    // The first look-up answers late; the pin has moved on by then.
    emulator().setFault(QStringLiteral("/geo/reverse"), emu::Emulator::Fault(200, 400, {}, 1, true));
    // This look-up meets the fault and answers after 400 ms. The one for the second tap is not
    // delayed, so its address is there first.
    cc().onMapTap({12.9352, 77.6245}); // Koramangala
    // Gives the first request time to leave, so that the single delay falls on it and not on the
    // second one.
    QTest::qWait(50);
    cc().onMapTap({12.9784, 77.6408}); // Indiranagar
    ASSERT_TRUE(waitUntil([&] { return draft()->pickupAddress.has_value(); }));
    EXPECT_TRUE(draft()->pickupAddress->startsWith("Indiranagar"));
    // Waits until no look-up is running. Had the late Koramangala reply been accepted, it would
    // have replaced the address by now.
    ASSERT_TRUE(waitUntil([&] { return !cc().isResolvingAddress(); }));
    QTest::qWait(50);
    EXPECT_TRUE(draft()->pickupAddress->startsWith("Indiranagar"));
    EXPECT_EQ(cc().pickupPin(), (LatLng{12.9784, 77.6408}));

    // A look-up for a booking that was closed meanwhile writes into none.
    emulator().setFault(QStringLiteral("/geo/reverse"), emu::Emulator::Fault(200, 300, {}, 1, true));
    cc().placingMode.set(QStringLiteral("destination"));
    cc().onMapTap({12.9250, 77.5938}); // Jayanagar
    // The draft is thrown away while the look-up is still on its way, and another one is opened in
    // its place.
    click(waitFind(QStringLiteral("discardDraft")));
    click(waitFind(QStringLiteral("newBooking")));
    ASSERT_TRUE(waitUntil([&] { return draft().has_value() && !cc().isResolvingAddress(); }));
    QTest::qWait(50);
    // The reply was meant for the old draft's destination, so the new draft must have none.
    EXPECT_FALSE(draft()->destinationAddress.has_value());

    // Search: shortening the text clears the list and shows the no-results line.
    cc().searchDebounceMs = 20;
    type(QStringLiteral("placeSearch"), QStringLiteral("Jayanagar"));
    ASSERT_NE(waitFind(QStringLiteral("searchResult_0")), nullptr);
    auto* box = find<QLineEdit>(QStringLiteral("placeSearch"));
    // Seven steps back leave "Ja" of the nine letters, a text too short to keep the earlier
    // results.
    for (int i = 0; i < 7; ++i) QTest::keyClick(box, Qt::Key_Backspace);
    ASSERT_NE(waitFind(QStringLiteral("searchNoResults")), nullptr);
    EXPECT_TRUE(cc().searchResults().isEmpty());
}

TEST_F(CallCentreUi, PinCardsCopyAndHints)
{
    signIn(QStringLiteral("rahul.verma@miravonte.in"));
    ASSERT_NE(waitFind(QStringLiteral("callCentreScreen")), nullptr);
    click(waitFind(QStringLiteral("newBooking")));
    ASSERT_TRUE(waitUntil([&] { return draft().has_value(); }));
    auto* line = waitFind<QLabel>(QStringLiteral("pickupAddressLine"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->toolTip(), "Not set");

    // Nothing there for the look-up: the card shows the coordinates, the copy gives 6 decimals.
    cc().onMapTap({13.5, 78.25});
    // The label is looked up afresh in each round, since the card may be built again when the pin
    // changes. The wait also covers the look-up, which finds no address here.
    ASSERT_TRUE(waitUntil([&] {
        auto* l = find<QLabel>(QStringLiteral("pickupAddressLine"));
        return l && l->toolTip() == "13.50000, 78.25000" && !cc().isResolvingAddress();
    }));
    click(waitFind(QStringLiteral("copyPickup")));
    EXPECT_EQ(QApplication::clipboard()->text(), "13.500000, 78.250000");
    EXPECT_EQ(notice().first, "Copied");
    EXPECT_EQ(currentNotice()->findChild<QTimer*>()->interval(), 2000) << "the copy notice lasts 2 s";
    EXPECT_EQ(waitFind<QLabel>(QStringLiteral("placingHint"))->text(), "Pickup set. Tap elsewhere to move it, or switch to destination.");

    // Typing an address by hand makes the source "manual".
    type(QStringLiteral("manualAddress"), QStringLiteral("Near the water tank "));
    // The blank at the end stays in the draft while typing. Cutting it off at once would make it
    // impossible to type a second word.
    EXPECT_EQ(draft()->pickupAddress, QStringLiteral("Near the water tank "));
    ASSERT_TRUE(waitUntil([&] {
        auto* b = find<QLabel>(QStringLiteral("pickupSourceBadge"));
        return b && b->text() == "manual";
    }));

    // A tap on the destination card switches the placing mode.
    click(waitFind(QStringLiteral("destinationCard")));
    EXPECT_EQ(cc().placingMode(), "destination");
    ASSERT_TRUE(waitUntil([&] { return find<QLabel>(QStringLiteral("placingHint"))->text() == "Tap the map to drop the destination pin."; }));
}

// Works on a booking that is only set in the controller, with made-up dispatch attempts, so that
// the number of rows and the missing vehicle details are known exactly.
TEST_F(CallCentreUi, CancelDialogReasonAndHistoryRows)
{
    signIn(QStringLiteral("rahul.verma@miravonte.in"));
    ASSERT_NE(waitFind(QStringLiteral("callCentreScreen")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !cc().isLoadingBookings(); }));
    CallBookingModel b;
    b.id = QStringLiteral("held");
    b.bookingReference = QStringLiteral("CB90");
    b.status = QStringLiteral("accepted");
    b.ambulanceId = QStringLiteral("amb-x");
    cc().openBookingForEdit(b);
    QList<DispatchAttemptModel> attempts;
    // Seven attempts, offered 30 seconds apart: the accepted one 30 seconds ago and the oldest 210
    // seconds ago.
    for (int i = 0; i < 7; ++i) {
        DispatchAttemptModel a;
        a.vehicleCustomUID = QStringLiteral("AM%1").arg(i);
        a.outcome = i == 0 ? QStringLiteral("accepted") : QStringLiteral("timeout");
        a.offeredAt = QDateTime::currentDateTime().addSecs(-30 * (i + 1));
        attempts << a;
    }
    cc().dispatchAttempts.set(attempts);
    // Rows 0 to 5 are shown, so the history stops at six and the seventh attempt is left out.
    ASSERT_NE(waitFind(QStringLiteral("auditRow_5")), nullptr);
    EXPECT_EQ(find(QStringLiteral("auditRow_6")), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("auditTitle"))->text(), "Accepted · AM0");
    // The booking names a vehicle by id but has neither its custom identifier nor a driver, so
    // both lines show a dash and not an empty space.
    EXPECT_EQ(find<QLabel>(QStringLiteral("assignedVehicleUid"))->text(), "—");
    EXPECT_EQ(find<QLabel>(QStringLiteral("assignedDriver"))->text(), "Driver · —");

    click(waitFind(QStringLiteral("cancelBooking")));
    auto* confirm = waitFind<QPushButton>(QStringLiteral("cancelConfirm"));
    ASSERT_NE(confirm, nullptr);
    auto* typed = find<QLineEdit>(QStringLiteral("cancelReasonText"));
    auto* duplicate = find<QPushButton>(QStringLiteral("reasonChip_2"));
    // Without a chip or a typed reason there is nothing to record, so confirming is off.
    EXPECT_FALSE(confirm->isEnabled());
    click(duplicate);
    EXPECT_TRUE(confirm->isEnabled());
    QTest::keyClicks(typed, QStringLiteral("   "));
    EXPECT_TRUE(confirm->isEnabled()); // blanks: the chip's reason
    QTest::keyClicks(typed, QStringLiteral("wrong"));
    EXPECT_TRUE(duplicate->isChecked()); // the chip stays chosen, the typed word wins
    // A second click takes the chip back. The typed text stays and is a reason by itself, so
    // confirming remains possible.
    click(duplicate);
    EXPECT_FALSE(duplicate->isChecked());
    EXPECT_EQ(typed->text(), "   wrong");
    EXPECT_TRUE(confirm->isEnabled());
    click(find(QStringLiteral("cancelGoBack")));
    EXPECT_TRUE(waitUntil([] { return Router::instance().openDialogCount() == 0; }));

    // The five chips wrap into rows rather than standing one under another.
    click(waitFind(QStringLiteral("cancelBooking")));
    auto* first = waitFind(QStringLiteral("reasonChip_0"));
    ASSERT_NE(first, nullptr);
    // The second chip shares the first one's row, while the fifth has moved to a lower one.
    EXPECT_EQ(find(QStringLiteral("reasonChip_1"))->y(), first->y());
    EXPECT_GT(find(QStringLiteral("reasonChip_4"))->y(), first->y());

    // Every dialog of the panel closes on a click outside it, and nothing runs.
    cc().noVehicleBooking.set(cc().currentDraft());
    const QString status = cc().currentDraft()->status;
    // The empty first entry stands for the cancel dialog opened above, which is closed first
    // without opening anything.
    QStringList openers{QString(), QStringLiteral("completeTrip"), QStringLiteral("escalateButton")};
    // This test does not wait for the fleet, so the assign dialog is included only if a vehicle is
    // there to click.
    if (!cc().eligibleVehicles().isEmpty())
        openers << QStringLiteral("vehicleRow_") + cc().eligibleVehicles().front().ambulance.customUID;
    for (const QString& opener : openers) {
        SCOPED_TRACE(opener.toStdString());
        if (!opener.isEmpty()) click(waitFind(opener)); // the cancel dialog is open already
        // Exactly one dialog must be open before the click outside; otherwise the wait for zero
        // would pass without having closed anything.
        ASSERT_TRUE(waitUntil([] { return Router::instance().openDialogCount() == 1; }));
        clickOutsideDialog();
        EXPECT_TRUE(waitUntil([] { return Router::instance().openDialogCount() == 0; }));
    }
    // Closing a dialog in this way must not count as confirming it, so the booking keeps its
    // status and no trip is being closed.
    EXPECT_EQ(cc().currentDraft()->status, status);
    EXPECT_FALSE(cc().isClosingTrip());
}

TEST_F(CallCentreUi, SavingDisablesTheTopBarAndTheMapFollowsThePickup)
{
    signIn(QStringLiteral("rahul.verma@miravonte.in"));
    ASSERT_NE(waitFind(QStringLiteral("callCentreScreen")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !cc().isLoadingBookings(); }));
    click(waitFind(QStringLiteral("newBooking")));
    ASSERT_NE(waitFind(QStringLiteral("callerName")), nullptr);
    type(QStringLiteral("callerName"), QStringLiteral("Asha"));
    type(QStringLiteral("callerPhone"), QStringLiteral("9845000001"));
    type(QStringLiteral("patientName"), QStringLiteral("Ravi"));

    // A pickup tap re-centres the map at its zoom; a destination tap leaves the map alone.
    auto* map = waitFind<MapView>(QStringLiteral("mapView"));
    ASSERT_NE(map, nullptr);
    // The camera is put somewhere other than the tap, so that moving to the pickup can be seen;
    // zoom 13 then shows that a tap leaves the zoom alone.
    map->moveCamera({12.97, 77.59}, 13);
    cc().onMapTap({12.98, 77.60});
    EXPECT_EQ(map->center(), (LatLng{12.98, 77.60}));
    EXPECT_EQ(map->zoom(), 13);
    cc().placingMode.set(QStringLiteral("destination"));
    cc().onMapTap({12.95, 77.62});
    EXPECT_EQ(map->center(), (LatLng{12.98, 77.60}));
    click(find(QStringLiteral("zoomIn")));
    EXPECT_EQ(map->zoom(), 14);
    click(find(QStringLiteral("recenterPickup")));
    // Going back to the pickup also sets the zoom, to 15, whatever it was before.
    EXPECT_EQ(map->zoom(), 15);
    // Zoom 18 is the upper end: one more step in leaves it unchanged.
    map->moveCamera(map->center(), 18);
    click(find(QStringLiteral("zoomIn")));
    EXPECT_EQ(map->zoom(), 18);

    // While the draft save waits, the three buttons are off and only "Save draft" spins.
    emulator().setFault(QStringLiteral("/v1/projects"), emu::Emulator::Fault(200, 600, {}, 1, true));
    // The fault holds back one request for 600 ms but lets it succeed. That leaves time to look at
    // the buttons before the save ends and closes the draft.
    click(find(QStringLiteral("saveDraft")));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("saveDraftRing")) != nullptr; }));
    for (const char* name : {"discardDraft", "saveDraft", "createBooking"}) EXPECT_FALSE(find<QPushButton>(name)->isEnabled()) << name;
    // Both buttons start a save, so the ring has to show on the one that was pressed.
    EXPECT_EQ(find(QStringLiteral("createBookingRing")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !draft().has_value(); }));
    EXPECT_NE(waitFind(QStringLiteral("emptyWorkspace")), nullptr);
}

// A search, an address look-up and a poll are all started and then the screen is left. Their
// replies must not reach the controller or panels that have been destroyed.
TEST_F(CallCentreUi, LeavingTheScreenWhileWorkRunsIsQuiet)
{
    signIn(QStringLiteral("rahul.verma@miravonte.in"));
    ASSERT_NE(waitFind(QStringLiteral("callCentreScreen")), nullptr);
    click(waitFind(QStringLiteral("newBooking")));
    ASSERT_NE(waitFind(QStringLiteral("mapView")), nullptr);
    // The count of -1 keeps the delay in place for all place look-ups of the test, not just for
    // one.
    emulator().setFault(QStringLiteral("/geo/"), emu::Emulator::Fault(200, 300, {}, -1, true));
    cc().searchDebounceMs = 10;
    type(QStringLiteral("placeSearch"), QStringLiteral("Hebbal"));
    cc().onMapTap({13.0358, 77.5970});
    cc().startPollingForBooking();
    router().offAllNamed(QStringLiteral("/dashboard"));
    // Longer than the 10 ms debounce and the 300 ms delay together, so the replies come in while
    // the test is still watching.
    QTest::qWait(700); // the replies arrive after the controller and its panels are gone
    EXPECT_EQ(Registry::instance().find<CallCentreController>(), nullptr);
    EXPECT_EQ(find(QStringLiteral("callCentreScreen")), nullptr);
}

// A draft that has not been saved has no stored booking to dispatch for. Automatic dispatch is
// off, while choosing a vehicle by hand goes as far as the confirmation and then ends in a
// message.
TEST_F(CallCentreUi, UnsavedDraftCannotBeAssignedAndTheRadiusIsChosen)
{
    ASSERT_NO_FATAL_FAILURE(openDraftWithVehicles());
    const auto eligible = cc().eligibleVehicles();
    ASSERT_FALSE(eligible.isEmpty());
    auto* count = waitFind<QLabel>(QStringLiteral("eligibleCount"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), QString::number(eligible.size()) + " eligible");
    EXPECT_FALSE(waitFind<QPushButton>(QStringLiteral("autoDispatch"))->isEnabled());
    EXPECT_EQ(find<QLabel>(QStringLiteral("vehicleDistance"))->text(), "—"); // no pickup yet

    auto* radius = find<QComboBox>(QStringLiteral("radiusCombo"));
    radius->setCurrentIndex(radius->findText("25 km"));
    // setCurrentIndex does not send activated, which Qt keeps for a user's choice, so the test
    // sends it itself.
    emit radius->activated(radius->currentIndex());
    EXPECT_EQ(cc().searchRadiusKm(), 25);
    EXPECT_TRUE(waitUntil([&] { return find<QLabel>(QStringLiteral("radiusText"))->text() == "Search radius: 25 km"; }));

    click(waitFind(QStringLiteral("vehicleRow_") + eligible.front().ambulance.customUID));
    auto* dialog = waitFind<FormDialog>(QStringLiteral("assignDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), "Assign vehicle?");
    click(find(QStringLiteral("assignConfirm")));
    // The confirmation is still offered for an unsaved draft; it is the step after it that refuses
    // and explains why.
    ASSERT_TRUE(waitUntil([&] {
        auto* t = find<QLabel>(QStringLiteral("errorBannerText"));
        return t && t->isVisible() && t->text() == "Save the booking before assigning a vehicle.";
    }));
}

// Opens completed and cancelled bookings, with and without a vehicle. The panel shows different
// actions in the two cases: complete and cancel with a vehicle, automatic dispatch and the vehicle
// list without one.
TEST_F(CallCentreUi, AClosedBookingOffersNoDispatchAction)
{
    signIn(QStringLiteral("rahul.verma@miravonte.in"));
    ASSERT_NE(waitFind(QStringLiteral("callCentreScreen")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !cc().isLoadingVehicles() && !cc().vehicles().isEmpty(); }));
    for (const char* status : {"completed", "cancelled"}) {
        SCOPED_TRACE(status);
        for (const bool withVehicle : {true, false}) {
            CallBookingModel b;
            b.id = QStringLiteral("closed_") + status;
            b.bookingReference = QStringLiteral("CB91");
            b.status = QString::fromLatin1(status);
            // The booking has a pickup, so a missing pin cannot be the reason that dispatch is
            // off.
            b.pickupLat = 12.9716;
            b.pickupLng = 77.5946;
            if (withVehicle) {
                b.ambulanceId = QStringLiteral("amb_ka03_1101");
                b.ambulanceCustomUID = QStringLiteral("AM5");
            }
            cc().openBookingForEdit(b);
            // Brings up the escalate button for this booking, so that the test can see it disabled
            // and not merely absent.
            cc().noVehicleBooking.set(b);
            QCoreApplication::processEvents();
            auto* escalate = waitFind<QPushButton>(QStringLiteral("escalateButton"));
            ASSERT_NE(escalate, nullptr);
            EXPECT_FALSE(escalate->isEnabled());
            if (withVehicle) {
                EXPECT_FALSE(waitFind<QPushButton>(QStringLiteral("completeTrip"))->isEnabled());
                EXPECT_FALSE(waitFind<QPushButton>(QStringLiteral("cancelBooking"))->isEnabled());
                continue;
            }
            EXPECT_FALSE(waitFind<QPushButton>(QStringLiteral("autoDispatch"))->isEnabled());
            const auto eligible = cc().eligibleVehicles();
            if (eligible.isEmpty()) continue;
            // The row can still be clicked, but for a closed booking the click must not open the
            // question.
            click(waitFind(QStringLiteral("vehicleRow_") + eligible.front().ambulance.customUID));
            QCoreApplication::processEvents();
            EXPECT_EQ(find(QStringLiteral("assignDialog")), nullptr);
        }
    }
}

// The eligible vehicles stand on a widget-row list: rows are built while in view, and a poll or
// an edit that leaves the shown vehicles as they were keeps the rows and the scroll position.
TEST_F(CallCentreUi, APollWithTheSameVehiclesKeepsTheRows)
{
    ASSERT_NO_FATAL_FAILURE(openDraftWithVehicles());
    ASSERT_FALSE(cc().eligibleVehicles().isEmpty());
    // A vehicle known to be eligible serves as the model, so its copies pass the same conditions
    // and all appear in the list.
    const DispatchVehicleModel model = cc().eligibleVehicles().front();
    const QDateTime seen = Clock::now().addSecs(-3600); // stale, and still stale a poll later
    // Makes 40 copies with ids of their own, numbered T00 to T39. The parameter changed is the
    // index of the one vehicle with another driver, -1 for none, and later moves the GPS times on
    // by that many seconds, as a poll would.
    const auto fleet = [&](int changed, int later) {
        QList<DispatchVehicleModel> out;
        for (int i = 0; i < 40; ++i) {
            DispatchVehicleModel v = model;
            v.ambulance.id = QStringLiteral("amb_row_%1").arg(i);
            v.ambulance.customUID = QStringLiteral("T%1").arg(i, 2, 10, QChar(u'0'));
            v.lastGpsAt = seen.addSecs(later);
            if (i == changed) v.ambulance.driverName = QStringLiteral("Someone Else");
            out << v;
        }
        return out;
    };
    cc().vehicles.set(fleet(-1, 0));
    auto* list = waitFind<RowList>(QStringLiteral("eligibleVehicleList"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return list->count() == 40; }));
    // The list counts 40 vehicles but builds widgets for just those near the view, fewer than 15
    // here.
    EXPECT_LT(list->builtCount(), 15);
    ASSERT_TRUE(list->scrollBar()->isVisible());
    // Half-way down there is room to move both ways, so a jump of the list would show in the
    // scroll value.
    list->scrollBar()->setValue(list->scrollBar()->maximum() / 2);
    const int at = list->scrollBar()->value();
    // Goes past the rows that are not built and past one cut off at the top, to the first row that
    // starts inside the view.
    int shown = 0;
    while (shown < 40 && !(list->rowAt(shown) && list->rowAt(shown)->geometry().top() >= 0)) ++shown;
    ASSERT_LT(shown + 1, 40);
    // A QPointer becomes null when its row is deleted. A new row that happens to get the same
    // address can therefore not pass for the old one in the comparisons below.
    QPointer<QWidget> row = list->rowAt(shown), next = list->rowAt(shown + 1);
    ASSERT_TRUE(row && next);
    EXPECT_EQ(row->objectName(), QStringLiteral("vehicleRow_T%1").arg(shown, 2, 10, QChar(u'0')));

    // A poll whose vehicles look the same, a bookings reload and an edit of the draft.
    cc().vehicles.set(fleet(-1, 10));
    // The bookings are loaded again as well, because the panel may be refreshed by them although
    // no vehicle changed.
    cc().run(cc().loadBookings());
    ASSERT_TRUE(waitUntil([&] { return !cc().isLoadingBookings(); }));
    type(QStringLiteral("callerName"), QStringLiteral("Asha"));
    // A short wait lets pending updates run, so a rebuild that should not happen would have
    // happened by now.
    QTest::qWait(20);
    EXPECT_EQ(list->scrollBar()->value(), at);
    EXPECT_EQ(list->rowAt(shown), row.data());
    EXPECT_EQ(list->rowAt(shown + 1), next.data());

    // A changed vehicle is made again; its neighbours stay.
    cc().vehicles.set(fleet(shown + 1, 10));
    // Only the row after the first shown one has a new driver, so that row is replaced while its
    // neighbour and the scroll position stay.
    ASSERT_TRUE(waitUntil([&] { return list->rowAt(shown + 1) != next.data(); }));
    EXPECT_EQ(list->rowAt(shown), row.data());
    EXPECT_EQ(list->scrollBar()->value(), at);
    bool named = false;
    for (QLabel* l : list->rowAt(shown + 1)->findChildren<QLabel*>()) named = named || l->text().startsWith("Someone Else");
    EXPECT_TRUE(named);

    // A tap on a kept row assigns the vehicle as it is now.
    click(list->rowAt(shown));
    auto* dialog = waitFind<FormDialog>(QStringLiteral("assignDialog"));
    ASSERT_NE(dialog, nullptr);
    click(find(QStringLiteral("assignCancel")));
}

// Rows share one height: a first vehicle without a GPS reading (no chip) leaves room for the
// chips of the rows after it.
TEST_F(CallCentreUi, EveryVehicleRowHasRoomForItsChips)
{
    ASSERT_NO_FATAL_FAILURE(openDraftWithVehicles());
    ASSERT_FALSE(cc().eligibleVehicles().isEmpty());
    const DispatchVehicleModel model = cc().eligibleVehicles().front();
    QList<DispatchVehicleModel> fleet;
    for (int i = 0; i < 3; ++i) {
        DispatchVehicleModel v = model;
        v.ambulance.id = QStringLiteral("amb_chip_%1").arg(i);
        v.ambulance.customUID = QStringLiteral("C%1").arg(i);
        // The first vehicle has no GPS time and so no chip. If its height were taken for all rows,
        // the chips of the other two would not fit.
        if (i == 0) v.lastGpsAt.reset();
        else v.lastGpsAt = Clock::now();
        fleet << v;
    }
    cc().vehicles.set(fleet);
    auto* list = waitFind<RowList>(QStringLiteral("eligibleVehicleList"));
    ASSERT_NE(list, nullptr);
    // Waits for the last row to be built and not just counted, as the loop reads all three.
    ASSERT_TRUE(waitUntil([&] { return list->count() == 3 && list->rowAt(2); }));
    for (int i = 0; i < 3; ++i) {
        QWidget* row = list->rowAt(i);
        ASSERT_NE(row, nullptr) << i;
        // A row lower than its own size hint would cut off its content.
        EXPECT_GE(row->height(), row->sizeHint().height()) << row->objectName().toStdString();
    }
}

TEST(CallCentreTexts, AgesHintsAndLabels)
{
    // A fixed moment is passed in as the present, so the results do not depend on when the test
    // runs.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    // Ages on both sides of each change of unit. Parts are cut off and not rounded: 3599 seconds
    // are 59.98 minutes and still read 59m, and 86399 seconds read 23h.
    const struct {
        qint64 secs;
        const char* text;
    } ages[] = {{0, "0s ago"}, {59, "59s ago"}, {60, "1m ago"}, {3599, "59m ago"}, {3600, "1h ago"}, {86399, "23h ago"}, {86400, "1d ago"}};
    for (const auto& a : ages) EXPECT_EQ(DispatchPanel::_timeAgo(now.addSecs(-a.secs), now), a.text) << a.secs;

    // 14 minutes and 59 seconds count as 14 whole minutes. A time already past gives 0 and no
    // negative number.
    EXPECT_EQ(MapPanel::_minutesLeft(now.addSecs(14 * 60 + 59), now), "14");
    EXPECT_EQ(MapPanel::_minutesLeft(now.addSecs(-5), now), "0");
    EXPECT_EQ(MapPanel::_placingHint("pickup", false), "Tap the map to drop the pickup pin.");
    EXPECT_EQ(MapPanel::_placingHint("pickup", true), "Pickup set. Tap elsewhere to move it, or switch to destination.");
    EXPECT_EQ(MapPanel::_placingHint("destination", false), "Tap the map to drop the destination pin.");
    EXPECT_EQ(MapPanel::_placingHint("destination", true), "Destination set. Tap elsewhere to move it.");
    EXPECT_EQ(DispatchPanel::typeLabel("Patient Transport"), "Patient transport · Non-emergency");
    // A type without a label of its own is shown as it is stored.
    EXPECT_EQ(DispatchPanel::typeLabel("basic"), "basic");
    EXPECT_EQ(DispatchPanel::outcomeLabel("timeout"), "Timed out");
    EXPECT_EQ(CallQueueDelegate::statusColours("offered").first, AppTheme::kInfo);
    // A status that is given no colour of its own here, such as en_route, gets the grey text
    // colour.
    EXPECT_EQ(CallQueueDelegate::statusColours("en_route").first, AppTheme::kGreyText);
}

} // namespace
