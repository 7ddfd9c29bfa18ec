// The all-bookings and reception lists over the emulator's generated history (8,016 appointments)
// and a 50,000-booking copy of it: a decoded reply to the first paint, one search keystroke or
// status chip, the desk's "All bookings" of one doctor, and a reload of the same records.

#include "core/deployment_settings.h"
#include "core/task.h"
#include "core/theme.h"
#include "models/admin_booking_model.h"
#include "services/firestore_rest.h"
#include "widgets/booking_list.h"
#include "widgets/list_page.h"

#include <emulator/emulator.h>
#include <emulator/history.h>

#include <QApplication>
#include <QFile>
#include <QScrollBar>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>

namespace {

std::vector<ValueMap> gAppointments, gLarge;

double residentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4096.0 : 0.0;
}

// What the controllers do with a reply: one record per document, ordered by the instant.
QList<AdminBookingModel> decode(const std::vector<ValueMap>& docs)
{
    QList<AdminBookingModel> list;
    list.reserve(qsizetype(docs.size()));
    for (const ValueMap& doc : docs) list.append(AdminBookingModel::fromMap(doc, doc.get(QStringLiteral("id")).text()));
    sortByInstant(list);
    return list;
}

// A booking list page as the all-bookings page (or the desk's All bookings tab) builds it.
struct Shown {
    explicit Shown(bool desk)
    {
        page = new ListPage({.prefix = QStringLiteral("bench"), .searchHint = QString(), .emptyIcon = QString()});
        model = new BookingListModel(page);
        rows = new BookingFilterProxy(model, page);
        BookingCard::Look look{
            .prefix = QStringLiteral("bench"), .dateWidth = desk ? 92 : 80, .desk = desk, .phoneOf = {}};
        if (desk) look.phoneOf = [](const QString& id) { return id.endsWith(u'7') ? QStringLiteral("9812345670") : QString(); };
        page->setRows(rows, new CardDelegate(BookingCard::rowCard(std::make_shared<BookingCard>(rows, look)), page));
        page->resize(1060, 620);
        page->showRows();
        page->show();
        QApplication::processEvents();
    }
    ~Shown() { delete page; }
    void filter(const QString& status, const QString& search)
    {
        rows->setFilter(BookingFilter(status, search, true, std::nullopt, std::nullopt));
        page->setCount(QString::number(rows->rowCount()) + QStringLiteral(" bookings"));
    }
    void paint()
    {
        QApplication::processEvents(); // the delayed layout
        page->view()->viewport()->repaint();
    }
    ListPage* page;
    BookingListModel* model;
    BookingFilterProxy* rows;
};

const std::vector<ValueMap>& docsOf(int which) { return which == 0 ? gAppointments : gLarge; }

// Arg 0: the generated history's appointments; 1: the 50,000-booking copy.
void BM_AllBookings_DecodedReplyToFirstPaint(benchmark::State& state)
{
    Shown shown(false);
    const std::vector<ValueMap>& docs = docsOf(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        shown.model->setRecords({});
        shown.paint();
        state.ResumeTiming();
        shown.model->setRecords(decode(docs));
        shown.filter(QStringLiteral("all"), QString());
        shown.paint();
    }
    state.counters["bookings"] = double(shown.rows->rowCount());
}
BENCHMARK(BM_AllBookings_DecodedReplyToFirstPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arg 0: one more letter in the search box, then one less; 1: a status chip and back; 2: a new
// two-letter search each time, so that the rows shown are new ones, drawn without cached texts.
void BM_AllBookings_KeystrokeOrChip(benchmark::State& state)
{
    Shown shown(false);
    const QList<AdminBookingModel> list = decode(gAppointments);
    shown.model->setRecords(list);
    shown.filter(QStringLiteral("all"), QStringLiteral("r"));
    shown.paint();
    QStringList searches;
    for (const AdminBookingModel& b : list) {
        const QString name = b.patientName.toLower();
        for (int i = 0; i + 2 <= name.size(); ++i)
            if (name.at(i).isLetter() && name.at(i + 1).isLetter() && !searches.contains(name.mid(i, 2)))
                searches.append(name.mid(i, 2));
    }
    const int mode = int(state.range(0));
    bool flip = false;
    qsizetype next = 0;
    for (auto _ : state) {
        flip = !flip;
        if (mode == 1)
            shown.filter(flip ? QStringLiteral("pending") : QStringLiteral("all"), QStringLiteral("r"));
        else if (mode == 2)
            shown.filter(QStringLiteral("all"), searches.at(next++ % searches.size()));
        else
            shown.filter(QStringLiteral("all"), flip ? QStringLiteral("ra") : QStringLiteral("r"));
        shown.paint();
    }
    state.counters["bookings"] = double(gAppointments.size());
    if (mode == 2) state.counters["searches"] = double(std::min<qsizetype>(next, searches.size()));
}
BENCHMARK(BM_AllBookings_KeystrokeOrChip)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The desk's "All bookings" tab with every appointment as the one doctor's.
void BM_Reception_AllBookingsOfOneDoctor(benchmark::State& state)
{
    Shown shown(true);
    for (auto _ : state) {
        state.PauseTiming();
        shown.model->setRecords({});
        shown.paint();
        state.ResumeTiming();
        shown.model->setRecords(decode(gAppointments));
        shown.rows->setFilter(BookingFilter(QStringLiteral("all"), QString(), false, std::nullopt, std::nullopt));
        shown.paint();
    }
    state.counters["bookings"] = double(shown.rows->rowCount());
}
BENCHMARK(BM_Reception_AllBookingsOfOneDoctor)->Unit(benchmark::kMillisecond);

// A reload that brings back the same records, scrolled halfway down: applied and painted.
void BM_AllBookings_ReloadOfTheSameRecords(benchmark::State& state)
{
    Shown shown(false);
    const QList<AdminBookingModel> list = decode(gAppointments);
    shown.model->setRecords(list);
    shown.filter(QStringLiteral("all"), QString());
    shown.paint();
    QScrollBar* bar = shown.page->view()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int at = bar->value();
    int resets = 0;
    QObject::connect(shown.rows, &QAbstractItemModel::modelReset, [&] { ++resets; });
    for (auto _ : state) {
        shown.model->setRecords(list);
        shown.paint();
    }
    if (bar->value() != at || resets != 0) state.SkipWithError("the reload lost the place");
    state.counters["bookings"] = double(list.size());
}
BENCHMARK(BM_AllBookings_ReloadOfTheSameRecords)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    benchmark::Initialize(&argc, argv);

    emu::Emulator emulator;
    if (!emulator.loadSeedJson(emu::historySeedJson()) || emulator.listen(0) == 0) {
        std::fprintf(stderr, "the emulator did not start: %s\n", qPrintable(emulator.lastError()));
        return 1;
    }
    auto& settings = DeploymentSettings::instance();
    settings.pointAllAt(emulator.baseUrl());
    settings.projectId = emulator.options().projectId;
    settings.apiKey = emulator.options().apiKey;
    const QString token = emulator.idTokenFor(emulator.addUser(QStringLiteral("bench@miravonte.test"), QStringLiteral("bench-1")));
    ValueMap filters;
    filters.set(QStringLiteral("bookingType"), QStringLiteral("appointment"));
    gAppointments = waitFor(FirestoreRest::queryCollection(QStringLiteral("bookings"), token, filters, std::nullopt,
                                                           QStringLiteral("date"), true),
                            120000);
    for (int copy = 0; gLarge.size() < 50000; ++copy)
        for (const ValueMap& doc : gAppointments) {
            if (gLarge.size() == 50000) break;
            ValueMap d = doc;
            d.set(QStringLiteral("id"), doc.get(QStringLiteral("id")).text() + QStringLiteral("_") + QString::number(copy));
            gLarge.push_back(std::move(d));
        }

    // Memory the shown page keeps for the history's appointments, over the page without rows.
    {
        Shown shown(false);
        malloc_trim(0);
        const double before = residentBytes();
        shown.model->setRecords(decode(gAppointments));
        shown.filter(QStringLiteral("all"), QString());
        shown.paint();
        malloc_trim(0);
        std::printf("all bookings, %zu appointments shown: %.1f MB over the page without rows\n", gAppointments.size(),
                    (residentBytes() - before) / 1e6);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
