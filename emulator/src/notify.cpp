// Notification server (POST /notify/notify-driver, /notify/notify-operator, checked against the
// "x-api-secret" header) and SMS gateway (POST /sms, "Authorization: Bearer KEY"). Every request
// lands in the request log, where tests read what was sent.

#include "impl.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace emu {

using namespace detail;

namespace {

// Success body of both services: {"ok": true, "id": ...}.
Reply accepted(const QString& id)
{
    return jsonReply(200, QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("id"), id}});
}

Reply refused(int status, const QString& message)
{
    return jsonReply(status, QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), message}});
}

// Checks the parse error as well as the type, so an empty body, broken JSON or a top-level array
// all give false.
bool isJsonObject(const QByteArray& body)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    return err.error == QJsonParseError::NoError && doc.isObject();
}

}  // namespace

// Checks run in the order path, method, secret, body, so a wrong secret gets 401 even when the
// body is bad too.
Reply Emulator::Impl::notifyServer(const Incoming& in)
{
    static const QStringList paths{QStringLiteral("notify-driver"), QStringLiteral("notify-operator")};
    if (in.segments.size() != 2 || !paths.contains(in.segments[1])) return notFoundPage(in.rawPath);
    if (in.method != u"POST") return refused(405, QStringLiteral("method not allowed"));
    const QString secret = in.header(QStringLiteral("x-api-secret"));
    // An empty configured secret refuses every caller; otherwise a request without the header
    // would match it.
    if (options.notifySecret.isEmpty() || secret != options.notifySecret) return refused(401, QStringLiteral("unauthorized"));
    if (!isJsonObject(in.body)) return refused(400, QStringLiteral("body must be a JSON object"));
    // writeMicros() strictly increases, so two messages sent at the same moment still get
    // different ids.
    return accepted(QStringLiteral("push-%1").arg(writeMicros()));
}

Reply Emulator::Impl::smsGateway(const Incoming& in)
{
    if (in.method != u"POST") return refused(405, QStringLiteral("method not allowed"));
    // Only the Bearer scheme counts here; a "Firebase" one yields no key and ends in 401.
    const std::optional<QString> key = bearerToken(in, false);
    if (options.smsKey.isEmpty() || !key || *key != options.smsKey) return refused(401, QStringLiteral("unauthorized"));
    // Broken JSON gives an empty object, which then fails the test for the two texts and is
    // answered with 400.
    const QJsonObject body = QJsonDocument::fromJson(in.body).object();
    if (!body.value(u"to").isString() || !body.value(u"body").isString())
        return refused(400, QStringLiteral("\"to\" and \"body\" texts are required"));
    return accepted(QStringLiteral("sms-%1").arg(writeMicros()));
}

}  // namespace emu
