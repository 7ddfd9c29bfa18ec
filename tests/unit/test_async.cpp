// Coroutine helpers: latest-wins guard, periodic timer, debounce, waitAll, work off the UI thread.

#include "core/async.h"
#include "core/errors.h"
#include "core/worker.h"

#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// Runs the coroutine helpers on a live Qt event loop and checks them by their side effects. Small
// tasks sleep, then log, throw or return; the tests pass them to a wait, a scope or a timer and
// look at the order and number of effects. The cancellation cases end the scope or owner while
// work is pending, then keep the loop turning past the moment the work was due, so that a late
// effect would show. Expected orders rest on the gaps between the sleeps, so those gaps must stay
// clear.
Task<void> after(int ms, std::vector<int>* log, int id)
{
    co_await sleepFor(ms);
    log->push_back(id);
}

// The text is read only after the sleep, so the pointer has to outlive the wait; string literals
// do.
Task<void> failAfter(int ms, const char* text)
{
    co_await sleepFor(ms);
    throw AppException(QString::fromLatin1(text));
}

template <class... T>
std::vector<Task<void>> tasksOf(T&&... tasks)
{
    // Tasks are pushed one at a time because an initializer list holds const elements, which
    // cannot be moved out. With no arguments the fold does nothing and the vector stays empty.
    std::vector<Task<void>> out;
    (out.push_back(std::move(tasks)), ...);
    return out;
}

// QTimer::timeout is a private signal that outside code cannot emit, so it is invoked by name. The
// tick then happens at once, without waiting for the 1000 ms interval.
void fire(QTimer* timer) { ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout")); }

TEST(SequenceGuard, OnlyTheLatestTicketApplies)
{
    SequenceGuard guard;
    const quint64 first = guard.next();
    const quint64 second = guard.next();
    EXPECT_FALSE(guard.isLatest(first));
    EXPECT_TRUE(guard.isLatest(second));
    // Makes even the newest ticket stale, without a newer one being issued.
    guard.invalidate();
    EXPECT_FALSE(guard.isLatest(second));
}

TEST(PeriodicTimer, TicksUntilStoppedAndDiesWithItsOwner)
{
    auto owner = std::make_unique<QObject>();
    int ticks = 0;
    // The QPointer turns null when the timer is deleted, which shows that the owner took its child
    // along.
    QPointer<PeriodicTimer> timer = new PeriodicTimer(owner.get(), 5, [&] { ++ticks; });
    EXPECT_FALSE(timer->isActive()) << "started by its owner";
    EXPECT_FALSE(timer->isSingleShot());
    timer->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 2000));
    timer->stop();
    const int stopped = ticks;
    QTest::qWait(30);
    EXPECT_EQ(ticks, stopped);

    timer->start();
    owner.reset();
    EXPECT_TRUE(timer.isNull());
    const int gone = ticks;
    QTest::qWait(30);
    EXPECT_EQ(ticks, gone);
}

TEST(PeriodicTimer, CoroutineTicksRunInTheScopeAndDoNotStackUp)
{
    struct Owner : QObject {
        // As a member, the scope is destroyed before the QObject base deletes its child timers.
        CoroutineScope scope;
    };
    auto owner = std::make_unique<Owner>();
    int started = 0, finished = 0;
    auto* timer = new PeriodicTimer(owner.get(), owner->scope, 1000, [&]() -> Task<void> {
        ++started;
        // After this sleep the captures are read through the closure again, so the closure must
        // outlive a suspended tick.
        co_await sleepFor(40);
        ++finished;
    });
    fire(timer);
    EXPECT_TRUE(timer->tickRunning());
    fire(timer); // due while the first still runs: skipped
    EXPECT_EQ(started, 1);
    EXPECT_EQ(owner->scope.activeCount(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 2000));
    EXPECT_FALSE(timer->tickRunning());
    fire(timer);
    EXPECT_EQ(started, 2);

    // Cancelling the scope ends the tick without its continuation and frees the next one.
    owner->scope.cancelAll();
    EXPECT_FALSE(timer->tickRunning());
    // Longer than the 40 ms sleep: a second tick that survived the cancel would raise finished to
    // 2.
    QTest::qWait(60);
    EXPECT_EQ(finished, 1);

    // Overlapping ticks where the owner asks for them.
    int allowed = 0;
    auto* overlapping = new PeriodicTimer(owner.get(), owner->scope, 1000, [&]() -> Task<void> {
        ++allowed;
        co_await sleepFor(40);
    }, PeriodicTimer::Overlap::Allow);
    fire(overlapping);
    fire(overlapping);
    EXPECT_EQ(allowed, 2);
    owner.reset(); // scope and timers go together
    QTest::qWait(60);
}

TEST(Debounce, RunsTheLastCallOfABurstOnce)
{
    QObject owner;
    Debounce debounce(20, &owner);
    QStringList runs;
    // The loop never returns to the event loop, so no call can run before the next replaces it. q
    // is captured by value because it changes on each turn.
    for (const char* q : {"a", "ab", "abc"}) debounce.call([&runs, q] { runs.append(QString::fromLatin1(q)); });
    EXPECT_TRUE(debounce.isPending());
    EXPECT_TRUE(runs.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !runs.isEmpty(); }, 2000));
    QTest::qWait(40);
    EXPECT_EQ(runs, QStringList{QStringLiteral("abc")});

    debounce.call([&] { runs.append(QStringLiteral("cancelled")); });
    debounce.cancel();
    EXPECT_FALSE(debounce.isPending());
    QTest::qWait(40);
    EXPECT_EQ(runs.size(), 1);

    // With ten seconds to go, only flush can have run the call by the time it is checked.
    debounce.setInterval(10000);
    debounce.call([&] { runs.append(QStringLiteral("flushed")); });
    debounce.flush();
    EXPECT_EQ(runs.last(), QStringLiteral("flushed"));
    EXPECT_FALSE(debounce.isPending());
}

TEST(Debounce, APendingCallDiesWithItsOwner)
{
    int runs = 0;
    auto owner = std::make_unique<QObject>();
    Debounce debounce(5, owner.get());
    debounce.call([&] { ++runs; });
    owner.reset();
    EXPECT_FALSE(debounce.isPending());
    debounce.call([&] { ++runs; }); // the owner is gone: nothing is scheduled
    QTest::qWait(30);
    EXPECT_EQ(runs, 0);
}

TEST(WaitAll, RunsSideBySideAndCompletesWhenAllHaveFinished)
{
    std::vector<int> log;
    // With no task to finish it, the wait has to complete by itself, or this line would hang.
    waitFor(waitAll(tasksOf()));
    // Run one after another, the tasks would log 1, 2, 3; side by side, the 5, 20 and 40 ms sleeps
    // give 2, 3, 1.
    waitFor(waitAll(tasksOf(after(40, &log, 1), after(5, &log, 2), after(20, &log, 3))));
    EXPECT_EQ(log, (std::vector<int>{2, 3, 1})) << "the short waits finish first";
}

TEST(WaitAll, FirstFailureCancelsTheRestAndIsRethrown)
{
    std::vector<int> log;
    try {
        // Task 4 logs at 1 ms and "first" is thrown at 5 ms, which cancels the sleeps of 20 and 60
        // ms before they end.
        waitFor(waitAll(tasksOf(after(60, &log, 1), failAfter(5, "first"), failAfter(20, "second"), after(1, &log, 4))));
        FAIL() << "expected a failure";
    } catch (const AppException& e) {
        EXPECT_EQ(e.text(), QStringLiteral("first"));
    }
    QTest::qWait(80);
    EXPECT_EQ(log, std::vector<int>{4}) << "the slow task was cancelled";
}

TEST(WaitAll, CancellingTheWaitCancelsEveryTask)
{
    std::vector<int> log;
    {
        CoroutineScope scope;
        scope.launch(waitAll(tasksOf(after(10, &log, 1), after(20, &log, 2))));
        // The scope counts the launched wait as one, not the two tasks inside it.
        EXPECT_EQ(scope.activeCount(), 1);
    }
    QTest::qWait(40);
    EXPECT_TRUE(log.empty());
}

Task<QString> textAfter(int ms, const char* text)
{
    co_await sleepFor(ms);
    co_return QString::fromLatin1(text);
}

TEST(AwaitFor, HandsTheOutcomeBackOnlyWhileTheOwnerExists)
{
    std::vector<QString> outcomes;
    const auto record = [&](const std::optional<QString>& failure) { outcomes.push_back(failure.value_or("ok")); };
    auto owner = std::make_unique<QObject>();
    std::vector<int> log;
    waitFor(awaitFor(owner.get(), after(1, &log, 0), record));
    waitFor(awaitFor(owner.get(), failAfter(1, "refused"), record));
    waitFor(awaitFor<QString>(owner.get(), textAfter(1, "DR0007"),
                              [&](QString value, const std::optional<QString>& failure) {
                                  outcomes.push_back(failure ? *failure : value);
                              }));
    EXPECT_EQ(outcomes, (std::vector<QString>{"ok", "refused", "DR0007"}));

    // The owner goes while the work waits: nothing is handed back.
    CoroutineScope scope;
    scope.launch(awaitFor(owner.get(), failAfter(10, "late"), record));
    owner.reset();
    QTest::qWait(30);
    EXPECT_EQ(outcomes.size(), 3u);
}

} // namespace

// ---- off the UI thread --------------------------------------------------------------------

Task<int> sumOffThread(std::vector<int> values, Qt::HANDLE* ranOn)
{
    // The worker owns the moved vector, but writes through ranOn into the caller's variable, which
    // must live until the result is back.
    auto sum = offThread([values = std::move(values), ranOn] {
        *ranOn = QThread::currentThreadId();
        int total = 0;
        for (const int v : values) total += v;
        return total;
    });
    co_return co_await sum;
}

TEST(OffThread, RunsOnAWorkerAndHandsTheResultOrFailureBack)
{
    Qt::HANDLE ranOn = nullptr;
    EXPECT_EQ(waitFor(sumOffThread({1, 2, 3}, &ranOn)), 6);
    EXPECT_NE(ranOn, QThread::currentThreadId());

    const auto failing = []() -> Task<int> {
        auto work = offThread([]() -> int { throw AppException(QStringLiteral("bad reply")); });
        co_return co_await work;
    };
    EXPECT_THROW(waitFor(failing()), AppException);
}

TEST(OffThread, AnOwnerGoneWhileTheWorkRunsIsNeverResumed)
{
    std::atomic<bool> release{false};
    auto resumed = std::make_shared<bool>(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        CoroutineScope scope;
        // The closure is a temporary that dies with this statement, while the coroutine lives on.
        // State is therefore passed as parameters, which are kept in the coroutine frame; captures
        // would dangle.
        scope.launch([](std::atomic<bool>* gate, std::shared_ptr<bool> flag,
                         std::shared_ptr<std::atomic<bool>> done) -> Task<void> {
            auto work = offThread([gate, done] {
                while (!gate->load()) QThread::msleep(1);
                *done = true;
                return 1;
            });
            co_await work;
            *flag = true;
        }(&release, resumed, finished));
    } // the owner goes while the work still runs
    release = true;
    // The worker polls release, a local of this test, through a raw pointer, so the test waits for
    // the worker to finish before it returns.
    QTRY_VERIFY_WITH_TIMEOUT(finished->load(), 5000);
    QTest::qWait(50); // the worker's result would have been delivered by now
    EXPECT_FALSE(*resumed);
}
