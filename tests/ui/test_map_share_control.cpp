// The map panel's location-share control, offscreen against the emulator: the send button, its
// busy state, the waiting box with the minutes left, and Cancel.

#include "ui_support.h"

#include "core/app_config.h"
#include "core/clock.h"
#include "modules/call_centre/call_centre_controller.h"

#include <QPushButton>

namespace {

class MapShareUi : public UiTest {
protected:
    void SetUp() override
    {
        // The base class has to run first, since the settings below are read from its emulator.
        UiTest::SetUp();
        AppConfig::resetForTesting();
        // The link address and the secret both come from the running emulator, so the application
        // and the emulator agree on them.
        AppConfig::loadText(QStringLiteral("SHARE_BASE_URL=%1\nLOCATION_SHARE_SECRET=%2\n")
                                .arg(fixture->baseUrl().toString(), emulator().options().shareSecret));
    }
    void TearDown() override
    {
        // The replaced clock is removed before the rest is taken down, so no later test sees a
        // fixed time.
        Clock::setForTesting({});
        UiTest::TearDown();
        AppConfig::resetForTesting();
    }
    CallCentreController& cc() { return get<CallCentreController>(); }
    // Gives an empty string while the label does not exist, so it can be polled during a redraw.
    QString labelText(const QString& name)
    {
        auto* l = find<QLabel>(name);
        return l ? l->text() : QString();
    }
};

TEST_F(MapShareUi, WaitingBoxCountsDownAndCancelOffersTheLinkAgain)
{
    signIn(QStringLiteral("rahul.verma@miravonte.in"));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("callCentreScreen")) && !cc().callBookings().isEmpty(); }));
    QList<QUrl> opened;
    // Collects the links in place of opening them, which lets the test count them.
    cc().urlOpener = [&](const QUrl& url) { opened.append(url); };
    for (const auto& b : cc().callBookings())
        if (b.id == "bk_call_0005") cc().openBookingForEdit(b);
    ASSERT_TRUE(waitUntil([&] { return !cc().bookingEvents().isEmpty(); }));

    auto* send = find<QPushButton>(QStringLiteral("shareSend"));
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->text(), "Send location link via SMS");
    EXPECT_TRUE(send->isEnabled());
    // The busy state is set by hand, so it can be observed without racing a real request.
    cc().isRequestingShare.set(true);
    ASSERT_TRUE(waitUntil([&] {
        auto* b = find<QPushButton>(QStringLiteral("shareSend"));
        return b && !b->isEnabled();
    }));
    cc().isRequestingShare.set(false);

    // Found again on each poll: a redraw may have replaced the button, and the earlier pointer
    // must not be clicked.
    QPushButton* sendNow = nullptr;
    ASSERT_TRUE(waitUntil([&] { // the control is redrawn on the event loop
        sendNow = find<QPushButton>(QStringLiteral("shareSend"));
        return sendNow && sendNow->isEnabled();
    }));
    click(sendNow);
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("shareWaiting")) && !cc().isRequestingShare(); }))
        << notice().first.toStdString() << " / " << cc().errorMessage().toStdString() << " / " << opened.size();
    EXPECT_EQ(labelText(QStringLiteral("shareWaitingText")), "Waiting for caller to share location");
    EXPECT_EQ(opened.size(), 1);
    EXPECT_FALSE(find(QStringLiteral("shareSend")));

    // The minutes left are worked out when the box is drawn.
    const LocationShareRequestModel r = *cc().activeShareRequest();
    // With 14 min 59 s left the minutes are rounded down to 14. At 30 s past the expiry the result
    // stays at 0 and does not turn negative.
    for (const auto& [at, shown] : {std::pair{r.expiresAt.addSecs(-(14 * 60 + 59)), QString("Link expires in 14 min")},
                                    std::pair{r.expiresAt.addSecs(30), QString("Link expires in 0 min")}}) {
        Clock::setForTesting([at] { return at; });
        // Changing the clock redraws nothing by itself, so the same request is set again to have
        // the box drawn at the new time.
        cc().activeShareRequest.set(r);
        EXPECT_TRUE(waitUntil([&] { return labelText(QStringLiteral("shareMinutesLeft")) == shown; })) << shown.toStdString();
    }
    Clock::setForTesting({});

    click(find<QPushButton>(QStringLiteral("shareCancel")));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("shareSend")) && !find(QStringLiteral("shareWaiting")); }));
    EXPECT_FALSE(cc().activeShareRequest());
    // Cancelling clears the request in the controller, but the stored document remains with a new
    // status.
    EXPECT_EQ(emulator().document(QStringLiteral("location_share_requests"), r.id)->value("status").toObject().value("stringValue"),
              "cancelled");
}

} // namespace
