// The engine on Qt, in process: it starts the stand-in application (testbundle/data/app.so) in
// its view, carries messages to the plug-ins and back, and fails cleanly on a bad library.

#include <pelomar/client.h>
#include <pelomar/updater_plugin.h>
#include <pelomar/url_launcher_plugin.h>

#include "app_entry.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "url_sink.h"

#include <optional>

namespace {

// Runs a view controller inside the test process and watches it from both ends: through the
// properties and labels the loaded application leaves on the view, and through replies that
// recordReply counts. Messages are queued, so a test sends, then turns the Qt event loop until the
// answer is in. The messenger is reference counted and can outlive its engine, which one test
// relies on. viewWidget joins the two sides: the native window of this engine's view is a QWidget.
QWidget* viewWidget(pelomar::ViewController& controller)
{
    return static_cast<QWidget*>(controller.view()->nativeWindow());
}

// Its address is the user pointer of a send, so it must live until the reply has come. calls
// separates "not answered yet" (0) from "answered"; bytes without a value then means the answer
// was nothing.
struct Reply {
    int calls = 0;
    std::optional<QByteArray> bytes;
};

void recordReply(const unsigned char* data, long long size, void* user)
{
    auto* reply = static_cast<Reply*>(user);
    ++reply->calls;
    // A null pointer means nobody answered, which is different from an answer of zero bytes.
    if (data)
        reply->bytes = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    else
        reply->bytes.reset();
}

// Sends through the function and messenger the engine gave the application's entry.
int sendFromApp(QWidget* view, const char* channel, const QByteArray& message, Reply* reply)
{
    // Both properties exist only after mount has run. With an entry that mounts nothing they would
    // read as 0, and the call would go through a null pointer.
    auto send = reinterpret_cast<PelomarSendFn>(view->property("testAppSend").value<quintptr>());
    auto* messenger = reinterpret_cast<PelomarMessenger*>(view->property("testAppMessenger").value<quintptr>());
    return send(messenger, channel, reinterpret_cast<const unsigned char*>(message.constData()), message.size(),
                &recordReply, reply);
}

pelomar::EngineProject testProject(std::vector<std::string> arguments = {})
{
    pelomar::EngineProject project("data");
    project.setEntryArguments(std::move(arguments));
    return project;
}

}  // namespace

TEST(Engine, StartsTheApplicationInTheViewWithItsArguments)
{
    // The second argument is UTF-8 with two-byte letters, and the last one is empty but must keep
    // its place: argc is 3 and the null is found at argv[3].
    const std::vector<std::string> arguments{"--flag", "h\xC3\xA9llo w\xC3\xB6rld", ""};
    pelomar::ViewController controller(640, 480, testProject(arguments));
    ASSERT_NE(controller.engine(), nullptr);
    ASSERT_NE(controller.view(), nullptr);

    QWidget* view = viewWidget(controller);
    EXPECT_EQ(view->property("testAppArguments").toStringList(),
              (QStringList{"--flag", QString::fromUtf8("h\xC3\xA9llo w\xC3\xB6rld"), ""}));
    EXPECT_TRUE(view->property("testAppArgvEndsWithNull").toBool());
    // The engine fills in this size, so equality shows that it and this test agree on the size of
    // the context struct.
    EXPECT_EQ(view->property("testAppStructSize").toInt(), int(sizeof(PelomarAppContext)));
    // The relative project paths are taken from the executable's folder.
    const QString assets = view->property("testAppAssetDirectory").toString();
    EXPECT_EQ(assets, QDir(QCoreApplication::applicationDirPath()).filePath("data/assets"));
    EXPECT_TRUE(QDir::isAbsolutePath(assets));

    // The application's root fills the view.
    auto* label = view->findChild<QLabel*>("testAppLabel");
    ASSERT_NE(label, nullptr);
    view->resize(500, 300);
    // A layout may apply the new size through a posted event, so the queue is flushed before the
    // geometry is compared.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(label->geometry(), view->rect());
}

TEST(Engine, RunsANamedEntryPoint)
{
    pelomar::EngineProject project = testProject();
    project.setEntryPoint("custom_entry");
    pelomar::ViewController controller(100, 100, project);
    ASSERT_NE(controller.view(), nullptr);
    EXPECT_NE(viewWidget(controller)->findChild<QLabel*>("customEntryLabel"), nullptr);
    // The named entry replaces the default one; it does not run in addition to it.
    EXPECT_EQ(viewWidget(controller)->findChild<QLabel*>("testAppLabel"), nullptr);
}

TEST(Engine, AStartThatStopsLeavesAnEmptyView)
{
    pelomar::EngineProject project = testProject();
    project.setEntryPoint("stopping_entry");
    pelomar::ViewController controller(100, 100, project);
    ASSERT_NE(controller.view(), nullptr);
    // findChildren searches the whole tree, so nothing may hang anywhere below the view, while the
    // controller and its view exist although the entry returned 1.
    EXPECT_TRUE(viewWidget(controller)->findChildren<QWidget*>().isEmpty());
}

TEST(Engine, FailsCleanlyOnAMissingOrBrokenApplication)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile text(dir.filePath("text.so"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a shared library");
    text.close();

    struct Case {
        const char* name;
        QString library;
        const char* entry;
    };
    // The cases fail at later and later stages: no file, a file that is no library, a library
    // without the symbol, and an entry that runs and throws. The empty entry name plays no part in
    // the first two, where there is no library to look it up in.
    const Case cases[] = {
        {"missing library", dir.filePath("absent/app.so"), ""},
        {"not a library", dir.filePath("text.so"), ""},
        {"library without the entry", QString::fromUtf8(HOST_TEST_APP_PATH), "no_such_entry"},
        {"entry that throws", QString::fromUtf8(HOST_TEST_APP_PATH), "throwing_entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept in named variables because the project struct holds bare pointers into them;
        // temporaries would be gone before PelomarEngineCreate reads the struct.
        const QByteArray library = c.library.toUtf8();
        const std::string assets = dir.filePath("assets").toStdString();
        PelomarEngineProject project{sizeof(PelomarEngineProject), assets.c_str(), "icudtl.dat",
                                     library.constData(), c.entry, 0, nullptr};
        // The failure may show at either step, so a null engine already passes the case.
        PelomarEngineRef engine = PelomarEngineCreate(&project);
        if (engine) {
            // The library loaded: the view creation is what fails, and it frees the engine.
            EXPECT_EQ(PelomarViewControllerCreate(100, 100, engine), nullptr);
        }
    }

    // Through the client layer the failure is reported on standard error.
    pelomar::EngineProject missing(dir.filePath("absent").toStdString());
    // Capturing has to start before the constructor, which is where the message is written. The
    // constructor does not throw on this failure; the null engine and view are what the caller can
    // test.
    testing::internal::CaptureStderr();
    pelomar::ViewController controller(100, 100, missing);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(controller.engine(), nullptr);
    EXPECT_EQ(controller.view(), nullptr);
    EXPECT_NE(errors.find("Failed to create view controller."), std::string::npos) << errors;
}

TEST(Engine, NextFrameCallbackRunsOnceAfterAForcedRedrawOfTheHiddenView)
{
    pelomar::ViewController controller(320, 200, testProject());
    ASSERT_NE(controller.view(), nullptr);
    int frames = 0;
    controller.engine()->setNextFrameCallback([&frames] { ++frames; });
    // Setting the callback does not call it; a frame has to be drawn first.
    EXPECT_EQ(frames, 0);
    controller.forceRedraw();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames > 0; }, 5000));
    controller.forceRedraw();
    // Gives the second frame 50 ms to reach the callback, in case it were still set. Without the
    // wait a count of 1 would prove nothing.
    QTest::qWait(50);
    EXPECT_EQ(frames, 1);
}

TEST(Engine, CarriesAppMessagesToThePluginsAndTheirReplies)
{
    pelomar::ViewController controller(320, 200, testProject());
    ASSERT_NE(controller.engine(), nullptr);
    // Without these registrations the plug-in channels would have no handler, and their cases
    // would end like "nobody/listens", with no bytes.
    PelomarUpdaterPluginRegister(controller.engine()->registrarForPlugin(PELOMAR_UPDATER_PLUGIN_NAME));
    PelomarUrlLauncherPluginRegister(controller.engine()->registrarForPlugin(PELOMAR_URL_LAUNCHER_PLUGIN_NAME));
    QWidget* view = viewWidget(controller);

    UrlSink sink;
    // Catches sms links in the sink, so nothing is really opened. The handler belongs to the whole
    // process, which is why it is unset after the loop.
    QDesktopServices::setUrlHandler("sms", &sink, "open");
    const auto launch = [](const QString& url) {
        return QJsonDocument(QJsonObject{{"method", "launch"}, {"arguments", QJsonObject{{"url", url}}}}).toJson();
    };

    struct Case {
        const char* name;
        const char* channel;
        QByteArray message;
        std::optional<QByteArray> reply;  // nothing: nobody answered
    };
    // Replies are compared byte for byte, so the compact spacing and the key order count: "code"
    // stands before "message". A failed call still gets bytes; the channel without a handler is
    // the one case that gets none.
    const Case cases[] = {
        {"sms link", PELOMAR_URL_LAUNCHER_CHANNEL, launch("sms:919876543210?body=Hello%20there"),
         QByteArray(R"({"result":true})")},
        {"relative link", PELOMAR_URL_LAUNCHER_CHANNEL, launch("just/a/path"),
         QByteArray(R"({"error":{"code":"invalid_url","message":"The link is not a valid absolute URL."}})")},
        {"unknown method", PELOMAR_URL_LAUNCHER_CHANNEL, QByteArray(R"({"method":"close","arguments":{}})"),
         QByteArray(R"({"error":{"code":"unknown_method","message":"Unknown method \"close\"."}})")},
        {"malformed call", PELOMAR_URL_LAUNCHER_CHANNEL, QByteArray("launch sms:1"),
         QByteArray(R"({"error":{"code":"bad_message","message":"Malformed call."}})")},
        {"updater", PELOMAR_UPDATER_CHANNEL, QByteArray(R"({"method":"checkForUpdates","arguments":{}})"),
         QByteArray(R"({"error":{"code":"unsupported","message":"Self-update is not supported."}})")},
        {"channel without a handler", "nobody/listens", QByteArray("x"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply reply;
        // A result of 1 means that the message was taken, not that somebody handles it: the
        // channel without a handler gives 1 as well.
        ASSERT_EQ(sendFromApp(view, c.channel, c.message, &reply), 1);
        EXPECT_EQ(reply.calls, 0);  // delivered on a later turn of the event loop
        ASSERT_TRUE(QTest::qWaitFor([&] { return reply.calls > 0; }, 5000));
        // One more turn of the loop would bring out a second reply to the same message.
        QCoreApplication::processEvents();
        EXPECT_EQ(reply.calls, 1);
        EXPECT_EQ(reply.bytes, c.reply);
    }
    QDesktopServices::unsetUrlHandler("sms");
    // Of the six cases only the sms link may reach the opener; the relative link has to be turned
    // down before it.
    ASSERT_EQ(sink.urls.size(), 1);
    // FullyEncoded keeps the space as %20, so the comparison shows that the body was neither
    // decoded nor encoded twice.
    EXPECT_EQ(sink.urls[0].toString(QUrl::FullyEncoded), "sms:919876543210?body=Hello%20there");
}

TEST(Engine, MessagesStillOpenWhenTheEngineGoesAwayAreAnsweredWithNothing)
{
    // Held by pointer so that the engine can be destroyed in the middle of the test.
    auto controller = std::make_unique<pelomar::ViewController>(320, 200, testProject());
    ASSERT_NE(controller->engine(), nullptr);
    // This extra reference keeps the messenger usable after controller.reset(); the release at the
    // end gives it back.
    PelomarMessenger* messenger = PelomarMessengerAddRef(controller->engine()->messenger());
    // A handler that keeps its messages unanswered.
    std::vector<PelomarResponseHandle*> held;
    // A lambda converts to a C function pointer only without captures, so the vector travels as
    // the user pointer.
    PelomarMessengerSetHandler(
        messenger, "slow",
        [](PelomarMessenger*, const char*, const unsigned char*, long long, PelomarResponseHandle* response,
           void* user) { static_cast<std::vector<PelomarResponseHandle*>*>(user)->push_back(response); },
        &held);

    const unsigned char byte = 1;
    Reply answered, queued;
    // Two kinds of open message are set up: this one reaches the handler, which keeps its response
    // handle, while the next is still waiting in the queue when the engine goes.
    ASSERT_EQ(PelomarMessengerSend(messenger, "slow", &byte, 1, &recordReply, &answered), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.size() == 1; }, 5000));
    ASSERT_EQ(PelomarMessengerSend(messenger, "slow", &byte, 1, &recordReply, &queued), 1);  // not delivered yet

    controller.reset();
    // The event loop has not turned since reset(), so both callbacks ran inside it, once each and
    // without bytes.
    EXPECT_EQ(answered.calls, 1);
    EXPECT_FALSE(answered.bytes.has_value());
    EXPECT_EQ(queued.calls, 1);
    EXPECT_FALSE(queued.bytes.has_value());

    // The messenger outlives its engine: nothing is taken any more and late answers are refused.
    EXPECT_EQ(PelomarMessengerIsAvailable(messenger), 0);
    Reply late;
    EXPECT_EQ(PelomarMessengerSend(messenger, "slow", &byte, 1, &recordReply, &late), 0);
    // The engine's end has already used up this message, so the late answer gives 0 and
    // answered.calls stays at 1.
    EXPECT_EQ(PelomarMessengerSendResponse(messenger, held[0], &byte, 1), 0);
    // Leaves time for a stray callback while the replies are still in scope. A refused send does
    // not call its reply function either.
    QTest::qWait(20);
    EXPECT_EQ(late.calls, 0);
    EXPECT_EQ(answered.calls, 1);
    PelomarMessengerRelease(messenger);
}

TEST(Engine, AResponseIsDeliveredOnce)
{
    pelomar::ViewController controller(320, 200, testProject());
    ASSERT_NE(controller.engine(), nullptr);
    // Borrowed without a reference of its own, which is enough because the controller outlives
    // each use here.
    PelomarMessenger* messenger = controller.engine()->messenger();
    PelomarMessengerSetHandler(
        messenger, "echo",
        [](PelomarMessenger* m, const char*, const unsigned char* data, long long size, PelomarResponseHandle* response,
           void*) {
            // The handler answers before it returns, using the received bytes themselves as the
            // reply.
            EXPECT_EQ(PelomarMessengerSendResponse(m, response, data, size), 1);
            EXPECT_EQ(PelomarMessengerSendResponse(m, response, data, size), 0);  // second answer refused
        },
        nullptr);
    const QByteArray message("ping");
    Reply reply;
    ASSERT_EQ(PelomarMessengerSend(messenger, "echo", reinterpret_cast<const unsigned char*>(message.constData()),
                                   message.size(), &recordReply, &reply),
              1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply.calls > 0; }, 5000));
    // A second delivery would raise the count during this wait.
    QTest::qWait(20);
    EXPECT_EQ(reply.calls, 1);
    EXPECT_EQ(reply.bytes, message);
}
