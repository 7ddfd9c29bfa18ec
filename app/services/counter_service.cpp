/*
 * Issues readable identifiers by asking the database to add 1 to the field named after the kind,
 * then joining a prefix to the number that comes back. generateCustomUID() sends the request and
 * reads the reply, and formatUID() builds the text. No count is kept locally, and a reply without
 * a usable number throws instead of yielding an identifier.
 */
#include "services/counter_service.h"

#include "core/deployment_settings.h"
#include "core/errors.h"
#include "core/http.h"
#include "services/firestore_rest.h"

#include <QHash>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <cmath>

using ojson = nlohmann::ordered_json;

QString CounterService::prefixFor(const QString& kind)
{
    static const QHash<QString, QString> prefixes{{QStringLiteral("doctor"), QStringLiteral("DR")},
        {QStringLiteral("patient"), QStringLiteral("PT")}, {QStringLiteral("agent"), QStringLiteral("AG")},
        {QStringLiteral("hospital"), QStringLiteral("HP")}, {QStringLiteral("lab"), QStringLiteral("LB")},
        {QStringLiteral("ambulance"), QStringLiteral("AM")}, {QStringLiteral("driver"), QStringLiteral("DV")},
        {QStringLiteral("callbooking"), QStringLiteral("CB")}};
    return prefixes.value(kind, QStringLiteral("UID"));
}

QString CounterService::formatUID(const QString& kind, qint64 n)
{
    QString number = QString::number(n);
    // Padding only widens: patient 42 gives "PT000042" and patient 1234567 gives "PT1234567",
    // while doctor 42 stays "DR42".
    if (kind == QLatin1String("patient") && number.size() < 6) number = number.rightJustified(6, u'0');
    return prefixFor(kind) + number;
}

// The parameters are taken by value because the coroutine still uses `kind` after it resumes, when
// a caller's string might be gone.
Task<QString> CounterService::generateCustomUID(QString token, QString kind)
{
    const QString prefix = prefixFor(kind); // checked before anything is sent
    const auto& s = DeploymentSettings::instance();
    const std::string document = "projects/" + s.projectId.toStdString() + "/databases/(default)/documents/counters/uids";
    // One server-side increment: overlapping calls never get the same number. A field that is
    // not a number is replaced by the increment (1); a double stays a double.
    const ojson body{{"writes", ojson::array({ojson{{"transform",
        ojson{{"document", document},
            {"fieldTransforms", ojson::array({ojson{{"fieldPath", kind.toStdString()},
                {"increment", ojson{{"integerValue", "1"}}}}})}}}}})}};
    const QUrl url(FirestoreRest::documentsBase() + QStringLiteral(":commit"));
    const HttpHeaders headers{{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()},
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    const HttpResponse r = co_await Http::send("POST", url, headers,
        QByteArray::fromStdString(body.dump(-1, ' ', false, ojson::error_handler_t::replace)));
    // The server may have counted before a later step fails, so the sequence can have gaps.
    if (r.status != 200)
        throw FirestoreRestException(QStringLiteral("Update failed (") + QString::number(r.status) + QStringLiteral("): ")
            + r.bodyText());

    const ValueMap reply = FirestoreRest::parseJsonObject(r.body);
    // The number sits at writeResults[0].transformResults[0]. An empty list becomes an empty Value
    // here and below, so front() is not called on it.
    const Value result = reply.get(QStringLiteral("writeResults")).toList().empty()
        ? Value()
        : reply.get(QStringLiteral("writeResults")).toList().front()[QStringLiteral("transformResults")];
    const Value typed = result.toList().empty() ? Value() : result.toList().front();
    qint64 n = 0;
    // The integer arrives as JSON text, hence the parse and its check.
    if (const Value& i = typed[QStringLiteral("integerValue")]; i.isString()) {
        bool ok = false;
        n = i.toString().toLongLong(&ok);
        if (!ok) throw FormatException(QStringLiteral("the counter reply holds no number"));
    } else if (const Value& d = typed[QStringLiteral("doubleValue")];
               d.isNumber() && std::fabs(d.toDouble()) < 9223372036854775808.0) { // finite and within 64 bits
        n = d.toInt();
    } else {
        // NaN also ends here, because its comparison with the limit is false.
        throw FormatException(QStringLiteral("the counter reply holds no number"));
    }
    co_return formatUID(kind, n);
}
