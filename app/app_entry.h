#pragma once

// The application's entry, called by the engine with the view it draws in.
extern "C" {

struct PelomarMessenger; // engine-owned channel endpoint (see engine/)

// Sends a message on a named channel; the reply callback runs once on the UI thread
// with the reply bytes (null and 0 when nobody answered).
typedef void (*PelomarReplyCallback)(const unsigned char* reply, long long size, void* user);
typedef int (*PelomarSendFn)(PelomarMessenger* messenger, const char* channel, const unsigned char* message,
                             long long size, PelomarReplyCallback reply, void* user);

struct PelomarAppContext {
    int structSize;               // sizeof(PelomarAppContext)
    void* view;                   // QWidget* in which the application mounts its root
    const char* assetDirectory;   // absolute path of the asset directory
    int argc;                     // entry arguments (UTF-8), not used by the application
    const char* const* argv;
    PelomarMessenger* messenger;  // may be null
    PelomarSendFn send;           // may be null
};

// Default entry point name looked up by the engine.
#define PELOMAR_APP_ENTRY_SYMBOL "pelomar_app_main"

// Returns 0 when the application root is mounted, non-zero when the start stopped.
__attribute__((visibility("default"))) int pelomar_app_main(const PelomarAppContext* context);
}
