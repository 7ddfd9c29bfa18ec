// The call-centre queue with 5,000 bookings: filtering per keystroke (budget ≤ 5 ms) and
// opening the queue view with its first paint once the data is there (budget ≤ 150 ms).
#include "modules/call_centre/call_centre_controller.h"
#include "modules/call_centre/widgets/call_queue.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// Builds n bookings, newest first. Names, statuses and addresses come from short lists that repeat
// at different periods, so the mix is the same on each run and only the times follow the clock.
// Booking 23 is accepted, called in by Ravi Nair for Anita Reddy, and created 23 minutes before
// start.
QList<CallBookingModel> bookings(int n)
{
    static const QStringList first{"Priya", "Arjun", "Meera", "Ravi", "Lakshmi", "Suresh", "Anita", "Kiran", "Deepa", "Mohan"};
    static const QStringList last{"Iyer", "Rao", "Nair", "Reddy", "Gowda", "Shetty", "Menon", "Kulkarni"};
    static const QStringList statuses{"requested", "offered", "accepted", "en_route", "completed", "cancelled", "draft"};
    QList<CallBookingModel> out;
    const QDateTime start = QDateTime::currentDateTime();
    for (int i = 0; i < n; ++i) {
        CallBookingModel b;
        b.id = QStringLiteral("bk%1").arg(i);
        // References count down as i rises, so the newest booking has the highest number: of
        // 5,000, booking 0 is CB5000 and the last is CB1.
        b.bookingReference = QStringLiteral("CB%1").arg(n - i);
        b.status = statuses[i % statuses.size()];
        b.callerName = first[i % 10] + u' ' + last[(i / 10) % 8];
        b.patientName = first[(i + 3) % 10] + u' ' + last[(i / 7) % 8];
        b.callerPhone = QStringLiteral("+91 98450 %1").arg(10000 + i);
        b.pickupAddress = QStringLiteral("%1th Cross, Koramangala, Bengaluru").arg(i % 40);
        b.createdAt = start.addSecs(-60 * i);
        out.append(b);
    }
    return out;
}

void BM_QueueFilter(benchmark::State& state)
{
    CallCentreController c;
    c.callBookings.set(bookings(5000));
    c.queueStatusFilter.set(QStringLiteral("active"));
    const QStringList typed{"p", "pr", "pri", "priy", "priya", "priya i"};
    int i = 0;
    for (auto _ : state) {
        // The text changes before each call, so no call repeats the previous query; after the
        // sixth text it starts again at p.
        c.queueSearch.set(typed[i++ % typed.size()]);
        benchmark::DoNotOptimize(c.filteredBookings());
    }
}
BENCHMARK(BM_QueueFilter)->Unit(benchmark::kMillisecond);

void BM_QueueOpen(benchmark::State& state)
{
    CallCentreController c;
    c.callBookings.set(bookings(5000));
    c.queueStatusFilter.set(QStringLiteral("all"));
    QImage target(1050, 650, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The view is built and destroyed inside the loop, so both count towards the time; the
        // bookings were set beforehand and do not.
        CallQueueView view(&c, {});
        view.resize(1050, 650);
        view.show();
        // Handles the events that showing the view posted, so that render() draws it in its shown
        // state.
        QCoreApplication::processEvents();
        QPainter p(&target);
        view.render(&p);
        p.end();
    }
}
BENCHMARK(BM_QueueOpen)->Unit(benchmark::kMillisecond);

} // namespace
