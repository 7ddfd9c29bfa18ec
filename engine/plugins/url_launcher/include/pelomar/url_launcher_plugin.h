#pragma once

// URL-launcher plug-in: hands links to the operating system's default handler.
// Channel method "launch" with {"url": "<absolute URL>"}; result: whether a handler took it.

#include <pelomar/engine.h>

#if defined(_WIN32)
#if defined(PELOMAR_URL_LAUNCHER_PLUGIN_BUILDING)
#define PELOMAR_URL_LAUNCHER_PLUGIN_EXPORT __declspec(dllexport)
#else
#define PELOMAR_URL_LAUNCHER_PLUGIN_EXPORT __declspec(dllimport)
#endif
#else
#define PELOMAR_URL_LAUNCHER_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#define PELOMAR_URL_LAUNCHER_PLUGIN_NAME "url_launcher"
#define PELOMAR_URL_LAUNCHER_CHANNEL "pelomar/url_launcher"

#ifdef __cplusplus
extern "C" {
#endif

PELOMAR_URL_LAUNCHER_PLUGIN_EXPORT void PelomarUrlLauncherPluginRegister(PelomarPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
