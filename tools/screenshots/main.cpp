// Starts the emulator in-process with the demo data, signs in as each demo role and renders
// the sign-in page and every main page (offscreen, 1280×720) to PNG files.
//
//   miravonte-screenshots [folder]      (default: ./screenshots)

#include "core/app_config.h"
#include "core/assets.h"
#include "core/deployment_settings.h"
#include "core/errors.h"
#include "core/state/notifications.h"
#include "core/state/registry.h"
#include "core/state/router.h"
#include "core/task.h"
#include "core/theme.h"
#include "modules/admin_users/admin_row.h"
#include "modules/admin_users/admin_users_screen.h"
#include "modules/auth/auth_controller.h"
#include "modules/air_ambulance/air_ambulance_screen.h"
#include "modules/call_centre/call_centre_controller.h"
#include "modules/doctors/doctors_screen.h"
#include "modules/labs/lab_booking_row.h"
#include "modules/reception/reception_screen.h"
#include "modules/settlements/balance_row.h"
#include "modules/settlements/settlements_screen.h"
#include "root/pelomar_app.h"
#include "root/routes.h"
#include "root/screens.h"
#include "widgets/booking_list.h"
#include "widgets/list_page.h"

#include <emulator/emulator.h>
#include <emulator/history.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTest>
#include <QTextStream>

#include <cstdio>
#include <functional>

namespace {

// One sign-in of the role loop in main. The key goes in front of the PNG names saved during that
// sign-in, and allPages chooses between one shot of the page the login lands on and a walk through
// screens(). A role that lands on /reception gets the reception dialogs as well, whatever its
// allPages says.
struct Role {
    const char* key;   // file name prefix
    const char* email; // demo account
    bool allPages;     // render every main page, not only the landing page
};

// Super admin sees every page; the other roles differ in their side bar and landing page.
const Role kRoles[] = {
    {"superadmin", "admin@miravonte.in", true},
    {"manager", "priya.menon@miravonte.in", false},
    {"receptionist", "sneha.pillai@miravonte.in", false},
    {"operator", "rahul.verma@miravonte.in", false},
    {"supervisor", "kavitha.reddy@miravonte.in", false},
};

// Runs the event loop until the emulator has been quiet for a while (pages finished loading).
void settle(emu::Emulator& emulator, int quietMs = 400, int maxMs = 8000)
{
    // Two clocks: total caps the whole wait, quiet measures the time since the last sign of
    // traffic. With the defaults the function returns about 400 ms after traffic stops, or after 8
    // s at the latest. Running into the cap is not reported, so the caller goes on with whatever
    // is on screen.
    QElapsedTimer total, quiet;
    total.start();
    quiet.start();
    // No list has size -1, so the first pass counts as a change and restarts quiet. A full quiet
    // period is therefore waited out even when a click causes no request at all.
    qsizetype seen = -1;
    while (total.elapsed() < maxMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents() called from a plain loop, outside a running event loop, does not deliver
        // deleteLater() deletions. Without this line closed pages and dialogs would linger, and a
        // later findChild() could return a widget of the old page.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto requests = emulator.requests();
        bool pending = false;
        // Status 0 counts as a request still without an answer. It keeps the wait going while one
        // slow reply is outstanding, a time in which the number of requests does not change and
        // the size test alone would see silence.
        for (const auto& r : requests) pending = pending || r.status == 0;
        if (requests.size() != seen || pending) {
            seen = requests.size();
            quiet.restart();
        } else if (quiet.elapsed() >= quietMs) {
            break;
        }
    }
}

// The window as drawn: dialogs sit inside it over their barrier.
QImage render(QWidget* window) { return window->grab().toImage(); }

// Returns false when the image cannot be written, for example into a read-only folder. Callers
// write failures += !save(...), where the negated bool adds 1 for a lost file and 0 for a written
// one, so a bad file does not stop the run.
bool save(QWidget* window, const QDir& dir, const QString& name)
{
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    const bool ok = render(window).save(path);
    QTextStream(stdout) << (ok ? "wrote " : "FAILED ") << path << Qt::endl;
    return ok;
}

// The dashboard and the analytics page in each period over the generated history, on an
// emulator of their own: the window, and the analytics page's whole scrolled content.
int historyShots(QWidget& root, const QDir& out)
{
    // Lives as long as this function, while the shared settings keep pointing at it after the
    // return. Nothing that talks to the backend may run after historyShots(), which is why main
    // calls it last.
    emu::Emulator emulator;
    // The conditions run left to right and stop at the first failure: demo data, then the
    // generated history added to it, then the listener. A result of 0 from listen() means it did
    // not start. baseUrl() is read further down, once the emulator is listening.
    if (!emulator.loadSeed(emu::Emulator::demoSeedPath()) || !emulator.loadSeedJson(emu::historySeedJson())
        || emulator.listen(0) == 0) {
        std::fprintf(stderr, "the history emulator did not start: %s\n", qPrintable(emulator.lastError()));
        return 1;
    }
    // Replaces the values main stored in the same shared object. This has to come before the login
    // below, so that the sign-in and the pages after it talk to the history emulator and not to
    // main's.
    auto& settings = DeploymentSettings::instance();
    settings.pointAllAt(emulator.baseUrl());
    settings.projectId = emulator.options().projectId;
    settings.apiKey = emulator.options().apiKey;
    settings.storageBucket = emulator.options().bucket;
    auto* auth = Registry::instance().find<AuthController>();
    // A failed login comes out of waitFor() as an exception. It ends the function with a count of
    // 1, because none of the pages below could be shown without a session.
    try {
        waitFor(auth->login(QStringLiteral("admin@miravonte.in"), QStringLiteral("demo1234")));
    } catch (...) {
        std::fprintf(stderr, "history: sign-in failed: %s\n", qPrintable(errorText(std::current_exception())));
        return 1;
    }
    int failures = 0;
    Router& router = Router::instance();
    router.offAllNamed(QStringLiteral("/dashboard"));
    settle(emulator);
    failures += !save(&root, out, QStringLiteral("history-dashboard"));
    router.offAllNamed(QStringLiteral("/analytics"));
    settle(emulator);
    for (const char* period : {"Daily", "Weekly", "Monthly"}) {
        // The chip is found by object name, "period" plus the label, so "Weekly" looks for
        // periodWeekly, while the file name uses the lower-case form,
        // history-analytics-weekly.png.
        if (auto* chip = root.findChild<QAbstractButton*>(QStringLiteral("period") + QString::fromLatin1(period)))
            chip->click();
        settle(emulator, 100);
        const QString name = QStringLiteral("history-analytics-") + QString::fromLatin1(period).toLower();
        failures += !save(&root, out, name);
        // Grabbing the widget inside the scroll area, not the area itself, draws the content at
        // its full height, including what lies outside the viewport. That makes the -full image
        // independent of the 720-pixel window.
        if (auto* scroll = root.findChild<QScrollArea*>(QStringLiteral("analyticsScroll"))) {
            const QString path = out.filePath(name + QStringLiteral("-full.png"));
            const bool ok = scroll->widget()->grab().save(path);
            QTextStream(stdout) << (ok ? "wrote " : "FAILED ") << path << Qt::endl;
            failures += !ok;
        }
    }
    // Lists long enough to scroll, with their scroll bars: the history has no drivers, so the
    // demo's are copied under generated names; and a long name heads each list.
    const auto text = [](const QString& v) { return QJsonObject{{QStringLiteral("stringValue"), v}}; };
    const QString longName = QStringLiteral("Aaravindakshan Parameswaran Thiruvananthapuram Krishnamurthy Venkatasubramanian Ramachandran Iyengar");
    // Taken once before the loop adds drivers, so the copies are made from the demo's own
    // documents and not from other copies.
    const QStringList demoDrivers = emulator.documentIds(QStringLiteral("drivers"));
    const char* firstNames[] = {"Arjun", "Bharat", "Chetan", "Dinesh", "Ganesh", "Harish", "Irfan", "Jagadish",
                                "Karthik", "Lokesh", "Manjunath", "Naveen", "Prakash", "Ravi", "Santosh", "Vinay"};
    const char* lastNames[] = {"Gowda", "Shetty", "Naik", "Patil", "Rao", "Hegde", "Kamath", "Pai"};
    // The isEmpty() test also protects the remainder by demoDrivers.size() from a division by
    // zero. For i = 9 the name is firstNames[9] and lastNames[1], "Lokesh Shetty", with customUID
    // DV110. Since 8 divides 16 the names repeat every 16 drivers: i = 1 and i = 17 both give
    // "Bharat Shetty", and customUID tells them apart.
    for (int i = 0; i < 48 && !demoDrivers.isEmpty(); ++i) {
        auto driver = emulator.document(QStringLiteral("drivers"), demoDrivers.at(i % demoDrivers.size()));
        if (!driver) continue;
        const QString name = i == 0 ? longName
                                    : QString::fromLatin1(firstNames[i % 16]) + u' ' + QString::fromLatin1(lastNames[i % 8]);
        (*driver)[QStringLiteral("name")] = text(name);
        (*driver)[QStringLiteral("customUID")] = text(QStringLiteral("DV") + QString::number(101 + i));
        (*driver)[QStringLiteral("phone")] = text(QStringLiteral("98451%1").arg(70000 + i, 5, 10, QLatin1Char('0')));
        // A new id for each copy, gen_drv_001 to gen_drv_048, so the demo drivers stay as they
        // are. The zero padding makes sorting by text agree with sorting by number.
        emulator.putDocument(QStringLiteral("drivers"), QStringLiteral("gen_drv_%1").arg(i + 1, 3, 10, QLatin1Char('0')),
                             *driver);
    }
    // Edits a copy and stores it under another id, leaving pat_aarav_sharma untouched. searchName
    // holds the same name in lower case and has to change together with name, or the two fields
    // would contradict each other.
    if (auto patient = emulator.document(QStringLiteral("users"), QStringLiteral("pat_aarav_sharma"))) {
        (*patient)[QStringLiteral("name")] = text(longName);
        (*patient)[QStringLiteral("searchName")] = text(longName.toLower());
        (*patient)[QStringLiteral("customUID")] = text(QStringLiteral("PT199999"));
        emulator.putDocument(QStringLiteral("users"), QStringLiteral("gen_long_name"), *patient);
    }
    // Finds the newest booking of each type and gives it the long patient name. Unlike the drivers
    // and the patient, the booking is rewritten under its own id, so the number of bookings stays
    // the same.
    for (const char* type : {"ambulance", "lab"}) {
        QString newest;
        QDateTime newestAt;
        // Field values sit inside a typed wrapper such as {"stringValue": ...}, hence the two
        // lookups. A missing field yields an empty string in Qt's JSON classes, which matches
        // neither type, so that booking is passed over.
        for (const QString& id : emulator.documentIds(QStringLiteral("bookings"))) {
            const auto booking = emulator.document(QStringLiteral("bookings"), id);
            if (!booking || (*booking)[QStringLiteral("bookingType")].toObject()[QStringLiteral("stringValue")].toString()
                                != QLatin1String(type))
                continue;
            const QDateTime at = QDateTime::fromString(
                (*booking)[QStringLiteral("createdAt")].toObject()[QStringLiteral("timestampValue")].toString(), Qt::ISODateWithMs);
            // The isEmpty() test accepts the first match, when newestAt is not set yet. After that
            // a booking must be strictly later: with times 09:00, 11:00 and 10:00 the second one
            // is kept, and on a tie the one met first stays.
            if (newest.isEmpty() || at > newestAt) newest = id, newestAt = at;
        }
        if (auto booking = emulator.document(QStringLiteral("bookings"), newest)) {
            (*booking)[QStringLiteral("patientName")] = text(longName);
            emulator.putDocument(QStringLiteral("bookings"), newest, *booking);
        }
    }
    // Route and the object name of the tab to click there; nullptr means the page is saved as it
    // opens. /ambulances appears twice because its two tabs need a shot each.
    const std::pair<const char*, const char*> lists[] = {{"/patients", nullptr},
                                                         {"/ambulances", "requestsTab"},
                                                         {"/ambulances", "driversTab"},
                                                         {"/labs", "bookingsTab"}};
    for (const auto& [route, tab] : lists) {
        router.offAllNamed(QString::fromLatin1(route));
        settle(emulator);
        // route + 1 skips the leading slash, and chopped(3) below drops the word "Tab". The pair
        // "/ambulances", "driversTab" therefore becomes history-ambulances-drivers.
        QString name = QStringLiteral("history-") + QString::fromLatin1(route + 1);
        if (tab) {
            if (auto* button = root.findChild<QAbstractButton*>(QString::fromLatin1(tab))) button->click();
            settle(emulator, 100);
            name += u'-' + QString::fromLatin1(tab).chopped(3);
        }
        failures += !save(&root, out, name);
    }
    // Signing out and settling must happen while the local emulator still exists, since it is
    // destroyed on return and could no longer answer requests left open.
    auth->logout();
    settle(emulator);
    return failures;
}

// "/doctor-settings" -> "doctor-settings".
QString fileName(const QString& route) { return sectionOf(route).replace(u'_', u'-'); }

// The call centre with a booking open (both pins, the dispatch panel), narrow, and its queue.
void shootCallCentre(QWidget& root, emu::Emulator& emulator, const QDir& out, const QString& prefix, int& failures)
{
    // Expects the call centre page to be open, as main has it when calling. Lost files are added
    // to the caller's failures through the reference, and without a controller the function leaves
    // without a shot or a failure.
    auto* c = Registry::instance().find<CallCentreController>();
    if (!c) return;
    for (const CallBookingModel& b : c->callBookings()) {
        // Takes the first active booking with both latitudes set, since the shot is meant to show
        // both pins. If none qualifies, the open, narrow and share shots are left out and the
        // queue below is still saved.
        if (!b.pickupLat || !b.destinationLat || !b.isActive()) continue;
        c->openBookingForEdit(b);
        settle(emulator, 600);
        failures += !save(&root, out, prefix + QStringLiteral("call-centre-open"));
        // Changes the real window that the other shots use too, so the size has to be put back
        // before this function is done.
        root.resize(1100, 900);
        settle(emulator, 600);
        failures += !save(&root, out, prefix + QStringLiteral("call-centre-narrow"));
        // A location-share link waiting for the caller (the link is not handed to a real opener).
        AppConfig::resetForTesting();
        // Replaces the whole configuration with two keys that point the share link at this
        // emulator and use its own share secret. The setting is not undone afterwards, so the rest
        // of the run works with these two keys.
        AppConfig::loadText(QStringLiteral("SHARE_BASE_URL=%1\nLOCATION_SHARE_SECRET=%2\n")
                                .arg(emulator.baseUrl().toString(), emulator.options().shareSecret));
        c->urlOpener = [](const QUrl&) {};
        waitFor(c->requestLocationShare());
        settle(emulator, 300);
        if (auto* box = root.findChild<QWidget*>(QStringLiteral("shareWaiting"))) {
            // Climbs from the waiting box to the nearest enclosing scroll area and scrolls it
            // until the box is visible, with a vertical margin of 250 pixels. Otherwise the box
            // could lie outside the part of the panel that the shot shows.
            for (QWidget* p = box->parentWidget(); p; p = p->parentWidget()) {
                if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
                    scroll->ensureWidgetVisible(box, 0, 250);
                    break;
                }
            }
        }
        settle(emulator, 300);
        failures += !save(&root, out, prefix + QStringLiteral("call-centre-share"));
        // The clean-up from here to cancelDraft() ends the pending share request and closes the
        // edited booking, so neither is carried into the queue shot or the pages that main visits
        // next.
        waitFor(c->cancelShareRequest());
        c->urlOpener = nullptr;
        clearNoticesForTesting(); // the link's notice would cover the queue's rows
        // Back to the size main gave the window, so the queue and the pages after it are 1280×720
        // again.
        root.resize(1280, 720);
        c->cancelDraft();
        settle(emulator, 200);
        break;
    }
    if (auto* queue = root.findChild<QAbstractButton*>(QStringLiteral("tabQueue"))) {
        queue->click();
        settle(emulator, 200);
        failures += !save(&root, out, prefix + QStringLiteral("call-centre-queue"));
    }
}

// States the page tours do not reach: failed loads, a report upload that is still running,
// and names too long for their rows.
int stateShots(QWidget& root, emu::Emulator& emulator, const QDir& out)
{
    // main calls this after the last role has signed out, so it needs its own session. A failed
    // sign-in returns 1 at once, as no state below can be reached without it.
    auto* auth = Registry::instance().find<AuthController>();
    try {
        waitFor(auth->login(QStringLiteral("admin@miravonte.in"), QStringLiteral("demo1234")));
    } catch (...) {
        std::fprintf(stderr, "states: sign-in failed: %s\n", qPrintable(errorText(std::current_exception())));
        return 1;
    }
    int failures = 0;
    Router& router = Router::instance();
    // Start of the document paths in the Firestore REST interface, with the project id put in for
    // %1. The faults below are matched against request paths, so this must use the same project id
    // the app was given.
    const QString docs = QStringLiteral("/v1/projects/%1/databases/(default)/documents").arg(emulator.options().projectId);

    // Failed loads: a list with its Retry, the platform settings with their red notice.
    const std::pair<const char*, QString> failing[] = {
        {"/doctors", docs + QStringLiteral(":runQuery")},
        {"/settings", docs + QStringLiteral("/config/platform")},
    };
    for (const auto& [route, path] : failing) {
        // The fault is set before the page opens so that its first load already gets the 503
        // answer. It is cleared after the shot, together with the notices, or the next page would
        // fail too or show the previous page's message.
        emulator.setFault(path, {503, 0, {}});
        router.offAllNamed(QString::fromLatin1(route));
        settle(emulator);
        failures += !save(&root, out, QStringLiteral("state-failed-") + fileName(QString::fromLatin1(route)));
        emulator.clearFaults();
        clearNoticesForTesting();
    }

    // A report upload that is still running.
    router.offAllNamed(QStringLiteral("/labs"));
    settle(emulator);
    if (auto* tab = root.findChild<QAbstractButton*>(QStringLiteral("bookingsTab"))) {
        tab->click();
        settle(emulator, 100);
        QAbstractButton* upload = nullptr;
        // Takes the first upload button that is visible. Without the visibility test a button that
        // exists but is not shown could be picked, and the shot would not show its row uploading.
        for (auto* b : root.findChildren<QAbstractButton*>())
            if (!upload && b->objectName().startsWith(QStringLiteral("labUpload_")) && b->isVisible()) upload = b;
        // The sample report is looked up in the files folder next to the seed file. If it is
        // missing, the uploading shot is skipped without counting as a failure.
        const QString report = QFileInfo(emu::Emulator::demoSeedPath()).dir().filePath(QStringLiteral("files/lab-report-sample.pdf"));
        if (upload && QFileInfo::exists(report)) {
            // Both the picker and the fault must be in place before the click: the picker hands
            // over the sample file with no file dialog for a user to answer, and the fault keeps
            // the upload from finishing before the shot.
            setReportPickerForTesting([report] { return report; });
            emulator.setFault(QStringLiteral("/v0/b/"), {200, 3000, {}, -1, true});
            upload->click();
            // A fixed wait and not settle(), because settle() waits for open requests to be
            // answered. It would return after the upload had ended, and the shot would miss the
            // state it is for.
            QTest::qWait(300);
            failures += !save(&root, out, QStringLiteral("state-labs-uploading"));
            emulator.clearFaults();
            // Waits up to 10 s instead of 8 s so that the slowed upload can end before the picker
            // is reset and the next page opens.
            settle(emulator, 400, 10000);
            setReportPickerForTesting({});
            clearNoticesForTesting();
        }
    }

    // Long names: a doctor, the doctor's bookings and a patient.
    const QString longDoctor = QStringLiteral("Dr. Venkatanarasimharajuvaripeta Subrahmanya Chandrasekharan Iyer Ramaswamy Krishnamachari");
    const QString longPatient = QStringLiteral("Aaravindakshan Parameswaran Thiruvananthapuram Krishnamurthy Venkatasubramanian Ramachandran Iyengar");
    const auto text = [](const QString& s) { return QJsonObject{{QStringLiteral("stringValue"), s}}; };
    if (auto doctor = emulator.document(QStringLiteral("doctors"), QStringLiteral("doc_rajesh_iyer"))) {
        (*doctor)[QStringLiteral("name")] = text(longDoctor);
        emulator.putDocument(QStringLiteral("doctors"), QStringLiteral("doc_rajesh_iyer"), *doctor);
    }
    // The doctor's name is stored in three places: on the doctor, on the receptionist linked to
    // him and on his bookings. Changing one does not change the others, so all three are
    // rewritten.
    if (auto receptionist = emulator.document(QStringLiteral("admins"), QStringLiteral("adm_rcp_01"))) {
        (*receptionist)[QStringLiteral("linkedDoctorName")] = text(longDoctor);
        emulator.putDocument(QStringLiteral("admins"), QStringLiteral("adm_rcp_01"), *receptionist);
    }
    int doctorBookings = 0;
    for (const QString& id : emulator.documentIds(QStringLiteral("bookings"))) {
        auto booking = emulator.document(QStringLiteral("bookings"), id);
        if (!booking || (*booking)[QStringLiteral("doctorId")].toObject()[QStringLiteral("stringValue")].toString()
                            != u"doc_rajesh_iyer")
            continue;
        (*booking)[QStringLiteral("doctorName")] = text(longDoctor);
        // The counter is tested before it is increased, so the first, third, fifth and so on get
        // the long patient name. Of five bookings three are changed, which puts long and ordinary
        // patient names side by side.
        if (doctorBookings++ % 2 == 0) (*booking)[QStringLiteral("patientName")] = text(longPatient);
        emulator.putDocument(QStringLiteral("bookings"), id, *booking);
    }
    for (const char* route : {"/doctors", "/dashboard", "/analytics", "/bookings"}) {
        router.offAllNamed(QString::fromLatin1(route));
        settle(emulator);
        failures += !save(&root, out, QStringLiteral("state-long-name-") + fileName(QString::fromLatin1(route)));
    }
    // The reception desk is the receptionist's page; she works for the doctor with the long name.
    auth->logout();
    settle(emulator);
    // A failure here counts as one and falls through to the logout below, so the shots already
    // counted in failures are kept, unlike at the start of the function.
    try {
        waitFor(auth->login(QStringLiteral("sneha.pillai@miravonte.in"), QStringLiteral("demo1234")));
        settle(emulator);
        failures += !save(&root, out, QStringLiteral("state-long-name-reception"));
        if (auto* tab = root.findChild<QAbstractButton*>(QStringLiteral("receptionTabAll"))) {
            tab->click();
            settle(emulator, 100);
            failures += !save(&root, out, QStringLiteral("state-long-name-reception-all"));
        }
    } catch (...) {
        std::fprintf(stderr, "states: receptionist sign-in failed: %s\n", qPrintable(errorText(std::current_exception())));
        ++failures;
    }
    auth->logout();
    settle(emulator);
    return failures;
}

} // namespace

// The order of the set-up matters: the emulator must listen and the shared settings must point at
// it before PelomarApp is built, so that the app's first request already goes there. The role
// tours come next, then the two functions that alter the data or the settings.
int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first. A
    // value already set in the environment wins, which allows watching the run in a real window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QDir out(args.size() > 1 ? args[1] : QStringLiteral("screenshots"));
    // mkpath(".") creates the folder itself with any missing parents, and also succeeds when it
    // already exists. Existing files of the same name are overwritten by later saves.
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
        return 1;
    }

    // Declared before root, so it is destroyed after it: the window and its pages are gone before
    // the server they talk to.
    emu::Emulator emulator;
    if (!emulator.loadSeed(emu::Emulator::demoSeedPath()) || emulator.listen(0) == 0) {
        std::fprintf(stderr, "the emulator did not start: %s\n", qPrintable(emulator.lastError()));
        return 1;
    }
    auto& settings = DeploymentSettings::instance();
    settings.pointAllAt(emulator.baseUrl());
    settings.projectId = emulator.options().projectId;
    settings.apiKey = emulator.options().apiKey;
    settings.storageBucket = emulator.options().bucket;

    // MIRAVONTE_ASSET_DIR must be defined by the build as a quoted string, because QStringLiteral
    // accepts nothing but a literal.
    Assets::setDirectory(QStringLiteral(MIRAVONTE_ASSET_DIR));
    try {
        // If the configuration cannot be loaded, a text holding just a comment line takes its
        // place, so the tool also runs on a machine that has none.
        AppConfig::load();
    } catch (...) {
        AppConfig::loadText(QStringLiteral("# no side services\n"));
    }
    AppTheme::apply(app);

    PelomarApp root;
    root.resize(1280, 720);
    root.show();
    settle(emulator);

    int failures = 0;
    // Sign-in page, empty and with the blank-input message.
    failures += !save(&root, out, QStringLiteral("sign-in"));
    if (auto* button = root.findChild<QAbstractButton*>(QStringLiteral("loginButton"))) {
        // The fields are still empty, which triggers the message. No settle() is needed before the
        // shot, because click() runs its handlers before it returns.
        button->click();
        failures += !save(&root, out, QStringLiteral("sign-in-error"));
    }

    Router& router = Router::instance();
    for (const Role& role : kRoles) {
        auto* auth = Registry::instance().find<AuthController>();
        try {
            // A role that cannot sign in counts as one failure, and continue skips the logout at
            // the end of the loop, as there is no session to close.
            waitFor(auth->login(QString::fromLatin1(role.email), QStringLiteral("demo1234")));
        } catch (...) {
            std::fprintf(stderr, "%s: sign-in failed: %s\n", role.key, qPrintable(errorText(std::current_exception())));
            ++failures;
            continue;
        }
        settle(emulator);
        const QString prefix = QString::fromLatin1(role.key) + u'-';
        // The file is named after the route the login led to, so a role sent to /reception gives,
        // with its key, receptionist-reception.png. Roles with allPages skip this shot because the
        // tour below visits the pages one by one.
        if (!role.allPages) failures += !save(&root, out, prefix + fileName(router.currentRoute()));
        if (router.currentRoute() == QLatin1String("/reception")) {
            // The booking dialogs over Today, then the All bookings tab.
            const char* openers[][2] = {{"bookingConfirm_bk_apt_0001", "reception-confirm"},
                                        {"bookingCancel_bk_apt_0001", "reception-cancel"},
                                        {"bookingReschedule_bk_apt_0002", "reception-reschedule"},
                                        {"bookingNotes_bk_apt_0002", "reception-notes"}};
            // Row actions are painted: click where the row draws them ("bookingConfirm_<id>").
            const auto clickRowAction = [&](const QString& opener) {
                auto* page = root.findChild<ReceptionScreen*>();
                if (!page) return false;
                // Splits at the first underscore, since the booking id contains underscores
                // itself: "bookingReschedule_bk_apt_0002" gives the name bookingReschedule and the
                // id bk_apt_0002.
                const QString id = opener.section(u'_', 1), name = opener.section(u'_', 0, 0);
                const ReceptionScreen::List& l = page->todayList();
                // An id that is not in today's list gives -1, and the lambda returns false. The
                // callers then skip that dialog without counting a failure, so a changed seed
                // shows up as a missing file and not as an error.
                const int row = int(l.rows->ids().indexOf(id));
                if (row < 0) return false;
                const QModelIndex index = l.rows->index(row, 0);
                // Scrolling must come before visualRect(), which returns the row's place in the
                // viewport at that moment. Computed earlier, the rectangle could belong to the old
                // scroll position and the click would hit another row.
                l.view->scrollTo(index);
                const QRect card = RowDelegate::cardRect(l.view->visualRect(index), index);
                for (const RowAction& a : l.delegate->actions(card, index))
                    if (a.name == name) {
                        // The click goes to the viewport because that is the widget of an item
                        // view that receives the mouse, and the rectangles above are in its
                        // coordinates.
                        QTest::mouseClick(l.view->viewport(), Qt::LeftButton, {}, a.rect.center());
                        return true;
                    }
                return false;
            };
            for (const auto& [button, file] : openers) {
                if (clickRowAction(QString::fromLatin1(button))) {
                    settle(emulator, 100);
                    failures += !save(&root, out, prefix + QString::fromLatin1(file));
                    // Closes the dialog before the next round; left open, it would cover the list
                    // and appear in the next shot.
                    router.closeTopRoute();
                    settle(emulator, 100);
                }
            }
            // The date and time pickers over the reschedule dialog.
            if (clickRowAction(QStringLiteral("bookingReschedule_bk_apt_0002"))) {
                settle(emulator, 100);
                for (const auto& [box, file] : {std::pair{"rescheduleDateBox", "reception-reschedule-date"},
                                                std::pair{"rescheduleTimeBox", "reception-reschedule-time"}}) {
                    if (auto* opener = root.findChild<QAbstractButton*>(QString::fromLatin1(box))) {
                        opener->click();
                        settle(emulator, 100);
                        failures += !save(&root, out, prefix + QString::fromLatin1(file));
                        router.closeTopRoute();
                        settle(emulator, 100);
                    }
                }
                // The picker was closed inside the loop, so this call closes the reschedule dialog
                // beneath it. Both pickers are opened from that one dialog, which is why it stays
                // open between them.
                router.closeTopRoute();
                settle(emulator, 100);
            }
            if (auto* tab = root.findChild<QAbstractButton*>(QStringLiteral("receptionTabAll"))) {
                tab->click();
                settle(emulator, 100);
                failures += !save(&root, out, prefix + QStringLiteral("reception-all"));
            }
            router.offAllNamed(QStringLiteral("/doctor-settings"));
            settle(emulator);
            failures += !save(&root, out, prefix + QStringLiteral("doctor-settings"));
        }
        if (role.allPages) {
            for (const Screen& screen : screens()) {
                if (screen.route == QLatin1String("/")) continue;
                router.offAllNamed(screen.route);
                settle(emulator);
                // The router can end up on another route than the one asked for. Comparing the two
                // keeps a different page from being saved under this page's name.
                if (router.currentRoute() != screen.route) continue; // not this role's page
                failures += !save(&root, out, prefix + fileName(screen.route));
                if (screen.route == QLatin1String("/call-centre")) shootCallCentre(root, emulator, out, prefix, failures);
                if (screen.route == QLatin1String("/doctors")) {
                    // The creation form and a doctor's detail page, pushed over the list.
                    if (auto* b = root.findChild<QAbstractButton*>(QStringLiteral("addDoctorButton"))) {
                        b->click();
                        settle(emulator, 100);
                        failures += !save(&root, out, prefix + QStringLiteral("doctors-create"));
                        router.closeTopRoute();
                        settle(emulator, 100);
                    }
                    auto* doctors = root.findChild<DoctorsScreen*>();
                    // A missing page gives an empty rectangle, so the block below runs with
                    // doctors known to be non-null. The click lands 30 pixels right of and 20
                    // below the rectangle's corner: for a corner at (16, 100) that is (46, 120).
                    const QRect open = doctors ? doctors->listPage()->actionRect(
                                                     doctors->model()->rowOf(QStringLiteral("doc_rajesh_iyer")),
                                                     QStringLiteral("doctorOpen"))
                                               : QRect();
                    if (!open.isEmpty()) {
                        QTest::mouseClick(doctors->listPage()->view()->viewport(), Qt::LeftButton, {},
                                          open.topLeft() + QPoint(30, 20));
                        settle(emulator, 100);
                        failures += !save(&root, out, prefix + QStringLiteral("doctors-detail"));
                        router.closeTopRoute();
                        settle(emulator, 100);
                    }
                }
                // The labs page's dialogs and its bookings tab, the hospitals page's dialogs.
                const auto openAndSave = [&](const char* button, const char* file) {
                    // A button that is not found leaves out the shot without counting a failure.
                    // Closing the dialog at the end returns to the page as it was, so several
                    // calls can follow one another.
                    if (auto* b = root.findChild<QAbstractButton*>(QString::fromLatin1(button))) {
                        b->click();
                        settle(emulator, 100);
                        failures += !save(&root, out, prefix + QString::fromLatin1(file));
                        router.closeTopRoute();
                        settle(emulator, 100);
                    }
                };
                if (screen.route == QLatin1String("/labs")) {
                    openAndSave("addLabButton", "labs-add");
                    openAndSave("labEdit_lab_ayush_mys", "labs-edit");
                    openAndSave("labEdit_lab_godavari_nsk", "labs-edit-unknown-hospital");
                    if (auto* tab = root.findChild<QAbstractButton*>(QStringLiteral("bookingsTab"))) {
                        tab->click();
                        settle(emulator, 100);
                        failures += !save(&root, out, prefix + QStringLiteral("labs-bookings"));
                        // Has to follow the click on bookingsTab, because this button belongs to a
                        // booking and not to the list of labs.
                        openAndSave("labCancel_bk_lab_0101", "labs-bookings-cancel");
                    }
                }
                if (screen.route == QLatin1String("/air-ambulance")) {
                    // Row actions are painted: click where they are drawn.
                    if (auto* page = root.findChild<AirAmbulanceScreen*>()) {
                        const std::pair<const char*, const char*> dialogs[] = {{"airNotes", "air-ambulance-notes"},
                                                                               {"airDecline", "air-ambulance-decline"}};
                        for (const auto& [action, file] : dialogs) {
                            const QRect r = page->page()->actionRect(1, QString::fromLatin1(action));
                            // An empty rectangle means the row or the action is not there, so
                            // there is no place to click and the dialog is left out.
                            if (r.isEmpty()) continue;
                            QTest::mouseClick(page->page()->view()->viewport(), Qt::LeftButton, {}, r.center());
                            settle(emulator, 100);
                            failures += !save(&root, out, prefix + QString::fromLatin1(file));
                            router.closeTopRoute();
                            settle(emulator, 100);
                        }
                    }
                }
                if (screen.route == QLatin1String("/ambulances")) {
                    // Each tab with its dialogs; the first row's button where a row is needed.
                    const auto firstButton = [&](const QString& namePrefix) -> QAbstractButton* {
                        // findChildren() also returns buttons on tabs that are not showing, so the
                        // visibility test limits the search to the current tab. The matching tab
                        // must be opened before this is called.
                        for (auto* b : root.findChildren<QAbstractButton*>())
                            if (b->objectName().startsWith(namePrefix) && b->isVisible()) return b;
                        return nullptr;
                    };
                    const auto shoot = [&](QAbstractButton* b, const char* file, const std::function<void()>& act) {
                        if (!b) return;
                        b->click();
                        settle(emulator, 100);
                        // Runs once the dialog is open, to fill something in before the shot; the
                        // second settle() lets the dialog react to it. An empty function, as
                        // passed for the driver dialog, is skipped.
                        if (act) act();
                        settle(emulator, 100);
                        failures += !save(&root, out, prefix + QString::fromLatin1(file));
                        router.closeTopRoute();
                        settle(emulator, 100);
                    };
                    // Unlike the dialog helpers this one does not close anything afterwards: the
                    // tab stays selected, and the calls that follow rely on its buttons being
                    // visible.
                    const auto tab = [&](const char* name, const char* file) {
                        if (auto* t = root.findChild<QAbstractButton*>(QString::fromLatin1(name))) {
                            t->click();
                            settle(emulator, 100);
                            failures += !save(&root, out, prefix + QString::fromLatin1(file));
                        }
                    };
                    openAndSave("addAmbulanceButton", "ambulances-add");
                    openAndSave("fleetEdit_amb_ka01_1234", "ambulances-edit");
                    tab("requestsTab", "ambulances-requests");
                    shoot(firstButton(QStringLiteral("requestAssign_")), "ambulances-assign", [&] {
                        if (auto* box = root.findChild<QComboBox*>(QStringLiteral("assignVehicle")); box && box->count() > 0) {
                            box->setCurrentIndex(0);
                            // setCurrentIndex() does not emit activated(), which Qt reserves for a
                            // choice made by the user. It is emitted by hand so that code
                            // listening for such a choice reacts as it would to a real one.
                            emit box->activated(0);
                        }
                    });
                    shoot(firstButton(QStringLiteral("requestCancel_")), "ambulances-cancel", [&] {
                        if (auto* chip = root.findChild<QAbstractButton*>(QStringLiteral("cancelReason_1"))) chip->click();
                    });
                    tab("driversTab", "ambulances-drivers");
                    openAndSave("addDriverButton", "ambulances-add-driver");
                    shoot(firstButton(QStringLiteral("driverEdit_")), "ambulances-edit-driver", {});
                }
                if (screen.route == QLatin1String("/receptionists")) openAndSave("addReceptionistButton", "receptionists-create");
                if (screen.route == QLatin1String("/hospitals")) {
                    openAndSave("addHospitalButton", "hospitals-add");
                    openAndSave("hospitalEdit_hsp_manipal_blr", "hospitals-edit");
                }
                if (screen.route == QLatin1String("/settlements")) {
                    // A doctor's ledger and the settle dialog.
                    auto* page = root.findChild<SettlementsScreen*>();
                    // Needs at least two rows, since the ledger uses balance(1) and the settle
                    // dialog balance(0). The dialogs are opened through the page's own methods, so
                    // no click position has to be worked out.
                    if (page && page->model()->rowCount() > 1) {
                        page->showLedger(page->model()->balance(1));
                        settle(emulator, 100);
                        failures += !save(&root, out, prefix + QStringLiteral("settlements-ledger"));
                        router.closeTopRoute();
                        page->showSettleDialog(page->model()->balance(0));
                        settle(emulator, 100);
                        failures += !save(&root, out, prefix + QStringLiteral("settlements-settle"));
                        router.closeTopRoute();
                        settle(emulator, 100);
                    }
                }
                if (screen.route == QLatin1String("/admins")) {
                    // The staff-account dialogs; row actions are painted: click where they are drawn.
                    openAndSave("addAdminButton", "admins-create");
                    const char* actions[][3] = {{"adm_mgr_01", "adminEdit", "admins-edit"},
                                                {"adm_mgr_02", "adminPermissions", "admins-permissions"}};
                    for (const auto& [id, action, file] : actions) {
                        auto* page = root.findChild<AdminUsersScreen*>();
                        const QRect r = page ? page->listPage()->actionRect(page->model()->rowOf(QString::fromLatin1(id)),
                                                                            QString::fromLatin1(action))
                                             : QRect();
                        // Here a missing row or action counts as a failure and is printed, in
                        // contrast to the dialogs above that are skipped silently. The rectangle
                        // is also empty when the page is not found, so page is non-null after this
                        // check.
                        if (r.isEmpty()) {
                            std::fprintf(stderr, "admins: no %s on %s\n", action, id);
                            ++failures;
                            continue;
                        }
                        QTest::mouseClick(page->listPage()->view()->viewport(), Qt::LeftButton, {}, r.center());
                        settle(emulator, 100);
                        failures += !save(&root, out, prefix + QString::fromLatin1(file));
                        router.closeTopRoute();
                        settle(emulator, 100);
                    }
                }
            }
        }
        // Leaves a clean start for the next role: no old notices over its pages, and the logout's
        // requests answered before the next login begins.
        clearNoticesForTesting();
        auth->logout();
        settle(emulator);
    }
    // stateShots() writes long names into this emulator's data, so it runs after the role tours,
    // which should show the plain demo data. historyShots() then turns the settings to its own
    // emulator and has to be last.
    failures += stateShots(root, emulator, out);
    failures += historyShots(root, out);
    // The count is reduced to 0 or 1 because many systems keep just the low 8 bits of an exit
    // code, where 256 failures would read as success.
    return failures == 0 ? 0 : 1;
}
