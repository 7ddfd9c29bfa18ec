/*
 * Builds timers and task combinators on Qt's event loop. Timer ticks call a function or launch a
 * coroutine in a scope, and the debounce runs the last function it was given from a single-shot
 * timer. waitAll shares one state between its tasks' completion callbacks and its own suspended
 * coroutine.
 */
#include "core/async.h"

PeriodicTimer::PeriodicTimer(QObject* owner, int intervalMs, std::function<void()> tick) : QTimer(owner)
{
    setInterval(intervalMs);
    connect(this, &QTimer::timeout, this, [fn = std::move(tick)] {
        if (fn) fn();
    });
}

namespace {
// Runs one tick and clears the flag after it, also when the tick fails or is cancelled.
Task<void> runTick(std::function<Task<void>()> tick, std::shared_ptr<bool> running)
{
    // The flag is cleared by a destructor because a cancelled coroutine is destroyed without
    // running on past its co_await.
    struct Clear {
        std::shared_ptr<bool> flag;
        ~Clear() { *flag = false; }
    } clear{running};
    co_await tick();
}
} // namespace

PeriodicTimer::PeriodicTimer(QObject* owner, CoroutineScope& scope, int intervalMs, std::function<Task<void>()> tick,
                             Overlap overlap)
    : QTimer(owner)
{
    setInterval(intervalMs);
    connect(this, &QTimer::timeout, this, [this, &scope, overlap, fn = std::move(tick)] {
        if (!fn || (overlap == Overlap::Skip && *running_)) return;
        *running_ = true;
        // The flag is shared with the tick, which can thus clear it after the timer is gone. scope
        // is held by reference and must outlive the timer.
        scope.launch(runTick(fn, running_));
    });
}

Debounce::Debounce(int ms, QObject* owner) : timer_(new QTimer(owner))
{
    timer_->setSingleShot(true);
    timer_->setInterval(ms);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { flush(); });
}

// The owner may have deleted the timer already; the QPointer is then null and the delete does
// nothing.
Debounce::~Debounce() { delete timer_.data(); }

void Debounce::call(std::function<void()> fn)
{
    if (!timer_) return;
    pending_ = std::move(fn);
    timer_->start();
}

void Debounce::cancel()
{
    pending_ = nullptr;
    if (timer_) timer_->stop();
}

bool Debounce::isPending() const { return timer_ && timer_->isActive(); }

void Debounce::setInterval(int ms)
{
    if (timer_) timer_->setInterval(ms);
}

void Debounce::flush()
{
    if (timer_) timer_->stop();
    // The function is taken out before it runs, so it may queue a new call without having it wiped
    // afterwards.
    auto fn = std::move(pending_);
    pending_ = nullptr;
    if (fn) fn();
}

namespace {
struct WaitAllState {
    std::size_t left = 0;
    std::exception_ptr failure;
    std::coroutine_handle<> waiter;
};

struct WaitAllAwaiter {
    WaitAllState& state;
    // Tasks can finish while they are being started, before a waiter exists; an empty list is
    // ready at once too.
    bool await_ready() const noexcept { return state.left == 0 || state.failure; }
    void await_suspend(std::coroutine_handle<> h) noexcept { state.waiter = h; }
    void await_resume() const noexcept {}
};
} // namespace

Task<void> waitAll(std::vector<Task<void>> tasks)
{
    WaitAllState state;
    state.left = tasks.size();
    for (Task<void>& task : tasks) {
        Task<void>* self = &task;
        task.start([&state, self] {
            if (!state.failure && self->exception()) state.failure = self->exception();
            --state.left;
            // Taking the handle out of the state keeps a later completion from resuming the
            // coroutine twice.
            if ((state.left == 0 || state.failure) && state.waiter) std::exchange(state.waiter, {}).resume();
        });
        if (state.failure) break; // failed before its first wait: the rest never start
    }
    co_await WaitAllAwaiter{state};
    if (state.failure) {
        const std::exception_ptr failure = state.failure;
        tasks.clear(); // cancels the ones still running
        std::rethrow_exception(failure);
    }
}

Task<void> awaitFor(QPointer<QObject> owner, Task<void> work, std::function<void(const std::optional<QString>&)> apply)
{
    std::optional<QString> failure;
    try {
        co_await work;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // Called outside the try, so an exception from apply is not reported as a failure of work.
    if (owner) apply(failure);
}
