#include "core/text.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>

namespace {
// The first character of `word` starting at `at`, with both halves of a surrogate pair.
QString firstCharacter(const QString& text, qsizetype at)
{
    if (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return text.mid(at, 2);
    return text.mid(at, 1);
}
} // namespace

QString initialsOf(const QString& name)
{
    QString out;
    int words = 0;
    bool inWord = false;
    for (qsizetype i = 0; i < name.size() && words < 2; ++i) {
        // QChar::isSpace covers every Unicode separator, tabs and line breaks.
        const bool space = name.at(i).isSpace();
        if (!space && !inWord) {
            out += firstCharacter(name, i);
            ++words;
        }
        inWord = !space;
    }
    return words == 0 ? QStringLiteral("A") : out.toUpper();
}

QString shownText(const QString& text)
{
    QString out = text;
    if (out.size() > kShownTextLimit) {
        qsizetype cut = kShownTextLimit;
        if (out.at(cut - 1).isHighSurrogate()) --cut;
        out.truncate(cut);
        out += QChar(0x2026);
    }
    // Embeddings, overrides and isolates (U+202A..U+202E, U+2066..U+2069): wrap the text in a
    // first-strong isolate; its closing PDI ends whatever the text left open.
    const bool bidiControls = std::any_of(out.cbegin(), out.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    });
    if (bidiControls) out = QChar(0x2068) + out + QChar(0x2069);
    return out;
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(shownText(text));
    return label;
}

QString plainToolTip(const QString& text)
{
    const QString shown = shownText(text);
    return Qt::mightBeRichText(shown) ? Qt::convertFromPlainText(shown, Qt::WhiteSpaceNormal) : shown;
}

void setEditorText(QPlainTextEdit* editor, const QString& text)
{
    editor->setWordWrapMode(text.size() > kLongEditorText ? QTextOption::WrapAnywhere
                                                          : QTextOption::WrapAtWordBoundaryOrAnywhere);
    editor->setPlainText(text);
}
