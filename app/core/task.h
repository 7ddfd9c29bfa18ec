#pragma once

#include <QEventLoop>
#include <QTimer>

#include <coroutine>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

// Lazy coroutine task. The Task object owns its coroutine frame: destroying a Task whose
// coroutine is suspended destroys the frame, and with it every task it awaits and every
// pending wait (network replies are aborted, timers stopped). No continuation then runs.
template <typename T = void>
class Task;

namespace detail {

struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr exception;
    std::function<void()> onDone; // set for root tasks only

    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept
        {
            auto& p = h.promise();
            if (p.continuation) return p.continuation;
            if (p.onDone) {
                // The callback may destroy this frame; take it off the frame first.
                auto done = std::move(p.onDone);
                done();
            }
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { exception = std::current_exception(); }
};

template <typename T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object() noexcept;
    template <typename U>
    void return_value(U&& v) { value.emplace(std::forward<U>(v)); }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
};

} // namespace detail

template <typename T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : h_(h) {}
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept
    {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool valid() const { return bool(h_); }
    bool done() const { return h_ && h_.done(); }

    bool await_ready() const noexcept { return !h_ || h_.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> cont) noexcept
    {
        h_.promise().continuation = cont;
        return h_;
    }
    T await_resume() { return result(); }

    // Starts the task as a root; `onDone` runs when it finishes (it may destroy this Task).
    void start(std::function<void()> onDone)
    {
        h_.promise().onDone = std::move(onDone);
        Handle h = h_;
        h.resume(); // `this` may be gone once this returns
    }

    // The result of a finished task; rethrows its failure.
    T result()
    {
        if (!h_) throw std::logic_error("empty task");
        auto& p = h_.promise();
        if (p.exception) std::rethrow_exception(p.exception);
        if constexpr (!std::is_void_v<T>) return std::move(*p.value);
    }

    std::exception_ptr exception() const { return h_ ? h_.promise().exception : nullptr; }

private:
    void reset()
    {
        if (h_) {
            h_.destroy();
            h_ = {};
        }
    }
    Handle h_;
};

namespace detail {
template <typename T>
Task<T> Promise<T>::get_return_object() noexcept
{
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept
{
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
} // namespace detail

// Holds the background work of one owner (controller, dialog, row). Destroying the scope
// cancels every task still suspended. Owners are deleted from the event loop (deleteLater),
// never from inside one of their own running coroutines.
class CoroutineScope {
public:
    CoroutineScope() = default;
    CoroutineScope(const CoroutineScope&) = delete;
    CoroutineScope& operator=(const CoroutineScope&) = delete;
    ~CoroutineScope() { cancelAll(); }

    // Starts the task now; it runs until its first wait before launch returns.
    void launch(Task<void> task);
    void cancelAll();
    int activeCount() const { return int(tasks_.size()); }

private:
    std::list<Task<void>> tasks_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Suspends for `ms` milliseconds on the event loop.
class Sleep {
public:
    explicit Sleep(int ms) : ms_(ms) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h);
    void await_resume() noexcept {}

private:
    int ms_;
    std::unique_ptr<QTimer> timer_;
};

inline Sleep sleepFor(int ms) { return Sleep(ms); }

// Runs the event loop until the task finishes and returns its result (tests and tools).
// Throws std::runtime_error when it does not finish within timeoutMs.
template <typename T>
T waitFor(Task<T> task, int timeoutMs = 30000)
{
    QEventLoop loop;
    bool finished = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(timeoutMs);
    task.start([&] {
        finished = true;
        loop.quit();
    });
    if (!finished) loop.exec();
    if (!finished) throw std::runtime_error("task did not finish in time");
    return task.result();
}
