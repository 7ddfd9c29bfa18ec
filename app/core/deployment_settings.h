#pragma once

#include <QString>
#include <QUrl>

// Where the hosted services are. Defaults are set at build time; MIRAVONTE_* environment
// variables override them. The web API key has no built-in value.
struct DeploymentSettings {
    QString firestoreEndpoint;   // scheme and host
    QString projectId;
    QString identityEndpoint;
    QString secureTokenEndpoint;
    QString apiKey;
    QString storageEndpoint;
    QString storageBucket;
    QString tileServer;
    QString geocoder;
    QString loginHint;           // example staff address shown on the sign-in screen
    // Largest document-database query reply, once decompressed (whole collections come in one
    // reply); every other reply keeps the HTTP client's general limit.
    qint64 maxQueryReplyBytes = kDefaultMaxQueryReplyMb * 1024 * 1024;
    static constexpr qint64 kDefaultMaxQueryReplyMb = 1024;

    static DeploymentSettings& instance();
    // Build-time defaults with the environment applied.
    static DeploymentSettings fromEnvironment();
    // Points every hosted service at one base address (the local emulator).
    void pointAllAt(const QUrl& base);

    // The endpoint of a hosted service (document database, identity, file store) as it may be
    // used: https, or plain http only to a loopback address (the emulator), so that no token or
    // key goes out unencrypted through a mistyped setting. Raises NetworkException otherwise.
    static const QString& checkedServiceEndpoint(const QString& endpoint);
    // The same rule for an address of a side service from the configuration file (notification
    // server, SMS gateway, location-share page): why `address` may not be used, naming `key`,
    // or "" when it may.
    static QString plainHttpRefusal(const QString& key, const QString& address);
};
