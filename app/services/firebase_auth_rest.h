#pragma once

#include "core/errors.h"
#include "core/task.h"
#include "core/value.h"

#include <QString>

// A request the identity service refused; the text is the service's message or a fallback.
class AuthRestException : public AppException {
public:
    using AppException::AppException;
};

// Client of the identity service: password sign-in, sign-up, token refresh and account deletion.
class FirebaseAuthRest {
public:
    static Task<ValueMap> signIn(QString email, QString password);
    static Task<ValueMap> createUser(QString email, QString password);
    static Task<ValueMap> refreshToken(QString refreshToken);
    // Deletes the account that the identity token belongs to (used to undo a sign-up whose
    // flow failed afterwards).
    static Task<void> deleteAccount(QString idToken);
};
