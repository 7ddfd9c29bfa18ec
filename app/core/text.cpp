#include "core/text.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Rounds value × 10^scale to a whole number, an exact tie away from zero. The product is exact
// in long double for scale ≤ 3, so ties are seen as they are.
long double roundScaled(double value, int scale)
{
    if (!std::isfinite(value)) return 0.0L;
    long double s = value;
    for (int i = 0; i < scale; ++i) s *= 10.0L;
    const long double a = std::fabs(s);
    long double whole = std::floor(a);
    if (a - whole >= 0.5L) whole += 1.0L;
    return s < 0 ? -whole : whole;
}

QString scaledText(long double scaled, int decimals)
{
    const bool negative = scaled < 0;
    const qint64 n = qint64(std::min(std::fabs(scaled), 9.0e18L));
    qint64 unit = 1;
    for (int i = 0; i < decimals; ++i) unit *= 10;
    QString out = (negative && n != 0 ? QStringLiteral("-") : QString()) + QString::number(n / unit);
    if (decimals > 0) out += u'.' + QString::number(n % unit).rightJustified(decimals, u'0');
    return out;
}

// The first character of `word` starting at `at`, with both halves of a surrogate pair.
QString firstCharacter(const QString& text, qsizetype at)
{
    if (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return text.mid(at, 2);
    return text.mid(at, 1);
}
} // namespace

QString initialsOf(const QString& name, const QString& blank, int words)
{
    QString out;
    int found = 0;
    bool inWord = false;
    for (qsizetype i = 0; i < name.size() && found < words; ++i) {
        // QChar::isSpace covers every Unicode separator, tabs and line breaks.
        const bool space = name.at(i).isSpace();
        if (!space && !inWord) {
            out += firstCharacter(name, i);
            ++found;
        }
        inWord = !space;
    }
    return found == 0 ? blank : out.toUpper();
}

QString countText(qsizetype n) { return QString::number(n); }

QString groupedText(qint64 n) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(n); }

QString fixedText(double value, int decimals) { return scaledText(roundScaled(value, decimals), decimals); }

QString percentText(double fraction, int decimals)
{
    return scaledText(roundScaled(fraction, decimals + 2), decimals) + u'%';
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

QLineEdit* wholeLineEdit(const QString& text, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(std::numeric_limits<int>::max());
    edit->setText(text);
    return edit;
}
