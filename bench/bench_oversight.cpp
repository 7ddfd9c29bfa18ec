// Dashboard and analytics over the generated history scaled to about 50,000 bookings (with
// 12,500 patients): every analytics figure of a period, a period switch with the chart update,
// the dashboard's counting, and the memory the loaded analytics records keep.

#include "core/deployment_settings.h"
#include "core/state/registry.h"
#include "core/task.h"
#include "core/theme.h"
#include "modules/analytics/analytics_controller.h"
#include "modules/analytics/analytics_screen.h"
#include "modules/dashboard/dashboard_figures.h"
#include "services/firestore_rest.h"

#include <emulator/emulator.h>
#include <emulator/history.h>

#include <QApplication>
#include <QChartView>
#include <QFile>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>

namespace {

struct Loaded {
    std::vector<ValueMap> appointments, ambulanceBookings, labBookings, patients, ambulances, airQueries, doctors, ledger;
};

emu::Emulator* gEmulator = nullptr;
QString gToken;

// Resident memory in bytes.
double residentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4096.0 : 0.0;
}

std::vector<ValueMap> query(const char* collection, const char* key = nullptr, const char* value = nullptr)
{
    ValueMap filters;
    if (key) filters.set(QString::fromLatin1(key), QString::fromLatin1(value));
    return waitFor(FirestoreRest::queryCollection(QString::fromLatin1(collection), gToken, filters), 120000);
}

Loaded load()
{
    Loaded l;
    l.appointments = query("bookings", "bookingType", "appointment");
    l.ambulanceBookings = query("bookings", "bookingType", "ambulance");
    l.labBookings = query("bookings", "bookingType", "lab");
    l.patients = query("users", "role", "patient");
    l.ambulances = query("ambulances");
    l.airQueries = query("air_ambulance_queries");
    l.doctors = query("doctors");
    l.ledger = query("doctor_fee_ledger");
    return l;
}

Analytics::AnalyticsData reduce(const Loaded& l)
{
    return Analytics::AnalyticsData::fromDocs(l.appointments, l.ambulanceBookings, l.labBookings, l.patients, l.ambulances,
                                              l.airQueries, l.doctors, l.ledger);
}

const Loaded& loaded()
{
    static const Loaded l = load();
    return l;
}

const Analytics::AnalyticsData& data()
{
    static const Analytics::AnalyticsData d = reduce(loaded());
    return d;
}

void BM_AnalyticsMetricsOfAPeriod(benchmark::State& state)
{
    const auto period = Analytics::Period(state.range(0));
    const Analytics::AnalyticsData& d = data();
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        const Analytics::Buckets b = Analytics::bucketsAt(period, now);
        benchmark::DoNotOptimize(Analytics::overview(d, now));
        benchmark::DoNotOptimize(Analytics::revenueTrend(d, b));
        benchmark::DoNotOptimize(Analytics::bookingVolume(d, b));
        benchmark::DoNotOptimize(Analytics::doctorStats(d, QStringLiteral("bookings"), true));
        benchmark::DoNotOptimize(Analytics::patientGrowth(d, b));
        benchmark::DoNotOptimize(Analytics::ambulanceStats(d));
        benchmark::DoNotOptimize(Analytics::ambulanceTripTrend(d, b));
        benchmark::DoNotOptimize(Analytics::labStats(d));
        benchmark::DoNotOptimize(Analytics::labTrend(d, b));
        benchmark::DoNotOptimize(Analytics::airStats(d));
    }
    state.counters["bookings"] =
        double(d.appointments.size() + d.ambulanceBookings.size() + d.labBookings.size());
}
BENCHMARK(BM_AnalyticsMetricsOfAPeriod)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Reducing a load's replies to the records the figures read (once per load).
void BM_ReduceLoadedReplies(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(reduce(loaded()));
}
BENCHMARK(BM_ReduceLoadedReplies)->Unit(benchmark::kMillisecond);

// A period chip pressed on the shown page: every figure recomputed and every chart redrawn.
void BM_PeriodSwitchWithCharts(benchmark::State& state)
{
    auto& c = Registry::instance().put<AnalyticsController>([] { return new AnalyticsController; });
    AnalyticsScreen screen;
    screen.resize(1280, 2000);
    screen.show();
    c.setDataForTesting(data());
    c.errorText.set(QString());
    c.isLoading.set(false);
    QCoreApplication::processEvents();
    const QList<QChartView*> views = screen.findChildren<QChartView*>();
    const char* periods[] = {"daily", "weekly", "monthly"};
    int i = 0;
    for (auto _ : state) {
        c.period.set(QString::fromLatin1(periods[i++ % 3]));
        for (QChartView* v : views) benchmark::DoNotOptimize(v->grab());
    }
    state.counters["charts"] = double(views.size());
}
BENCHMARK(BM_PeriodSwitchWithCharts)->Unit(benchmark::kMillisecond);

void BM_DashboardCounting(benchmark::State& state)
{
    const Loaded& l = loaded();
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        benchmark::DoNotOptimize(DashboardFigures::countDoctors(l.doctors));
        benchmark::DoNotOptimize(DashboardFigures::computeBookings(l.appointments, l.ambulanceBookings, now));
    }
    state.counters["appointments"] = double(l.appointments.size());
}
BENCHMARK(BM_DashboardCounting)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    benchmark::Initialize(&argc, argv);

    emu::Emulator emulator;
    emu::HistoryOptions history;
    history.scale = 5.0;
    if (!emulator.loadSeedJson(emu::historySeedJson(history)) || emulator.listen(0) == 0) {
        std::fprintf(stderr, "the emulator did not start: %s\n", qPrintable(emulator.lastError()));
        return 1;
    }
    auto& settings = DeploymentSettings::instance();
    settings.pointAllAt(emulator.baseUrl());
    settings.projectId = emulator.options().projectId;
    settings.apiKey = emulator.options().apiKey;
    gEmulator = &emulator;
    gToken = emulator.idTokenFor(emulator.addUser(QStringLiteral("bench@miravonte.test"), QStringLiteral("bench-1")));

    // Memory the analytics page keeps after a load: the replies are reduced and dropped.
    malloc_trim(0);
    const double before = residentBytes();
    Analytics::AnalyticsData kept;
    {
        const Loaded replies = load();
        kept = reduce(replies);
    }
    malloc_trim(0);
    const double after = residentBytes();
    std::printf("analytics records kept after a load: %.1f MB over the baseline (%zu appointments)\n",
                (after - before) / 1e6, kept.appointments.size());

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Registry::instance().resetForTesting();
    return 0;
}
