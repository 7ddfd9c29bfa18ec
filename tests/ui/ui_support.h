#pragma once

// Shared fixture of the widget tests: the application root (theme, route table, session) on
// the demo emulator, 1280×720, offscreen.

#include "test_support.h"

#include "core/state/dialog_barrier.h"
#include "core/state/notifications.h"
#include "core/state/registry.h"
#include "core/state/router.h"
#include "core/theme.h"
#include "modules/auth/auth_controller.h"
#include "root/pelomar_app.h"
#include "widgets/photo_avatar.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool themed = [] {
            AppTheme::apply(*qApp);
            return true;
        }();
        (void)themed;
        fixture = std::make_unique<EmulatorFixture>();
        root = std::make_unique<PelomarApp>();
        root->resize(1280, 720);
        root->show();
    }

    void TearDown() override
    {
        clearNoticesForTesting();
        PhotoCache::instance().clear();
        Router::instance().resetForTesting();
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fixture.reset();
    }

    emu::Emulator& emulator() { return fixture->emulator(); }
    AuthController& auth() { return get<AuthController>(); }
    Router& router() { return Router::instance(); }

    void signIn(const QString& email, const QString& password = QStringLiteral("demo1234"))
    {
        waitFor(auth().login(email, password));
    }

    // A child of the window (pages and dialogs) by object name.
    template <class W = QWidget>
    W* find(const QString& name) const
    {
        return root->findChild<W*>(name);
    }

    static bool waitUntil(const std::function<bool()>& ready, int timeoutMs = 10000)
    {
        return QTest::qWaitFor(ready, timeoutMs);
    }

    static void click(QWidget* w)
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }

    // A click on the dimmed window beside the top dialog.
    static void clickOutsideDialog()
    {
        DialogBarrier* barrier = DialogBarrier::top();
        ASSERT_NE(barrier, nullptr);
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(2, 2));
        QCoreApplication::processEvents();
    }

    // The showing notice's title and message, or empty texts.
    static std::pair<QString, QString> notice()
    {
        QWidget* n = currentNotice();
        if (!n) return {};
        auto* title = n->findChild<QLabel*>(QStringLiteral("noticeTitle"));
        auto* message = n->findChild<QLabel*>(QStringLiteral("noticeMessage"));
        return {title ? title->text() : QString(), message ? message->text() : QString()};
    }

    // Requests the emulator recorded whose method matches and whose path ends with `suffix`.
    QList<emu::Emulator::Request> requestsTo(const QString& method, const QString& suffix) const
    {
        QList<emu::Emulator::Request> out;
        for (const auto& r : fixture->emulator().requests())
            if (r.method == method && r.path.endsWith(suffix)) out.append(r);
        return out;
    }

    std::unique_ptr<EmulatorFixture> fixture;
    std::unique_ptr<PelomarApp> root;
};

// A page with a controller: each test starts signed in as `email` on `route` with the page loaded.
template <class Controller>
class PageTest : public UiTest {
protected:
    void openPage(const QString& email, const QString& route)
    {
        UiTest::SetUp();
        signIn(email);
        router().offAllNamed(route);
        waitLoaded();
    }
    Controller* controller() { return Registry::instance().find<Controller>(); }
    void waitLoaded()
    {
        ASSERT_TRUE(waitUntil([&] { return controller() && !controller()->isLoading(); }));
        settle();
    }
    // Runs what is posted: the page's updates, and the deletion of closed dialogs and old rows.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <class W = QWidget>
    W* child(const QString& name)
    {
        settle();
        return root->findChild<W*>(name);
    }
};

// Typed document fields for the emulator.
inline QJsonObject typedString(const QString& s) { return {{"stringValue", s}}; }
inline QJsonObject typedBool(bool b) { return {{"booleanValue", b}}; }

// An "admins" document: name, e-mail, role, active, and the permission flags set to true.
inline QJsonObject adminFields(const QString& name, const QString& email, const QString& role, bool active,
                               const QStringList& trueFlags, const QStringList& allKeys)
{
    QJsonObject perms;
    for (const QString& k : allKeys) perms[k] = typedBool(trueFlags.contains(k));
    return {{"name", typedString(name)},
            {"email", typedString(email)},
            {"phone", typedString(QString())},
            {"role", typedString(role)},
            {"isActive", typedBool(active)},
            {"permissions", QJsonObject{{"mapValue", QJsonObject{{"fields", perms}}}}}};
}
