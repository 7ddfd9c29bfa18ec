#include "core/text.h"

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
