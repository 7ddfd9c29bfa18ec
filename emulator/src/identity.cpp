// Identity toolkit (password sign-in, sign-up) and secure-token exchange.

#include "impl.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace emu {

using namespace detail;

namespace {

// The identity toolkit's own error body: the code word as message, mirrored in "errors".
Reply toolkitError(const QString& message)
{
    // The status is fixed at 400 for these errors, so clients tell them apart by the code word in
    // message.
    const QJsonObject item{{QStringLiteral("message"), message}, {QStringLiteral("domain"), QStringLiteral("global")},
                           {QStringLiteral("reason"), QStringLiteral("invalid")}};
    return jsonReply(400, QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), 400},
                                                                            {QStringLiteral("message"), message},
                                                                            {QStringLiteral("errors"), QJsonArray{item}}}}});
}

// The secure-token service reports its code words with a canonical status.
Reply tokenError(const QString& message) { return googleError(400, message, QStringLiteral("INVALID_ARGUMENT")); }

// Google front-end answers for a missing or unknown web API key.
std::optional<Reply> checkApiKey(const Incoming& in, const QString& expected, const QString& service)
{
    // An empty optional means the request may go on; a filled one holds the reply to send back. A
    // missing key gives 403, a wrong one 400.
    if (!in.query.hasQueryItem(QStringLiteral("key"))) {
        return googleError(403, QStringLiteral("Method doesn't allow unregistered callers (callers without established identity). "
                                               "Please use API Key or other form of API consumer identity to call this API."),
                           QStringLiteral("PERMISSION_DENIED"));
    }
    // Full decoding lets a percent-encoded key compare equal to the configured one.
    if (in.query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded) == expected) return std::nullopt;
    const QString message = QStringLiteral("API key not valid. Please pass a valid API key.");
    const QJsonObject item{{QStringLiteral("message"), message}, {QStringLiteral("domain"), QStringLiteral("global")},
                           {QStringLiteral("reason"), QStringLiteral("badRequest")}};
    // The service name is the one part that differs between the two endpoints; it goes into the
    // error's metadata.
    const QJsonObject info{{QStringLiteral("@type"), QStringLiteral("type.googleapis.com/google.rpc.ErrorInfo")},
                           {QStringLiteral("reason"), QStringLiteral("API_KEY_INVALID")},
                           {QStringLiteral("domain"), QStringLiteral("googleapis.com")},
                           {QStringLiteral("metadata"), QJsonObject{{QStringLiteral("service"), service}}}};
    return jsonReply(400, QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), 400},
                                                                            {QStringLiteral("message"), message},
                                                                            {QStringLiteral("errors"), QJsonArray{item}},
                                                                            {QStringLiteral("status"), QStringLiteral("INVALID_ARGUMENT")},
                                                                            {QStringLiteral("details"), QJsonArray{info}}}}});
}

Reply invalidJson() { return googleError(400, QStringLiteral("Invalid JSON payload received. Unexpected token."), QStringLiteral("INVALID_ARGUMENT")); }

bool validEmail(const QString& email)
{
    static const QRegularExpression re(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s.]+$)"));
    return email.size() < 256 && re.match(email).hasMatch();
}

}  // namespace

// Checks run from the outside in: route, API key, JSON, then the fields of the method. Sign-in and
// deletion rely on accounts, accountByEmail and the two token tables describing the same set of
// users, so a change to one has to be carried to the others.
Reply Emulator::Impl::identity(const Incoming& in, const QString& method)
{
    // An unknown method or a verb other than POST gets the not-found page before the key is looked
    // at.
    if ((method != u"signInWithPassword" && method != u"signUp" && method != u"delete") || in.method != u"POST")
        return notFoundPage(in.rawPath);
    if (auto refused = checkApiKey(in, options.apiKey, QStringLiteral("identitytoolkit.googleapis.com"))) return *refused;

    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(in.body, &err);
    // An empty body fails to parse and an array parses but is no object; both get the same answer.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return invalidJson();
    const QJsonObject body = doc.object();
    // Handled before the e-mail and password checks, because this request identifies the account
    // by its token alone.
    if (method == u"delete") {
        // The account of the identity token in the body (the end user deleting itself).
        const QJsonValue token = body.value(u"idToken");
        // Separates a wrong type from a missing field. Without it, a number would turn into an
        // empty string below and be reported as a missing token.
        if (!token.isUndefined() && !token.isString())
            return googleError(400, QStringLiteral("Invalid value at 'id_token' (TYPE_STRING)."), QStringLiteral("INVALID_ARGUMENT"));
        if (token.toString().isEmpty()) return toolkitError(QStringLiteral("MISSING_ID_TOKEN"));
        const auto owner = userForIdToken(token.toString());
        if (!owner) return toolkitError(QStringLiteral("INVALID_ID_TOKEN"));
        const auto account = accounts.constFind(*owner);
        if (account == accounts.constEnd()) return toolkitError(QStringLiteral("USER_NOT_FOUND"));
        // The e-mail entry goes first: it is read through an iterator into accounts, which the
        // next line invalidates.
        accountByEmail.remove(account->email);
        accounts.remove(*owner);
        // Drops the user's tokens in both tables, including those from other sign-ins, so none is
        // left pointing to a deleted account. erase returns the following element, so the loop
        // advances by itself just when it keeps one. An identity token maps to a record, a refresh
        // token directly to the local id.
        for (auto it = idTokens.begin(); it != idTokens.end();) it = it->localId == *owner ? idTokens.erase(it) : std::next(it);
        for (auto it = refreshTokens.begin(); it != refreshTokens.end();) it = *it == *owner ? refreshTokens.erase(it) : std::next(it);
        return jsonReply(200, QJsonObject{{QStringLiteral("kind"), QStringLiteral("identitytoolkit#DeleteAccountResponse")}});
    }
    // An absent field passes here and is reported by the method's own checks. A JSON null is
    // neither undefined nor a string, so it is refused like a number.
    for (const auto* key : {"email", "password"}) {
        const QJsonValue v = body.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isString())
            return googleError(400, QStringLiteral("Invalid value at '%1' (TYPE_STRING).").arg(QLatin1String(key)), QStringLiteral("INVALID_ARGUMENT"));
    }
    const QString email = body.value(u"email").toString();
    const QString password = body.value(u"password").toString();

    if (method == u"signInWithPassword") {
        // An absent e-mail is an empty string by now and gives INVALID_EMAIL; sign-up has a
        // separate MISSING_EMAIL for it.
        if (!validEmail(email)) return toolkitError(QStringLiteral("INVALID_EMAIL"));
        if (password.isEmpty()) return toolkitError(QStringLiteral("MISSING_PASSWORD"));
        // Addresses are looked up in lower case, so sign-in ignores the case that was typed.
        const auto id = accountByEmail.constFind(email.toLower());
        if (id == accountByEmail.constEnd()) return toolkitError(QStringLiteral("EMAIL_NOT_FOUND"));
        const AccountRecord& a = accounts[*id];
        // The password is compared before the disabled flag, so USER_DISABLED is returned just to
        // a caller who gave the right password.
        if (!passwordMatches(a, password)) return toolkitError(QStringLiteral("INVALID_PASSWORD"));
        if (a.disabled) return toolkitError(QStringLiteral("USER_DISABLED"));
        // The lifetime is sent as a string of seconds, not as a number.
        return jsonReply(200, QJsonObject{{QStringLiteral("kind"), QStringLiteral("identitytoolkit#VerifyPasswordResponse")},
                                          {QStringLiteral("localId"), a.localId},
                                          {QStringLiteral("email"), a.email},
                                          {QStringLiteral("displayName"), QString()},
                                          {QStringLiteral("idToken"), issueIdToken(a.localId)},
                                          {QStringLiteral("registered"), true},
                                          {QStringLiteral("refreshToken"), issueRefreshToken(a.localId)},
                                          {QStringLiteral("expiresIn"), QStringLiteral("3600")}});
    }

    // signUp
    if (!body.contains(u"email")) return toolkitError(QStringLiteral("MISSING_EMAIL"));
    if (!validEmail(email)) return toolkitError(QStringLiteral("INVALID_EMAIL"));
    if (password.isEmpty()) return toolkitError(QStringLiteral("MISSING_PASSWORD"));
    // The length counts UTF-16 units: five are refused, six accepted.
    if (password.size() < 6) return toolkitError(QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters"));
    // Must come before createAccount and use the same lower-case form as sign-in, so two spellings
    // of an address cannot become two accounts.
    if (accountByEmail.contains(email.toLower())) return toolkitError(QStringLiteral("EMAIL_EXISTS"));
    const QString localId = createAccount(email, password, false, QString());
    // The new user is signed in at once, with both tokens in the reply. The address comes back in
    // lower case, whatever case was sent.
    return jsonReply(200, QJsonObject{{QStringLiteral("kind"), QStringLiteral("identitytoolkit#SignupNewUserResponse")},
                                      {QStringLiteral("idToken"), issueIdToken(localId)},
                                      {QStringLiteral("email"), email.toLower()},
                                      {QStringLiteral("refreshToken"), issueRefreshToken(localId)},
                                      {QStringLiteral("expiresIn"), QStringLiteral("3600")},
                                      {QStringLiteral("localId"), localId}});
}

// Exchanges a refresh token for a new identity token. The two body formats are first reduced to
// the same three values, so the checks after them are shared.
Reply Emulator::Impl::secureToken(const Incoming& in)
{
    if (in.method != u"POST") return notFoundPage(in.rawPath);
    if (auto refused = checkApiKey(in, options.apiKey, QStringLiteral("securetoken.googleapis.com"))) return *refused;

    QString grantType, refreshToken;
    bool hasGrant = false;
    // A substring test, so a header with a charset parameter still counts as a form. Other content
    // types, or none, are read as JSON.
    if (in.header(QStringLiteral("content-type")).contains(u"application/x-www-form-urlencoded")) {
        QByteArray form = in.body;
        // Forms write a space as '+', which QUrlQuery leaves alone, so it is rewritten before
        // parsing. A real plus arrives as %2B and is decoded later: "a+b%2Bc" becomes "a b+c".
        form.replace('+', "%20");
        const QUrlQuery query(QString::fromUtf8(form));
        hasGrant = query.hasQueryItem(QStringLiteral("grant_type"));
        grantType = query.queryItemValue(QStringLiteral("grant_type"), QUrl::FullyDecoded);
        refreshToken = query.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded);
    } else {
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(in.body, &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject()) return invalidJson();
        const QJsonObject body = doc.object();
        hasGrant = body.contains(u"grant_type");
        // A value that is not a string becomes empty and is then reported as missing.
        grantType = body.value(u"grant_type").toString();
        refreshToken = body.value(u"refresh_token").toString();
    }
    if (!hasGrant || grantType.isEmpty()) return tokenError(QStringLiteral("MISSING_GRANT_TYPE"));
    if (grantType != u"refresh_token") return tokenError(QStringLiteral("INVALID_GRANT_TYPE"));
    if (refreshToken.isEmpty()) return tokenError(QStringLiteral("MISSING_REFRESH_TOKEN"));
    const auto owner = refreshTokens.constFind(refreshToken);
    if (owner == refreshTokens.constEnd()) return tokenError(QStringLiteral("INVALID_REFRESH_TOKEN"));
    // The account is looked up again on each exchange, so disabling a user stops further identity
    // tokens even though the refresh token is still in the table.
    const auto account = accounts.constFind(*owner);
    if (account == accounts.constEnd()) return tokenError(QStringLiteral("USER_NOT_FOUND"));
    if (account->disabled) return tokenError(QStringLiteral("USER_DISABLED"));

    // One token is returned under two names, access_token and id_token. The refresh token is
    // handed back unchanged and stays in the table, so it can be used again.
    const QString idToken = issueIdToken(account->localId);
    return jsonReply(200, QJsonObject{{QStringLiteral("access_token"), idToken},
                                      {QStringLiteral("expires_in"), QStringLiteral("3600")},
                                      {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                                      {QStringLiteral("refresh_token"), refreshToken},
                                      {QStringLiteral("id_token"), idToken},
                                      {QStringLiteral("user_id"), account->localId},
                                      {QStringLiteral("project_id"), options.projectNumber}});
}

}  // namespace emu
