#pragma once

// C interface of the pelomar UI engine: it loads the application library, runs its entry inside
// a view, and carries binary messages between the application and native plug-ins.
// Window-system values are passed as plain integers and pointers: on Windows a window is an
// HWND and a monitor an HMONITOR; on Qt a view window is a QWidget* and a monitor a QScreen*.

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(PELOMAR_ENGINE_BUILDING)
#define PELOMAR_ENGINE_EXPORT __declspec(dllexport)
#else
#define PELOMAR_ENGINE_EXPORT __declspec(dllimport)
#endif
#else
#define PELOMAR_ENGINE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Name of the asset directory inside the project's base directory.
#define PELOMAR_ENGINE_ASSET_DIRECTORY_NAME "assets"

typedef struct PelomarEngineOpaque* PelomarEngineRef;
typedef struct PelomarViewControllerOpaque* PelomarViewControllerRef;
typedef struct PelomarViewOpaque* PelomarViewRef;
typedef struct PelomarPluginRegistrarOpaque* PelomarPluginRegistrarRef;
typedef struct PelomarMessenger PelomarMessenger;
typedef struct PelomarResponseHandle PelomarResponseHandle;

// What the engine runs. Relative paths are taken from the executable's folder.
typedef struct {
    size_t struct_size;                   // sizeof(PelomarEngineProject)
    const char* asset_directory;          // UTF-8
    const char* icu_data_path;            // UTF-8; may name a missing file
    const char* app_library_path;         // UTF-8
    const char* entry_point;              // null or "" = the default entry symbol
    int entry_argument_count;
    const char* const* entry_arguments;   // UTF-8
} PelomarEngineProject;

typedef void (*PelomarCallback)(void* user);

// Reply to a message: runs once on the UI thread; null and 0 when nobody answered.
typedef void (*PelomarBinaryReply)(const unsigned char* reply, long long size, void* user);

// Handler of a channel. It answers exactly once through PelomarMessengerSendResponse,
// now or later; the handle is valid until then.
typedef void (*PelomarMessageHandler)(PelomarMessenger* messenger, const char* channel,
                                      const unsigned char* message, long long size,
                                      PelomarResponseHandle* response, void* user);

// Engine. Returns null when the application library or its entry cannot be loaded.
PELOMAR_ENGINE_EXPORT PelomarEngineRef PelomarEngineCreate(const PelomarEngineProject* project);
PELOMAR_ENGINE_EXPORT int PelomarEngineDestroy(PelomarEngineRef engine);
PELOMAR_ENGINE_EXPORT void PelomarEngineReloadSystemFonts(PelomarEngineRef engine);
// The callback runs once, after the next frame has been drawn.
PELOMAR_ENGINE_EXPORT void PelomarEngineSetNextFrameCallback(PelomarEngineRef engine, PelomarCallback callback,
                                                             void* user);
// One registrar per plug-in name, owned by the engine.
PELOMAR_ENGINE_EXPORT PelomarPluginRegistrarRef PelomarEngineGetPluginRegistrar(PelomarEngineRef engine,
                                                                                const char* plugin_name);
PELOMAR_ENGINE_EXPORT PelomarMessenger* PelomarEngineGetMessenger(PelomarEngineRef engine);

// View controller: takes the engine in every case (destroys it when the creation fails), creates
// the view of width x height physical pixels and runs the application's entry in it.
PELOMAR_ENGINE_EXPORT PelomarViewControllerRef PelomarViewControllerCreate(int width, int height,
                                                                           PelomarEngineRef engine);
// Destroys the view, then the engine.
PELOMAR_ENGINE_EXPORT void PelomarViewControllerDestroy(PelomarViewControllerRef controller);
PELOMAR_ENGINE_EXPORT PelomarEngineRef PelomarViewControllerGetEngine(PelomarViewControllerRef controller);
PELOMAR_ENGINE_EXPORT PelomarViewRef PelomarViewControllerGetView(PelomarViewControllerRef controller);
PELOMAR_ENGINE_EXPORT void PelomarViewControllerForceRedraw(PelomarViewControllerRef controller);
// Gives the engine the first look at a message of the top-level window. Returns non-zero when
// the engine consumed it, with the message result in *result.
PELOMAR_ENGINE_EXPORT int PelomarViewControllerHandleTopLevelWindowProc(PelomarViewControllerRef controller,
                                                                        void* window, unsigned int message,
                                                                        uintptr_t wparam, intptr_t lparam,
                                                                        intptr_t* result);
PELOMAR_ENGINE_EXPORT void* PelomarViewGetWindow(PelomarViewRef view);

// Plug-in registrar.
PELOMAR_ENGINE_EXPORT PelomarMessenger* PelomarPluginRegistrarGetMessenger(PelomarPluginRegistrarRef registrar);

// Messenger: reference counted, usable after its engine is gone (then nothing is delivered).
// Send returns 1 when the message was taken (the reply then runs once), 0 otherwise.
PELOMAR_ENGINE_EXPORT int PelomarMessengerSend(PelomarMessenger* messenger, const char* channel,
                                               const unsigned char* message, long long size,
                                               PelomarBinaryReply reply, void* user);
// Installs (or, with a null handler, removes) the handler of a channel.
PELOMAR_ENGINE_EXPORT void PelomarMessengerSetHandler(PelomarMessenger* messenger, const char* channel,
                                                      PelomarMessageHandler handler, void* user);
// Answers a message; may be called from any thread. Returns 0 when the engine is gone.
PELOMAR_ENGINE_EXPORT int PelomarMessengerSendResponse(PelomarMessenger* messenger, PelomarResponseHandle* response,
                                                       const unsigned char* data, long long size);
PELOMAR_ENGINE_EXPORT PelomarMessenger* PelomarMessengerAddRef(PelomarMessenger* messenger);
PELOMAR_ENGINE_EXPORT void PelomarMessengerRelease(PelomarMessenger* messenger);
// Between Lock and Unlock the engine behind the messenger stays alive (or stays gone).
PELOMAR_ENGINE_EXPORT void PelomarMessengerLock(PelomarMessenger* messenger);
PELOMAR_ENGINE_EXPORT void PelomarMessengerUnlock(PelomarMessenger* messenger);
PELOMAR_ENGINE_EXPORT int PelomarMessengerIsAvailable(PelomarMessenger* messenger);

// Dots per inch of a monitor (96 = 100 %); null = the primary monitor.
PELOMAR_ENGINE_EXPORT unsigned int PelomarGetDpiForMonitor(void* monitor);
// Makes the engine's output streams follow newly opened standard streams.
PELOMAR_ENGINE_EXPORT void PelomarResyncOutputStreams(void);

#ifdef __cplusplus
}
#endif
