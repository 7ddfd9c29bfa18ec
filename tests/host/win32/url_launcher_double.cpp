// URL-launcher double: registers its channel with the engine double.
#include <pelomar/url_launcher_plugin.h>

void PelomarUrlLauncherPluginRegister(PelomarPluginRegistrarRef registrar)
{
    PelomarMessengerSetHandler(
        PelomarPluginRegistrarGetMessenger(registrar), PELOMAR_URL_LAUNCHER_CHANNEL,
        [](PelomarMessenger*, const char*, const unsigned char*, long long, PelomarResponseHandle*, void*) {},
        nullptr);
}
