#pragma once

#include "emulator/emulator.h"

#include <QAbstractHttpServer>
#include <QJsonDocument>
#include <QMap>
#include <QPointer>
#include <QUrlQuery>

#include <functional>

class QTcpSocket;

namespace emu::detail {

// One parsed request.
struct Incoming {
    QString method;
    QString rawPath;
    QStringList segments;  // decoded path segments, without the leading empty one
    QUrlQuery query;
    QHash<QString, QString> headers;
    QByteArray body;

    QString header(const QString& lowerName) const { return headers.value(lowerName); }
};

struct Reply {
    int status = 200;
    QByteArray contentType = "application/json; charset=UTF-8";
    QByteArray body;
    bool drop = false;  // close the connection without an answer
};

// Writes a whole HTTP/1.1 answer with a Content-Length; its body gzip-compressed when `gzip`.
void writeReply(QTcpSocket* socket, const Reply& reply, bool gzip = false);
// Whether the hosted services would compress the answer: the request accepts gzip and its
// User-Agent contains "gzip".
bool wantsGzip(const Incoming& in);

Reply jsonReply(int status, const QJsonDocument& doc);
Reply jsonReply(int status, const QJsonObject& obj);
// {"error": {"code", "message", "status"}}, the Google API error body.
Reply googleError(int status, const QString& message, const QString& statusName);
QString statusNameFor(int httpStatus);
Reply notFoundPage(const QString& path);
// The token of an "Authorization: Bearer T" header ("Firebase T" too when allowed).
std::optional<QString> bearerToken(const Incoming& in, bool acceptFirebaseScheme);

struct StoredDoc {
    QJsonObject fields;
    qint64 createMicros = 0;
    qint64 updateMicros = 0;
};
// collection path -> document id -> document
using DocStore = QMap<QString, QMap<QString, StoredDoc>>;

struct AccountRecord {
    QString localId;
    QString email;  // lower case
    QByteArray salt;
    QByteArray passwordHash;
    bool disabled = false;
};

struct StoredObject {
    QByteArray data;
    QString contentType;
    qint64 generation = 0;
    qint64 createdMicros = 0;
    qint64 updatedMicros = 0;
    QString downloadToken;
};

// Hands every request to a callback, which answers on the socket (now or later).
class HttpServer : public QAbstractHttpServer {
public:
    using Handler = std::function<void(const QHttpServerRequest&, QTcpSocket*)>;
    explicit HttpServer(Handler handler, QObject* parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    Handler handler_;
};

}  // namespace emu::detail

namespace emu {

struct Emulator::Impl {
    Emulator* q = nullptr;
    Options options;
    std::unique_ptr<detail::HttpServer> server;
    quint16 port = 0;
    QString lastError;

    qint64 clockOffsetSeconds = 0;
    qint64 lastMicros = 0;

    detail::DocStore docs;
    QHash<QString, detail::AccountRecord> accounts;  // by localId
    QHash<QString, QString> accountByEmail;            // lower-case e-mail -> localId
    struct IdToken {
        QString localId;
        qint64 expiresMicros = 0;
    };
    QHash<QString, IdToken> idTokens;
    QHash<QString, QString> refreshTokens;  // refresh token -> localId
    QMap<QString, detail::StoredObject> objects;

    QList<Request> log;
    qint64 logBase = 0;  // sequence number of log[0]
    QList<QPair<QString, Fault>> faults;

    // Clock
    qint64 clockMicros() const;  // real clock plus the offset
    qint64 writeMicros();        // strictly increasing, for document and object times

    // Dispatch
    void onRequest(const QHttpServerRequest& request, QTcpSocket* socket);
    detail::Reply route(const detail::Incoming& in);

    // Identity
    QString issueIdToken(const QString& localId);
    QString issueRefreshToken(const QString& localId);
    std::optional<QString> userForIdToken(const QString& token) const;  // valid and unexpired
    QString createAccount(const QString& email, const QString& password, bool disabled, const QString& localId);
    bool passwordMatches(const detail::AccountRecord& a, const QString& password) const;

    detail::Reply identity(const detail::Incoming& in, const QString& method);
    detail::Reply secureToken(const detail::Incoming& in);
    detail::Reply firestore(const detail::Incoming& in);
    detail::Reply storage(const detail::Incoming& in);
    detail::Reply notifyServer(const detail::Incoming& in);
    detail::Reply smsGateway(const detail::Incoming& in);

    // Scripted drivers' client (drivers_client.cpp).
    struct DriversClient;
    std::shared_ptr<DriversClient> driversClient;  // shared: its deleter is bound where it is complete
    detail::Reply sharePage(const detail::Incoming& in);

    // Documents
    QString documentName(const QString& relativePath) const;
    QJsonObject documentJson(const QString& collection, const QString& id, const detail::StoredDoc& doc) const;
};

}  // namespace emu
