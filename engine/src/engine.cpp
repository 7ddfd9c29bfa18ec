// The pelomar engine on Qt: loads the application library, runs its entry inside an EngineView
// and carries messages between the application and the plug-ins on the UI thread.

#include <pelomar/engine.h>

#include "../../app/app_entry.h"
#include "engine_view.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QPointer>
#include <QScreen>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using AppEntry = int (*)(const PelomarAppContext*);

// Lives as long as somebody holds a reference; the engine has the first one. The mutex guards the
// engine pointer and the engine's message queues, so code that finds `engine` set while holding it
// can use both. It is recursive so that a thread inside PelomarMessengerLock can still send,
// answer or change handlers.
struct PelomarMessenger {
    std::atomic<int> references{1};
    std::recursive_mutex mutex;
    PelomarEngineOpaque* engine = nullptr;  // null once the engine is gone
};

// One message waiting for its handler's answer. The address is the key in `outstanding`, which
// decides whether an answer is still accepted.
struct PelomarResponseHandle {
    PelomarBinaryReply reply = nullptr;
    void* user = nullptr;
};

struct PelomarPluginRegistrarOpaque {
    PelomarEngineOpaque* engine = nullptr;
    std::string name;
};

struct PelomarViewOpaque {
    // Turns null by itself when the widget is deleted elsewhere, for example by a parent widget,
    // so it is tested before use.
    QPointer<EngineView> widget;
};

struct PelomarViewControllerOpaque {
    // Engine and controller point at each other; whichever is destroyed first clears the other's
    // pointer.
    PelomarEngineOpaque* engine = nullptr;
    PelomarViewOpaque view;
};

// State of one engine. A message enters at `inbox`, is held as a handle in `outstanding` until its
// handler answers, and its answer returns through `replies`. drain() empties both queues on the
// thread that owns `dispatcher`.
struct PelomarEngineOpaque {
    struct Incoming {
        std::string channel;
        QByteArray data;
        PelomarBinaryReply reply = nullptr;
        void* user = nullptr;
    };
    struct Reply {
        PelomarBinaryReply reply = nullptr;
        void* user = nullptr;
        QByteArray data;
        // Keeps an answer of 0 bytes apart from no answer at all.
        bool answered = false;
    };
    struct Handler {
        PelomarMessageHandler handler = nullptr;
        void* user = nullptr;
    };

    QString assetDirectory, icuDataPath, appLibraryPath;
    // Kept as a member because the application context gets a raw pointer into it.
    QByteArray assetDirectoryUtf8;
    std::vector<std::string> arguments;
    // Points into `arguments` and ends with a null, so `arguments` must not change once this is
    // filled.
    std::vector<const char*> argv;
    AppEntry entry = nullptr;

    PelomarMessenger* messenger = nullptr;
    // Receiver of the queued drain calls. Deleting it also drops the calls still waiting, so none
    // of them runs on a dead engine.
    std::unique_ptr<QObject> dispatcher;
    std::map<std::string, std::unique_ptr<PelomarPluginRegistrarOpaque>> registrars;
    PelomarViewControllerOpaque* controller = nullptr;
    std::vector<std::pair<PelomarCallback, void*>> frameCallbacks;

    // Guarded by messenger->mutex.
    std::map<std::string, Handler> handlers;
    std::deque<Incoming> inbox;
    std::deque<Reply> replies;
    std::set<PelomarResponseHandle*> outstanding;
    // Set from queuing until drain() finds both queues empty, so a burst of messages shares one
    // event.
    bool drainScheduled = false;

    void scheduleDrain();
    void drain();
    void shutDownMessaging();
    void frameDrawn();
};

namespace {

// With the executable in /opt/demo, "data/app.so" becomes /opt/demo/data/app.so whatever the
// current directory is. Empty stays empty, so that a missing path does not turn into the folder
// itself.
QString resolvePath(const char* path)
{
    const QString text = QString::fromUtf8(path ? path : "");
    if (text.isEmpty()) return {};
    const QString native = QDir::fromNativeSeparators(text);
    if (QDir::isAbsolutePath(native)) return QDir::cleanPath(native);
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(native));
}

void reportFailure(const QString& text)
{
    std::fprintf(stderr, "pelomar engine: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace

void PelomarEngineOpaque::scheduleDrain()
{
    // Caller holds messenger->mutex.
    if (drainScheduled || !dispatcher) return;
    drainScheduled = true;
    // Queued even when called on the UI thread, so handlers and replies do not run inside the send
    // call or under its lock.
    QMetaObject::invokeMethod(dispatcher.get(), [this] { drain(); }, Qt::QueuedConnection);
}

void PelomarEngineOpaque::drain()
{
    // A handler or reply may destroy the engine. This guard is a local, so it can be tested
    // afterwards without touching `this`.
    QPointer<QObject> alive(dispatcher.get());
    for (;;) {
        std::unique_lock lock(messenger->mutex);
        // Answers go before new messages, and both queues are looked at again after each step.
        // Messages sent while a handler runs wait here until it returns.
        if (!replies.empty()) {
            Reply reply = std::move(replies.front());
            replies.pop_front();
            // Callbacks run without the lock: other threads can go on sending, and the callback
            // may release the messenger that holds the mutex.
            lock.unlock();
            if (reply.reply) {
                if (reply.answered)
                    reply.reply(reinterpret_cast<const unsigned char*>(reply.data.constData()), reply.data.size(),
                                reply.user);
                else
                    reply.reply(nullptr, 0, reply.user);
            }
        } else if (!inbox.empty()) {
            Incoming message = std::move(inbox.front());
            inbox.pop_front();
            auto found = handlers.find(message.channel);
            if (found == handlers.end()) {
                lock.unlock();
                if (message.reply) message.reply(nullptr, 0, message.user);
            } else {
                // Copied, because the entry may be replaced or removed once the lock is released.
                Handler handler = found->second;
                auto* response = new PelomarResponseHandle{message.reply, message.user};
                // Entered before the handler runs, since it may answer at once and an unknown
                // handle is turned away.
                outstanding.insert(response);
                lock.unlock();
                handler.handler(messenger, message.channel.c_str(),
                                reinterpret_cast<const unsigned char*>(message.data.constData()), message.data.size(),
                                response, handler.user);
            }
        } else {
            // Cleared under the same lock that found the queues empty, so a message sent right
            // after this schedules a new drain and is not stranded.
            drainScheduled = false;
            return;
        }
        if (!alive) return;  // the engine was destroyed by what just ran
    }
}

void PelomarEngineOpaque::shutDownMessaging()
{
    std::deque<Reply> ready;
    std::deque<Incoming> undelivered;
    std::set<PelomarResponseHandle*> open;
    {
        std::lock_guard lock(messenger->mutex);
        // From here on sending and answering return 0, so nothing can be added after the queues
        // are swapped out. The replies then run from local containers, without the lock.
        messenger->engine = nullptr;
        handlers.clear();
        ready.swap(replies);
        undelivered.swap(inbox);
        open.swap(outstanding);
    }
    // Every reply runs once: given answers with their bytes, the rest with nothing.
    for (Reply& reply : ready) {
        if (!reply.reply) continue;
        if (reply.answered)
            reply.reply(reinterpret_cast<const unsigned char*>(reply.data.constData()), reply.data.size(), reply.user);
        else
            reply.reply(nullptr, 0, reply.user);
    }
    for (Incoming& message : undelivered)
        if (message.reply) message.reply(nullptr, 0, message.user);
    // Handlers that have not answered lose their handles here. A late answer stops at the null
    // engine pointer before its handle is looked at.
    for (PelomarResponseHandle* response : open) {
        if (response->reply) response->reply(nullptr, 0, response->user);
        delete response;
    }
}

void PelomarEngineOpaque::frameDrawn()
{
    std::vector<std::pair<PelomarCallback, void*>> callbacks;
    // Swapped out first, so a callback registered during this run waits for the following frame
    // and does not grow the vector being walked.
    callbacks.swap(frameCallbacks);
    for (auto& [callback, user] : callbacks) callback(user);
}

// ---- engine ----

PelomarEngineRef PelomarEngineCreate(const PelomarEngineProject* project)
{
    // A smaller struct could lack fields that are read below; a larger one is accepted and its
    // extra fields are ignored.
    if (!project || project->struct_size < sizeof(PelomarEngineProject)) return nullptr;
    if (!QCoreApplication::instance()) {
        reportFailure(QStringLiteral("no application object"));
        return nullptr;
    }

    auto engine = std::make_unique<PelomarEngineOpaque>();
    engine->assetDirectory = resolvePath(project->asset_directory);
    engine->icuDataPath = resolvePath(project->icu_data_path);  // not used: Qt brings its own ICU
    engine->appLibraryPath = resolvePath(project->app_library_path);
    engine->assetDirectoryUtf8 = engine->assetDirectory.toUtf8();
    for (int i = 0; i < project->entry_argument_count; ++i) {
        // A null argument becomes an empty string, which keeps the count and the positions of the
        // others.
        const char* argument = project->entry_arguments ? project->entry_arguments[i] : nullptr;
        engine->arguments.emplace_back(argument ? argument : "");
    }
    // Done only after the last argument is stored: a growing vector may move its strings and leave
    // earlier pointers dangling. Two arguments give three entries here, the last one null.
    for (const std::string& argument : engine->arguments) engine->argv.push_back(argument.c_str());
    engine->argv.push_back(nullptr);

    const QFileInfo library(engine->appLibraryPath);
    if (engine->appLibraryPath.isEmpty() || !library.isFile()) {
        reportFailure(QStringLiteral("application library not found: %1").arg(engine->appLibraryPath));
        return nullptr;
    }
    // The library stays loaded for the rest of the process: its code may still be referenced
    // by objects that outlive the engine.
    QLibrary loader(engine->appLibraryPath);
    // Symbols are resolved during the load, so a missing one is reported below and not at its
    // first use.
    loader.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!loader.load()) {
        reportFailure(QStringLiteral("cannot load the application library: %1").arg(loader.errorString()));
        return nullptr;
    }
    const char* symbol =
        project->entry_point && *project->entry_point ? project->entry_point : PELOMAR_APP_ENTRY_SYMBOL;
    engine->entry = reinterpret_cast<AppEntry>(loader.resolve(symbol));
    if (!engine->entry) {
        reportFailure(QStringLiteral("the application library has no entry \"%1\"").arg(QString::fromUtf8(symbol)));
        return nullptr;
    }

    // Created after the last check that can fail, so the early returns above have no messenger to
    // release.
    engine->messenger = new PelomarMessenger;
    engine->messenger->engine = engine.get();
    // Belongs to the calling thread, which makes that the thread on which messages and replies are
    // delivered.
    engine->dispatcher = std::make_unique<QObject>();
    return engine.release();
}

int PelomarEngineDestroy(PelomarEngineRef engine)
{
    if (!engine) return 0;
    // The order matters: the controller is unlinked, then the open replies run while messenger and
    // registrars still exist, then the dispatcher drops any queued drain.
    if (engine->controller) engine->controller->engine = nullptr;
    engine->shutDownMessaging();
    engine->registrars.clear();
    engine->dispatcher.reset();
    // Gives up only the engine's own reference. Others who hold one keep a working messenger that
    // has no engine.
    PelomarMessengerRelease(engine->messenger);
    delete engine;
    return 1;
}

void PelomarEngineReloadSystemFonts(PelomarEngineRef engine)
{
    if (!engine || !engine->controller || !engine->controller->view.widget) return;
    QWidget* view = engine->controller->view.widget;
    QList<QWidget*> widgets = view->findChildren<QWidget*>();
    widgets.prepend(view);
    // Covers the view and its child widgets at any depth. New fonts can change text sizes, so each
    // widget's layout is asked to measure again.
    for (QWidget* widget : widgets) {
        QEvent event(QEvent::ApplicationFontChange);
        QCoreApplication::sendEvent(widget, &event);
        widget->updateGeometry();
    }
    view->update();
}

void PelomarEngineSetNextFrameCallback(PelomarEngineRef engine, PelomarCallback callback, void* user)
{
    if (!engine || !callback) return;
    // Several callbacks can wait at once; they run in the order of registration.
    engine->frameCallbacks.emplace_back(callback, user);
}

PelomarPluginRegistrarRef PelomarEngineGetPluginRegistrar(PelomarEngineRef engine, const char* plugin_name)
{
    if (!engine || !plugin_name) return nullptr;
    // An unknown name gets an empty slot that the next line fills; a known one returns the same
    // registrar. The pointer is good until the engine is destroyed.
    auto& registrar = engine->registrars[plugin_name];
    if (!registrar) registrar.reset(new PelomarPluginRegistrarOpaque{engine, plugin_name});
    return registrar.get();
}

PelomarMessenger* PelomarEngineGetMessenger(PelomarEngineRef engine)
{
    return engine ? engine->messenger : nullptr;
}

// ---- view controller ----

PelomarViewControllerRef PelomarViewControllerCreate(int width, int height, PelomarEngineRef engine)
{
    if (!engine) return nullptr;
    if (engine->controller) return nullptr;  // already shown in another view; stays with it
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        reportFailure(QStringLiteral("the view needs a widget application"));
        PelomarEngineDestroy(engine);
        return nullptr;
    }

    auto* controller = new PelomarViewControllerOpaque;
    controller->engine = engine;
    engine->controller = controller;

    // Looks the engine up through the controller at each frame, because the engine may be
    // destroyed first and its pointer is then null.
    auto* view = new EngineView([controller] {
        if (controller->engine) controller->engine->frameDrawn();
    });
    controller->view.widget = view;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    // Qt sizes are logical, so physical pixels are divided by the ratio and cut to whole numbers:
    // 1280 x 720 at 1.5 gives 853 x 480. Negative sizes become 0.
    view->resize(std::max(0, int(width / ratio)), std::max(0, int(height / ratio)));

    PelomarAppContext context{};
    context.structSize = sizeof(context);
    context.view = static_cast<QWidget*>(view);
    context.assetDirectory = engine->assetDirectoryUtf8.constData();
    context.argc = static_cast<int>(engine->arguments.size());
    context.argv = engine->argv.data();
    context.messenger = engine->messenger;
    context.send = &PelomarMessengerSend;
    bool started = true;
    // Exceptions from the application stop here and do not cross the C interface. The view and the
    // engine are then torn down together.
    try {
        // A non-zero result means the application stopped its start: the view stays empty.
        engine->entry(&context);
    } catch (const std::exception& error) {
        reportFailure(QStringLiteral("the application entry failed: %1").arg(QString::fromUtf8(error.what())));
        started = false;
    } catch (...) {
        reportFailure(QStringLiteral("the application entry failed"));
        started = false;
    }
    if (!started) {
        PelomarViewControllerDestroy(controller);
        return nullptr;
    }
    return controller;
}

void PelomarViewControllerDestroy(PelomarViewControllerRef controller)
{
    if (!controller) return;
    // The widget goes while the engine is alive, as application objects inside it may still use
    // the messenger and the strings from their context. If it is gone already, this deletes null.
    delete controller->view.widget.data();
    if (PelomarEngineRef engine = controller->engine) {
        // Unlinked before the engine's last replies run, so they find no half-destroyed controller
        // through it.
        engine->controller = nullptr;
        PelomarEngineDestroy(engine);
    }
    delete controller;
}

PelomarEngineRef PelomarViewControllerGetEngine(PelomarViewControllerRef controller)
{
    return controller ? controller->engine : nullptr;
}

PelomarViewRef PelomarViewControllerGetView(PelomarViewControllerRef controller)
{
    // The result points into the controller and must not be used after it.
    return controller && controller->view.widget ? &controller->view : nullptr;
}

void PelomarViewControllerForceRedraw(PelomarViewControllerRef controller)
{
    if (controller && controller->view.widget) controller->view.widget->requestFrame();
}

int PelomarViewControllerHandleTopLevelWindowProc(PelomarViewControllerRef, void*, unsigned int, uintptr_t,
                                                  intptr_t, intptr_t*)
{
    // The view gets its events from Qt directly; nothing of the top-level window is consumed.
    return 0;
}

void* PelomarViewGetWindow(PelomarViewRef view)
{
    return view ? static_cast<QWidget*>(view->widget.data()) : nullptr;
}

// ---- registrar and messenger ----

PelomarMessenger* PelomarPluginRegistrarGetMessenger(PelomarPluginRegistrarRef registrar)
{
    // Null for a null registrar; PelomarMessengerSetHandler ignores a null messenger, so such a
    // registration has no effect.
    return registrar && registrar->engine ? registrar->engine->messenger : nullptr;
}

int PelomarMessengerSend(PelomarMessenger* messenger, const char* channel, const unsigned char* message,
                         long long size, PelomarBinaryReply reply, void* user)
{
    // A null message is allowed with size 0. Whenever 0 is returned, the reply does not run.
    if (!messenger || !channel || size < 0 || (size > 0 && !message)) return 0;
    std::lock_guard lock(messenger->mutex);
    PelomarEngineOpaque* engine = messenger->engine;
    if (!engine) return 0;
    PelomarEngineOpaque::Incoming incoming;
    incoming.channel = channel;
    // Copies the bytes, so the caller may reuse its buffer as soon as this returns.
    incoming.data = QByteArray(reinterpret_cast<const char*>(message), static_cast<qsizetype>(size));
    incoming.reply = reply;
    incoming.user = user;
    engine->inbox.push_back(std::move(incoming));
    engine->scheduleDrain();
    return 1;
}

void PelomarMessengerSetHandler(PelomarMessenger* messenger, const char* channel, PelomarMessageHandler handler,
                                void* user)
{
    if (!messenger || !channel) return;
    std::lock_guard lock(messenger->mutex);
    PelomarEngineOpaque* engine = messenger->engine;
    if (!engine) return;
    // drain() looks the handler up on delivery, so a change here also applies to messages already
    // waiting. A second handler for a channel replaces the first.
    if (handler)
        engine->handlers[channel] = {handler, user};
    else
        engine->handlers.erase(channel);
}

int PelomarMessengerSendResponse(PelomarMessenger* messenger, PelomarResponseHandle* response,
                                 const unsigned char* data, long long size)
{
    if (!messenger || !response || size < 0 || (size > 0 && !data)) return 0;
    std::lock_guard lock(messenger->mutex);
    PelomarEngineOpaque* engine = messenger->engine;
    if (!engine) return 0;
    // Searched by address before anything is read from the handle, because an answered one has
    // been deleted.
    auto found = engine->outstanding.find(response);
    if (found == engine->outstanding.end()) return 0;  // answered already
    engine->outstanding.erase(found);
    PelomarEngineOpaque::Reply reply;
    reply.reply = response->reply;
    reply.user = response->user;
    reply.data = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    reply.answered = true;
    delete response;
    // Only queued, since this may be another thread; drain() runs the reply on the UI thread.
    engine->replies.push_back(std::move(reply));
    engine->scheduleDrain();
    return 1;
}

PelomarMessenger* PelomarMessengerAddRef(PelomarMessenger* messenger)
{
    if (messenger) messenger->references.fetch_add(1);
    return messenger;
}

void PelomarMessengerRelease(PelomarMessenger* messenger)
{
    // fetch_sub returns the count before the change, so 1 means this was the last reference.
    if (messenger && messenger->references.fetch_sub(1) == 1) delete messenger;
}

void PelomarMessengerLock(PelomarMessenger* messenger)
{
    // Must be paired with PelomarMessengerUnlock on the same thread. While it is held, destroying
    // the engine from another thread waits in shutDownMessaging().
    if (messenger) messenger->mutex.lock();
}

void PelomarMessengerUnlock(PelomarMessenger* messenger)
{
    if (messenger) messenger->mutex.unlock();
}

int PelomarMessengerIsAvailable(PelomarMessenger* messenger)
{
    if (!messenger) return 0;
    std::lock_guard lock(messenger->mutex);
    // The answer may be outdated once the lock is released; to act on it, call this between
    // PelomarMessengerLock and PelomarMessengerUnlock.
    return messenger->engine != nullptr;
}

// ---- platform ----

unsigned int PelomarGetDpiForMonitor(void* monitor)
{
    QScreen* screen = nullptr;
    if (monitor) {
        // Compared by address only, so a pointer to a screen that has since been removed is not
        // followed and gives 96.
        for (QScreen* candidate : QGuiApplication::screens())
            if (candidate == monitor) screen = candidate;
    } else {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) return 96;
    // A ratio of 1.25 gives 120 and 1.5 gives 144.
    return static_cast<unsigned int>(std::lround(96.0 * screen->devicePixelRatio()));
}

void PelomarResyncOutputStreams(void)
{
    std::ios::sync_with_stdio(true);
    // A stream that failed while it had nowhere to write drops all later output until its error
    // state is cleared.
    std::cout.clear();
    std::cerr.clear();
    std::clog.clear();
}
