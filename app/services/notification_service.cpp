/*
 * Sends push messages for drivers and operators to one server and text messages to callers through
 * an SMS gateway, all as JSON over HTTP POST. Each call builds a ValueMap, turns it into bytes
 * with jsonBody, checks the target address and reports whether the answer was 2xx. The
 * CallCentreNotifications methods only word the texts and pass them to sendCallerSms. Settings are
 * read afresh on each call, and errors while sending end as false, so a caller's own work does not
 * fail because a message did.
 */
#include "services/notification_service.h"

#include "core/app_config.h"
#include "core/deployment_settings.h"
#include "core/http.h"

#include <QUrl>

#include <nlohmann/json.hpp>

using ojson = nlohmann::ordered_json;

namespace {

QString setting(const char* key)
{
    // A console started without its configuration has nothing configured.
    if (!AppConfig::isInitialized()) return {};
    return AppConfig::get(QString::fromLatin1(key));
}

// Converts a Value to JSON, calling itself for the items of lists and maps. An Instant is written
// as its text, since JSON has no time type.
ojson plain(const Value& v)
{
    switch (v.type()) {
    case Value::Type::Null: return nullptr;
    case Value::Type::Bool: return v.toBool();
    case Value::Type::Int: return v.toInt();
    case Value::Type::Double: return v.toDouble();
    case Value::Type::String: return v.toString().toStdString();
    case Value::Type::Instant: return v.text().toStdString();
    case Value::Type::List: {
        ojson a = ojson::array();
        for (const Value& item : v.toList()) a.push_back(plain(item));
        return a;
    }
    case Value::Type::Map: {
        ojson o = ojson::object();
        // Keys keep the order of the map, because ojson does not sort them. If a key came twice,
        // the later value would replace the earlier one.
        for (const auto& [key, item] : v.toMap()) o[key.toStdString()] = plain(item);
        return o;
    }
    }
    return nullptr;
}

// An address that parses as http(s) with a host, else none.
std::optional<QUrl> address(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) return std::nullopt;
    return url;
}

// Secrets go out only over https (plain http only to this computer). A refused address is
// logged; like every other failure of these side channels it reaches no one else.
bool refused(const char* key, const QUrl& url)
{
    const QString refusal = DeploymentSettings::plainHttpRefusal(QString::fromLatin1(key), url.toString());
    if (refusal.isEmpty()) return false;
    qWarning("%s", qPrintable(refusal));
    return true;
}

const QByteArray kJsonType = QByteArrayLiteral("application/json; charset=utf-8");

// True when the server answered 2xx.
Task<bool> postToServer(QString path, QByteArray body)
{
    if (!NotificationService::isConfigured()) co_return false;
    try {
        // The path is joined to the setting as plain text and brings its own leading slash. The
        // check runs on the joined address, before the secret is put into a header.
        const auto url = address(setting("WS_SERVER_URL") + path);
        if (!url || refused("WS_SERVER_URL", *url)) co_return false;
        const HttpHeaders headers{{QByteArrayLiteral("Content-Type"), kJsonType},
            {QByteArrayLiteral("x-api-secret"), setting("WS_API_SECRET").toUtf8()}};
        const HttpResponse r = co_await Http::send("POST", *url, headers, body);
        co_return r.status >= 200 && r.status <= 299;
    } catch (...) {
        // Best effort: the push is lost.
        co_return false;
    }
}

ValueMap driverBody(const QString& driverId, ValueMap trip)
{
    ValueMap m;
    m.append(QStringLiteral("driverId"), driverId);
    m.append(QStringLiteral("trip"), std::move(trip));
    return m;
}

// The operator comes first here, while the public methods take the booking first. Both are
// QString, so a swap would compile without a warning.
ValueMap operatorBody(const QString& operatorId, const QString& bookingId, ValueMap payload)
{
    ValueMap m;
    m.append(QStringLiteral("operatorId"), operatorId);
    m.append(QStringLiteral("event"), QStringLiteral("no_vehicle_escalation"));
    m.append(QStringLiteral("bookingId"), bookingId);
    m.append(QStringLiteral("payload"), std::move(payload));
    return m;
}

ValueMap smsBody(const QString& to, const QString& text)
{
    ValueMap m;
    m.append(QStringLiteral("to"), to);
    m.append(QStringLiteral("body"), text);
    return m;
}

} // namespace

QByteArray NotificationService::jsonBody(const ValueMap& body)
{
    // Invalid UTF-8 is replaced instead of making dump throw. This matters because the callers
    // build the body outside the try block of postToServer.
    return QByteArray::fromStdString(plain(Value(body)).dump(-1, ' ', false, ojson::error_handler_t::replace));
}

// Covers the push server only; the SMS gateway has its own two settings, tested in sendCallerSms.
bool NotificationService::isConfigured()
{
    return !setting("WS_SERVER_URL").isEmpty() && !setting("WS_API_SECRET").isEmpty();
}

Task<void> NotificationService::notifyDriver(QString driverId, ValueMap trip)
{
    // The result is dropped, so the caller cannot tell a lost push from a delivered one.
    co_await postToServer(QStringLiteral("/notify-driver"), jsonBody(driverBody(driverId, std::move(trip))));
}

Task<void> NotificationService::notifyOperator(QString bookingId, QString operatorId, ValueMap payload)
{
    co_await notifyOperatorDelivered(std::move(bookingId), std::move(operatorId), std::move(payload));
}

// For callers that need the outcome. True means that the server answered 2xx, not that an operator
// has seen the message.
Task<bool> NotificationService::notifyOperatorDelivered(QString bookingId, QString operatorId, ValueMap payload)
{
    co_return co_await postToServer(QStringLiteral("/notify-operator"),
                                    jsonBody(operatorBody(operatorId, bookingId, std::move(payload))));
}

// Takes the text first and the number second, the reverse of smsBody. An empty gateway or key
// returns false before any request is made.
Task<bool> NotificationService::sendCallerSms(QString text, QString to)
{
    const QString gateway = setting("SMS_GATEWAY_URL");
    const QString key = setting("SMS_API_KEY");
    if (gateway.isEmpty() || key.isEmpty()) co_return false;
    try {
        const auto url = address(gateway);
        if (!url || refused("SMS_GATEWAY_URL", *url)) co_return false;
        const HttpHeaders headers{{QByteArrayLiteral("Content-Type"), kJsonType},
            {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + key.toUtf8()}};
        const HttpResponse r = co_await Http::send("POST", *url, headers, jsonBody(smsBody(to, text)));
        // A redirect or error status counts as not sent, and there is no second try here.
        co_return r.status >= 200 && r.status <= 299;
    } catch (...) {
        co_return false;
    }
}

QString CallCentreNotifications::bookingCreatedText(const QString& pickupSummary, const QString& reference)
{
    return QStringLiteral("MIRAVONTE: Your ambulance booking is confirmed. Ref: ") + reference
           + QStringLiteral(". Pickup: ") + pickupSummary
           + QStringLiteral(". You will receive updates as your vehicle is dispatched.");
}

QString CallCentreNotifications::driverAssignedText(const QString& driverName, const QString& reference,
                                                    const QString& vehicle)
{
    // The dash is written as an escape, so the source stays ASCII. jsonBody sends it as UTF-8,
    // because its dump call does not escape non-ASCII characters.
    return QStringLiteral("MIRAVONTE: Ref ") + reference + QStringLiteral(" \u2014 ") + driverName
           + QStringLiteral(" is en route in ") + vehicle + QStringLiteral(". Please keep your phone nearby.");
}

QString CallCentreNotifications::completedText(const QString& reference)
{
    return QStringLiteral("MIRAVONTE: Ref ") + reference
           + QStringLiteral(" \u2014 your trip is complete. Thank you for using our service.");
}

// The phone number is the first argument here but the last one of sendCallerSms, so the order
// changes in this call.
Task<bool> CallCentreNotifications::sendBookingCreated(QString callerPhone, QString pickupSummary, QString reference)
{
    co_return co_await NotificationService::sendCallerSms(bookingCreatedText(pickupSummary, reference), callerPhone);
}

// The four arguments are all QString, with the phone number second. The compiler cannot catch a
// mix-up, which would send the text to a wrong number or garble it.
Task<bool> CallCentreNotifications::sendDriverAssigned(QString driverName, QString callerPhone, QString reference,
                                                       QString vehicle)
{
    co_return co_await NotificationService::sendCallerSms(driverAssignedText(driverName, reference, vehicle),
                                                          callerPhone);
}

// Returns the gateway's outcome unchanged, so false also covers a gateway that is not configured.
Task<bool> CallCentreNotifications::sendCompleted(QString callerPhone, QString reference)
{
    co_return co_await NotificationService::sendCallerSms(completedText(reference), callerPhone);
}
