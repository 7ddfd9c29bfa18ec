// The call-centre controller against the emulator: drafts, validation, saving with references,
// texts and events, loading and the queue filter, opening a booking.

#include "ambulance_support.h"

#include "modules/call_centre/call_centre_controller.h"
#include "modules/call_centre/widgets/caller_panel.h"

namespace {

// Drives a real CallCentreController against the emulator and compares two sides of an action: the
// state the controller shows and the documents, events and texts left behind. The fixture signs
// in, builds the controller and waits for the first queue load, so a test can pick a seeded
// booking by id at once. Edits go through updateDraft, which swaps the open draft for a changed
// copy, and saveBooking then validates and stores it. Failures are provoked with emulator faults
// on single request paths, and refused saves are recognised by an empty request log.
class CallCentre : public AmbulanceTest {
protected:
    void SetUp() override
    {
        AmbulanceTest::SetUp();
        signIn("rahul.verma@miravonte.in");
        c = std::make_unique<CallCentreController>();
        c->onInit();
        // Not loading could also be true before a load has begun, so the queue must hold bookings
        // as well. A failed assertion here makes gtest skip the test body but still run TearDown.
        ASSERT_TRUE(waitUntil([&] { return !c->isLoadingBookings() && !c->callBookings().isEmpty(); }));
    }
    void TearDown() override
    {
        // The controller goes first, so it is no longer alive when the base fixture takes down
        // what it was using.
        c.reset();
        AmbulanceTest::TearDown();
    }

    void fillCaller(const QString& caller, const QString& phone, const QString& patient)
    {
        // The callback receives the current draft and returns its replacement. The fields are
        // assigned directly on a copy, so blank input such as " " goes in as typed. The lambda
        // captures the arguments by reference and therefore relies on updateDraft calling it
        // before returning.
        c->updateDraft([&](const CallBookingModel& d) {
            CallBookingModel n = d;
            n.callerName = caller;
            n.callerPhone = phone;
            n.patientName = patient;
            return n;
        });
    }
    // The address is fixed because the confirmation text expected in the first test quotes it;
    // only the coordinates vary.
    void setPickup(double lat, double lng)
    {
        c->updateDraft([&](const CallBookingModel& d) {
            return d.copyWith({.pickupAddress = "14 MG Road, Bengaluru", .pickupLat = lat, .pickupLng = lng,
                               .locationSource = "map_pin"});
        });
    }
    // Looks in the queue the controller has loaded, not in the store, so a document put straight
    // into the emulator is not found until the queue is loaded again. An unknown id gives nullopt,
    // which callers must check before dereferencing.
    std::optional<CallBookingModel> queued(const QString& id)
    {
        for (const auto& b : c->callBookings())
            if (b.id == id) return b;
        return std::nullopt;
    }
    std::vector<ValueMap> eventsOf(const QString& id) { return query("booking_events", ValueMap{{"bookingId", id}}); }
    QStringList eventTypes(const QString& id)
    {
        auto events = eventsOf(id);
        // The times are compared as text, which gives time order as long as they are written in
        // one format with the largest unit first. The stable sort leaves events of the same time
        // in the order the query returned them.
        std::stable_sort(events.begin(), events.end(), [](const ValueMap& a, const ValueMap& b) {
            return a.get("at").toString() < b.get("at").toString();
        });
        QStringList out;
        for (const auto& e : events) out << e.get("type").toString();
        return out;
    }

    std::unique_ptr<CallCentreController> c;
};

// Follows one booking through two saves. The first stores a draft and takes a reference; the
// second confirms the same document under that reference and is the one that texts the caller.
TEST_F(CallCentre, DraftSavedThenCreatedWithItsReference)
{
    c->startNewDraft();
    ASSERT_TRUE(c->currentDraft());
    EXPECT_EQ(c->currentDraft()->status, "draft");
    EXPECT_EQ(c->currentDraft()->operatorName, "Rahul Verma");
    EXPECT_EQ(c->mapZoom(), 5);
    fillCaller("Pooja Hegde", "+91 98860-12345", "Ramesh Hegde");

    const auto draft = waitFor(c->saveBooking(false));
    ASSERT_TRUE(draft);
    EXPECT_FALSE(c->currentDraft()); // the workspace closes
    // The number follows from the emulator's starting data, so the later expectations that name
    // CB18 move together with it.
    EXPECT_EQ(draft->bookingReference, std::optional<QString>("CB18"));
    auto doc = stored("bookings", draft->id);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->get("status").toString(), "draft");
    EXPECT_TRUE(doc->get("isDraft").isTrue());
    // The fingerprint is the last ten digits: "+91 98860-12345" has the digits 919886012345, which
    // leaves 9886012345. The phone itself is stored as typed.
    EXPECT_EQ(doc->get("phoneFingerprint").toString(), "9886012345");
    EXPECT_EQ(doc->get("callerPhone").toString(), "+91 98860-12345");
    EXPECT_TRUE(queued(draft->id));
    EXPECT_EQ(notice(), std::make_pair(QString("Draft saved"), QString("Reference CB18 saved as draft.")));
    EXPECT_TRUE(textsSent().isEmpty());

    // Reopened from the queue: a "draft_opened" event each time; created keeps the reference.
    c->openBookingForEdit(*queued(draft->id));
    c->openBookingForEdit(*queued(draft->id));
    // Opening a booking returns before its event is stored, so the test waits for both. The exact
    // list of event types further down depends on them being there before the save.
    ASSERT_TRUE(waitUntil([&] { return eventTypes(draft->id).count("draft_opened") == 2; }));
    setPickup(12.9733, 77.617);
    // Drops the "Draft saved" notice, so the one read below must come from the second save.
    clearNoticesForTesting();
    const auto created = waitFor(c->saveBooking(true));
    ASSERT_TRUE(created);
    // The same id shows that confirming updates the stored draft and does not create a second
    // booking.
    EXPECT_EQ(created->id, draft->id);
    doc = stored("bookings", draft->id);
    EXPECT_EQ(doc->get("bookingReference").toString(), "CB18");
    EXPECT_EQ(doc->get("status").toString(), "requested");
    EXPECT_FALSE(doc->get("isDraft").isTrue());
    EXPECT_EQ(notice(), std::make_pair(QString("Booking created"), QString("Reference CB18 is ready to dispatch.")));
    const auto texts = textsSent();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0]["to"].toString(), "+91 98860-12345");
    EXPECT_EQ(texts[0]["body"].toString(),
              "MIRAVONTE: Your ambulance booking is confirmed. Ref: CB18. Pickup: 14 MG Road, Bengaluru. You will receive "
              "updates as your vehicle is dispatched.");
    EXPECT_EQ(eventTypes(draft->id), (QStringList{"draft_created", "draft_opened", "draft_opened", "requested"}));
    const auto events = eventsOf(draft->id);
    // The draft_created event carries the reference too, so the number has to be known by the time
    // the first event is written.
    for (const auto& e : events) {
        EXPECT_EQ(e.get("actor").toString(), "Rahul Verma");
        EXPECT_EQ(e.get("bookingReference").toString(), "CB18");
    }
}

TEST_F(CallCentre, ValidationGivesTheFirstFailingCheck)
{
    // The rows show the order of the checks: caller, phone, patient, then pickup. " 12345 " is
    // seven characters but five once trimmed, and fails. "abcdef" in the third row passes the
    // phone check with six, so the blank patient is reported, although the pickup is set. The last
    // row lacks only the pickup, which matters because confirm is true.
    struct Case {
        QString caller, phone, patient;
        bool pickup, confirm;
        QString message;
    } cases[] = {
        {" ", "9886012345", "P", true, true, "Caller name is required."},
        {"C", " 12345 ", "P", true, false, "Caller phone number looks incomplete."},
        {"C", "abcdef", " ", true, false, "Patient name is required."},
        {"C", "9886012345", "P", false, true, "Set the pickup location on the map (or enter coordinates)."},
    };
    // Must run before the loop opens a draft, since this message is the answer when there is none.
    EXPECT_EQ(c->validateDraft(true), std::optional<QString>("No booking in progress."));
    for (const auto& k : cases) {
        c->startNewDraft();
        fillCaller(k.caller, k.phone, k.patient);
        if (k.pickup) setPickup(1, 2);
        // Cleared after the draft is filled in, so the log holds only what happens from the save
        // onwards.
        emulator().clearRequests();
        EXPECT_FALSE(waitFor(c->saveBooking(k.confirm)));
        EXPECT_EQ(c->errorMessage(), k.message);
        // A refused save leaves the draft open, so the operator can correct it and try again.
        EXPECT_TRUE(c->currentDraft());
        EXPECT_TRUE(emulator().requests().isEmpty()); // nothing written, no number taken
    }
    // An age is a whole number of years up to the largest age.
    for (const QString& age : {QStringLiteral("151"), QStringLiteral("99999999999999999999999"), QStringLiteral("45 yrs"),
                               QStringLiteral("4.5")}) {
        c->startNewDraft();
        fillCaller("C", "9886012345", "P");
        c->updateDraft([&](const CallBookingModel& d) {
            CallBookingModel n = d;
            n.patientAge = age;
            return n;
        });
        emulator().clearRequests();
        EXPECT_FALSE(waitFor(c->saveBooking(false))) << age.toStdString();
        EXPECT_EQ(c->errorMessage(), "Age must be a whole number from 0 to 150.") << age.toStdString();
        EXPECT_TRUE(emulator().requests().isEmpty());
    }
    // Six letters pass as a phone and give an empty fingerprint; a draft needs no pickup.
    c->startNewDraft();
    fillCaller("C", "abcdef", "P");
    const auto saved = waitFor(c->saveBooking(false));
    ASSERT_TRUE(saved);
    EXPECT_EQ(stored("bookings", saved->id)->get("phoneFingerprint").toString(), "");
}

TEST_F(CallCentre, NormalizedPhone)
{
    // Non-digits are dropped and at most the last ten digits kept. "0091 98860 12345 6" has
    // fifteen digits, 009198860123456, and ends up as 8860123456. "12345" is shorter than ten and
    // stays whole, and text without digits gives an empty result.
    const std::pair<QString, QString> cases[] = {
        {"+91 98860-12345", "9886012345"}, {"098860 12345", "9886012345"}, {"080-2345 6789", "8023456789"},
        {"12345", "12345"}, {"phone", ""}, {"0091 98860 12345 6", "8860123456"},
    };
    for (const auto& [typed, fingerprint] : cases) EXPECT_EQ(CallCentreController::_normalizePhone(typed), fingerprint);
}

TEST_F(CallCentre, FailedSaveKeepsTheDraftOpenAndStoresNothing)
{
    c->startNewDraft();
    fillCaller("Pooja", "9886012345", "Ramesh");
    setPickup(1, 2);
    const auto before = c->callBookings().size();
    // Only the commit path fails, so the reads still work, including the queue load further down.
    emulator().setFault("/v1/projects/miravonte-demo/databases/(default)/documents:commit", emu::Emulator::Fault(503));
    clearNoticesForTesting();
    EXPECT_FALSE(waitFor(c->saveBooking(true)));
    EXPECT_TRUE(c->currentDraft());
    // Just the start is compared, because the text after it depends on the error that came back.
    EXPECT_TRUE(c->errorMessage().startsWith("Could not save booking. ")) << c->errorMessage().toStdString();
    EXPECT_EQ(notice(), std::make_pair(QString("Save failed"), QString("Could not save the booking. Check your connection.")));
    EXPECT_FALSE(c->isCreating() || c->isSavingDraft());
    // The queue is read from the store again, so an equal size means that nothing was stored, not
    // merely that the local list was left alone.
    waitFor(c->loadBookings());
    EXPECT_EQ(c->callBookings().size(), before);
    EXPECT_TRUE(textsSent().isEmpty());
}

// Confirming a draft sets "requested", but this booking is already "accepted" with an ambulance
// assigned. Saving it must change the edited field alone, record details_updated and send no
// second confirmation.
TEST_F(CallCentre, SavingABookingPastRequestedKeepsItsDispatchState)
{
    const auto accepted = queued("bk_call_0007");
    ASSERT_TRUE(accepted);
    ASSERT_EQ(accepted->status, "accepted");
    c->openBookingForEdit(*accepted);
    c->updateDraft([](const CallBookingModel& d) {
        CallBookingModel n = d;
        n.patientAge = "73";
        return n;
    });
    const auto saved = waitFor(c->saveBooking(true));
    ASSERT_TRUE(saved);
    const auto doc = stored("bookings", "bk_call_0007");
    EXPECT_EQ(doc->get("status").toString(), "accepted");
    EXPECT_EQ(doc->get("ambulanceId").toString(), "amb_ka41_6606");
    EXPECT_EQ(doc->get("patientAge").toString(), "73");
    EXPECT_EQ(doc->get("bookingReference").toString(), "CB7");
    EXPECT_TRUE(eventTypes("bk_call_0007").contains("details_updated"));
    EXPECT_TRUE(textsSent().isEmpty());
}

TEST_F(CallCentre, EmptiedNotesOfAStoredBookingAreEmptied)
{
    auto open = queued("bk_call_0001");
    ASSERT_TRUE(open && open->medicalNotes);
    c->openBookingForEdit(*open);
    c->updateDraft([](const CallBookingModel& d) {
        CallBookingModel n = d;
        // This gives an optional that holds empty text, not an empty optional. The save has to
        // write that empty text over the old notes.
        n.medicalNotes = QString();
        return n;
    });
    ASSERT_TRUE(waitFor(c->saveBooking(true)));
    EXPECT_EQ(stored("bookings", "bk_call_0001")->get("medicalNotes").toString(), "");
}

TEST_F(CallCentre, TextsClearedInTheCallerPanelStayClearedThroughLaterEdits)
{
    auto open = queued("bk_call_0001");
    ASSERT_TRUE(open && open->medicalNotes && open->patientAge && open->pickupAddress && open->pickupLandmark);
    c->openBookingForEdit(*open);
    const QStringList cleared{"medicalNotes", "patientPhone", "patientAge", "pickupLandmark", "pickupAddress"};
    for (const QString& key : cleared)
        c->updateDraft([&](const CallBookingModel& d) { return CallerPanel::_withField(d, {{key, QString()}}); });
    // An edit of an unrelated field follows the clearing, because building the next draft from the
    // current one must not bring the old texts back.
    c->updateDraft([](const CallBookingModel& d) { return CallerPanel::_withField(d, {{"patientName", "Ramesh H"}}); });
    const CallBookingModel& d = *c->currentDraft();
    for (const auto* field : {&d.medicalNotes, &d.patientPhone, &d.patientAge, &d.pickupLandmark, &d.pickupAddress})
        EXPECT_EQ(*field, std::optional<QString>(QString()));
    ASSERT_TRUE(waitFor(c->saveBooking(true)));
    const auto doc = stored("bookings", "bk_call_0001");
    for (const QString& key : cleared) {
        // Tells a stored empty string apart from a key that is missing or null, which the
        // comparison of the text alone might not.
        EXPECT_TRUE(doc->get(key).isString()) << key.toStdString();
        EXPECT_EQ(doc->get(key).toString(), "") << key.toStdString();
    }
    EXPECT_EQ(doc->get("patientName").toString(), "Ramesh H");
}

TEST_F(CallCentre, QueueOrderAndFilter)
{
    // The document has neither a date nor a status: it must sort behind the dated bookings and
    // still count as active.
    emulator().putDocument("bookings", "zz_undated",
                           QJsonObject{{"bookingType", QJsonObject{{"stringValue", "ambulance_call"}}},
                                       {"patientName", QJsonObject{{"stringValue", "Undated Person"}}}});
    waitFor(c->loadBookings());
    const auto all = c->callBookings();
    ASSERT_GE(all.size(), 15);
    EXPECT_EQ(all.last().id, "zz_undated");
    // The loop stops before the last entry, whose createdAt is empty and must not be dereferenced.
    // With 15 bookings, i runs from 1 to 13 and the last pair compared is 12 and 13.
    for (qsizetype i = 1; i + 1 < all.size(); ++i) EXPECT_GE(*all[i - 1].createdAt, *all[i].createdAt);

    // Active takes in drafts such as bk_call_0004 and bookings without a status. Searching matches
    // part of a text, so "cb1" finds both bk_call_0001 and bk_call_0012.
    struct Case {
        QString status, search;
        QStringList mustHave, mustNot;
    } cases[] = {
        {"active", "", {"bk_call_0004", "bk_call_0001", "zz_undated"}, {"bk_call_0003", "bk_call_0013"}},
        {"completed", "", {"bk_call_0003", "bk_call_0012"}, {"bk_call_0001", "bk_call_0013"}},
        {"cancelled", "", {"bk_call_0013", "bk_call_0015"}, {"bk_call_0003"}},
        {"all", "", {"bk_call_0003", "bk_call_0013", "bk_call_0001"}, {}},
        {"all", "  RAMESH ", {"bk_call_0001"}, {"bk_call_0002"}},          // patient, trimmed, any case
        {"all", "pooja", {"bk_call_0001"}, {"bk_call_0002"}},              // caller
        {"all", "98860 44321", {"bk_call_0007"}, {"bk_call_0001"}},        // phone as stored
        {"all", "cb1", {"bk_call_0001", "bk_call_0012"}, {"bk_call_0002"}}, // reference, lower-cased
    };
    for (const auto& k : cases) {
        // Both values stay set on the controller from row to row, so each round sets the two of
        // them.
        c->queueStatusFilter.set(k.status);
        c->queueSearch.set(k.search);
        QStringList ids;
        for (const auto& b : c->filteredBookings()) ids << b.id;
        for (const auto& id : k.mustHave) EXPECT_TRUE(ids.contains(id)) << k.status.toStdString() << "/" << k.search.toStdString() << " " << id.toStdString();
        for (const auto& id : k.mustNot) EXPECT_FALSE(ids.contains(id)) << k.status.toStdString() << "/" << k.search.toStdString() << " " << id.toStdString();
    }
}

TEST_F(CallCentre, FailedQueueLoadKeepsTheQueue)
{
    const auto before = c->callBookings();
    // The fault applies to one answer: the second load below succeeds without it being lifted, and
    // that success clears the error message.
    emulator().setFault("/v1/projects/miravonte-demo/databases/(default)/documents:runQuery", emu::Emulator::Fault(500, 0, {}, 1));
    waitFor(c->loadBookings());
    EXPECT_EQ(c->errorMessage(), "Could not load call-centre bookings. Try refreshing.");
    EXPECT_EQ(c->callBookings(), before);
    EXPECT_FALSE(c->isLoadingBookings());
    waitFor(c->loadBookings());
    EXPECT_EQ(c->errorMessage(), "");
}

TEST_F(CallCentre, OnlyTheLatestOfOverlappingLoadsApplies)
{
    // The first load answers late, after a second one that sees a new booking.
    emulator().setFault("/v1/projects/miravonte-demo/databases/(default)/documents:runQuery",
                        emu::Emulator::Fault(200, 400, {}, 1, true));
    bool firstDone = false;
    auto first = c->loadBookings();
    // Started without waiting, so that the second load can overtake it. The callback writes to a
    // local variable, so the test must not end before it has run.
    first.start([&] { firstDone = true; });
    emulator().putDocument("bookings", "zz_new",
                           QJsonObject{{"bookingType", QJsonObject{{"stringValue", "ambulance_call"}}},
                                       {"createdAt", QJsonObject{{"stringValue", "2030-01-01T00:00:00.000"}}}});
    waitFor(c->loadBookings());
    // Without waiting for the late answer, the check below could pass before the older result had
    // its chance to overwrite the newer one.
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    EXPECT_EQ(c->callBookings().first().id, "zz_new");
}

TEST_F(CallCentre, OpeningABookingMovesTheMapOnlyWithAPickup)
{
    // Zoom 7 and this centre differ from the values of a new draft and of an opened pickup, so
    // finding them unchanged proves that the map was not touched.
    c->mapZoom.set(7);
    c->mapCenter.set(LatLng{1, 2});
    auto noPin = queued("bk_call_0004"); // a draft saved without a pickup
    ASSERT_TRUE(noPin);
    ASSERT_FALSE(noPin->pickupLat);
    c->openBookingForEdit(*noPin);
    EXPECT_EQ(c->mapZoom(), 7);
    EXPECT_EQ(c->mapCenter(), (LatLng{1, 2}));
    EXPECT_FALSE(c->pickupPin());

    auto withPin = queued("bk_call_0008");
    ASSERT_TRUE(withPin && withPin->pickupLat && withPin->destinationLat);
    c->openBookingForEdit(*withPin);
    const LatLng pickup{*withPin->pickupLat, *withPin->pickupLng};
    EXPECT_EQ(c->mapZoom(), 14);
    EXPECT_EQ(c->mapCenter(), pickup);
    EXPECT_EQ(c->pickupPin(), std::optional<LatLng>(pickup));
    EXPECT_TRUE(c->destinationPin());
    EXPECT_TRUE(c->pollTimer);
    // Events arrive some time after the booking is opened, so they are awaited before the first
    // one is read.
    ASSERT_TRUE(waitUntil([&] { return !c->bookingEvents().isEmpty(); }));
    EXPECT_EQ(c->bookingEvents().first().bookingId, "bk_call_0008");
    EXPECT_EQ(c->bookingEvents().first().type, "requested"); // oldest first
    EXPECT_TRUE(c->lastPolledAt());

    // Discarding empties what belonged to the booking; a new draft shows none of it.
    c->cancelDraft();
    EXPECT_FALSE(c->pollTimer);
    EXPECT_TRUE(c->bookingEvents().isEmpty() && c->dispatchAttempts().isEmpty());
    c->startNewDraft();
    EXPECT_FALSE(c->duplicateBooking() || c->pickupPin());
    EXPECT_EQ(c->mapZoom(), 5);
    EXPECT_EQ(c->mapCenter(), (LatLng{20.5937, 78.9629}));
}

TEST_F(CallCentre, AttemptsLoadNewestFirst)
{
    c->openBookingForEdit(*queued("bk_call_0007"));
    // The attempts load in the background as well. Index 0 is the later, manual attempt, index 1
    // the earlier one that timed out.
    ASSERT_TRUE(waitUntil([&] { return c->dispatchAttempts().size() == 2; }));
    EXPECT_EQ(c->dispatchAttempts()[0].dispatchMode, "manual");
    EXPECT_EQ(c->dispatchAttempts()[1].outcome, "timeout");
}

TEST_F(CallCentre, NewBookingNeedsASignedInAccount)
{
    // SetUp has already signed in and loaded the queue, so the missing account is the one
    // difference from the other tests that start a draft.
    auth->logout();
    c->startNewDraft();
    EXPECT_FALSE(c->currentDraft());
}

} // namespace
