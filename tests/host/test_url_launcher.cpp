// UrlLauncher: through the engine's messenger to the URL-launcher plug-in, or straight to the
// system's opener when the engine gave no messenger. The opener is intercepted.

#include "core/engine_channel.h"
#include "services/url_launcher.h"

#include <pelomar/client.h>
#include <pelomar/url_launcher_plugin.h>

#include <QDesktopServices>
#include <QTest>

#include <gtest/gtest.h>

#include "url_sink.h"

namespace {

// Tests both routes of UrlLauncher::launch by collecting the opened links in the sink. The engine
// channel and the sms handler are shared by the whole process, so the fixture resets them around
// each test. Through the messenger a link arrives on a later turn of the event loop; on the direct
// route it is there when launch returns.
class UrlLauncherTest : public testing::Test {
protected:
    void SetUp() override
    {
        EngineChannel::resetForTesting();
        QDesktopServices::setUrlHandler("sms", &sink, "open");
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler("sms");
        EngineChannel::resetForTesting();
    }
    UrlSink sink;
};

// Holds characters that a second encoding or a decoding would change: %20, bare parentheses, an
// apostrophe and a tilde.
const QUrl kLink = QUrl::fromEncoded("sms:919876543210?body=Ambulance%20AMB-7%20is%20on%20its%20way%20(ETA%2012'%20~)");

}  // namespace

TEST_F(UrlLauncherTest, HandsTheLinkToThePluginThroughTheEnginesMessenger)
{
    pelomar::ViewController controller(200, 100, pelomar::EngineProject("data"));
    ASSERT_NE(controller.engine(), nullptr);
    PelomarUrlLauncherPluginRegister(controller.engine()->registrarForPlugin(PELOMAR_URL_LAUNCHER_PLUGIN_NAME));
    EngineChannel::setMessenger(controller.engine()->messenger(), &PelomarMessengerSend);

    UrlLauncher::launch(kLink);
    EXPECT_TRUE(sink.urls.isEmpty());  // the plug-in opens it on a later turn of the event loop
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sink.urls.isEmpty(); }, 5000));
    ASSERT_EQ(sink.urls.size(), 1);
    EXPECT_EQ(sink.urls[0], kLink);
    // Needed here because the controller is destroyed when this body ends, before TearDown runs.
    EngineChannel::resetForTesting();
}

TEST_F(UrlLauncherTest, OpensTheLinkDirectlyWithoutAMessengerOrWhenTheEngineIsGone)
{
    UrlLauncher::launch(kLink);
    ASSERT_EQ(sink.urls.size(), 1);
    EXPECT_EQ(sink.urls[0], kLink);

    PelomarMessenger* messenger = nullptr;
    {
        pelomar::ViewController controller(200, 100, pelomar::EngineProject("data"));
        ASSERT_NE(controller.engine(), nullptr);
        // The reference outlives the scope that destroys the engine, so the channel gets a valid
        // messenger that no longer takes messages.
        messenger = PelomarMessengerAddRef(controller.engine()->messenger());
    }
    EngineChannel::setMessenger(messenger, &PelomarMessengerSend);
    UrlLauncher::launch(kLink);
    EXPECT_EQ(sink.urls.size(), 2);
    EngineChannel::resetForTesting();
    PelomarMessengerRelease(messenger);
}
