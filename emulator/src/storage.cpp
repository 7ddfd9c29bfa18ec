// File store: media upload, download by token, object metadata, delete.

#include "impl.h"
#include "values.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QTimeZone>
#include <QUuid>
#include <QtEndian>

#include <array>

namespace emu {

using namespace detail;

namespace {

Reply storageError(int status, const QString& message, const QString& statusText = {})
{
    QJsonObject e{{QStringLiteral("code"), status}, {QStringLiteral("message"), message}};
    if (!statusText.isEmpty()) e.insert(QStringLiteral("status"), statusText);
    return jsonReply(status, QJsonObject{{QStringLiteral("error"), e}});
}

// CRC-32C computed a byte at a time from a table, with the bit-reflected Castagnoli polynomial.
// The register starts as all ones and is inverted at the end, so empty data gives 0xFFFFFFFF ^
// 0xFFFFFFFF = 0.
quint32 crc32c(const QByteArray& data)
{
    // The table is built once, on the first call; entry i is the remainder left after shifting the
    // eight bits of i through the polynomial.
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data) crc = table[(crc ^ quint8(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Integer division drops the digits below a millisecond: 1700000000123456 becomes
// 2023-11-14T22:13:20.123Z.
QString isoMillis(qint64 micros)
{
    return QDateTime::fromMSecsSinceEpoch(micros / 1000, QTimeZone::utc()).toString(Qt::ISODateWithMs);
}

}  // namespace

Reply Emulator::Impl::storage(const Incoming& in)
{
    const QStringList& s = in.segments;  // v0 b BUCKET o [NAME]
    if (s.size() < 4 || s[3] != u"o") return notFoundPage(in.rawPath);
    // The object name has to be the single fifth segment; further segments are refused, not joined
    // to the name.
    if (s.size() > 5) return storageError(400, QStringLiteral("Invalid HTTP method/URL pair."));
    if (s[2] != options.bucket) return storageError(404, QStringLiteral("Not Found."));

    const auto token = bearerToken(in, true);
    // False both without a bearer token and with one that belongs to no user. Upload and delete
    // insist on it, while a GET can use the object's download token instead.
    const bool signedIn = token && userForIdToken(*token);

    // Hashes and size are worked out from the stored bytes on each call, so they cannot drift from
    // o.data.
    const auto metadata = [this](const QString& name, const StoredObject& o) {
        const QString base = name.section(u'/', -1);
        const QByteArray md5 = QCryptographicHash::hash(o.data, QCryptographicHash::Md5);
        QByteArray crc(4, Qt::Uninitialized);
        // Big-endian order is fixed here so that the base64 text does not depend on the byte order
        // of the host.
        qToBigEndian(crc32c(o.data), crc.data());
        return QJsonObject{
            {QStringLiteral("name"), name},
            {QStringLiteral("bucket"), options.bucket},
            {QStringLiteral("generation"), QString::number(o.generation)},
            {QStringLiteral("metageneration"), QStringLiteral("1")},
            {QStringLiteral("contentType"), o.contentType},
            {QStringLiteral("timeCreated"), isoMillis(o.createdMicros)},
            {QStringLiteral("updated"), isoMillis(o.updatedMicros)},
            {QStringLiteral("storageClass"), QStringLiteral("STANDARD")},
            {QStringLiteral("size"), QString::number(o.data.size())},
            {QStringLiteral("md5Hash"), QString::fromLatin1(md5.toBase64())},
            {QStringLiteral("contentEncoding"), QStringLiteral("identity")},
            {QStringLiteral("contentDisposition"),
             QStringLiteral("inline; filename*=utf-8''") + QString::fromLatin1(QUrl::toPercentEncoding(base))},
            {QStringLiteral("crc32c"), QString::fromLatin1(crc.toBase64())},
            {QStringLiteral("etag"), QString::fromLatin1(md5.left(12).toBase64())},
            {QStringLiteral("downloadTokens"), o.downloadToken},
        };
    };

    if (s.size() == 4) {
        if (in.method != u"POST") return storageError(400, QStringLiteral("Invalid HTTP method/URL pair."));
        if (!signedIn) return storageError(401, QStringLiteral("Invalid Credentials"));
        const QString uploadType = in.query.queryItemValue(QStringLiteral("uploadType"), QUrl::FullyDecoded);
        if (!uploadType.isEmpty() && uploadType != u"media")
            return storageError(400, QStringLiteral("Invalid request. Unsupported upload type \"%1\".").arg(uploadType));
        const QString name = in.query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
        if (name.isEmpty()) return storageError(400, QStringLiteral("Invalid request. Missing object name."));
        const qint64 now = writeMicros();
        // Indexing creates the entry when the name is new, so the request checks are done before
        // it. A createdMicros of 0 marks a new object; an overwrite keeps the first creation time
        // and replaces the rest.
        StoredObject& o = objects[name];
        if (o.createdMicros == 0) o.createdMicros = now;
        o.updatedMicros = now;
        o.generation = now;
        o.data = in.body;
        const QString type = in.header(QStringLiteral("content-type"));
        o.contentType = type.isEmpty() ? QStringLiteral("application/octet-stream") : type;
        // Each upload gets a new token, so a download link made for the earlier content stops
        // matching once the object is overwritten.
        o.downloadToken = QUuid::createUuid().toString(QUuid::WithoutBraces);
        return jsonReply(200, metadata(name, o));
    }

    if (in.method == u"DELETE") {
        if (!signedIn) return storageError(401, QStringLiteral("Invalid Credentials"));
        if (!objects.remove(s[4])) return storageError(404, QStringLiteral("Not Found."));
        Reply r;
        r.status = 204;
        return r;
    }
    if (in.method != u"GET") return storageError(400, QStringLiteral("Invalid HTTP method/URL pair."));
    const QString name = s[4];
    // Looked up before the access check because the token to compare with is stored in the object.
    const auto it = objects.constFind(name);
    if (it == objects.constEnd()) return storageError(404, QStringLiteral("Not Found.  Could not get object"), QStringLiteral("GET_OBJECT"));
    const QString given = in.query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    // An empty or absent token parameter never matches, whatever the object holds.
    const bool tokenOk = !given.isEmpty() && given == it->downloadToken;
    if (!tokenOk && !signedIn) return storageError(403, QStringLiteral("Permission denied."));
    // With alt=media the stored bytes go out under the content type kept at upload; otherwise the
    // caller gets the JSON metadata.
    if (in.query.queryItemValue(QStringLiteral("alt")) == u"media") {
        Reply r;
        r.contentType = it->contentType.toUtf8();
        r.body = it->data;
        return r;
    }
    return jsonReply(200, metadata(name, *it));
}

}  // namespace emu
