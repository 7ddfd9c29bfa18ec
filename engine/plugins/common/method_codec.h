/*
 * Decodes the JSON call that reaches a plug-in's channel handler and encodes the answer it sends
 * back. A handler passes the raw bytes to decodeMethodCall, builds one compact object with
 * encodeResult or encodeError, and gives it to respond, which uses up the response handle. The
 * functions keep no state between calls.
 */
#pragma once

// Method calls on plug-in channels, encoded as UTF-8 JSON:
//   call    {"method": "<name>", "arguments": {...}}
//   success {"result": <value>}
//   failure {"error": {"code": "<code>", "message": "<text>"}}

#include <pelomar/engine.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace pelomar::plugins {

struct MethodCall {
    QString method;
    QJsonObject arguments;
};

// Gives nothing for empty input, broken JSON, a top-level array or a method that is not text.
// Missing or null arguments become an empty object, while arguments of another type, such as a
// list, reject the whole call.
inline std::optional<MethodCall> decodeMethodCall(const unsigned char* data, long long size)
{
    if (!data || size <= 0) return std::nullopt;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue method = object.value(QStringLiteral("method"));
    const QJsonValue arguments = object.value(QStringLiteral("arguments"));
    if (!method.isString() || !(arguments.isObject() || arguments.isUndefined() || arguments.isNull()))
        return std::nullopt;
    return MethodCall{method.toString(), arguments.toObject()};
}

inline QByteArray encodeResult(const QJsonValue& value)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("result"), value}}).toJson(QJsonDocument::Compact);
}

inline QByteArray encodeError(const QString& code, const QString& message)
{
    const QJsonObject error{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), error}}).toJson(QJsonDocument::Compact);
}

inline void respond(PelomarMessenger* messenger, PelomarResponseHandle* response, const QByteArray& bytes)
{
    PelomarMessengerSendResponse(messenger, response, reinterpret_cast<const unsigned char*>(bytes.constData()),
                                 bytes.size());
}

}  // namespace pelomar::plugins
