#pragma once

// Local stand-ins of the hosted services on one loopback port, path-routed:
//   document database   /v1/projects/{project}/databases/(default)/documents...
//   identity service    /v1/accounts:signInWithPassword, /v1/accounts:signUp, /v1/accounts:delete
//   secure token        /v1/token
//   file store          /v0/b/{bucket}/o...
// Runs on the Qt event loop of the thread that owns it; state lives in memory.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <utility>
#include <optional>

namespace emu {

// Whether two byte strings are equal, reading every byte of the shorter length whatever the first
// difference, so the time taken tells nothing of where a guessed signature goes wrong.
template <class Bytes>
bool constantTimeEqual(const Bytes& a, const Bytes& b)
{
    const auto n = a.size() < b.size() ? a.size() : b.size();
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (decltype(a.size()) i = 0; i < n; ++i) diff |= unsigned(static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
    return diff == 0;
}

struct EmulatorOptions {
    QString projectId = QStringLiteral("miravonte-demo");
    QString apiKey = QStringLiteral("AIzaDemoKey0000000000000000000000000000");  // 39 characters
    QString bucket = QStringLiteral("miravonte-demo.appspot.com");
    QString projectNumber = QStringLiteral("100000000001");  // "project_id" of token replies
    // Notification server (/notify/...) "x-api-secret" and SMS gateway (/sms) bearer key.
    // Demo values only.
    QString notifySecret = QStringLiteral("demo-notify-secret");
    QString smsKey = QStringLiteral("demo-sms-key");
    // Secret of the location-share links (/share-loc/<token>). Demo value only.
    QString shareSecret = QStringLiteral("demo-share-secret");
};

// The scripted drivers' client: answers offers and moves accepted trips on the document store
// as the drivers' app would. Script seconds run `pace` times faster than real seconds.
struct DriversClientOptions {
    double pace = 1.0;
    int tripStepSeconds = 30;   // script seconds between two trip statuses
    int heartbeatSeconds = 30;  // script seconds between position reports of online vehicles
    int tickMs = 250;           // how often the client looks at the store (real time)
};

class Emulator : public QObject {
    Q_OBJECT

public:
    using Options = EmulatorOptions;

    explicit Emulator(Options options = {}, QObject* parent = nullptr);
    ~Emulator() override;

    // Seed data (see the top of emulator.cpp for the format). Adds to what is there; a file
    // "x.json" is followed by every "x.d/*.json" beside it, in name order.
    bool loadSeed(const QString& path);
    bool loadSeedJson(const QByteArray& json);
    QString lastError() const;

    quint16 listen(quint16 port = 0);  // 0 = any free port; returns the port, 0 on failure
    QUrl baseUrl() const;              // http://127.0.0.1:PORT
    const Options& options() const;

    // Accounts of the identity service.
    struct Account {
        QString localId;
        QString email;
        bool disabled = false;
    };
    // Creates the account, or updates password and state of the one with that e-mail.
    QString addUser(const QString& email, const QString& password, bool disabled = false, const QString& localId = {});
    std::optional<Account> account(const QString& email) const;
    void setUserDisabled(const QString& localId, bool disabled);
    // A valid identity token / refresh token for an account, without the HTTP sign-in.
    // Empty when there is no such account.
    QString idTokenFor(const QString& localId);
    QString refreshTokenFor(const QString& localId);

    // Documents in the REST typed format: `fields` is the {"name": {"stringValue": ...}} map.
    // `collection` may be a nested collection path ("a/b/c").
    void putDocument(const QString& collection, const QString& id, const QJsonObject& fields);
    std::optional<QJsonObject> document(const QString& collection, const QString& id) const;
    QStringList documentIds(const QString& collection) const;  // in id order
    void removeDocument(const QString& collection, const QString& id);

    // Stored objects of the file store, by object name.
    std::optional<QByteArray> object(const QString& name) const;

    // Emulator clock (token expiry, document times): seconds added to the real clock.
    void advanceClock(qint64 seconds);

    // Every request, in arrival order, recorded before fault handling.
    struct Request {
        QString method;
        QString path;   // as sent, still percent-encoded
        QString query;  // decoded
        QHash<QString, QString> headers;  // lower-case names
        QByteArray body;
        int status = 0;  // 0 while unanswered or when the connection was dropped
    };
    QList<Request> requests() const;
    void clearRequests();

    // Fault injection by path prefix (first match in the order set wins). The fault answers
    // `status` with `body` (default: the service-style JSON error) after `delayMs`, instead of
    // the real handling. A status of 0 drops the connection without an answer. With
    // `passThrough` the request is handled normally, only after the delay; with `dropReply` too,
    // it is handled (its writes applied) and then the connection is dropped without the answer.
    struct Fault {
        Fault(int status_ = 500, int delayMs_ = 0, QByteArray body_ = {}, int remaining_ = -1, bool passThrough_ = false)
            : status(status_), delayMs(delayMs_), body(std::move(body_)), remaining(remaining_), passThrough(passThrough_)
        {
        }
        // Handles the request, then drops the connection: the reply of an applied write is lost.
        static Fault appliedThenDropped(int remaining = -1, int delayMs = 0)
        {
            Fault f(0, delayMs, {}, remaining, true);
            f.dropReply = true;
            return f;
        }
        int status;
        int delayMs;
        QByteArray body;
        int remaining;  // requests left to hit; -1 = until cleared
        bool passThrough;
        bool dropReply = false;
        int after = 0;  // matching requests let through untouched before the fault hits
    };
    void setFault(const QString& pathPrefix, Fault fault);
    void clearFaults();

    // The scripted drivers' client (off until started). Each driver's answer to an offer comes
    // from the "driver_client_script" document of the driver's id: {"answer": "accept" |
    // "reject" | "never", "afterSeconds": N, "reason": "..."}; without one it accepts after 10 s.
    void startDriversClient(DriversClientOptions options = {});
    void stopDriversClient();
    bool driversClientRunning() const;

    // The seed shipped with the source tree (set at build time).
    static QString demoSeedPath();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace emu
