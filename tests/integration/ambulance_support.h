/*
 * Each test gets its own emulator, and the app configuration is pointed at it before the sign-in
 * controller is created. Test bodies then drive the app through its controllers and check the
 * result from two sides: documents read back over REST, and the request log the emulator kept.
 * TearDown takes the shared app state down first and the emulator last, so a derived SetUp must
 * call this one before it signs in or queries.
 */
#pragma once

// Shared fixture of the ambulance-side integration tests: the demo emulator (with the notification
// server and SMS gateway configured), a signed-in session and small readers of what was stored
// and sent.

#include "test_support.h"

#include "core/app_config.h"
#include "core/clock.h"
#include "core/state/notifications.h"
#include "core/state/registry.h"
#include "core/state/router.h"
#include "modules/auth/auth_controller.h"
#include "services/firestore_rest.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// GoogleTest picks this overload up by argument type, so a failed QString comparison shows the
// quoted text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class AmbulanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixture = std::make_unique<EmulatorFixture>();
        const QString base = fixture->baseUrl().toString();
        const auto& o = fixture->emulator().options();
        AppConfig::resetForTesting();
        // Both URLs share the emulator's base through %1, which is why pushes are later looked up
        // under "/notify/" and texts at "/sms".
        AppConfig::loadText(QStringLiteral("WS_SERVER_URL=%1/notify\nWS_API_SECRET=%2\nSMS_GATEWAY_URL=%1/sms\nSMS_API_KEY=%3\n")
                                .arg(base, o.notifySecret, o.smsKey));
        auth = &Registry::instance().putPermanent<AuthController>([] { return new AuthController; });
        clearNoticesForTesting();
    }

    void TearDown() override
    {
        clearNoticesForTesting();
        Router::instance().resetForTesting();
        Registry::instance().resetForTesting();
        // Objects queued for deletion by the resets go while the emulator still exists.
        drain();
        AppConfig::resetForTesting();
        Clock::setForTesting({});
        fixture.reset();
    }

    static void drain()
    {
        // Deferred deletes are flushed explicitly because processEvents alone may leave them
        // queued; further rounds catch deletions and events posted by earlier ones.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    emu::Emulator& emulator() { return fixture->emulator(); }
    void signIn(const QString& email) { waitFor(auth->login(email, QStringLiteral("demo1234"))); }
    // Reads and writes made with this token do not depend on who is signed in through the
    // controller.
    QString token() { return emulator().idTokenFor(QStringLiteral("adm_super_01")); }

    // Returns false on timeout instead of failing the test, so assert on the result.
    static bool waitUntil(const std::function<bool()>& ready, int timeoutMs = 10000)
    {
        return QTest::qWaitFor(ready, timeoutMs);
    }

    // A stored document as plain values (the way the console reads it), none when missing.
    std::optional<ValueMap> stored(const QString& collection, const QString& id)
    {
        return waitFor(FirestoreRest::getDocument(collection, id, token()));
    }
    std::vector<ValueMap> query(const QString& collection, ValueMap filters = {})
    {
        return waitFor(FirestoreRest::queryCollection(collection, token(), std::move(filters)));
    }
    void update(const QString& collection, const QString& id, ValueMap changes)
    {
        waitFor(FirestoreRest::updateDocument(collection, id, std::move(changes), token()));
    }

    // Requests that reached the emulator at `path` (exactly) with the method, in order.
    QList<emu::Emulator::Request> requestsAt(const QString& method, const QString& path) const
    {
        QList<emu::Emulator::Request> out;
        for (const auto& r : fixture->emulator().requests())
            if (r.method == method && r.path == path) out.append(r);
        return out;
    }
    static QJsonObject jsonOf(const emu::Emulator::Request& r) { return QJsonDocument::fromJson(r.body).object(); }
    // The texts the SMS gateway accepted.
    QList<QJsonObject> textsSent() const
    {
        QList<QJsonObject> out;
        // Refused attempts stay visible through requestsAt; only those answered with 200 count
        // here.
        for (const auto& r : requestsAt(QStringLiteral("POST"), QStringLiteral("/sms")))
            if (r.status == 200) out.append(jsonOf(r));
        return out;
    }
    QList<QJsonObject> pushesSent(const QString& kind) const
    {
        QList<QJsonObject> out;
        for (const auto& r : requestsAt(QStringLiteral("POST"), QStringLiteral("/notify/") + kind))
            if (r.status == 200) out.append(jsonOf(r));
        return out;
    }

    // The showing notice's title and message, or empty texts.
    static std::pair<QString, QString> notice()
    {
        QWidget* n = currentNotice();
        if (!n) return {};
        auto* title = n->findChild<QLabel*>(QStringLiteral("noticeTitle"));
        auto* message = n->findChild<QLabel*>(QStringLiteral("noticeMessage"));
        // A missing label also yields an empty text, so an empty pair alone does not prove that no
        // notice is showing.
        return {title ? title->text() : QString(), message ? message->text() : QString()};
    }

    std::unique_ptr<EmulatorFixture> fixture;
    // Set by SetUp; use it only until TearDown resets the registry.
    AuthController* auth = nullptr;
};
