// Caller location-share links from the call centre against the emulator: the request with its
// record, event and "sms:" link; the caller's answer read on the poll tick; expiry, cancelling,
// loading the newest request, and results for a booking that is no longer open.

#include "ambulance_support.h"

#include "core/http.h"
#include "modules/call_centre/call_centre_controller.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// Runs the share-link flow from both ends. The controller creates a link with
// requestLocationShare, the helper answer posts to that link as the caller's browser would, and a
// poll run by hand brings the answer back into the open booking. Each step is checked in the
// controller's pin, draft and notice as well as in the stored request and its events. A booking
// has to be open before a link can be requested, and a request is polled only while it is pending.
// Links meant for the SMS app are collected in a list, and expiry is reached by moving the clock.
class CallCentreShare : public AmbulanceTest {
protected:
    void SetUp() override
    {
        AmbulanceTest::SetUp();
        // Uses the share secret the emulator runs with, because the same emulator later takes the
        // caller's answers to these links.
        configure(emulator().options().shareSecret);
        signIn("rahul.verma@miravonte.in");
        c = std::make_unique<CallCentreController>();
        // One hour in milliseconds, far longer than a test. It is set before onInit and before a
        // booking is opened, so the poll timer cannot start with another interval.
        c->pollIntervalMs = 3600 * 1000; // ticks are run by hand
        c->urlOpener = [this](const QUrl& url) { opened.append(url); };
        c->onInit();
        ASSERT_TRUE(waitUntil([&] { return !c->isLoadingBookings() && !c->callBookings().isEmpty(); }));
    }
    void TearDown() override
    {
        c.reset();
        AmbulanceTest::TearDown();
    }

    void configure(const QString& secret)
    {
        // Clears what was loaded earlier, since some tests load a second configuration. The
        // two-argument arg() fills both places in one pass, so a percent sign in a value is not
        // taken for a placeholder.
        AppConfig::resetForTesting();
        AppConfig::loadText(
            QStringLiteral("SHARE_BASE_URL=%1\nLOCATION_SHARE_SECRET=%2\n").arg(fixture->baseUrl().toString(), secret));
    }
    CallBookingModel queued(const QString& id)
    {
        for (const auto& b : c->callBookings())
            if (b.id == id) return b;
        // Records a failure but does not stop the test, which goes on with an empty booking.
        ADD_FAILURE() << "no booking " << id.toStdString();
        return {};
    }
    // Opens the booking and waits until its events and share request have loaded.
    void open(const QString& id)
    {
        c->openBookingForEdit(queued(id));
        // Needs a booking that has at least one event, or the wait runs out. The assertion leaves
        // only this helper, so the calling test continues with the failure recorded.
        ASSERT_TRUE(waitUntil([&] { return !c->bookingEvents().isEmpty(); }));
        drain();
    }
    // Requests a link for the open booking; the created record.
    LocationShareRequestModel request()
    {
        waitFor(c->requestLocationShare());
        EXPECT_FALSE(c->isRequestingShare());
        EXPECT_TRUE(c->activeShareRequest());
        // The fallback keeps a failed request from dereferencing an empty optional; the
        // expectation above has already reported it.
        return c->activeShareRequest().value_or(LocationShareRequestModel{});
    }
    // The caller answers on the share page.
    int answer(const LocationShareRequestModel& r, const QByteArray& body, const QByteArray& type = "application/json")
    {
        // Goes straight to the link over HTTP, past the controller, which learns of the answer
        // only when it next polls.
        return waitFor(Http::send("POST", QUrl(r.shareUrl), HttpHeaders{{"Content-Type", type}}, body)).status;
    }
    // Gives type and description of the booking's share events, oldest first, so last() is the
    // newest. Other events, such as "requested", are left out and do not disturb the counts.
    QList<std::pair<QString, QString>> events(const QString& bookingId)
    {
        auto docs = query("booking_events", ValueMap{{"bookingId", bookingId}});
        std::stable_sort(docs.begin(), docs.end(),
                         [](const ValueMap& a, const ValueMap& b) { return a.get("at").toString() < b.get("at").toString(); });
        QList<std::pair<QString, QString>> out;
        for (const auto& e : docs)
            if (e.get("type").toString().startsWith("location_share") || e.get("type").toString() == "location_shared_by_caller")
                out.append({e.get("type").toString(), e.get("description").toString()});
        return out;
    }
    QString storedStatus(const QString& requestId)
    {
        const auto doc = stored("location_share_requests", requestId);
        // A missing document gives an empty string, which equals none of the expected statuses, so
        // the comparison fails cleanly.
        return doc ? doc->get("status").toString() : QString();
    }

    // The opener given to the controller appends to the list declared after it. Members are
    // destroyed in reverse order, so the list would go first; TearDown resets the controller
    // before that.
    std::unique_ptr<CallCentreController> c;
    QList<QUrl> opened;
};

TEST_F(CallCentreShare, LinkTextedAndTheSharedPositionMovesThePickupOnTheNextTick)
{
    open("bk_call_0007");
    const LocationShareRequestModel r = request();

    // The stored record: exactly the eight keys of a new request.
    const auto doc = stored("location_share_requests", r.id);
    ASSERT_TRUE(doc);
    // The names are read from the raw document, so a key written too early would be noticed even
    // if its value were null.
    QStringList keys = emulator().document("location_share_requests", r.id).value_or(QJsonObject()).keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"bookingId", "bookingReference", "createdAt", "createdByOperator", "expiresAt", "shareUrl",
                                 "status", "token"}));
    EXPECT_EQ(doc->get("bookingId").toString(), "bk_call_0007");
    EXPECT_EQ(doc->get("bookingReference").toString(), "CB7");
    EXPECT_EQ(doc->get("status").toString(), "pending");
    EXPECT_EQ(doc->get("createdByOperator").toString(), "Rahul Verma");
    EXPECT_EQ(doc->get("shareUrl").toString(), fixture->baseUrl().toString() + "/share-loc/" + r.token);
    const QDateTime created = QDateTime::fromString(doc->get("createdAt").toString(), Qt::ISODate);
    const QDateTime expires = QDateTime::fromString(doc->get("expiresAt").toString(), Qt::ISODate);
    // Fifteen minutes are 900 seconds. The second of slack allows for secsTo counting whole
    // seconds.
    EXPECT_NEAR(created.secsTo(expires), 900, 1);

    // The link goes to the clipboard and, percent-encoded, into the "sms:" link of the caller's digits.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), r.shareUrl);
    ASSERT_EQ(opened.size(), 1);
    const QString port = QString::number(fixture->baseUrl().port());
    // The number is the caller's phone reduced to digits, and unlike the fingerprint it keeps the
    // leading 91. Port and token differ between runs, so they are spliced into the expected text.
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded),
              "sms:919886044321?body=MIRAVONTE%3A%20To%20help%20us%20find%20you%20faster%2C%20please%20share%20your%20location"
              "%20at%20this%20link%20(valid%2015%20min)%3A%20http%3A%2F%2F127.0.0.1%3A"
                  + port + "%2Fshare-loc%2F" + r.token);
    EXPECT_EQ(notice(), std::make_pair(QString("Link ready"), QString("Share link copied. Send it to the caller via SMS or any channel.")));
    EXPECT_EQ(events("bk_call_0007"), (QList<std::pair<QString, QString>>{
                                          {"location_share_requested", "Share-location link sent to caller"}}));

    // Nothing shared yet: a tick leaves the request pending and the pin where it was.
    const auto pinBefore = c->pickupPin();
    waitFor(c->_pollTick());
    EXPECT_TRUE(c->activeShareRequest()->isPending());
    EXPECT_EQ(c->pickupPin(), pinBefore);

    clearNoticesForTesting();
    ASSERT_EQ(answer(r, R"({"lat": 12.9352, "lng": 77.6245, "accuracy": 12.4})"), 200);
    // Moves the zoom away from 15 first, so the value found after the tick must have been set by
    // the tick.
    c->mapZoom.set(9);
    waitFor(c->_pollTick());
    EXPECT_EQ(c->activeShareRequest()->status, "filled");
    EXPECT_EQ(c->pickupPin(), (std::optional<LatLng>(LatLng{12.9352, 77.6245})));
    EXPECT_EQ(c->mapZoom(), 15);
    EXPECT_EQ(c->mapCenter(), (LatLng{12.9352, 77.6245}));
    const CallBookingModel& d = *c->currentDraft();
    EXPECT_EQ(d.pickupLat, std::optional<double>(12.9352));
    EXPECT_EQ(d.locationSource, std::optional<QString>("caller_shared"));
    EXPECT_EQ(d.locationAccuracyMeters, std::optional<double>(12.4));
    EXPECT_EQ(d.pickupAddress, queued("bk_call_0007").pickupAddress); // no reverse look-up
    EXPECT_EQ(notice(), std::make_pair(QString("Caller location received"),
                                       QString("Pin placed from caller GPS. Confirm with caller before dispatch.")));
    // The accuracy stays 12.4 in the draft and is rounded to 12 for the description.
    EXPECT_EQ(events("bk_call_0007").last(), std::make_pair(QString("location_shared_by_caller"), QString("Caller shared location (High (±12 m))")));
    ASSERT_FALSE(c->bookingEvents().isEmpty());
    EXPECT_EQ(c->bookingEvents().last().type, "location_shared_by_caller"); // the trail was reloaded
    // The stored booking changes only when the operator saves it.
    EXPECT_FALSE(stored("bookings", "bk_call_0007")->get("locationSource").toString() == "caller_shared");

    // A filled request is not read again; reopening the booking loads it, whatever its status.
    const int before = int(events("bk_call_0007").size());
    // Polling again must add no event, since the request is already filled; otherwise the trail
    // would repeat the answer on each tick.
    waitFor(c->_pollShareRequest());
    EXPECT_EQ(events("bk_call_0007").size(), before);
    c->cancelDraft();
    EXPECT_FALSE(c->activeShareRequest());
    open("bk_call_0007");
    ASSERT_TRUE(waitUntil([&] { return c->activeShareRequest().has_value(); }));
    EXPECT_EQ(c->activeShareRequest()->id, r.id);
    EXPECT_TRUE(c->activeShareRequest()->isFilled());
    c->startNewDraft();
    EXPECT_FALSE(c->activeShareRequest());
}

TEST_F(CallCentreShare, LandmarkAnswerKeepsThePinAndAsksToConfirm)
{
    open("bk_call_0005");
    const LocationShareRequestModel r = request();
    const auto pin = c->pickupPin();
    // In this encoding a plus sign stands for a space. The answer has no coordinates, so the
    // request counts as filled while pin and location source stay as they were.
    ASSERT_EQ(answer(r, "landmark=Behind+the+bus+stand", "application/x-www-form-urlencoded"), 200);
    clearNoticesForTesting();
    waitFor(c->_pollShareRequest());
    EXPECT_TRUE(c->activeShareRequest()->isFilled());
    EXPECT_EQ(c->pickupPin(), pin);
    EXPECT_NE(c->currentDraft()->locationSource, std::optional<QString>("caller_shared"));
    EXPECT_EQ(notice(), std::make_pair(QString("Caller shared a landmark"), QString("Use the map pin to confirm the pickup location.")));
    EXPECT_EQ(events("bk_call_0005").last(), std::make_pair(QString("location_share_landmark"),
                                                            QString("Caller shared a landmark instead of GPS — confirm with caller.")));
}

TEST_F(CallCentreShare, AnAnswerOffTheGlobeIsAFailedShareAndKeepsThePin)
{
    open("bk_call_0005");
    // The rows cover both axes: far out, just past the north pole at 90.5, just past the date line
    // at -180.01, and both at once with an accuracy given.
    const char* offGlobe[] = {
        R"({"lat": 9999, "lng": -9999})", R"({"lat": 90.5, "lng": 77.6})", R"({"lat": 12.9, "lng": -180.01})",
        R"({"lat": -91, "lng": 200, "accuracy": 5})",
    };
    for (const char* body : offGlobe) {
        // Each round needs a new request, because the one before it is filled and would not be
        // polled again.
        const LocationShareRequestModel r = request();
        const auto pin = c->pickupPin();
        // The share page replies 200 even to these values, so the outcome has to be judged by what
        // the poll does with them.
        ASSERT_EQ(answer(r, body), 200) << body;
        clearNoticesForTesting();
        waitFor(c->_pollShareRequest());
        ASSERT_TRUE(c->activeShareRequest()) << body;
        EXPECT_TRUE(c->activeShareRequest()->isFilled()) << body;
        EXPECT_EQ(c->pickupPin(), pin) << body;
        EXPECT_NE(c->currentDraft()->locationSource, std::optional<QString>("caller_shared")) << body;
        EXPECT_EQ(notice(), std::make_pair(QString("Caller shared a landmark"), QString("Use the map pin to confirm the pickup location.")))
            << body;
        EXPECT_EQ(events("bk_call_0005").last().first, "location_share_landmark") << body;
    }

    // The poles and the date line are still on the globe.
    const LocationShareRequestModel r = request();
    // The limits themselves are valid: -90 and 180 place a pin, where -91 and -180.01 above did
    // not.
    ASSERT_EQ(answer(r, R"({"lat": -90, "lng": 180})"), 200);
    waitFor(c->_pollShareRequest());
    EXPECT_EQ(c->pickupPin(), (std::optional<LatLng>(LatLng{-90, 180})));
}

TEST_F(CallCentreShare, UnansweredLinkExpiresOnceLocallyAndCancellingWritesOnlyWhilePending)
{
    open("bk_call_0005");
    const LocationShareRequestModel r = request();
    const QDateTime late = r.expiresAt.addSecs(1);
    // One second past the expiry is enough, so the test need not wait fifteen minutes. The lambda
    // holds its own copy of the time.
    Clock::setForTesting([late] { return late; });
    waitFor(c->_pollShareRequest());
    EXPECT_EQ(c->activeShareRequest()->status, "expired");
    waitFor(c->_pollShareRequest()); // no longer pending: no second event
    const auto expired = std::make_pair(QString("location_share_expired"), QString("Caller did not share location within 15 min"));
    EXPECT_EQ(events("bk_call_0005").count(expired), 1);
    EXPECT_EQ(storedStatus(r.id), "pending"); // noted in the console only

    // Cancelling an expired request only forgets it.
    waitFor(c->cancelShareRequest());
    EXPECT_FALSE(c->activeShareRequest());
    EXPECT_EQ(storedStatus(r.id), "pending");

    // Reopened, the newest request loads as pending again and the first tick expires it again.
    open("bk_call_0005");
    ASSERT_TRUE(waitUntil([&] { return c->activeShareRequest().has_value(); }));
    EXPECT_TRUE(c->activeShareRequest()->isPending());
    waitFor(c->_pollShareRequest());
    // The count reaches two because the expiry was never stored: the reopened request starts as
    // pending and expires anew.
    EXPECT_EQ(events("bk_call_0005").count(expired), 2);

    // A fresh request (newest now) is cancelled in the store while pending.
    Clock::setForTesting({});
    const LocationShareRequestModel fresh = request();
    waitFor(c->cancelShareRequest());
    EXPECT_FALSE(c->activeShareRequest());
    EXPECT_EQ(storedStatus(fresh.id), "cancelled");
    open("bk_call_0005");
    ASSERT_TRUE(waitUntil([&] { return c->activeShareRequest().has_value(); }));
    EXPECT_EQ(c->activeShareRequest()->id, fresh.id);
}

TEST_F(CallCentreShare, APositionArrivingAfterAnotherBookingWasOpenedIsDropped)
{
    open("bk_call_0007");
    const LocationShareRequestModel r = request();
    ASSERT_EQ(answer(r, R"({"lat": 1.5, "lng": 2.5, "accuracy": 30})"), 200);

    bool done = false;
    // The controller and the flag are passed as parameters, not captured. Captures live in the
    // lambda object, a temporary that is gone after this statement, while parameters are kept in
    // the coroutine's own frame until it finishes.
    c->run([](CallCentreController* cc, bool* flag) -> Task<void> {
        co_await cc->_pollShareRequest();
        *flag = true;
    }(c.get(), &done));
    // Runs while the poll is still waiting for its reply. Using waitFor on the poll would have
    // applied the position before the switch.
    c->openBookingForEdit(queued("bk_call_0005")); // before the record's reply arrives
    ASSERT_TRUE(waitUntil([&] { return done; }));
    drain();
    EXPECT_EQ(c->currentDraft()->id, "bk_call_0005");
    EXPECT_NE(c->pickupPin(), (std::optional<LatLng>(LatLng{1.5, 2.5})));
    EXPECT_NE(c->currentDraft()->locationSource, std::optional<QString>("caller_shared"));
    // The first booking has just the event of its request, and the second has none, so the late
    // answer was recorded for neither.
    EXPECT_TRUE(events("bk_call_0007").size() == 1 && events("bk_call_0005").isEmpty());
    EXPECT_FALSE(c->activeShareRequest() && c->activeShareRequest()->id == r.id);
}

TEST_F(CallCentreShare, RefusedRequestsWriteNothing)
{
    // The first row has a usable secret but an unsaved draft; the second has a saved booking but a
    // secret of blanks, which counts as not set.
    struct Case {
        bool saved;
        QString secret;
        std::pair<QString, QString> shown;
    } cases[] = {
        {false, "s", {"Save the booking first", "Create the booking before requesting the caller's location."}},
        {true, "   ",
         {"Location sharing not configured",
          "Set SHARE_BASE_URL and LOCATION_SHARE_SECRET in .env. You can still place the pin manually on the map."}},
    };
    for (const auto& k : cases) {
        // The controller already exists here, so the settings must be read when a link is
        // requested, not when the controller is built.
        configure(k.secret);
        if (k.saved) open("bk_call_0005");
        else c->startNewDraft();
        clearNoticesForTesting();
        emulator().clearRequests();
        waitFor(c->requestLocationShare());
        EXPECT_EQ(notice(), k.shown);
        // Queries are sent as POST too, so the method alone does not mark a write; the path ending
        // separates them.
        for (const auto& r : emulator().requests()) // reads of the opened booking may still run
            EXPECT_TRUE(r.method != "POST" || r.path.endsWith(":runQuery")) << r.path.toStdString();
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_FALSE(c->activeShareRequest());
        EXPECT_FALSE(c->isRequestingShare());
    }
}

TEST_F(CallCentreShare, FailedCreationIsReportedInTheBanner)
{
    open("bk_call_0005");
    // Has to come after opening, because loading the booking and its events needs the session.
    auth->logout(); // the store refuses the write without a session
    waitFor(c->requestLocationShare());
    EXPECT_TRUE(c->errorMessage().startsWith("Could not create share link: ")) << c->errorMessage().toStdString();
    EXPECT_FALSE(c->isRequestingShare());
    EXPECT_FALSE(c->activeShareRequest());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(CallCentreShare, APlainHttpShareAddressOfAnotherComputerIsRefusedInTheBanner)
{
    open("bk_call_0005");
    AppConfig::resetForTesting();
    // The address lies in a range reserved for documentation. The other tests use plain http as
    // well, but to this computer, which is allowed.
    AppConfig::loadText("SHARE_BASE_URL=http://192.0.2.10\nLOCATION_SHARE_SECRET=s\n");
    emulator().clearRequests();
    // The address is checked before anything is stored or opened, so the refusal leaves no request
    // record and no SMS link.
    waitFor(c->requestLocationShare());
    EXPECT_EQ(c->errorMessage(), "Could not create share link: SHARE_BASE_URL uses plain http, which is allowed only on "
                                 "this computer; it must use https");
    for (const auto& r : emulator().requests()) EXPECT_TRUE(r.method != "POST" || r.path.endsWith(":runQuery")) << r.path.toStdString();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(c->activeShareRequest());
    EXPECT_FALSE(c->isRequestingShare());
}

TEST_F(CallCentreShare, PhoneDigitsAndEncodingOfTheSmsLink)
{
    // A phone without digits leaves the number empty but still opens the link. The marks in the
    // third row stay as they are. In the fourth, é becomes its two UTF-8 bytes C3 A9, and the plus
    // sign is escaped so that it cannot be read as a space.
    struct Case {
        QString body, phone, link;
    } cases[] = {
        {"a b", "+91 98860-12345", "sms:919886012345?body=a%20b"},
        {"x", "none", "sms:?body=x"},
        {"-_.!~*'()", "1", "sms:1?body=-_.!~*'()"},
        {"é&=?/#+", "2", "sms:2?body=%C3%A9%26%3D%3F%2F%23%2B"},
    };
    for (const auto& k : cases) {
        // The list gathers links over the whole test, so it is emptied for the check that each
        // call opens exactly one.
        opened.clear();
        waitFor(c->_openSmsComposer(k.body, k.phone));
        ASSERT_EQ(opened.size(), 1);
        // The fully encoded form keeps the escapes; the default one may show them decoded and hide
        // a difference.
        EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), k.link);
    }
}

} // namespace
