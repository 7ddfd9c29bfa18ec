#pragma once

#include <QString>

// The initials of a person's name for avatars: the first character of the first two words,
// upper-cased. Words are split at any white space (no-break and em spaces too); a name without
// a word gives "A".
QString initialsOf(const QString& name);
