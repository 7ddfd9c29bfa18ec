#pragma once

#include <QString>

// The initials of a person's name for avatars: the first character of the first two words,
// upper-cased. Words are split at any white space (no-break and em spaces too); a name without
// a word gives "A".
QString initialsOf(const QString& name);

class QLabel;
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
