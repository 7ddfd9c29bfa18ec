/*
 * Collects service addresses and limits from environment variables over build-time defaults. The
 * shared instance is filled on first use and can then be pointed at another base address. The
 * plain-http rule is not applied while the settings are read, but when a caller asks for a checked
 * endpoint or a refusal text.
 */
#include "core/deployment_settings.h"

#include "core/errors.h"

#include <QHostAddress>
#include <QtGlobal>

namespace {
QString env(const char* name, const char* fallback)
{
    const QByteArray v = qgetenv(name);
    // A variable set to an empty text counts as unset.
    return v.isEmpty() ? QString::fromUtf8(fallback) : QString::fromUtf8(v);
}
QString trimSlash(QString s)
{
    while (s.endsWith(QLatin1Char('/'))) s.chop(1);
    return s;
}
// Plain http to anything but this computer: a token, key or secret would travel unencrypted.
bool plainHttpOffThisComputer(const QString& address)
{
    const QUrl url(address.trimmed());
    if (url.scheme() != u"http") return false; // https, or refused by the HTTP layer itself
    const QString host = url.host();
    return !(host == u"localhost" || QHostAddress(host).isLoopback());
}

// MIRAVONTE_MAX_QUERY_REPLY_MB: whole megabytes, 1 to 65536; anything else is refused with a
// warning and the default stays.
qint64 queryReplyLimit()
{
    const QByteArray v = qgetenv("MIRAVONTE_MAX_QUERY_REPLY_MB").trimmed();
    qint64 mb = DeploymentSettings::kDefaultMaxQueryReplyMb;
    if (!v.isEmpty()) {
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (ok && n >= 1 && n <= 65536) mb = n;
        else qWarning("MIRAVONTE_MAX_QUERY_REPLY_MB is not a whole number of megabytes from 1 to 65536; using %lld", mb);
    }
    // The largest setting, 65536, gives 68719476736 bytes, so the product needs the 64-bit type of
    // mb.
    return mb * 1024 * 1024;
}
} // namespace

DeploymentSettings DeploymentSettings::fromEnvironment()
{
    DeploymentSettings s;
    s.firestoreEndpoint = trimSlash(env("MIRAVONTE_FIRESTORE_ENDPOINT", MIRAVONTE_DEFAULT_FIRESTORE_ENDPOINT));
    s.projectId = env("MIRAVONTE_PROJECT_ID", MIRAVONTE_DEFAULT_PROJECT_ID);
    s.identityEndpoint = trimSlash(env("MIRAVONTE_IDENTITY_ENDPOINT", MIRAVONTE_DEFAULT_IDENTITY_ENDPOINT));
    s.secureTokenEndpoint = trimSlash(env("MIRAVONTE_SECURETOKEN_ENDPOINT", MIRAVONTE_DEFAULT_SECURETOKEN_ENDPOINT));
    s.apiKey = env("MIRAVONTE_API_KEY", MIRAVONTE_DEFAULT_API_KEY);
    s.storageEndpoint = trimSlash(env("MIRAVONTE_STORAGE_ENDPOINT", MIRAVONTE_DEFAULT_STORAGE_ENDPOINT));
    s.storageBucket = env("MIRAVONTE_STORAGE_BUCKET", MIRAVONTE_DEFAULT_STORAGE_BUCKET);
    s.tileServer = trimSlash(env("MIRAVONTE_TILE_SERVER", MIRAVONTE_DEFAULT_TILE_SERVER));
    s.geocoder = trimSlash(env("MIRAVONTE_GEOCODER", MIRAVONTE_DEFAULT_GEOCODER));
    s.loginHint = env("MIRAVONTE_LOGIN_HINT", MIRAVONTE_DEFAULT_LOGIN_HINT);
    s.maxQueryReplyBytes = queryReplyLimit();
    return s;
}

DeploymentSettings& DeploymentSettings::instance()
{
    // The environment is read once, so later changes to it are not seen; changes made through the
    // returned reference are shared.
    static DeploymentSettings s = fromEnvironment();
    return s;
}

void DeploymentSettings::pointAllAt(const QUrl& base)
{
    // A base ending in a slash would otherwise give //tiles. Project, key and bucket keep their
    // values.
    const QString b = trimSlash(base.toString());
    firestoreEndpoint = identityEndpoint = secureTokenEndpoint = storageEndpoint = b;
    tileServer = b + QStringLiteral("/tiles");
    geocoder = b + QStringLiteral("/geo");
}

const QString& DeploymentSettings::checkedServiceEndpoint(const QString& endpoint)
{
    if (plainHttpOffThisComputer(endpoint))
        throw NetworkException(
            QStringLiteral("The service address uses plain http, which is allowed only on this computer; it must use https"));
    // This is the caller's own string, not a copy, so the result must not be kept longer than the
    // argument lives.
    return endpoint;
}

QString DeploymentSettings::plainHttpRefusal(const QString& key, const QString& address)
{
    if (!plainHttpOffThisComputer(address)) return {};
    return key + QStringLiteral(" uses plain http, which is allowed only on this computer; it must use https");
}
