#pragma once

#include "core/errors.h"
#include "core/task.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// Helpers for the work of an owner (controller, dialog, row) beside Task and CoroutineScope.

// Only the latest of overlapping loads is applied: each load takes a number with `next()`
// before it waits, and applies its reply only while `isLatest` still holds for that number.
class SequenceGuard {
public:
    quint64 next() { return ++latest_; }
    // Starts a list's load: its ticket, with `loading` (an Observable<bool>) turned on and the
    // standing `error` (an Observable<QString>) cleared.
    template <class Loading, class Error>
    quint64 start(Loading& loading, Error& error)
    {
        const quint64 ticket = next();
        loading.set(true);
        error.set(QString());
        return ticket;
    }
    bool isLatest(quint64 ticket) const { return ticket == latest_; }
    // Makes every ticket handed out so far stale (a screen that closes or resets its list).
    void invalidate() { ++latest_; }

private:
    quint64 latest_ = 0;
};

// A repeating timer that belongs to an owner object: it stops and goes away with the owner.
// The coroutine form launches each tick in `scope` (the owner's); with `Overlap::Skip` a tick
// that comes while the previous one still runs is dropped, so a slow reply never stacks ticks.
// It is a QTimer: tests shorten `setInterval` or fire `timeout` themselves. Not started.
class PeriodicTimer : public QTimer {
    Q_OBJECT
public:
    enum class Overlap { Skip, Allow };
    PeriodicTimer(QObject* owner, int intervalMs, std::function<void()> tick);
    PeriodicTimer(QObject* owner, CoroutineScope& scope, int intervalMs, std::function<Task<void>()> tick,
                  Overlap overlap = Overlap::Skip);

    // True while a coroutine tick is running.
    bool tickRunning() const { return *running_; }

private:
    std::shared_ptr<bool> running_ = std::make_shared<bool>(false);
};

// Runs the last of a burst of calls once the calls have paused for `ms` milliseconds (a search
// typed key by key). The pending call is dropped with the owner or by `cancel`.
class Debounce {
public:
    Debounce(int ms, QObject* owner);
    ~Debounce();
    Debounce(const Debounce&) = delete;
    Debounce& operator=(const Debounce&) = delete;

    void call(std::function<void()> fn); // replaces a pending call and restarts the wait
    void cancel();
    bool isPending() const;
    void setInterval(int ms);             // tests shorten the wait
    void flush();                         // runs a pending call now

private:
    QPointer<QTimer> timer_;
    std::function<void()> pending_;
};

// Runs the tasks side by side and completes when all have finished. The first failure cancels
// the tasks still running and is rethrown. Cancelling the returned task cancels them all.
Task<void> waitAll(std::vector<Task<void>> tasks);

// Runs `work` for a widget that may go away while it waits (a page, a dialog) and hands the
// outcome to `apply` only while `owner` still exists: the failure's text (errorText), or none on
// success. The lifetime rule of FormDialog's coroutine, for pages that write or load for
// themselves; launched in the controller's scope (`run`).
Task<void> awaitFor(QPointer<QObject> owner, Task<void> work,
                    std::function<void(const std::optional<QString>& failure)> apply);
// The same for work with a result: `apply` gets it (a default value on failure).
template <class T>
Task<void> awaitFor(QPointer<QObject> owner, Task<T> work,
                    std::type_identity_t<std::function<void(T result, const std::optional<QString>& failure)>> apply)
{
    T result{};
    std::optional<QString> failure;
    try {
        result = co_await work;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (owner) apply(std::move(result), failure);
}
