#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// A signed, time-limited link to the location-share page.
struct ShareLinkResult {
    QString token;
    QString url;
    QDateTime expiresAt; // local
};

// Links that let a caller share their position: the token carries the booking, its reference,
// an expiry and a nonce, signed with the deployment's shared secret (SHARE_BASE_URL and
// LOCATION_SHARE_SECRET of the configuration file, read at each use).
class LocationShareService {
public:
    static constexpr int kValiditySeconds = 900;

    static bool isConfigured();
    // None when not configured; raises AppException when the base address uses plain http to another
    // computer. Valid for 15 minutes from now.
    static std::optional<ShareLinkResult> generateLink(const QString& bookingId, const QString& reference);

    // The token for a payload with this expiry, signed with `secret` and the given nonce.
    static QString buildToken(const QString& bookingId, const QString& reference, const QDateTime& expiresAt,
                              const QString& secret, const QString& nonce);
    // The compact JSON payload the token carries, as UTF-8.
    static QByteArray payload(const QString& bookingId, const QString& reference, qint64 expSeconds, const QString& nonce);
    // Base32, digits then capital letters without I, L, O and U; most significant bits first,
    // the last character filled with zero bits; no padding.
    static QString base32Encode(const QByteArray& bytes);
    // Groups of at most 5 characters joined by "-"; a "-" of the raw token always ends a group.
    static QString regroup(const QString& raw);
    // 8 lower-case hexadecimal characters from the secure random source.
    static QString randomNonce();
};
