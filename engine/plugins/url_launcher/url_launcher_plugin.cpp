/*
 * Takes each call through one chain of checks in which every way out sends exactly one answer:
 * malformed bytes, another method name and an unusable link end with their own error codes, and
 * only an absolute URL reaches the desktop service.
 */
#include <pelomar/url_launcher_plugin.h>

#include "../common/method_codec.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

using namespace pelomar::plugins;

void handleCall(PelomarMessenger* messenger, const char*, const unsigned char* message, long long size,
                PelomarResponseHandle* response, void*)
{
    const std::optional<MethodCall> call = decodeMethodCall(message, size);
    if (!call) {
        respond(messenger, response, encodeError(QStringLiteral("bad_message"), QStringLiteral("Malformed call.")));
        return;
    }
    if (call->method != QLatin1String("launch")) {
        respond(messenger, response,
                encodeError(QStringLiteral("unknown_method"), QStringLiteral("Unknown method \"%1\".").arg(call->method)));
        return;
    }
    const QString text = call->arguments.value(QStringLiteral("url")).toString();
    const QUrl url(text, QUrl::StrictMode);
    // The empty text also covers a missing or non-text "url", for which toString() gives an empty
    // string. A link without a scheme, such as "docs/page", is relative and refused.
    if (text.isEmpty() || !url.isValid() || url.isRelative()) {
        respond(messenger, response,
                encodeError(QStringLiteral("invalid_url"), QStringLiteral("The link is not a valid absolute URL.")));
        return;
    }
    // A failed launch is reported as the result false, not as an error.
    respond(messenger, response, encodeResult(QDesktopServices::openUrl(url)));
}

}  // namespace

void PelomarUrlLauncherPluginRegister(PelomarPluginRegistrarRef registrar)
{
    PelomarMessengerSetHandler(PelomarPluginRegistrarGetMessenger(registrar), PELOMAR_URL_LAUNCHER_CHANNEL,
                               &handleCall, nullptr);
}
