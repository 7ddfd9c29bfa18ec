#pragma once

#include "core/task.h"

#include <QString>

#include <exception>
#include <vector>

// An identity account made by a flow that then writes its records: its e-mail and its own token.
struct NewAccount {
    QString email;
    QString idToken;
};

// After the records of new identity accounts failed to save: deletes the accounts again, so
// that the same e-mails work on a retry, unless it is unknown whether the records were saved
// (then they are kept). Always raises the failure; its text names the accounts that are left
// and must be removed.
Task<void> undoNewAccounts(std::vector<NewAccount> accounts, std::exception_ptr failure);

// Runs the writes that follow the sign-up of one new identity account; when they fail, as
// undoNewAccounts.
Task<void> undoSignUpOnFailure(NewAccount account, Task<void> writes);
