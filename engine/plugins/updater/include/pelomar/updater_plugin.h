#pragma once

// Desktop self-updater plug-in. Registered with the engine; every call on its channel is
// answered with the error "unsupported".

#include <pelomar/engine.h>

#if defined(_WIN32)
#if defined(PELOMAR_UPDATER_PLUGIN_BUILDING)
#define PELOMAR_UPDATER_PLUGIN_EXPORT __declspec(dllexport)
#else
#define PELOMAR_UPDATER_PLUGIN_EXPORT __declspec(dllimport)
#endif
#else
#define PELOMAR_UPDATER_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#define PELOMAR_UPDATER_PLUGIN_NAME "pelomar_updater"
#define PELOMAR_UPDATER_CHANNEL "pelomar/updater"

#ifdef __cplusplus
extern "C" {
#endif

PELOMAR_UPDATER_PLUGIN_EXPORT void PelomarUpdaterPluginRegister(PelomarPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
