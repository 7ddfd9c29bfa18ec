// The notification server and SMS gateway client against the emulator's stand-ins.

#include "ambulance_support.h"

#include "services/notification_service.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Qt takes a plain function as message handler, which cannot capture anything, so the warnings
// have to be collected in a global.
QStringList gWarnings;
void recordWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg) gWarnings << text;
}

// A test that never calls configure() runs on the configuration the base fixture leaves in place,
// which already holds the emulator's own push secret.
class Notifications : public AmbulanceTest {
protected:
    // The reset comes first so that each text stands alone and a key it leaves out does not linger
    // from the text before.
    void configure(const QString& text)
    {
        AppConfig::resetForTesting();
        AppConfig::loadText(text);
    }
    QString base() const { return fixture->baseUrl().toString(); }
};

// The order of the entries matters: the push body is compared as exact text and must list them as
// they are inserted here.
ValueMap trip()
{
    return ValueMap{{"id", "bk1"}, {"patientName", "Ramesh"}, {"contactNumber", "98860 12345"}};
}

TEST_F(Notifications, PushesCarryTheSecretAndTheBodyInOrder)
{
    waitFor(NotificationService::notifyDriver("drv_1", trip()));
    // The arguments are the booking and then the operator, while the body expected below puts
    // operatorId first and adds a fixed event name.
    waitFor(NotificationService::notifyOperator("bk1", "sup_1", ValueMap{{"note", "x"}}));
    const auto driver = requestsAt("POST", "/notify/notify-driver");
    ASSERT_EQ(driver.size(), 1);
    EXPECT_EQ(driver[0].status, 200);
    EXPECT_EQ(driver[0].headers.value("x-api-secret"), emulator().options().notifySecret);
    EXPECT_EQ(driver[0].headers.value("content-type"), "application/json; charset=utf-8");
    // Comparing the raw text also pins key order and spacing. A QJsonObject would sort its keys
    // and put contactNumber before id.
    EXPECT_EQ(driver[0].body, R"({"driverId":"drv_1","trip":{"id":"bk1","patientName":"Ramesh","contactNumber":"98860 12345"}})");
    const auto op = requestsAt("POST", "/notify/notify-operator");
    ASSERT_EQ(op.size(), 1);
    EXPECT_EQ(op[0].body, R"({"operatorId":"sup_1","event":"no_vehicle_escalation","bookingId":"bk1","payload":{"note":"x"}})");
}

TEST_F(Notifications, NothingIsSentWithoutConfiguration)
{
    // An empty secret, an empty address or neither key at all each turn pushes off. The last case
    // has blanks around both values, which must be trimmed for the request to reach the right
    // path.
    struct Case {
        QString config;
        bool configured;
    } cases[] = {
        {QString("WS_SERVER_URL=%1/notify\nWS_API_SECRET=\n").arg(base()), false},
        {QString("WS_SERVER_URL=\nWS_API_SECRET=s\n"), false},
        {QString("OTHER=1\n"), false},
        {QString("WS_SERVER_URL= %1/notify \nWS_API_SECRET= s \n").arg(base()), true},
    };
    for (const auto& c : cases) {
        configure(c.config);
        // Clearing inside the loop makes the count below belong to this case alone.
        emulator().clearRequests();
        EXPECT_EQ(NotificationService::isConfigured(), c.configured);
        // Without configuration the call still has to finish normally, and the request count shows
        // that nothing went out.
        waitFor(NotificationService::notifyDriver("d", trip()));
        EXPECT_EQ(requestsAt("POST", "/notify/notify-driver").size(), c.configured ? 1 : 0) << c.config.toStdString();
    }
    AppConfig::resetForTesting(); // a console started without configuration
    EXPECT_FALSE(NotificationService::isConfigured());
    EXPECT_FALSE(waitFor(NotificationService::sendCallerSms("t", "1")));
}

TEST_F(Notifications, TrailingSlashOfTheBaseGivesADoubledSlash)
{
    // The base ends in a slash and the service adds "/notify-driver", so the path becomes
    // "/notify//notify-driver"; the base is used as written.
    configure(QString("WS_SERVER_URL=%1/notify/\nWS_API_SECRET=%2\n").arg(base(), emulator().options().notifySecret));
    waitFor(NotificationService::notifyDriver("d", trip()));
    EXPECT_EQ(requestsAt("POST", "/notify//notify-driver").size(), 1);
}

TEST_F(Notifications, FailuresAreSilent)
{
    configure(QString("WS_SERVER_URL=%1/notify\nWS_API_SECRET=wrong\nSMS_GATEWAY_URL=%1/sms\nSMS_API_KEY=wrong\n").arg(base()));
    EXPECT_NO_THROW(waitFor(NotificationService::notifyDriver("d", trip())));
    // The recorded 401 proves that the request was sent and refused, not skipped. value(0) gives a
    // default entry for an empty list, so a lost request fails the comparison instead of reading
    // out of range.
    EXPECT_EQ(requestsAt("POST", "/notify/notify-driver").value(0).status, 401);
    EXPECT_FALSE(waitFor(NotificationService::sendCallerSms("t", "1")));
    EXPECT_EQ(requestsAt("POST", "/sms").value(0).status, 401);

    // These values are filled in but make no usable address. The push must still end without an
    // exception and the text message must report false.
    configure("WS_SERVER_URL=not a url\nWS_API_SECRET=s\nSMS_GATEWAY_URL=::bad::\nSMS_API_KEY=k\n");
    EXPECT_NO_THROW(waitFor(NotificationService::notifyDriver("d", trip())));
    EXPECT_FALSE(waitFor(NotificationService::sendCallerSms("t", "1")));

    // The secret is right again here, so the false below comes from the dropped connection and not
    // from a refusal.
    configure(QString("WS_SERVER_URL=%1/notify\nWS_API_SECRET=%2\n").arg(base(), emulator().options().notifySecret));
    emulator().setFault("/notify", emu::Emulator::Fault(0)); // dropped connection
    EXPECT_FALSE(waitFor(NotificationService::notifyOperatorDelivered("b", "o", ValueMap{})));
}

// A listener on every address of this computer that answers 200 and keeps what it was sent.
class Probe {
public:
    Probe()
    {
        // No port is given, so the system picks a free one, which base() reads back.
        server_.listen(QHostAddress::AnyIPv4);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            // One newConnection signal can stand for several waiting connections, so the loop
            // takes them until none is left.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // The reply goes out on the first bytes without waiting for a whole request.
                    // That is enough here, because the test expects no bytes at all.
                    received += s->readAll();
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    s->disconnectFromHost();
                });
            }
        });
    }
    // 0.0.0.0 is not a loopback address, yet this computer answers it.
    QString base() const { return QStringLiteral("http://0.0.0.0:%1").arg(server_.serverPort()); }
    // Members are destroyed in reverse order, so the server and the sockets it owns go before the
    // buffer their handlers append to.
    QByteArray received;

private:
    QTcpServer server_;
};

TEST_F(Notifications, SecretsGoToOtherComputersOnlyOverHttps)
{
    // The probe has to be reachable: with a dead address nothing would arrive whether or not the
    // service held the request back.
    Probe probe;
    configure(QString("WS_SERVER_URL=%1/notify\nWS_API_SECRET=push-secret\nSMS_GATEWAY_URL=%1/sms\nSMS_API_KEY=sms-key\n")
                  .arg(probe.base()));
    gWarnings.clear();
    const auto prev = qInstallMessageHandler(recordWarnings);
    EXPECT_NO_THROW(waitFor(NotificationService::notifyDriver("d", trip())));
    EXPECT_FALSE(waitFor(NotificationService::notifyOperatorDelivered("b", "o", ValueMap{})));
    EXPECT_FALSE(waitFor(NotificationService::sendCallerSms("t", "98860 12345")));
    drain();
    // The old handler returns only after drain(), so warnings raised until then are recorded too.
    qInstallMessageHandler(prev);
    EXPECT_EQ(probe.received, QByteArray()); // neither the secret, nor the key, nor the phone
    // Two pushes and one text message give three warnings, so the warning is repeated for each
    // refused call. The filter leaves out unrelated warnings.
    EXPECT_EQ(gWarnings.filter("plain http"), (QStringList{
                             "WS_SERVER_URL uses plain http, which is allowed only on this computer; it must use https",
                             "WS_SERVER_URL uses plain http, which is allowed only on this computer; it must use https",
                             "SMS_GATEWAY_URL uses plain http, which is allowed only on this computer; it must use https"}));

    // Plain http to this computer (the emulator) stays allowed, under either name.
    const QString port = QString::number(fixture->baseUrl().port());
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        configure(QString("SMS_GATEWAY_URL=http://%1:%2/sms\nSMS_API_KEY=%3\n").arg(host, port, emulator().options().smsKey));
        EXPECT_TRUE(waitFor(NotificationService::sendCallerSms("t", "1"))) << host.toStdString();
    }
}

TEST_F(Notifications, SmsResultFollowsTheStatus)
{
    // The cases sit on the edges of the success range: 299 still counts as sent, 300 no longer
    // does.
    const std::pair<int, bool> cases[] = {{200, true}, {204, true}, {299, true}, {300, false}, {401, false}, {500, false}};
    for (const auto& [status, sent] : cases) {
        // The body is the same for every status, so the result can depend on the status alone.
        emulator().setFault("/sms", emu::Emulator::Fault(status, 0, "{}"));
        EXPECT_EQ(waitFor(NotificationService::sendCallerSms("t", "1")), sent) << status;
    }
    // The faults must go so that the emulator itself checks the key, and the six earlier requests
    // must go so that exactly one is left to inspect.
    emulator().clearFaults();
    emulator().clearRequests();
    EXPECT_TRUE(waitFor(NotificationService::sendCallerSms("hello", " +91 98860-12345 ")));
    const auto r = requestsAt("POST", "/sms");
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].headers.value("authorization"), "Bearer " + emulator().options().smsKey);
    EXPECT_EQ(r[0].body, R"({"to":" +91 98860-12345 ","body":"hello"})"); // the phone exactly as typed
}

TEST_F(Notifications, CallerTexts)
{
    EXPECT_TRUE(waitFor(CallCentreNotifications::sendBookingCreated("98860 12345", "14 MG Road \u00B7 Near metro", "CB27")));
    // The driver's name comes first and the caller's phone second, unlike in the other two calls.
    // The check of "to" at the end would catch the two being swapped.
    EXPECT_TRUE(waitFor(CallCentreNotifications::sendDriverAssigned("Suresh Gowda", "98860 12345", "CB27", "AM1")));
    EXPECT_TRUE(waitFor(CallCentreNotifications::sendCompleted("98860 12345", "CB27")));
    const auto texts = textsSent();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0]["body"].toString(),
              "MIRAVONTE: Your ambulance booking is confirmed. Ref: CB27. Pickup: 14 MG Road \u00B7 Near metro. You will "
              "receive updates as your vehicle is dispatched.");
    EXPECT_EQ(texts[1]["body"].toString(),
              "MIRAVONTE: Ref CB27 \u2014 Suresh Gowda is en route in AM1. Please keep your phone nearby.");
    EXPECT_EQ(texts[2]["body"].toString(),
              "MIRAVONTE: Ref CB27 \u2014 your trip is complete. Thank you for using our service.");
    for (const auto& t : texts) EXPECT_EQ(t["to"].toString(), "98860 12345");
}

} // namespace
