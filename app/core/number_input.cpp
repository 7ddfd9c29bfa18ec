#include "core/number_input.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>

ParsedNumber parseDecimal(const QString& text, bool allowNegative)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return {ParsedNumber::Empty, 0};
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+(\\.\\d+)?|\\.\\d+)$"));
    if (!re.match(t).hasMatch()) return {ParsedNumber::Invalid, 0};
    const QByteArray latin = t.toLatin1();
    double v = 0;
    const char* begin = latin.constData() + (latin.startsWith('+') ? 1 : 0);
    const auto [end, err] = std::from_chars(begin, latin.constData() + latin.size(), v);
    if (err != std::errc() || end != latin.constData() + latin.size() || !std::isfinite(v)) return {ParsedNumber::Invalid, 0};
    if (v < 0 && !allowNegative) return {ParsedNumber::Invalid, v};
    if (v == 0) v = 0; // no "-0"
    return {ParsedNumber::Ok, v};
}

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
