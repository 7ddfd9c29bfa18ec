#include "core/task.h"

#include <QDebug>

void CoroutineScope::launch(Task<void> task)
{
    tasks_.push_back(std::move(task));
    auto it = std::prev(tasks_.end());
    std::weak_ptr<bool> alive = alive_;
    it->start([this, it, alive] {
        if (alive.expired()) return;
        if (auto e = it->exception()) {
            // Tasks catch their own failures; one that escapes is reported, not rethrown.
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                qWarning("Unhandled error in background task: %s", ex.what());
            } catch (...) {
                qWarning("Unhandled error in background task");
            }
        }
        tasks_.erase(it);
    });
}

void CoroutineScope::cancelAll()
{
    // Destroy frames one by one; a frame's destructors never launch into this scope.
    while (!tasks_.empty()) tasks_.pop_front();
}

void Sleep::await_suspend(std::coroutine_handle<> h)
{
    timer_ = std::make_unique<QTimer>();
    timer_->setSingleShot(true);
    QObject::connect(timer_.get(), &QTimer::timeout, [h] { h.resume(); });
    timer_->start(ms_);
}
