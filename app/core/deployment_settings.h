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

    static DeploymentSettings& instance();
    // Build-time defaults with the environment applied.
    static DeploymentSettings fromEnvironment();
    // Points every hosted service at one base address (the local emulator).
    void pointAllAt(const QUrl& base);
};
