/*
 * Turns the stored fee settings into editable text, and typed text back into numbers fit for
 * storing. On a load, fillForm passes each stored number through numberText, which falls back to a
 * default when the number is absent. On a save, check parses both texts with readNumber and
 * collects a value or a message for each field, and updateOf then builds the map to write. Nothing
 * is kept between calls.
 */
#include "modules/settings/platform_config.h"

#include "core/errors.h"
#include "core/number_input.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace PlatformConfig {

QString numberText(const Value& stored, double absent)
{
    // The default takes the same path as a stored double, so an absent fee shows as "49.0". The
    // inner call cannot recurse again, because its value is a double.
    if (stored.isNull()) return numberText(Value(absent), absent);
    if (stored.isDouble()) {
        const double d = stored.toDouble();
        // Doubles hold whole numbers exactly in this range, so 2500.0 gives "2500.0". Larger
        // values, fractions such as 12.5 and non-finite values go on to stored.text().
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e15)
            return QString::number(d, 'f', 0) + QStringLiteral(".0");
    }
    return stored.text();
}

void fillForm(Form& form, const ValueMap& document)
{
    form.portalFee = numberText(document.get(QStringLiteral("portalFee")), kDefaultPortalFee);
    form.gstPercent = numberText(document.get(QStringLiteral("gstPercent")), kDefaultGstPercent);
    const Value& base = document.get(QStringLiteral("gstBase"));
    if (base.isNull()) {
        form.gstBase = kPortalOnly;
    } else if (base.isString()) {
        form.gstBase = base.toString();
    } else {
        throw AppException(QStringLiteral("gstBase is not text"));
    }
}

namespace {

// A decimal with an exponent ("1.5e2"); finite only.
ParsedNumber parseExponentForm(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)[eE][+-]?\\d+$"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch()) return {ParsedNumber::Invalid, 0};
    const QByteArray latin = t.toLatin1();
    // from_chars takes a minus sign but no leading plus, so "+1.5e2" must be read from the 1 on to
    // give 150.
    const char* begin = latin.constData() + (latin.startsWith('+') ? 1 : 0);
    double v = 0;
    const auto [end, err] = std::from_chars(begin, latin.constData() + latin.size(), v);
    // "1e999" fits the pattern but overflows a double, which from_chars reports as an error.
    if (err != std::errc() || end != latin.constData() + latin.size() || !std::isfinite(v))
        return {ParsedNumber::Invalid, 0};
    // Negative zero, as from "-0e0", becomes plain 0.
    return {ParsedNumber::Ok, v == 0 ? 0.0 : v};
}

// The number of a field, or the reason it is refused.
QString readNumber(const QString& text, double& out)
{
    ParsedNumber n = parseDecimal(text, true);
    if (n.status == ParsedNumber::Invalid) n = parseExponentForm(text);
    switch (n.status) {
    case ParsedNumber::Empty: return QStringLiteral("Enter a number.");
    case ParsedNumber::Invalid: return QStringLiteral("Not a number. Use digits and a decimal point, such as 12.5.");
    case ParsedNumber::TooLarge: return QStringLiteral("The fee must be at most ") + limitText(kMaxAmount) + QStringLiteral(".");
    case ParsedNumber::Ok: break;
    }
    // Written only on success, so a refused field keeps the 0 that Checked starts with.
    out = n.value;
    return {};
}

} // namespace

Checked check(const Form& form)
{
    Checked c;
    c.portalFeeError = readNumber(form.portalFee, c.portalFee);
    if (c.portalFeeError.isEmpty() && c.portalFee < 0) c.portalFeeError = QStringLiteral("The fee cannot be negative.");
    // parseExponentForm sets no upper limit, so an amount such as 1e300 accepted there is stopped
    // here.
    if (c.portalFeeError.isEmpty() && c.portalFee > kMaxAmount)
        c.portalFeeError = QStringLiteral("The fee must be at most ") + limitText(kMaxAmount) + QStringLiteral(".");
    c.gstPercentError = readNumber(form.gstPercent, c.gstPercent);
    if (c.gstPercentError.isEmpty() && (c.gstPercent < 0 || c.gstPercent > 100))
        c.gstPercentError = QStringLiteral("Enter a percentage from 0 to 100.");
    return c;
}

ValueMap updateOf(const Checked& numbers, const QString& gstBase, const QString& updatedAt, const QString& updatedBy)
{
    return ValueMap{{QStringLiteral("portalFee"), numbers.portalFee},
                    {QStringLiteral("gstPercent"), numbers.gstPercent},
                    {QStringLiteral("gstBase"), gstBase},
                    {QStringLiteral("updatedAt"), updatedAt},
                    {QStringLiteral("updatedBy"), updatedBy}};
}

} // namespace PlatformConfig
