// Self-updater double: registers its channel with the engine double.
#include <pelomar/updater_plugin.h>

void PelomarUpdaterPluginRegister(PelomarPluginRegistrarRef registrar)
{
    PelomarMessengerSetHandler(
        PelomarPluginRegistrarGetMessenger(registrar), PELOMAR_UPDATER_CHANNEL,
        [](PelomarMessenger*, const char*, const unsigned char*, long long, PelomarResponseHandle*, void*) {},
        nullptr);
}
