/*
 * Uploads PDF files to a storage bucket and deletes objects from it over HTTP. Both operations
 * build the address from the configured endpoint and bucket, put the percent-encoded object name
 * into it and send the caller's token as a bearer header. An upload reads the whole file into
 * memory first, then turns the token in the reply into a download link. Failures leave as
 * exceptions through the awaited task.
 */
#include "services/storage_rest.h"

#include "core/deployment_settings.h"
#include "core/errors.h"
#include "core/http.h"
#include "services/firestore_rest.h"

#include <QFile>
#include <QUrl>

namespace {
// Every character but letters, digits and - _ . ! ~ * ' ( ) is percent-encoded ("/" too).
QString encodeObjectName(const QString& name)
{
    // The exclude list adds the five marks that toPercentEncoding would otherwise escape. "a/b
    // c.pdf" becomes "a%2Fb%20c.pdf", so a name with slashes stays one path segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(name, QByteArrayLiteral("!*'()")));
}
} // namespace

Task<QString> StorageRest::uploadFile(QString token, QString localPath, QString objectName)
{
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        throw AppException(QStringLiteral("Cannot open file ") + localPath + QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll() does not report a failure in its result, so without this check a partly read file
    // would be uploaded as if complete.
    if (file.error() != QFileDevice::NoError)
        throw AppException(QStringLiteral("Cannot read file ") + localPath + QStringLiteral(": ") + file.errorString());
    file.close();

    const auto& s = DeploymentSettings::instance();
    const QString bucketBase = DeploymentSettings::checkedServiceEndpoint(s.storageEndpoint) + QStringLiteral("/v0/b/") + s.storageBucket + QStringLiteral("/o");
    const QString name = encodeObjectName(objectName);
    const QUrl url(bucketBase + QStringLiteral("?uploadType=media&name=") + name);
    const HttpHeaders headers{{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()},
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/pdf")}};
    const HttpResponse r = co_await Http::send("POST", url, headers, bytes);
    if (r.status != 200)
        throw GeneralException(QStringLiteral("Upload failed (") + QString::number(r.status) + QStringLiteral("): ")
            + r.bodyText());
    const Value downloadToken = FirestoreRest::parseJsonObject(r.body).get(QStringLiteral("downloadTokens"));
    if (!downloadToken.isString()) throw FormatException(QStringLiteral("the upload reply has no downloadTokens text"));
    // The link reuses the encoded name: object "a/b.pdf" ends in
    // "/o/a%2Fb.pdf?alt=media&token=...". The raw name would split into two path segments.
    co_return bucketBase + u'/' + name + QStringLiteral("?alt=media&token=") + downloadToken.toString();
}

Task<void> StorageRest::deleteFile(QString token, QString objectName)
{
    const auto& s = DeploymentSettings::instance();
    const QUrl url(DeploymentSettings::checkedServiceEndpoint(s.storageEndpoint) + QStringLiteral("/v0/b/") + s.storageBucket
        + QStringLiteral("/o/") + encodeObjectName(objectName));
    const HttpHeaders headers{{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()}};
    const HttpResponse r = co_await Http::send("DELETE", url, headers);
    // Accepting 404 lets a deletion be repeated after its first reply was lost.
    if (r.status != 204 && r.status != 200 && r.status != 404)
        throw GeneralException(QStringLiteral("Delete failed (") + QString::number(r.status) + QStringLiteral("): ")
            + r.bodyText());
}
