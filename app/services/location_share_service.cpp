/*
 * Makes time-limited links whose token carries its own data and signature. generateLink checks the
 * settings, fixes the expiry and draws a nonce; buildToken then serialises the payload, signs
 * those bytes with HMAC-SHA256 and writes both parts as grouped base32. Nothing is stored here, so
 * whoever checks a token needs the same secret and the exact payload bytes.
 */
#include "services/location_share_service.h"

#include "core/app_config.h"
#include "core/deployment_settings.h"
#include "core/errors.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <nlohmann/json.hpp>

namespace {
const char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
QString shareBaseUrl() { return AppConfig::get(QStringLiteral("SHARE_BASE_URL")).trimmed(); }
QString shareSecret() { return AppConfig::get(QStringLiteral("LOCATION_SHARE_SECRET")).trimmed(); }
} // namespace

// Both settings are trimmed, so one holding only spaces counts as missing.
bool LocationShareService::isConfigured() { return !shareBaseUrl().isEmpty() && !shareSecret().isEmpty(); }

std::optional<ShareLinkResult> LocationShareService::generateLink(const QString& bookingId, const QString& reference)
{
    if (!isConfigured()) return std::nullopt;
    // The caller's position would travel in the clear.
    const QString refusal = DeploymentSettings::plainHttpRefusal(QStringLiteral("SHARE_BASE_URL"), shareBaseUrl());
    if (!refusal.isEmpty()) throw AppException(refusal);
    const QDateTime expiresAt = QDateTime::currentDateTime().addSecs(kValiditySeconds);
    const QString token = buildToken(bookingId, reference, expiresAt, shareSecret(), randomNonce());
    return ShareLinkResult{token, shareBaseUrl() + QStringLiteral("/share-loc/") + token, expiresAt};
}

QByteArray LocationShareService::payload(const QString& bookingId, const QString& reference, qint64 expSeconds,
                                         const QString& nonce)
{
    // The ordered type keeps the fields as inserted: bid, ref, exp, nonce. A sorting JSON type
    // would change the bytes and with them the signature.
    nlohmann::ordered_json j;
    j["bid"] = bookingId.toStdString();
    j["ref"] = reference.toStdString();
    j["exp"] = expSeconds;
    j["nonce"] = nonce.toStdString();
    // Compact, non-ASCII written as UTF-8, only what JSON requires escaped.
    return QByteArray::fromStdString(j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

QString LocationShareService::buildToken(const QString& bookingId, const QString& reference, const QDateTime& expiresAt,
                                         const QString& secret, const QString& nonce)
{
    const QByteArray p = payload(bookingId, reference, expiresAt.toSecsSinceEpoch(), nonce);
    const QByteArray mac = QMessageAuthenticationCode::hash(p, secret.toUtf8(), QCryptographicHash::Sha256);
    // The first 5 bytes of the MAC are 40 bits, exactly 8 characters. After regrouping, the
    // signature is the last two groups, of 5 and 3 characters.
    return regroup(base32Encode(p) + u'-' + base32Encode(mac.left(5)));
}

QString LocationShareService::base32Encode(const QByteArray& bytes)
{
    QString out;
    out.reserve((bytes.size() * 8 + 4) / 5);
    quint32 buffer = 0;
    int bits = 0;
    for (const char c : bytes) {
        // The cast to quint8 keeps bytes from 0x80 up from being sign-extended over the bits still
        // waiting.
        buffer = (buffer << 8) | quint8(c);
        bits += 8;
        while (bits >= 5) {
            out += QLatin1Char(kAlphabet[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
        }
        buffer &= (1u << bits) - 1;
    }
    // Left-over bits are moved up to fill a character. The single byte 0xFF gives "Z" for its
    // first five bits, then 111 becomes 11100, which is 28 or "W".
    if (bits > 0) out += QLatin1Char(kAlphabet[(buffer << (5 - bits)) & 31]);
    return out;
}

QString LocationShareService::regroup(const QString& raw)
{
    QStringList groups;
    QString current;
    for (const QChar c : raw) {
        if (c == u'-') {
            // Empty groups are skipped, so no double "-" appears: "ABCDEFG-HJ" becomes
            // "ABCDE-FG-HJ".
            if (!current.isEmpty()) groups << std::exchange(current, QString());
            continue;
        }
        current += c;
        if (current.size() == 5) groups << std::exchange(current, QString());
    }
    if (!current.isEmpty()) groups << current;
    return groups.join(u'-');
}

QString LocationShareService::randomNonce()
{
    const quint32 n = QRandomGenerator::system()->generate();
    // Zero padding keeps the length fixed: 0x1a2b gives "00001a2b".
    return QStringLiteral("%1").arg(n, 8, 16, QLatin1Char('0'));
}
