#pragma once

#include <QString>

// The initials of a person's name for avatars: the first character of each of the first `words`
// words (a surrogate pair stays whole), upper-cased. Words are split at any white space
// (no-break and em spaces too); a name without a word gives `blank`. The rows differ only in
// `blank` ("?" for patients, "R" for receptionists) and in `words` (one letter for doctors).
QString initialsOf(const QString& name, const QString& blank = QStringLiteral("A"), int words = 2);

// A count with the thousands grouped by commas ("1,234").
QString countText(qsizetype n);

// Numbers as the figures show them: no grouping, a point as separator, ties rounded away from
// zero.
QString fixedText(double value, int decimals);
QString percentText(double fraction, int decimals); // 0.125, 1 -> "12.5%"
