#pragma once

#include <pelomar/client.h>

// Registers the native plug-ins with the engine: the self-updater, then the URL launcher.
void RegisterPlugins(pelomar::Engine* engine);
