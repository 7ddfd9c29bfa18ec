/*
 * Opens a link by sending a JSON method call over the engine's channel, and uses the desktop's own
 * opener when the channel is unavailable or the send returns false.
 */
#include "services/url_launcher.h"

#include "core/engine_channel.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>

const char* const UrlLauncher::kChannel = "pelomar/url_launcher";

QByteArray UrlLauncher::launchMessage(const QUrl& url)
{
    // Full encoding keeps blanks and non-ASCII characters of the link as percent escapes.
    const QJsonObject arguments{{QStringLiteral("url"), url.toString(QUrl::FullyEncoded)}};
    const QJsonObject call{{QStringLiteral("method"), QStringLiteral("launch")},
                           {QStringLiteral("arguments"), arguments}};
    return QJsonDocument(call).toJson(QJsonDocument::Compact);
}

void UrlLauncher::launch(const QUrl& url)
{
    if (EngineChannel::available() && EngineChannel::send(QString::fromLatin1(kChannel), launchMessage(url))) return;
    QDesktopServices::openUrl(url);
}
