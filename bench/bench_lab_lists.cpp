// The lab-bookings and laboratories lists with 10,000 records: the search and status filter per
// keystroke, and opening the bookings list (rows built for what is in view).

#include "modules/labs/lab_booking_row.h"
#include "modules/labs/labs_controller.h"
#include "widgets/row_list.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRecords = 10000;

// Zero-padding i gives ids and phone numbers a fixed width: record 42 becomes bk_lab_00042 and
// 9800000042. The number after the name keeps patients distinct although five base names repeat.
QList<LabBookingModel> bookings()
{
    static const QStringList names{"Aarav Sharma", "Lakshmi Narayan", "Rohan Gokhale", "Anjali George", "Mohammed Rafi"};
    QList<LabBookingModel> out;
    for (int i = 0; i < kRecords; ++i) {
        LabBookingModel b;
        b.id = QStringLiteral("bk_lab_%1").arg(i, 5, 10, QLatin1Char('0'));
        b.patientName = names[i % names.size()] + QStringLiteral(" ") + QString::number(i);
        b.contactNumber = QStringLiteral("98%1").arg(i, 8, 10, QLatin1Char('0'));
        b.status = LabStatus::filterWords()[i % LabStatus::filterWords().size()];
        b.labCustomUID = QStringLiteral("LB%1").arg(i % 40);
        out.append(b);
    }
    return out;
}

QList<LabModel> labs()
{
    QList<LabModel> out;
    for (int i = 0; i < kRecords; ++i) {
        LabModel l;
        l.id = QStringLiteral("lab_%1").arg(i);
        l.customUID = QStringLiteral("LB%1").arg(i + 1);
        l.name = QStringLiteral("Diagnostics Centre %1").arg(i);
        l.district = i % 2 ? QStringLiteral("Pune") : QStringLiteral("Bengaluru Urban");
        out.append(l);
    }
    return out;
}

void BM_FilterBookings(benchmark::State& state)
{
    LabsController c;
    c.labBookings.set(bookings());
    // The benchmark argument picks the case: 0 searches across all statuses, 1 narrows the search
    // to pending as well.
    c.statusFilter.set(state.range(0) ? QStringLiteral("pending") : QStringLiteral("all"));
    // One record in five, 2,000 in all, is named Rohan; this lower-case text finds them only if
    // the filter ignores case.
    c.bookingSearchText.set(QStringLiteral("rohan"));
    for (auto _ : state) benchmark::DoNotOptimize(c.filteredBookings());
}
BENCHMARK(BM_FilterBookings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FilterLabs(benchmark::State& state)
{
    LabsController c;
    c.labs.set(labs());
    // Ignoring case, 111 of the ids LB1 to LB10000 contain this text: LB12, LB120 to LB129 and
    // LB1200 to LB1299.
    c.searchText.set(QStringLiteral("lb12"));
    for (auto _ : state) benchmark::DoNotOptimize(c.filteredLabs());
}
BENCHMARK(BM_FilterLabs)->Unit(benchmark::kMillisecond);

// Building the rows of a 10,000-booking list in a 1280×720 window's list area.
void BM_OpenBookingList(benchmark::State& state)
{
    LabsController c;
    const QList<LabBookingModel> list = bookings();
    // Declared after the controller and the list so that it is destroyed before them: rows are
    // given a pointer to c, and the row factory captures both by reference.
    RowList rows(LabBookingRow::kHeight);
    rows.resize(1000, 560);
    rows.show();
    for (auto _ : state) {
        rows.reset(int(list.size()), [&](int i) { return new LabBookingRow(&c, list[i]); });
        // No event loop runs here, so widgets released with deleteLater would pile up over the
        // iterations. Sending their delete events each round destroys them, and that cost is part
        // of the measured time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["rowsBuilt"] = rows.builtCount();
}
BENCHMARK(BM_OpenBookingList)->Unit(benchmark::kMillisecond);

} // namespace
