#pragma once

#include "core/task.h"

#include <QString>

// Human-readable record identifiers from the shared counter document counters/uids.
class CounterService {
public:
    // Prefix of the kind + the kind's next number (atomic increment on the server).
    static Task<QString> generateCustomUID(QString token, QString kind);
    // The prefix of a kind ("UID" for an unknown kind).
    static QString prefixFor(const QString& kind);
    // The identifier text of number n for the kind ("patient" padded to 6 digits).
    static QString formatUID(const QString& kind, qint64 n);
};
