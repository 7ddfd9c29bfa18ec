/*
 * Folds a burst of calls into one delayed malloc_trim, using a flag and a single-shot timer.
 */
#include "core/heap.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
constexpr int kTrimDelayMs = 300;
bool gPending = false;
} // namespace

void trimHeapSoon()
{
#if defined(__GLIBC__)
    if (gPending || !QCoreApplication::instance()) return;
    gPending = true;
    QTimer::singleShot(kTrimDelayMs, QCoreApplication::instance(), [] {
        // Cleared before the trim is queued, so a call during it schedules another.
        gPending = false;
        QThreadPool::globalInstance()->start([] { malloc_trim(0); });
    });
#endif
}
