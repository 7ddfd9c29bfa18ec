#pragma once

#include "core/task.h"

#include <QString>

// Runs the writes that follow the sign-up of a new identity account. When they fail, the new
// account is deleted again with its own identity token, so that the same e-mail can be used
// again, and the writes' failure is rethrown (a failing deletion only adds a warning).
Task<void> undoSignUpOnFailure(QString newAccountIdToken, Task<void> writes);
