#pragma once

#include <QUrl>

// Hands a link ("sms:" links included) to the operating system's URL opener, through the
// engine's URL-launcher plug-in when the engine gave a messenger, directly otherwise.
class UrlLauncher {
public:
    // Fire and forget: the opener's answer and any failure are ignored.
    static void launch(const QUrl& url);

    // The plug-in's channel and the message sent on it.
    static const char* const kChannel;
    static QByteArray launchMessage(const QUrl& url);
};
