#pragma once

#include <QString>

// The initials of a person's name for avatars: the first character of each of the first `words`
// words (a surrogate pair stays whole), upper-cased. Words are split at any white space
// (no-break and em spaces too); a name without a word gives `blank`. The rows differ only in
// `blank` ("?" for patients, "R" for receptionists) and in `words` (one letter for doctors).
QString initialsOf(const QString& name, const QString& blank = QStringLiteral("A"), int words = 2);

// A count as the pages write it: digits alone ("1234 labs").
QString countText(qsizetype n);
// A whole number with its thousands grouped, as limits are written in messages: "10,000,000".
QString groupedText(qint64 n);

// Numbers as the figures show them: no grouping, a point as separator, ties rounded away from
// zero.
QString fixedText(double value, int decimals);
QString percentText(double fraction, int decimals); // 0.125, 1 -> "12.5%"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// Stored, typed and outside text as a label shows it: at most kShownTextLimit characters (the
// rest cut with "…", so a huge value cannot stall the layout), and text holding bidirectional
// controls closed off in an isolate, so a right-to-left override cannot reorder what follows it.
inline constexpr qsizetype kShownTextLimit = 1000;
QString shownText(const QString& text);

// A label that shows its text as plain text, never as markup; `text` goes through shownText.
QLabel* plainLabel(const QString& text = {}, QWidget* parent = nullptr);

// Tooltip text that shows `text` literally: Qt reads tooltip text that looks like markup as rich
// text, so such text is escaped into a paragraph of its own.
QString plainToolTip(const QString& text);

// Puts `text` into a plain-text editor, whole. Wrapping at word boundaries takes time quadratic
// in a long run without spaces, so a text of more than kLongEditorText characters wraps anywhere.
inline constexpr qsizetype kLongEditorText = 20000;
void setEditorText(QPlainTextEdit* editor, const QString& text);

// A single-line field holding `text` whole: a line edit cuts its text at 32,767 characters by
// default, and a cut stored value would be written back on save. Every line edit is made here.
QLineEdit* wholeLineEdit(const QString& text = {}, QWidget* parent = nullptr);
