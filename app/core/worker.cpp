#include "core/worker.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// A few threads of their own, so that pure work never waits behind other pools' tasks; idle
// threads end soon, and with them what they kept (the JSON reader's buffers). The pool goes with
// the application (waiting for work still running), never at static destruction.
QThreadPool& pool()
{
    static QPointer<QThreadPool> p;
    if (!p) {
        p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 2, 3));
        p->setExpiryTimeout(10000);
    }
    return *p;
}

} // namespace

void detail::runOnWorker(std::function<void()> work) { pool().start(std::move(work)); }

detail::WorkerCall::~WorkerCall()
{
    if (!watcher_) return;
    watcher_->disconnect(); // `done` never runs now
    watcher_->deleteLater();
}

void detail::WorkerCall::start(std::function<void()> work, std::function<void()> done)
{
    auto* watcher = new QFutureWatcher<void>();
    watcher_ = watcher;
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher, std::move(done));
    watcher->setFuture(QtConcurrent::run(&pool(), std::move(work)));
}
