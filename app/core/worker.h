#pragma once

#include "core/task.h"

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QObject;

namespace detail {

// Runs `work` on a thread of the pure-work pool, without waiting for it.
void runOnWorker(std::function<void()> work);

// Runs `work` on a thread of the pure-work pool, then `done` on the event loop of the thread that
// called start. Destroying the call before then drops `done` (the work still finishes).
class WorkerCall {
public:
    WorkerCall() = default;
    ~WorkerCall();
    WorkerCall(const WorkerCall&) = delete;
    WorkerCall& operator=(const WorkerCall&) = delete;

    void start(std::function<void()> work, std::function<void()> done);

private:
    QObject* watcher_ = nullptr;
};

} // namespace detail

// Awaits `fn()` run on a worker thread: pure work on large data (decoding a reply, reducing
// records to figures) that must not hold the window. Only the result crosses back; `fn` must not
// touch widgets, controllers or anything else of the UI thread, and what it captured is freed on
// the worker. A failure of `fn` is rethrown to the awaiting coroutine. If that coroutine is
// destroyed while `fn` runs (its owner went away), it is never resumed and the result is dropped.
// Keep it in a local and await that (`auto job = offThread(...); co_await job;`): GCC 12 copies a
// lambda's captures wrongly when the lambda is made inside the co_await expression itself.
template <typename T, typename Fn>
class OffThread {
public:
    explicit OffThread(Fn fn) : fn_(std::make_shared<Fn>(std::move(fn))) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        call_.start(
            [state = state_, fn = std::move(fn_)]() mutable {
                try {
                    if constexpr (std::is_void_v<T>) (*fn)();
                    else state->value.emplace((*fn)());
                } catch (...) {
                    state->error = std::current_exception();
                }
                fn.reset(); // the inputs go on this thread
            },
            [h] { h.resume(); });
    }
    T await_resume()
    {
        if (state_->error) std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<T>) return std::move(*state_->value);
    }

private:
    struct Value {
        std::optional<T> value;
    };
    struct Void {};
    struct State : std::conditional_t<std::is_void_v<T>, Void, Value> {
        std::exception_ptr error;
    };
    std::shared_ptr<Fn> fn_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    detail::WorkerCall call_;
};

// Frees `value` (a large list of records being replaced) on a worker thread, not on this one.
template <typename T>
void freeOffThread(T&& value)
{
    auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    detail::runOnWorker([held]() mutable { held.reset(); });
}

template <typename Fn>
OffThread<std::invoke_result_t<Fn&>, Fn> offThread(Fn fn)
{
    return OffThread<std::invoke_result_t<Fn&>, Fn>(std::move(fn));
}
