// miravonte-emulator: serves the local stand-ins of the hosted services until killed.

#include <emulator/emulator.h>
#include <emulator/history.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Kept at file scope because a signal handler receives nothing but the signal number. The handler
// writes to end 1 and the event loop watches end 0.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write() are allowed, so it
// passes on one byte and leaves the real work to the notifier. The byte's value carries no
// meaning.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

// SIGTERM and SIGINT end the event loop (through a socket pair, as handlers may do little).
void quitOnSignals(QCoreApplication& app)
{
    // Without the pair no handler is installed, so both signals keep their default action and end
    // the process directly.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    // The application object is the parent and so owns the notifier, which needs no delete here.
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char c;
        // Takes the byte out of the socket; while it stayed unread, the descriptor would remain
        // readable and the notifier would keep firing.
        [[maybe_unused]] const auto n = ::read(signalPipe[0], &c, 1);
        QCoreApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // Lets system calls that the signal interrupts resume where the system supports it, instead of
    // failing with EINTR in code that does not expect it.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

}  // namespace
#else
namespace {
// Without Unix signals nothing is installed, and the platform's default way of ending the process
// applies.
void quitOnSignals(QCoreApplication&) {}
}  // namespace
#endif

// Parses and checks the options, seeds the emulator, opens the port, then runs the event loop.
// Exit status 2 means a bad option value caught here and 1 a seed or listen failure; otherwise the
// event loop's own status is returned. The platform variable has to be set before the application
// object is built, since that is when Qt picks its platform plugin.
int main(int argc, char** argv)
{
    // A GUI application object without a screen: map tiles carry text labels.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("miravonte-emulator"));

    // A default-constructed set of options supplies the fallback values, so they are defined in
    // one place and --help shows them.
    const emu::Emulator::Options defaults;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-ins of the hosted services, on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port to listen on (0 = any free port)."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption seedOpt(QStringLiteral("seed"), QStringLiteral("Seed file."), QStringLiteral("FILE"), emu::Emulator::demoSeedPath());
    const QCommandLineOption projectOpt(QStringLiteral("project"), QStringLiteral("Project id."), QStringLiteral("ID"), defaults.projectId);
    const QCommandLineOption keyOpt(QStringLiteral("api-key"), QStringLiteral("Web API key."), QStringLiteral("KEY"), defaults.apiKey);
    const QCommandLineOption bucketOpt(QStringLiteral("bucket"), QStringLiteral("File store bucket."), QStringLiteral("NAME"), defaults.bucket);
    const QCommandLineOption notifyOpt(QStringLiteral("notify-secret"), QStringLiteral("Notification server secret (x-api-secret)."), QStringLiteral("S"), defaults.notifySecret);
    const QCommandLineOption smsOpt(QStringLiteral("sms-key"), QStringLiteral("SMS gateway bearer key."), QStringLiteral("K"), defaults.smsKey);
    const QCommandLineOption driversOpt(QStringLiteral("drivers-client"), QStringLiteral("Scripted drivers' client: on or off."), QStringLiteral("on|off"), QStringLiteral("on"));
    const QCommandLineOption paceOpt(QStringLiteral("drivers-pace"), QStringLiteral("Drivers' client speed: script seconds per real second."), QStringLiteral("X"), QStringLiteral("1"));
    const QCommandLineOption stepOpt(QStringLiteral("drivers-step"), QStringLiteral("Script seconds between two trip statuses."), QStringLiteral("S"), QStringLiteral("30"));
    const QCommandLineOption clockOpt(QStringLiteral("clock-offset"), QStringLiteral("Seconds added to the real clock."), QStringLiteral("S"), QStringLiteral("0"));
    const QCommandLineOption shareOpt(QStringLiteral("share-secret"), QStringLiteral("Secret of the location-share links."), QStringLiteral("S"), defaults.shareSecret);
    const QCommandLineOption historyOpt(QStringLiteral("history"), QStringLiteral("Add fourteen months of generated platform history."));
    const QCommandLineOption historySeedOpt(QStringLiteral("history-seed"), QStringLiteral("Seed of the generated history."), QStringLiteral("N"), QString::number(emu::HistoryOptions{}.seed));
    const QCommandLineOption historyScaleOpt(QStringLiteral("history-scale"), QStringLiteral("Size of the generated history (1 = about 10,000 bookings)."), QStringLiteral("X"), QStringLiteral("1"));
    // One option a line, so that each service adds its own.
    parser.addOption(portOpt);
    parser.addOption(seedOpt);
    parser.addOption(projectOpt);
    parser.addOption(keyOpt);
    parser.addOption(bucketOpt);
    parser.addOption(shareOpt);
    parser.addOption(historyOpt);
    parser.addOption(historySeedOpt);
    parser.addOption(historyScaleOpt);
    parser.addOption(notifyOpt);
    parser.addOption(smsOpt);
    parser.addOption(driversOpt);
    parser.addOption(paceOpt);
    parser.addOption(stepOpt);
    parser.addOption(clockOpt);
    // Handles --help and unknown options by itself and exits the process, so the code below sees
    // only options registered above.
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOpt).toUInt(&ok);
    // toUInt fails on text such as "abc" or "-1", while "70000" parses and is caught by the range
    // test. After this the cast to quint16 before listening cannot lose bits.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "miravonte-emulator: bad --port %s\n", qPrintable(parser.value(portOpt)));
        return 2;
    }

    emu::Emulator::Options options;
    options.projectId = parser.value(projectOpt);
    options.apiKey = parser.value(keyOpt);
    options.bucket = parser.value(bucketOpt);
    // Secrets may come from the environment instead, which other local users cannot read.
    const auto secret = [&](const QCommandLineOption& option, const char* variable) {
        // The order is command line, then environment, then built-in default. A variable that is
        // set but empty still counts as set and yields an empty secret, with which the
        // notification server, SMS gateway or share page refuses its callers.
        if (!parser.isSet(option) && qEnvironmentVariableIsSet(variable)) return qEnvironmentVariable(variable);
        return parser.value(option);
    };
    options.shareSecret = secret(shareOpt, "MIRAVONTE_EMULATOR_SHARE_SECRET");
    options.notifySecret = secret(notifyOpt, "MIRAVONTE_EMULATOR_NOTIFY_SECRET");
    options.smsKey = secret(smsOpt, "MIRAVONTE_EMULATOR_SMS_KEY");
    emu::DriversClientOptions drivers;
    bool paceOk = false, stepOk = false, clockOk = false;
    drivers.pace = parser.value(paceOpt).toDouble(&paceOk);
    drivers.tripStepSeconds = parser.value(stepOpt).toInt(&stepOk);
    const qint64 clockOffset = parser.value(clockOpt).toLongLong(&clockOk);
    const QString driversMode = parser.value(driversOpt);
    // The four values share one message. A pace or step of zero is refused along with negative
    // ones, but a negative clock offset is accepted and sets the emulator's clock back.
    if (!paceOk || drivers.pace <= 0 || !stepOk || drivers.tripStepSeconds <= 0 || !clockOk
        || (driversMode != u"on" && driversMode != u"off")) {
        std::fprintf(stderr, "miravonte-emulator: bad --drivers-client, --drivers-pace, --drivers-step or --clock-offset\n");
        return 2;
    }
    emu::Emulator emulator(options);
    // The offset is in place before any seed is loaded or any request is answered.
    emulator.advanceClock(clockOffset);
    // An empty --seed value skips this step and starts without a seed file; leaving the option out
    // loads the demo seed.
    if (!parser.value(seedOpt).isEmpty() && !emulator.loadSeed(parser.value(seedOpt))) {
        std::fprintf(stderr, "miravonte-emulator: %s\n", qPrintable(emulator.lastError()));
        return 1;
    }
    // The history seed and scale are parsed only here, so a bad value for either goes unnoticed
    // unless --history is given too.
    if (parser.isSet(historyOpt)) {
        emu::HistoryOptions history;
        bool seedOk = false, scaleOk = false;
        history.seed = parser.value(historySeedOpt).toUInt(&seedOk);
        history.scale = parser.value(historyScaleOpt).toDouble(&scaleOk);
        // The range is written as a negated "inside" test so that NaN is refused as well:
        // comparisons with NaN are false, and the negation turns that into an error. A scale of
        // 100 passes, 0 does not.
        if (!seedOk || !scaleOk || !(history.scale > 0 && history.scale <= 100)) {
            std::fprintf(stderr, "miravonte-emulator: bad --history-seed or --history-scale\n");
            return 2;
        }
        if (!emulator.loadSeedJson(emu::historySeedJson(history))) {
            std::fprintf(stderr, "miravonte-emulator: %s\n", qPrintable(emulator.lastError()));
            return 1;
        }
    }
    const quint16 bound = emulator.listen(quint16(port));
    // Port 0 asks for any free port, but the result is the port really bound, so 0 here can only
    // mean failure.
    if (bound == 0) {
        std::fprintf(stderr, "miravonte-emulator: %s\n", qPrintable(emulator.lastError()));
        return 1;
    }
    std::printf("listening on %s\n", qPrintable(emulator.baseUrl().toString()));
    // Output to a pipe is fully buffered, so without the flush a parent process waiting for this
    // line, its way to learn a port chosen by the system, would not see it.
    std::fflush(stdout);

    // Started only once the port is open and the address has been printed.
    if (driversMode == u"on") emulator.startDriversClient(drivers);
    // A signal that comes before this call ends the process by default action. One that comes
    // between it and exec() is not lost, as its byte waits in the socket until the loop reads it.
    quitOnSignals(app);
    return app.exec();
}
