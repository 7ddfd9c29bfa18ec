// The console against the emulator over real HTTP, with the generated history scaled ×1, ×5 and
// ×20 and a fixed delay on every document-database request (as a hosted database adds): bytes on
// the wire per dashboard reload (and what the same replies weigh uncompressed), the longest stall
// of the UI thread during a reload, the console's CPU per dashboard, analytics and all-bookings
// load, and Mark as Paid over a large fee ledger.
//
// The emulator runs on a thread of its own behind a relay that counts the bytes it hands to the
// console, so that neither its work nor its CPU time is counted as the console's.
// Arguments: --delay_ms=N (default 100) besides Google Benchmark's own.

#include "core/deployment_settings.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/http.h"
#include "core/state/registry.h"
#include "core/task.h"
#include "core/theme.h"
#include "modules/analytics/analytics_controller.h"
#include "modules/auth/auth_controller.h"
#include "modules/bookings/bookings_controller.h"
#include "modules/dashboard/dashboard_controller.h"
#include "modules/settlements/settlements_controller.h"
#include "services/firestore_rest.h"

#include <emulator/emulator.h>
#include <emulator/history.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

namespace {

int gDelayMs = 100;

double residentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4096.0 / 1e6 : 0.0;
}

double processCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The emulator and the counting relay in front of it, on a thread of their own.
class Backend : public QThread {
public:
    explicit Backend(QByteArray seed) : seed_(std::move(seed)) {}
    ~Backend() override
    {
        quit();
        wait();
    }

    // Starts and waits until the relay listens; false when the emulator did not start.
    bool begin()
    {
        start();
        ready_.acquire();
        return port_ != 0;
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_)); }
    QString token() const { return token_; }
    QString uid() const { return uid_; }
    QString projectId() const { return projectId_; }
    QString apiKey() const { return apiKey_; }
    qint64 takeBytes() { return down_.exchange(0); }
    double cpuMs() const
    {
        clockid_t clock;
        timespec ts{};
        if (pthread_getcpuclockid(native_, &clock) != 0 || clock_gettime(clock, &ts) != 0) return 0;
        return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
    }

protected:
    void run() override
    {
        native_ = pthread_self();
        emu::Emulator emulator;
        QTcpServer relay;
        if (emulator.loadSeedJson(seed_) && emulator.listen(0) != 0 && relay.listen(QHostAddress::LocalHost)) {
            seed_ = {};
            uid_ = emulator.addUser(QStringLiteral("bench@miravonte.test"), QStringLiteral("bench-1"));
            token_ = emulator.idTokenFor(uid_);
            projectId_ = emulator.options().projectId;
            apiKey_ = emulator.options().apiKey;
            emulator.setFault(QStringLiteral("/v1/projects/"), emu::Emulator::Fault(200, gDelayMs, {}, -1, true));
            const quint16 target = emulator.baseUrl().port();
            QObject::connect(&relay, &QTcpServer::newConnection, &relay, [this, &relay, target] {
                while (QTcpSocket* client = relay.nextPendingConnection()) pipe(client, target);
            });
            port_ = relay.serverPort();
        } else {
            std::fprintf(stderr, "the emulator did not start: %s\n", qPrintable(emulator.lastError()));
        }
        ready_.release();
        if (port_) exec();
    }

private:
    void pipe(QTcpSocket* client, quint16 target)
    {
        auto* upstream = new QTcpSocket(client);
        QObject::connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] { upstream->write(client->readAll()); });
        QObject::connect(upstream, &QTcpSocket::connected, upstream, [client, upstream] { upstream->write(client->readAll()); });
        QObject::connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream] {
            const QByteArray data = upstream->readAll();
            down_ += data.size();
            client->write(data);
        });
        QObject::connect(upstream, &QTcpSocket::disconnected, client, [this, client, upstream] {
            const QByteArray data = upstream->readAll();
            down_ += data.size();
            client->write(data);
            client->disconnectFromHost();
        });
        QObject::connect(client, &QTcpSocket::disconnected, client, [client] { client->deleteLater(); });
        upstream->connectToHost(QHostAddress::LocalHost, target);
    }

    QByteArray seed_;
    QSemaphore ready_;
    quint16 port_ = 0;
    QString token_, uid_, projectId_, apiKey_;
    std::atomic<qint64> down_{0};
    pthread_t native_{};
};

std::unique_ptr<Backend> gBackend;
QByteArray gBackendKey;

// The backend for this seed (the previous one goes first: the largest history takes gigabytes).
Backend& backend(const QByteArray& key, const std::function<QByteArray()>& seed)
{
    if (gBackend && gBackendKey == key) return *gBackend;
    Registry::instance().resetForTesting();
    gBackend.reset();
    malloc_trim(0);
    gBackend = std::make_unique<Backend>(seed());
    gBackendKey = key;
    if (!gBackend->begin()) std::abort();
    auto& settings = DeploymentSettings::instance();
    settings.pointAllAt(gBackend->url());
    settings.projectId = gBackend->projectId();
    settings.apiKey = gBackend->apiKey();
    auto* auth = &Registry::instance().putPermanent<AuthController>([] { return new AuthController; });
    auth->idToken = gBackend->token();
    auth->uid = gBackend->uid();
    auth->tokenExpiry = QDateTime::currentDateTime().addSecs(6 * 3600);
    return *gBackend;
}

Backend& history(double scale)
{
    return backend("history" + QByteArray::number(scale), [scale] {
        emu::HistoryOptions options;
        options.scale = scale;
        return emu::historySeedJson(options);
    });
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Records the longest gap between turns of the UI thread's event loop while it lives, in wall
// time and in the thread's own CPU time (which a loaded machine's scheduling does not inflate).
// It wakes the loop every millisecond, which costs CPU of its own: loads whose CPU is counted
// run without it.
class StallProbe {
public:
    StallProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, clock_.restart());
            const double cpu = threadCpuMs();
            busiest_ = std::max(busiest_, cpu - cpu_);
            cpu_ = cpu;
        });
        clock_.start();
        cpu_ = threadCpuMs();
        timer_.start();
    }
    double longestMs() const { return double(longest_); }
    double busiestMs() const { return busiest_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
    double cpu_ = 0, busiest_ = 0;
};

// Measured loads: wall time, the console's CPU and bytes on the wire per load; then one more
// load, not counted, under the stall probe for the UI stall.
template <class Load>
void measure(benchmark::State& state, Backend& b, Load load)
{
    double cpu = 0, bytes = 0;
    for (auto _ : state) {
        b.takeBytes();
        const double cpu0 = processCpuMs() - b.cpuMs();
        QElapsedTimer wall;
        wall.start();
        load(state);
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        cpu += processCpuMs() - b.cpuMs() - cpu0;
        bytes += double(b.takeBytes());
    }
    double stall = 0, busy = 0;
    {
        StallProbe probe;
        load(state);
        stall = probe.longestMs();
        busy = probe.busiestMs();
    }
    const double n = double(state.iterations());
    state.counters["console_cpu_ms"] = cpu / n;
    state.counters["longest_stall_ms"] = stall;
    state.counters["longest_stall_cpu_ms"] = busy;
    state.counters["wire_MB"] = bytes / n / 1e6;
    state.counters["resident_MB"] = residentMb();
}

// What the same queries weigh when the console does not ask for compression.
struct Query {
    QString collection;
    ValueMap filters;
    QStringList select;
};
double uncompressedMb(Backend& b, const std::vector<Query>& queries)
{
    b.takeBytes();
    for (const auto& [collection, filters, select] : queries) {
        const nlohmann::ordered_json body{{"structuredQuery",
            FirestoreRest::buildStructuredQuery(collection, filters, std::nullopt, std::nullopt, false, select)}};
        const QUrl url(FirestoreRest::documentsBase() + QStringLiteral(":runQuery"));
        const HttpHeaders headers{{"Authorization", "Bearer " + b.token().toUtf8()}, {"Content-Type", "application/json"},
            {"Accept-Encoding", "identity"}};
        waitFor(Http::send("POST", url, headers, QByteArray::fromStdString(body.dump()),
                    {.maxBodyBytes = qint64(4) << 30, .changesData = false}),
            600000);
    }
    return double(b.takeBytes()) / 1e6;
}

ValueMap byType(const char* type) { return ValueMap{{QStringLiteral("bookingType"), QString::fromLatin1(type)}}; }

void BM_DashboardReload(benchmark::State& state)
{
    const double scale = double(state.range(0));
    Backend& b = history(scale);
    DashboardController c;
    measure(state, b, [&](benchmark::State& s) {
        waitFor(c.loadDashboard(), 600000);
        if (!c.errorText().isEmpty()) s.SkipWithError(qPrintable(c.errorText()));
    });
    state.counters["uncompressed_MB"] = uncompressedMb(b,
        {{QStringLiteral("doctors"), {}, DashboardFigures::doctorFields()},
            {QStringLiteral("bookings"), byType("appointment"), DashboardFigures::appointmentFields()},
            {QStringLiteral("bookings"), byType("ambulance"), DashboardFigures::ambulanceFields()}});
}
BENCHMARK(BM_DashboardReload)->Arg(1)->Arg(5)->Arg(20)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_AnalyticsLoad(benchmark::State& state)
{
    Backend& b = history(double(state.range(0)));
    AnalyticsController c;
    measure(state, b, [&](benchmark::State& s) {
        waitFor(c.loadAll(), 600000);
        if (!c.errorText().isEmpty()) s.SkipWithError(qPrintable(c.errorText()));
    });
}
BENCHMARK(BM_AnalyticsLoad)->Arg(1)->Arg(5)->Arg(20)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_AllBookingsLoad(benchmark::State& state)
{
    Backend& b = history(double(state.range(0)));
    BookingsController c;
    measure(state, b, [&](benchmark::State& s) {
        waitFor(c.loadBookings(), 600000);
        if (!c.errorText().isEmpty()) s.SkipWithError(qPrintable(c.errorText()));
    });
    state.counters["bookings"] = double(c.bookings().size());
}
BENCHMARK(BM_AllBookingsLoad)->Arg(1)->Arg(5)->Arg(20)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// Resident memory while the all-bookings records are held and after their page closed (the
// controller deleted and the heap given back as a route change does), over the level before.
void BM_ResidentAfterAllBookingsClose(benchmark::State& state)
{
    history(double(state.range(0)));
    double open = 0, kept = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const double before = residentMb();
        auto* c = new BookingsController;
        waitFor(c->loadBookings(), 600000);
        open = residentMb() - before;
        delete c;
        trimHeapSoon();
        QEventLoop settle;
        QTimer::singleShot(1000, &settle, &QEventLoop::quit);
        settle.exec(); // the deferred deletes, then the trim on its worker
        kept = residentMb() - before;
    }
    state.counters["open_MB"] = open;
    state.counters["kept_after_close_MB"] = kept;
}
BENCHMARK(BM_ResidentAfterAllBookingsClose)->Arg(1)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);

// Resident memory while the analytics page holds a load (a moment after it), over the level
// before the page opened.
void BM_ResidentAfterAnalyticsLoad(benchmark::State& state)
{
    history(double(state.range(0)));
    double held = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const double before = residentMb();
        auto* c = new AnalyticsController;
        waitFor(c->loadAll(), 600000);
        QEventLoop settle;
        QTimer::singleShot(1000, &settle, &QEventLoop::quit);
        settle.exec(); // what the load freed on workers, then any trim
        held = residentMb() - before;
        delete c;
    }
    state.counters["held_after_load_MB"] = held;
}
BENCHMARK(BM_ResidentAfterAnalyticsLoad)->Arg(1)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);

// A fee ledger of 100,000 entries over 200 doctors; each iteration pays the doctor with the
// largest balance (the balances reload that follows runs on, unmeasured).
QByteArray ledgerSeed()
{
    QJsonObject ledger;
    for (int i = 0; i < 100000; ++i) {
        const int doctor = i % 200;
        ledger.insert(QStringLiteral("l%1").arg(i),
            QJsonObject{{"doctorId", QStringLiteral("doc%1").arg(doctor)}, {"doctorName", QStringLiteral("Dr. %1").arg(doctor)},
                {"type", "credit"}, {"amount", 500 + i % 7}, {"reason", "Consultation"}});
    }
    return QJsonDocument(QJsonObject{{"collections", QJsonObject{{"doctor_fee_ledger", ledger}}}}).toJson(QJsonDocument::Compact);
}

void BM_MarkAsPaid(benchmark::State& state)
{
    Backend& b = backend("ledger", ledgerSeed);
    auto* c = new SettlementsController;
    double cpu = 0, wholeRead = 0, doctorLedgerRead = 0;
    for (auto _ : state) {
        QElapsedTimer read;
        read.start();
        waitFor(c->loadBalances(), 600000); // the whole ledger: what the check read before
        wholeRead += double(read.elapsed());
        if (c->balances().isEmpty()) {
            state.SkipWithError("no balance to pay");
            break;
        }
        const DoctorBalance balance = c->balances().first();
        QElapsedTimer doctorRead;
        doctorRead.start();
        waitFor(FirestoreRest::queryCollection(QStringLiteral("doctor_fee_ledger"), b.token(),
                    ValueMap{{QStringLiteral("doctorId"), balance.doctorId}}),
            600000); // the check's read alone
        doctorLedgerRead += double(doctorRead.elapsed());
        const double cpu0 = processCpuMs() - b.cpuMs();
        QElapsedTimer wall;
        wall.start();
        QString failure;
        try {
            waitFor(c->markAsPaid(balance, QStringLiteral("UTR123"),
                                  QStringLiteral("batch_%1").arg(QDateTime::currentMSecsSinceEpoch())),
                    600000);
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        cpu += processCpuMs() - b.cpuMs() - cpu0;
        if (!failure.isEmpty()) {
            state.SkipWithError(qPrintable(failure));
            break;
        }
    }
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["console_cpu_ms"] = cpu / n;
    state.counters["whole_ledger_read_ms"] = wholeRead / n;
    state.counters["doctor_ledger_read_ms"] = doctorLedgerRead / n;
    delete c;
}
BENCHMARK(BM_MarkAsPaid)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--delay_ms=", 11) == 0) gDelayMs = std::atoi(argv[i] + 11);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    // The emulator builds a whole reply before its first byte (the hosted service streams it):
    // at the largest history that takes longer than the console's inactivity limit.
    Http::setInactivityLimit(std::chrono::minutes(10));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Registry::instance().resetForTesting();
    gBackend.reset();
    return 0;
}
