/*
 * Answers each call on the updater channel with one fixed error without decoding it, and does so
 * at once, which frees the response handle and queues the caller's reply instead of leaving it
 * open until the engine shuts down.
 */
#include <pelomar/updater_plugin.h>

#include "../common/method_codec.h"

namespace {

void handleCall(PelomarMessenger* messenger, const char*, const unsigned char*, long long,
                PelomarResponseHandle* response, void*)
{
    pelomar::plugins::respond(messenger, response,
                              pelomar::plugins::encodeError(QStringLiteral("unsupported"),
                                                            QStringLiteral("Self-update is not supported.")));
}

}  // namespace

void PelomarUpdaterPluginRegister(PelomarPluginRegistrarRef registrar)
{
    PelomarMessengerSetHandler(PelomarPluginRegistrarGetMessenger(registrar), PELOMAR_UPDATER_CHANNEL, &handleCall,
                               nullptr);
}
