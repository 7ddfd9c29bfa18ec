/*
 * Hands each plug-in its own registrar, which the engine looks up by name, so the engine must
 * exist first.
 */
#include "plugin_registrant.h"

#include <pelomar/updater_plugin.h>
#include <pelomar/url_launcher_plugin.h>

void RegisterPlugins(pelomar::Engine* engine)
{
    PelomarUpdaterPluginRegister(engine->registrarForPlugin(PELOMAR_UPDATER_PLUGIN_NAME));
    PelomarUrlLauncherPluginRegister(engine->registrarForPlugin(PELOMAR_URL_LAUNCHER_PLUGIN_NAME));
}
