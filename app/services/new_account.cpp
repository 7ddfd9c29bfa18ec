#include "services/new_account.h"

#include "services/firebase_auth_rest.h"

#include <QDebug>

#include <exception>

Task<void> undoSignUpOnFailure(QString newAccountIdToken, Task<void> writes)
{
    std::exception_ptr failure;
    try {
        co_await writes;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    if (!newAccountIdToken.isEmpty()) {
        try {
            co_await FirebaseAuthRest::deleteAccount(newAccountIdToken);
        } catch (...) {
            qWarning("A new identity account could not be deleted after its records failed to save.");
        }
    }
    std::rethrow_exception(failure);
}
