/*
 * Reads numbers typed into forms, writes them back as text and filters keystrokes in number
 * fields. parseDecimal() does the reading and reports a status with the value, and parseBounded()
 * adds an upper limit to it. NumberKeys only stops single wrong characters, so a field can still
 * hold bad text and has to be parsed before use.
 */
#include "core/number_input.h"

#include "core/text.h"

#include <QLineEdit>
#include <QRegularExpression>

#include <charconv>
#include <cmath>

ParsedNumber parseDecimal(const QString& text, bool allowNegative)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return {ParsedNumber::Empty, 0};
    // Takes "5", "5.25" and ".5", but not "5.", "1,000" or "1e5".
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+(\\.\\d+)?|\\.\\d+)$"));
    if (!re.match(t).hasMatch()) return {ParsedNumber::Invalid, 0};
    const QByteArray latin = t.toLatin1();
    double v = 0;
    // std::from_chars does not accept a leading plus sign, so it is skipped.
    const char* begin = latin.constData() + (latin.startsWith('+') ? 1 : 0);
    const auto [end, err] = std::from_chars(begin, latin.constData() + latin.size(), v);
    // Without a decimal point, out of range can only mean too many digits, not a value too close
    // to zero.
    if (err == std::errc::result_out_of_range && !latin.contains('.')) return {ParsedNumber::TooLarge, 0};
    if (err != std::errc() || end != latin.constData() + latin.size() || !std::isfinite(v)) return {ParsedNumber::Invalid, 0};
    if (v < 0 && !allowNegative) return {ParsedNumber::Invalid, v};
    // "9007199254740993" reads as 9007199254740992, so the limit itself has to be refused too.
    if (std::fabs(v) >= kLargestExactWhole) return {ParsedNumber::TooLarge, v};
    if (v == 0) v = 0; // no "-0"
    return {ParsedNumber::Ok, v};
}

ParsedNumber parseBounded(const QString& text, double max)
{
    ParsedNumber n = parseDecimal(text);
    // The limit itself is allowed: with 150, "150" is Ok and "150.5" is TooLarge. Other failures
    // keep their status.
    if (n.status == ParsedNumber::Ok && n.value > max) n.status = ParsedNumber::TooLarge;
    return n;
}

QString limitText(double max) { return groupedText(qint64(max)); }

QString shortestText(double value)
{
    if (!std::isfinite(value)) return {};
    char buf[64];
    const auto [end, err] = std::to_chars(buf, buf + sizeof buf, value);
    if (err != std::errc()) return QString::number(value, 'g', 17);
    QString s = QString::fromLatin1(buf, int(end - buf));
    // to_chars may choose exponent form for very large or small values; people type decimals.
    if (s.contains(u'e')) s = QString::number(value, 'f', 10).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
    return s;
}

NumberKeys::NumberKeys(const QString& allowed, QLineEdit* field)
    : QValidator(field), allowed_(QRegularExpression::anchoredPattern(QStringLiteral("[") + allowed + QStringLiteral("]*"))), before_(field->text())
{
    // A refused edit emits no textChanged, so before_ keeps the last text the field accepted.
    QObject::connect(field, &QLineEdit::textChanged, this, [this](const QString& t) { before_ = t; });
}

QValidator::State NumberKeys::validate(QString& input, int&) const
{
    if (allowed_.match(input).hasMatch()) return Acceptable;
    // What the edit put in: the text between the part kept in front and the part kept behind.
    qsizetype front = 0;
    const qsizetype shorter = std::min(input.size(), before_.size());
    while (front < shorter && input[front] == before_[front]) ++front;
    // Stopping at shorter - front keeps a character from counting on both sides: "11" to "111"
    // gives front 2, back 0 and "1" inserted.
    qsizetype back = 0;
    while (back < shorter - front && input[input.size() - 1 - back] == before_[before_.size() - 1 - back]) ++back;
    // From "12" to "1x2", one character is kept on each side and "x" is left, which is refused. A
    // deletion leaves nothing here and passes.
    const QString inserted = input.mid(front, input.size() - front - back);
    // One character typed that the field does not take; deleting or pasting is let through.
    return inserted.size() == 1 && !allowed_.match(inserted).hasMatch() ? Invalid : Acceptable;
}
