/*
 * Takes new sign-in accounts back when the writes that should follow them fail.
 * undoSignUpOnFailure awaits the writes and passes any exception to undoNewAccounts, which deletes
 * by token where that is allowed and ends by throwing.
 */
#include "services/new_account.h"

#include "core/errors.h"
#include "services/firebase_auth_rest.h"
#include "services/firestore_rest.h"

#include <QStringList>

Task<void> undoNewAccounts(std::vector<NewAccount> accounts, std::exception_ptr failure)
{
    QString text = errorText(failure);
    QStringList left;
    if (isWriteOutcomeUnknown(failure)) {
        for (const NewAccount& a : accounts) left << a.email;
        if (!left.isEmpty())
            text += QStringLiteral(" If nothing was saved, these sign-in accounts are left and must be removed: ")
                + left.join(QStringLiteral(", ")) + u'.';
    } else {
        for (auto it = accounts.rbegin(); it != accounts.rend(); ++it) {
            if (it->idToken.isEmpty()) continue; // no account to delete
            try {
                co_await FirebaseAuthRest::deleteAccount(it->idToken);
            } catch (...) {
                // A failed deletion does not stop the others. The loop runs backwards, so
                // prepending lists the e-mails in their given order.
                left.prepend(it->email);
            }
        }
        if (!left.isEmpty())
            text += QStringLiteral("\nThese sign-in accounts could not be removed again and must be removed: ")
                + left.join(QStringLiteral(", ")) + u'.';
    }
    // With nothing left behind, the first exception goes on with its own type.
    if (left.isEmpty()) std::rethrow_exception(failure);
    throw AppException(text);
}

Task<void> undoSignUpOnFailure(NewAccount account, Task<void> writes)
{
    // co_await is not allowed inside a catch handler, so the exception is kept and handled below.
    std::exception_ptr failure;
    try {
        co_await writes;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        std::vector<NewAccount> accounts;
        accounts.push_back(std::move(account));
        co_await undoNewAccounts(std::move(accounts), failure);
    }
}
