/*
 * Sends password sign-in, sign-up, token refresh and account deletion to the identity service
 * through one helper. Each method picks the endpoint, path, JSON body and fallback text; post()
 * adds the key, sends the request and either returns the reply object or throws. Nothing is stored
 * between calls, so callers must keep the tokens they receive.
 */
#include "services/firebase_auth_rest.h"

#include "core/deployment_settings.h"
#include "core/http.h"
#include "services/firestore_rest.h"

#include <QUrl>

#include <nlohmann/json.hpp>

using ojson = nlohmann::ordered_json;

namespace {

// One POST with a JSON body; the reply object on 200, else the service's message or the fallback.
Task<ValueMap> post(QString endpoint, QString path, ojson body, QString fallback, bool changesData = true)
{
    const QString key = DeploymentSettings::instance().apiKey;
    // The key is percent-encoded so that a character such as "&" in it cannot begin another query
    // parameter.
    const QUrl url(DeploymentSettings::checkedServiceEndpoint(endpoint) + path + QStringLiteral("?key=")
        + QString::fromLatin1(QUrl::toPercentEncoding(key)));
    const HttpHeaders headers{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    // Network error texts never carry the address, so the key in it stays out of the screen.
    const HttpResponse r = co_await Http::send("POST", url, headers,
        QByteArray::fromStdString(body.dump(-1, ' ', false, ojson::error_handler_t::replace)), {.changesData = changesData});
    ValueMap reply = FirestoreRest::parseJsonObject(r.body); // not JSON: FormatException, whatever the status
    if (r.status == 200) co_return reply;
    const Value& message = reply.get(QStringLiteral("error"))[QStringLiteral("message")];
    throw AuthRestException(message.isString() ? message.toString() : fallback);
}

} // namespace

Task<ValueMap> FirebaseAuthRest::signIn(QString email, QString password)
{
    // Not a coroutine itself: post() takes its arguments by value, so nothing refers to this
    // function's locals after it returns. The final false marks the request as one that changes no
    // data, unlike sign-up and deletion, which keep the default.
    return post(DeploymentSettings::instance().identityEndpoint, QStringLiteral("/v1/accounts:signInWithPassword"),
        ojson{{"email", email.toStdString()}, {"password", password.toStdString()}, {"returnSecureToken", true}},
        QStringLiteral("Login failed"), false);
}

Task<ValueMap> FirebaseAuthRest::createUser(QString email, QString password)
{
    return post(DeploymentSettings::instance().identityEndpoint, QStringLiteral("/v1/accounts:signUp"),
        ojson{{"email", email.toStdString()}, {"password", password.toStdString()}, {"returnSecureToken", true}},
        QStringLiteral("Account creation failed"));
}

Task<ValueMap> FirebaseAuthRest::refreshToken(QString refreshToken)
{
    // Refresh goes to a separate endpoint from the other three requests.
    return post(DeploymentSettings::instance().secureTokenEndpoint, QStringLiteral("/v1/token"),
        ojson{{"grant_type", "refresh_token"}, {"refresh_token", refreshToken.toStdString()}},
        QStringLiteral("Token refresh failed"), false);
}

Task<void> FirebaseAuthRest::deleteAccount(QString idToken)
{
    ojson body = ojson::object();
    body["idToken"] = idToken.toStdString();
    // The reply is dropped, so a normal return is the only sign of success; a refusal arrives as
    // AuthRestException.
    co_await post(DeploymentSettings::instance().identityEndpoint, QStringLiteral("/v1/accounts:delete"), std::move(body),
        QStringLiteral("Account deletion failed"));
}
