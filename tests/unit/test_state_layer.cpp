/*
 * Tests the layer that holds application state: observable values, the controller registry, the
 * router with its pages and dialogs, notices, and the start of the application. Opening a route
 * registers its controllers, a look-up creates a lazy one, and leaving the route closes them at
 * once but deletes them later from the event loop. The tests therefore drain events before they
 * expect an object to be gone. Router and registry are shared by the process, so the fixtures
 * reset the router around each test.
 */
#include "root/start.h"
#include "core/app_config.h"
#include "core/assets.h"
#include "core/deployment_settings.h"
#include "core/state/dialog_barrier.h"
#include "core/state/notifications.h"
#include "core/state/observable.h"
#include "core/state/registry.h"
#include "core/state/router.h"
#include "modules/auth/auth_controller.h"
#include "modules/call_centre/call_centre_controller.h"
#include "modules/dashboard/dashboard_controller.h"
#include "modules/reception/reception_controller.h"
#include "root/pelomar_app.h"
#include "root/routes.h"
#include "root/screens.h"
#include "widgets/admin_scaffold.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the deletions that were put off with deleteLater. They are sent explicitly because
// processEvents alone does not carry them out when no event loop is running.
void drainEvents()
{
    // Repeated because handling one round can post new events or deletions.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// ---------------------------------------------------------------------------------------------
// Observable

struct NoEquality {
    // Has no operator==, so an observable holding it cannot tell an equal value from a new one.
    int n = 0;
};

TEST(Observable, NotifiesOnFirstSetAndOnChangesOnly)
{
    QObject ctx;
    // The start value equals the first value set below, which separates "first assignment" from
    // "changed value".
    Observable<QString> text(QStringLiteral("a"));
    QStringList seen;
    // Listening does not report the current value: the list below starts with the first set, not
    // with an extra "a".
    text.listen(&ctx, [&](const QString& v) { seen << v; });

    text.set(QStringLiteral("a")); // first assignment: notifies although equal
    text.set(QStringLiteral("a")); // equal: silent
    text.set(QStringLiteral("b"));
    text.refresh();                // unconditional
    EXPECT_EQ(seen, (QStringList{"a", "b", "b"}));
    EXPECT_EQ(text(), "b");
}

TEST(Observable, ValuesWithoutEqualityAndNewPointersAlwaysNotify)
{
    QObject ctx;
    Observable<NoEquality> plain;
    int plainCalls = 0;
    plain.listen(&ctx, [&](const NoEquality&) { ++plainCalls; });
    plain.set({1});
    plain.set({1});
    // Equal contents notify twice, since there is no comparison to silence the second set.
    EXPECT_EQ(plainCalls, 2);

    Observable<std::shared_ptr<const int>> record;
    int recordCalls = 0;
    record.listen(&ctx, [&](const std::shared_ptr<const int>&) { ++recordCalls; });
    auto same = std::make_shared<const int>(7);
    record.set(same);
    record.set(same);                         // the same record: silent
    record.set(std::make_shared<const int>(7)); // an equal but new record: notifies
    record.set(nullptr);
    record.set(nullptr);
    // The three calls are the first record, the new record with the same 7, and the first null.
    // Records are compared by pointer, not by what they point to.
    EXPECT_EQ(recordCalls, 3);
}

TEST(Observable, ListenerDiesWithItsContext)
{
    Observable<int> value;
    // Plain pointers on purpose: the test decides when each context dies.
    auto* a = new QObject;
    auto* b = new QObject;
    int aCalls = 0, bCalls = 0;
    value.listen(a, [&](int) { ++aCalls; });
    value.listen(b, [&](int) { ++bCalls; });
    value.set(1);
    delete a;
    // The listener is dropped as soon as its context is destroyed, before the next set.
    EXPECT_EQ(value.listenerCount(), 1);
    value.set(2);
    EXPECT_EQ(aCalls, 1);
    EXPECT_EQ(bCalls, 2);

    // A listener that destroys a later listener's context: the later one is not called.
    auto* c = new QObject;
    int cCalls = 0;
    // Added before the listener of c, so it runs first and deletes c in the middle of the same
    // notification.
    value.listen(b, [&](int) { delete c; });
    value.listen(c, [&](int) { ++cCalls; });
    value.set(3);
    EXPECT_EQ(cCalls, 0);
    // b owns two listeners by now and both go with it; the one of c left earlier, so none remain.
    delete b;
    EXPECT_EQ(value.listenerCount(), 0);
}

TEST(Observable, ContextOutlivingTheObservableIsHarmless)
{
    // Declared outside the inner block so that it is destroyed after the observable.
    QObject ctx;
    int calls = 0;
    {
        Observable<int> value;
        value.listen(&ctx, [&](int) { ++calls; });
        value.set(1);
    }
    EXPECT_EQ(calls, 1); // ctx is destroyed after the observable: nothing to crash on
}

// ---------------------------------------------------------------------------------------------
// Registry and router

int gCreated = 0;
// The counters are globals because they are read after the controller that raised them has been
// deleted.
int gClosed = 0;
int gLateWrites = 0;

// Records its own life: created in the constructor, started in onInit, ended in onClose. The timer
// and the background task stand for work that must not outlive the route.
class CounterController : public Controller {
public:
    CounterController() { ++gCreated; }
    Observable<QString> search;       // start value ""
    // Null until onInit has run.
    QTimer* poll = nullptr;
    int inits = 0;
    void onInit() override
    {
        ++inits;
        // Parented to the controller, so it is deleted together with it.
        poll = new QTimer(this);
        // A minute is far longer than a test runs, so only its active state matters.
        poll->start(60000);
    }
    // Runs while the object is still alive, so poll can still be used; deletion comes later.
    void onClose() override
    {
        ++gClosed;
        poll->stop();
    }
    // Launched in the controller's own scope, which ties the task to the controller's life.
    void startLateWrite() { scope.launch(lateWrite()); }

private:
    Task<void> lateWrite()
    {
        // The suspension leaves a gap in which the controller can close before the write is
        // reached.
        co_await sleepFor(20);
        ++gLateWrites;
    }
};

// A second type, needed because the registry keeps one registration per type.
class OtherController : public Controller {};

// A page that registers its controller on every build, like the screens do.
class SelfRegisteringPage : public QWidget {
public:
    SelfRegisteringPage() { build(); }
    // On a repeated build put returns the controller that is already there and does not run the
    // factory, so the pointer stays the same.
    void build() { controller = &Registry::instance().put<OtherController>([] { return new OtherController; }); }
    OtherController* controller = nullptr;
};

// Its tab value lives in the page, so it lasts only as long as one visit.
class TabPage : public QWidget {
public:
    explicit TabPage(const QString& start) : tab(start) {}
    Observable<QString> tab;
};

class StateLayer : public ::testing::Test {
protected:
    // The counters are cleared after the reset, so a close hook run by the reset would not be
    // counted. gLateWrites is left alone; the test that reads it clears it.
    void SetUp() override
    {
        Router::instance().resetForTesting();
        gCreated = gClosed = 0;
        // A route is a name, an optional binding and a page factory. The page of "/counter" never
        // looks its controller up, so tests can see the state before creation.
        Router::instance().setRoutes({
            {"/", nullptr, [] { return new QWidget; }},
            {"/counter", [] { Registry::instance().lazyPut<CounterController>([] { return new CounterController; }); },
             [] {
                 auto* page = new QWidget;
                 page->setObjectName("counterPage");
                 return page;
             }},
            {"/self", nullptr, [] { return new SelfRegisteringPage; }},
            {"/tabs", nullptr, [] { return new TabPage("fleet"); }},
        });
    }
    // Drains after the reset so that put-off deletions finish inside this test.
    void TearDown() override
    {
        Router::instance().resetForTesting();
        drainEvents();
    }
};

TEST_F(StateLayer, FirstRegistrationWins)
{
    auto& reg = Registry::instance();
    int made = 0;
    auto& first = reg.put<OtherController>([&] { ++made; return new OtherController; });
    auto& second = reg.put<OtherController>([&] { ++made; return new OtherController; });
    EXPECT_EQ(&first, &second);
    // The second factory was never called; a caller cannot replace a live controller by
    // registering again.
    EXPECT_EQ(made, 1);

    reg.lazyPut<OtherController>([&] { ++made; return new OtherController; }); // ignored too
    EXPECT_EQ(reg.find<OtherController>(), &first);
    EXPECT_EQ(made, 1);

    // The two look-ups differ on a missing type: find returns null, while get throws.
    EXPECT_EQ(reg.find<CounterController>(), nullptr);
    EXPECT_THROW(get<CounterController>(), std::logic_error);
}

TEST_F(StateLayer, LazyControllerIsCreatedAtFirstLookUpAndStartedOnce)
{
    Router::instance().offAllNamed("/counter");
    auto& reg = Registry::instance();
    EXPECT_TRUE(reg.isRegistered<CounterController>());
    // Registered but not yet built: the binding stored only the factory.
    EXPECT_EQ(gCreated, 0);
    auto* c = reg.find<CounterController>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(reg.find<CounterController>(), c);
    EXPECT_EQ(gCreated, 1);
    // Two look-ups, one start.
    EXPECT_EQ(c->inits, 1);
}

TEST_F(StateLayer, LeavingARouteClosesItsControllersAndReopeningStartsFresh)
{
    auto& router = Router::instance();
    auto& reg = Registry::instance();
    router.offAllNamed("/counter");
    // A QPointer turns null when its object is deleted, which lets the test watch for the
    // deletion.
    QPointer<CounterController> first = reg.find<CounterController>();
    first->search.set("cardio");
    first->startLateWrite();
    // Safe to read only until the drain below, because the timer dies with its controller.
    QTimer* poll = first->poll;
    ASSERT_TRUE(poll->isActive());

    router.offAllNamed("/");
    // Closing happens inside the navigation call, without waiting for the event loop.
    EXPECT_EQ(gClosed, 1);
    EXPECT_FALSE(poll->isActive());          // the close hook stopped the timer
    EXPECT_FALSE(reg.isRegistered<CounterController>());
    EXPECT_TRUE(first);                      // deleted from the event loop, not at once
    drainEvents();
    EXPECT_FALSE(first);

    router.offAllNamed("/counter");
    auto* second = reg.find<CounterController>();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->search(), "");         // start values again
    EXPECT_EQ(second->inits, 1);
    EXPECT_EQ(gCreated, 2);

    // The same route opened again by a replace-all navigation gets its own controller too.
    router.offAllNamed("/counter");
    // Opening the current route again closes its controller too. The next one is created only by
    // the look-up below, which brings gCreated to 3.
    EXPECT_EQ(gClosed, 2);
    EXPECT_NE(reg.find<CounterController>(), nullptr);
    EXPECT_EQ(gCreated, 3);
}

TEST_F(StateLayer, BackgroundWorkOfAClosedControllerNeverLands)
{
    auto& router = Router::instance();
    router.offAllNamed("/counter");
    auto* c = Registry::instance().find<CounterController>();
    QPointer<CounterController> alive = c;
    gLateWrites = 0;
    c->startLateWrite();
    router.offAllNamed("/");
    drainEvents();
    // The controller must be gone before the wait, otherwise the test would not show what happens
    // to work left behind.
    ASSERT_FALSE(alive);
    // A nested loop is needed so that timers can fire, including the one the task would wake on.
    QEventLoop loop;
    QTimer::singleShot(60, &loop, &QEventLoop::quit); // well past the work's own wait
    loop.exec();
    EXPECT_EQ(gLateWrites, 0);
}

TEST_F(StateLayer, APageRegisteringOnEveryBuildCreatesOneControllerPerVisit)
{
    auto& router = Router::instance();
    router.offAllNamed("/self");
    // The constructor has already built once, so the two calls below are the second and third
    // build of this visit.
    auto* page = static_cast<SelfRegisteringPage*>(router.currentPage());
    OtherController* first = page->controller;
    page->build();
    page->build();
    EXPECT_EQ(page->controller, first);

    router.offAllNamed("/counter");
    // Leaving the route removed the registration, which is why the second visit can create its
    // own.
    EXPECT_FALSE(Registry::instance().isRegistered<OtherController>());
    router.offAllNamed("/self");
    auto* again = static_cast<SelfRegisteringPage*>(router.currentPage());
    EXPECT_EQ(Registry::instance().find<OtherController>(), again->controller);
}

TEST_F(StateLayer, PermanentControllersStayAcrossNavigations)
{
    auto& reg = Registry::instance();
    // Unlike put, this ties the controller to no route, so navigation does not close it.
    auto* session = &reg.putPermanent<OtherController>([] { return new OtherController; });
    Router::instance().offAllNamed("/counter");
    Router::instance().offAllNamed("/");
    drainEvents();
    EXPECT_EQ(reg.find<OtherController>(), session);

    // A registration made before any route exists belongs to no route either.
    Router::instance().resetForTesting();
    // Called again by hand to put the routes back and clear the counters after the reset.
    SetUp();
    auto* early = &reg.put<CounterController>([] { return new CounterController; });
    Router::instance().offAllNamed("/");
    Router::instance().offAllNamed("/self");
    EXPECT_EQ(reg.find<CounterController>(), early);
    // The early controller went through two navigations without its close hook being run.
    EXPECT_EQ(gClosed, 0);
}

TEST_F(StateLayer, RouteValuesAreNewEachTimeTheRouteOpens)
{
    auto& router = Router::instance();
    router.offAllNamed("/tabs");
    auto* page = static_cast<TabPage*>(router.currentPage());
    EXPECT_EQ(page->tab(), "fleet");
    // Changes only this page's value; the reopened page must start from "fleet" again.
    page->tab.set("drivers");
    router.offAllNamed("/");
    router.offAllNamed("/tabs");
    auto* reopened = static_cast<TabPage*>(router.currentPage());
    EXPECT_NE(reopened, page);
    EXPECT_EQ(reopened->tab(), "fleet");
}

TEST_F(StateLayer, PushedPagesAndDialogsSitOverTheRouteBelow)
{
    auto& router = Router::instance();
    router.offAllNamed("/counter");
    QWidget* routePage = router.currentPage();

    auto* detail = new QWidget;
    router.push(detail);
    EXPECT_EQ(router.topPage(), detail);
    // Pushing covers the route's page but does not change the current route.
    EXPECT_EQ(router.currentRoute(), "/counter");
    // A pushed page's look-ups find the route's controllers, owned by the route.
    auto* c = Registry::instance().find<CounterController>();
    ASSERT_NE(c, nullptr);

    auto* dialog = new QDialog;
    QPointer<QDialog> dialogAlive = dialog;
    router.showDialog(dialog);
    // The window itself is never shown here, so isVisible would be false; isVisibleTo asks whether
    // the dialog would appear if the window did.
    EXPECT_TRUE(dialog->isVisibleTo(router.rootWidget()->window())); // open() returns at once
    EXPECT_FALSE(dialog->isWindow());       // drawn inside the window
    EXPECT_EQ(router.openDialogCount(), 1);

    router.closeTopRoute();                 // the dialog first
    // The count falls at once, although the dialog object lives on until the events are drained.
    EXPECT_EQ(router.openDialogCount(), 0);
    EXPECT_EQ(router.topPage(), detail);
    drainEvents();
    EXPECT_FALSE(dialogAlive);

    QPointer<QWidget> detailAlive = detail;
    router.closeTopRoute();                 // then the pushed page
    EXPECT_EQ(router.topPage(), routePage);
    drainEvents();
    EXPECT_FALSE(detailAlive);
    router.closeTopRoute();                 // nothing above the route: no-op
    EXPECT_EQ(router.topPage(), routePage);

    // A dialog that finishes by itself is deleted too; a replace-all removes everything.
    auto* accepted = new QDialog;
    QPointer<QDialog> acceptedAlive = accepted;
    router.showDialog(accepted);
    // Finishes the dialog directly, without asking the router to close it.
    accepted->accept();
    drainEvents();
    EXPECT_FALSE(acceptedAlive);

    auto* pushed = new QWidget;
    QPointer<QWidget> pushedAlive = pushed;
    auto* open = new QDialog;
    QPointer<QDialog> openAlive = open;
    router.push(pushed);
    router.showDialog(open);
    QPointer<QWidget> routePageAlive = routePage;
    // Clears dialog, pushed page and route page in one call; the counts drop at once and the
    // objects are gone after the drain.
    router.offAllNamed("/");
    EXPECT_EQ(router.openDialogCount(), 0);
    EXPECT_EQ(router.pushedPageCount(), 0);
    drainEvents();
    EXPECT_FALSE(pushedAlive);
    EXPECT_FALSE(openAlive);
    EXPECT_FALSE(routePageAlive);
}

TEST_F(StateLayer, ADialogDestroyedWhileOpenTakesItsBarrierAlong)
{
    auto& router = Router::instance();
    router.offAllNamed("/counter");
    QWidget* window = router.rootWidget()->window();
    window->resize(640, 480);
    // Shown for real so that the line edit can take part in focus handling.
    window->show();

    // Its widgets still send events while it is destroyed, to filters that watch it.
    auto* dialog = new QDialog;
    auto* field = new QLineEdit(dialog);
    router.showDialog(dialog);
    field->setFocus();
    QPointer<DialogBarrier> barrier = DialogBarrier::top();
    ASSERT_TRUE(barrier);
    EXPECT_EQ(barrier->dialog(), dialog);
    // Bypasses the router and the normal closing path, yet the barrier and the dialog count must
    // follow.
    delete dialog;
    // The barrier stops being the top one at once; its own deletion waits for the drain below.
    EXPECT_EQ(DialogBarrier::top(), nullptr);
    EXPECT_EQ(router.openDialogCount(), 0);
    drainEvents();
    EXPECT_FALSE(barrier);
    window->hide();
}

// A request made while a page is being built is held back until the running navigation has
// finished, so navigations do not nest.
TEST_F(StateLayer, NavigationAskedForDuringANavigationRunsAfterIt)
{
    auto& router = Router::instance();
    router.setRoutes({
        {"/", nullptr, [] { return new QWidget; }},
        {"/bounce", nullptr, [] {
             // Asks for "/" from inside the factory, while "/bounce" is still opening.
             Router::instance().offAllNamed("/");
             return new QWidget;
         }},
        {"/broken", nullptr, []() -> QWidget* { throw std::runtime_error("page failed"); }},
    });
    QStringList opened;
    // Declared after the list, so it is destroyed first and the connection ends before the list it
    // writes to.
    QObject ctx;
    QObject::connect(&router, &Router::routeChanged, &ctx, [&](const QString& r) { opened << r; });
    router.offAllNamed("/bounce");
    // "/bounce" is reported as opened before the held-back "/" runs.
    EXPECT_EQ(opened, (QStringList{"/bounce", "/"}));
    EXPECT_EQ(router.currentRoute(), "/");

    // A page that fails to build does not block the navigations after it.
    EXPECT_THROW(router.offAllNamed("/broken"), std::runtime_error);
    router.offAllNamed("/");
    EXPECT_EQ(router.currentRoute(), "/");
    ASSERT_NE(router.currentPage(), nullptr);
    EXPECT_EQ(opened.last(), "/");
    // The two from the bounce and the last "/"; the failed "/broken" was not reported.
    EXPECT_EQ(opened.size(), 3);
}

// ---------------------------------------------------------------------------------------------
// Notices

class Notices : public StateLayer {
protected:
    void SetUp() override
    {
        StateLayer::SetUp();
        clearNoticesForTesting();
        host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        // The layout makes the host the parent of the router's root widget, which gives banners a
        // window with a real size to be placed in.
        layout->addWidget(Router::instance().rootWidget());
        host->resize(800, 600);
        host->show();
    }
    void TearDown() override
    {
        clearNoticesForTesting();
        // Must come before the host is destroyed: a parent deletes its children, and the router's
        // root widget would go with it.
        layoutRootOut();
        StateLayer::TearDown();
    }
    void layoutRootOut() { Router::instance().rootWidget()->setParent(nullptr); }
    std::unique_ptr<QWidget> host;
};

TEST_F(Notices, ShowsTitleAndMessageInTheKindsColoursForThreeSeconds)
{
    struct Case {
        NoticeKind kind;
        const char* background;
        const char* text;
        int durationMs;
    };
    const Case cases[] = {{NoticeKind::Success, "#D1FAE5", "#059669", kNoticeMs},
                          {NoticeKind::Info, "#DBEAFE", "#2563EB", kNoticeMs},
                          {NoticeKind::Warning, "#FEF3C7", "#D97706", kNoticeMs},
                          {NoticeKind::Failure, "#FEE2E2", "#DC2626", kNoticeMs},
                          {NoticeKind::SolidFailure, "#DC2626", "#FFFFFF", kNoticeMs},
                          {NoticeKind::Success, "#D1FAE5", "#059669", 2000}};
    EXPECT_EQ(kNoticeMs, 3000);
    for (const auto& c : cases) {
        // Only one notice shows at a time, so without this the next case would wait behind the
        // previous banner.
        clearNoticesForTesting();
        showNotice("Saved", "Doctor updated", c.kind, NoticePosition::Bottom, c.durationMs);
        QWidget* banner = currentNotice();
        ASSERT_NE(banner, nullptr);
        // The banner belongs to the window, not to the router's widget inside it.
        EXPECT_EQ(banner->parentWidget(), host.get());
        EXPECT_EQ(banner->findChild<QLabel*>("noticeTitle")->text(), "Saved");
        EXPECT_EQ(banner->findChild<QLabel*>("noticeMessage")->text(), "Doctor updated");
        const QString css = banner->styleSheet();
        EXPECT_TRUE(css.contains(c.background)) << c.background;
        EXPECT_TRUE(css.contains(c.text)) << c.text;
        // Renders the banner, since a colour named in the style sheet need not be the one painted.
        // The pixel lies near the top edge, halfway across, to catch background rather than text.
        const QImage shot = banner->grab().toImage();
        EXPECT_EQ(shot.pixelColor(shot.width() / 2, 2).name().toUpper(), QString(c.background));
        auto* timer = banner->findChild<QTimer*>();
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->interval(), c.durationMs);
        EXPECT_TRUE(timer->isSingleShot());
    }
}

TEST_F(Notices, BottomByDefaultTopWhenAskedAndOneAtATime)
{
    showNotice("Error", "first", NoticeKind::Failure);
    QWidget* bottom = currentNotice();
    ASSERT_NE(bottom, nullptr);
    EXPECT_GT(bottom->y(), host->height() / 2);

    showNotice("Saved", "second", NoticeKind::Success, NoticePosition::Top);
    EXPECT_EQ(currentNotice(), bottom); // waits for the first
    QPointer<QWidget> firstAlive = bottom;
    // Fires the timer by name through the meta-object, which saves waiting three seconds.
    ASSERT_TRUE(QMetaObject::invokeMethod(bottom->findChild<QTimer*>(), "timeout"));
    drainEvents();
    EXPECT_FALSE(firstAlive);
    QWidget* top = currentNotice();
    ASSERT_NE(top, nullptr);
    // The waiting notice comes up once the first is gone, and it keeps the position it was asked
    // for.
    EXPECT_EQ(top->findChild<QLabel*>("noticeMessage")->text(), "second");
    EXPECT_LT(top->y(), host->height() / 2);
}

TEST_F(Notices, ABannerStaysWhenADialogCloses)
{
    Router::instance().offAllNamed("/");
    auto* dialog = new QDialog;
    Router::instance().showDialog(dialog);
    showNotice("Updated", "Status changed", NoticeKind::Success);
    QPointer<QWidget> banner = currentNotice();
    // Closes the dialog and not the banner, although the banner appeared later.
    Router::instance().closeTopRoute();
    drainEvents();
    EXPECT_TRUE(banner);
    EXPECT_EQ(currentNotice(), banner.data());
}

// ---------------------------------------------------------------------------------------------
// Route table and application root

class AppRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        Router::instance().resetForTesting();
        AppConfig::resetForTesting();
    }
    void TearDown() override
    {
        // The view goes first and takes the mounted root with it, before the shared state is
        // reset.
        view.reset();
        Router::instance().resetForTesting();
        AppConfig::resetForTesting();
        drainEvents();
    }
    // Starts the application as a host would, with a fresh view and an asset directory. It returns
    // 0 on success and another number when the start was refused.
    int start(const QString& assets)
    {
        view = std::make_unique<QWidget>();
        // The context holds only a pointer into these bytes, so they must live until
        // startApplication returns.
        const QByteArray dir = assets.toUtf8();
        PelomarAppContext ctx{};
        ctx.structSize = sizeof(PelomarAppContext);
        ctx.view = view.get();
        ctx.assetDirectory = dir.constData();
        return startApplication(&ctx);
    }
    // A failed open ends only this helper, not the test that called it; the test carries on with
    // the failure recorded.
    static void writeFile(const QString& path, const QByteArray& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    std::unique_ptr<QWidget> view;
};

// Both starts must fail before anything is set up: no root widget in the view, no route opened and
// no session controller registered.
TEST_F(AppRoot, AMissingOrEmptyConfigurationStopsTheStart)
{
    QTemporaryDir missing;
    EXPECT_NE(start(missing.path()), 0);
    EXPECT_EQ(view->findChild<PelomarApp*>(), nullptr);
    EXPECT_EQ(Router::instance().currentRoute(), "");
    EXPECT_FALSE(Registry::instance().isRegistered<AuthController>());

    QTemporaryDir empty;
    writeFile(empty.filePath(".env"), "");
    EXPECT_NE(start(empty.path()), 0);
    EXPECT_EQ(view->findChild<PelomarApp*>(), nullptr);
    EXPECT_EQ(Router::instance().currentPage(), nullptr);
}

TEST_F(AppRoot, MountsTheRootOnTheSignInPageWithTheSessionRegistered)
{
    QTemporaryDir assets;
    // One comment line is enough: the file has to have content, but it need not define a key.
    writeFile(assets.filePath(".env"), "# comments only\n");
    ASSERT_EQ(start(assets.path()), 0);
    auto* root = view->findChild<PelomarApp*>();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->windowTitle(), "MIRAVONTE Admin");
    EXPECT_EQ(QLocale().name(), "en_US");
    EXPECT_EQ(Router::instance().currentRoute(), "/");
    EXPECT_TRUE(Router::instance().currentPage()->inherits("LoginScreen"));
    EXPECT_TRUE(root->isAncestorOf(Router::instance().currentPage()));
    EXPECT_NE(Registry::instance().find<AuthController>(), nullptr);
    // A key that is not configured reads as empty text.
    EXPECT_EQ(AppConfig::get("WS_SERVER_URL"), "");

    // No QApplication, no context or no view: no start.
    EXPECT_NE(startApplication(nullptr), 0);
    // Value initialisation leaves the view null, and the right size is filled in so that the
    // missing view is the reason for refusal.
    PelomarAppContext noView{};
    noView.structSize = sizeof(PelomarAppContext);
    EXPECT_NE(startApplication(&noView), 0);
}

TEST_F(AppRoot, EveryMainRouteOpensItsFrameAndLazyControllers)
{
    // Pages that load at once find nobody listening here.
    const DeploymentSettings saved = DeploymentSettings::instance();
    DeploymentSettings::instance().pointAllAt(QUrl("http://127.0.0.1:9"));
    // startApplication is not run here, so the session controller is put in place by hand. It is
    // permanent because the loop below navigates many times.
    Registry::instance().putPermanent<AuthController>([] { return new AuthController; });
    auto& router = Router::instance();
    router.setRoutes(appRoutes());
    const auto routes = appRoutes();
    ASSERT_EQ(routes.size(), screens().size());
    EXPECT_EQ(routes.front().name, "/");
    // Starts at 1 because "/" is the sign-in page, which is not checked for the admin frame.
    for (std::size_t i = 1; i < screens().size(); ++i) {
        const Screen& s = screens()[i];
        EXPECT_EQ(routes[i].name, s.route);
        router.offAllNamed(s.route);
        EXPECT_EQ(router.currentRoute(), s.route);
        auto* scaffold = router.currentPage()->findChild<AdminScaffold*>();
        // findChild looks only at descendants, so a page that is itself the scaffold needs this
        // cast.
        if (!scaffold) scaffold = qobject_cast<AdminScaffold*>(router.currentPage());
        ASSERT_NE(scaffold, nullptr) << s.route.toStdString();
        EXPECT_EQ(scaffold->section(), s.section());
    }
    EXPECT_EQ(sectionOf("/call-centre"), "call_centre");
    EXPECT_EQ(sectionOf("/doctor-settings"), "doctor_settings");

    struct Lazy {
        const char* route;
        std::function<bool()> registered;
    };
    const Lazy lazies[] = {
        {"/dashboard", [] { return Registry::instance().isRegistered<DashboardController>(); }},
        {"/reception", [] { return Registry::instance().isRegistered<ReceptionController>(); }},
        {"/call-centre", [] { return Registry::instance().isRegistered<CallCentreController>(); }},
    };
    for (const auto& l : lazies) {
        router.offAllNamed(l.route);
        EXPECT_TRUE(l.registered()) << l.route;
        // "/doctors" serves as a neutral place to go: leaving the route must remove its
        // controller.
        router.offAllNamed("/doctors");
        EXPECT_FALSE(l.registered()) << l.route;
    }
    // The permanent session controller is still there after all these navigations.
    EXPECT_NE(Registry::instance().find<AuthController>(), nullptr);
    // Leaves and drains while the settings still point at the local address, so the pages are gone
    // before the saved settings return.
    router.offAllNamed("/");
    drainEvents();
    DeploymentSettings::instance() = saved;
}

} // namespace
