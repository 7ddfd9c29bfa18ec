/*
 * Reads doctor documents and derives the login index entries and identifiers that go with them.
 * The helpers at the top turn loosely typed stored values into fixed types: unusable numbers
 * become 0, but a slot or break that is not text stops the read with an exception. In DoctorIndex,
 * entries builds on phoneDigits, so that a phone is indexed in the same form however it was typed.
 * nextCustomUID works on decimal text, which keeps it free of integer overflow.
 */
#include "models/doctor_model.h"

#include "core/errors.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Only null takes the fallback; an empty text is kept as it is.
QString textOr(const Value& v, const QString& fallback = {}) { return v.isNull() ? fallback : v.text(); }

std::optional<QString> optionalText(const Value& v)
{
    if (v.isNull()) return std::nullopt;
    return v.text();
}

// An integer; a double without a fraction counts as that integer; text as a decimal integer.
std::int64_t wholeNumber(const Value& v)
{
    if (v.isInt()) return v.toInt();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The bound lies just under the 64-bit limit of about 9.223e18, beyond which the cast is
        // undefined. 7.0 gives 7, while 7.5 falls through to 0.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return std::int64_t(d);
        return 0;
    }
    if (v.isNull()) return 0;
    bool ok = false;
    const qlonglong n = v.text().toLongLong(&ok);
    // Text that is not wholly an integer, or is too large for 64 bits, gives 0: "12 years" is 0,
    // not 12.
    return ok ? n : 0;
}

double anyNumber(const Value& v)
{
    if (v.isNumber()) return v.toDouble();
    if (v.isNull()) return 0;
    bool ok = false;
    const double d = v.text().trimmed().toDouble(&ok);
    // Parsed text can still be infinite or NaN, so the finite check is needed besides ok.
    return ok && std::isfinite(d) ? d : 0;
}

QStringList textItems(const Value& v, const char* key)
{
    QStringList out;
    // A missing or wrongly typed list is taken as empty; only a bad item inside a real list
    // throws.
    if (!v.isList()) return out;
    for (const Value& item : v.toList()) {
        if (!item.isString())
            throw FormatException(QStringLiteral("%1 holds an item that is not text").arg(QLatin1String(key)));
        out.append(item.toString());
    }
    return out;
}

} // namespace

DoctorModel DoctorModel::fromMap(const ValueMap& map, const QString& id)
{
    DoctorModel d;
    d.id = id;
    d.customUID = textOr(map.get(QStringLiteral("customUID")));
    d.name = textOr(map.get(QStringLiteral("name")));
    d.phone = textOr(map.get(QStringLiteral("phone")));
    d.specialty = textOr(map.get(QStringLiteral("specialty")));
    d.qualifications = textOr(map.get(QStringLiteral("qualifications")));
    d.experience = wholeNumber(map.get(QStringLiteral("experience")));
    d.hospitalName = textOr(map.get(QStringLiteral("hospitalName")));
    d.district = textOr(map.get(QStringLiteral("district")));
    d.state = textOr(map.get(QStringLiteral("state")));
    d.country = textOr(map.get(QStringLiteral("country")), QStringLiteral("India"));
    d.consultationFee = anyNumber(map.get(QStringLiteral("consultationFee")));
    const Value& override = map.get(QStringLiteral("portalFeeOverride"));
    // Text is not accepted here, unlike for consultationFee: "500" leaves the override unset.
    if (override.isNumber()) d.portalFeeOverride = override.toDouble();
    d.availableSlots = textItems(map.get(QStringLiteral("availableSlots")), "availableSlots");
    d.breakTimes = textItems(map.get(QStringLiteral("breakTimes")), "breakTimes");
    const Value& active = map.get(QStringLiteral("isActive"));
    // Only a stored false deactivates a doctor; a missing or mistyped value leaves the doctor
    // active. isOnLeave is the reverse and needs a stored true.
    d.isActive = !(active.isBool() && !active.toBool());
    d.isOnLeave = map.get(QStringLiteral("isOnLeave")).isTrue();
    d.linkedReceptionistName = optionalText(map.get(QStringLiteral("linkedReceptionistName")));
    d.photoUrl = optionalText(map.get(QStringLiteral("photoUrl")));
    d.email = textOr(map.get(QStringLiteral("email")));
    d.linkedReceptionistId = textOr(map.get(QStringLiteral("linkedReceptionistId")));
    return d;
}

namespace DoctorIndex {

QString phoneDigits(const QString& phone)
{
    QString digits;
    for (QChar c : phone)
        if (c >= u'0' && c <= u'9') digits.append(c);
    // "+91 90000 00000" becomes "9000000000". The length check protects a ten-digit number that
    // itself starts with 91.
    if (digits.size() == 12 && digits.startsWith(QLatin1String("91"))) digits.remove(0, 2);
    return digits;
}

std::vector<LoginIndexEntry> entries(const QString& customUID, const QString& email, const QString& phone,
                                     const QString& doctorUid)
{
    std::vector<LoginIndexEntry> out;
    const QString key = customUID.trimmed().toUpper();
    const QString digits = phoneDigits(phone);
    const QString mail = email.trimmed();
    // The two entries are independent, so a doctor may get both, one or none. Each carries the
    // other's lookup value beside the email and doctorUid.
    if (!key.isEmpty())
        out.emplace_back(key, ValueMap{{QStringLiteral("email"), mail},
                                       {QStringLiteral("phone"), digits},
                                       {QStringLiteral("doctorUid"), doctorUid}});
    if (digits.size() == 10)
        out.emplace_back(QStringLiteral("phone_") + digits, ValueMap{{QStringLiteral("email"), mail},
                                                                     {QStringLiteral("customUID"), key},
                                                                     {QStringLiteral("doctorUid"), doctorUid}});
    return out;
}

QString nextCustomUID(const QStringList& storedIds)
{
    // Anchored at both ends, so "DR12A" is ignored.
    static const QRegularExpression form(QStringLiteral("^DR(\\d+)$"));
    // Compared as numbers of any length: strip leading zeros, then longer is larger.
    QString highest = QStringLiteral("0");
    for (const QString& stored : storedIds) {
        const auto m = form.match(stored.trimmed().toUpper());
        if (!m.hasMatch()) continue;
        QString n = m.captured(1);
        while (n.size() > 1 && n.startsWith(u'0')) n.remove(0, 1);
        // With equal lengths and no leading zeros, text order is number order. "DR0012" becomes
        // "12" and beats "9" by length.
        if (n.size() > highest.size() || (n.size() == highest.size() && n > highest)) highest = n;
    }
    // Decimal text plus one.
    QString next = highest;
    int i = next.size() - 1;
    while (i >= 0 && next[i] == u'9') next[i--] = u'0';
    // The loop above turned trailing nines into zeros: "199" stops at the 1 and gives "200", while
    // "999" runs off the front and becomes "1000".
    if (i < 0) next.prepend(u'1');
    else next[i] = QChar(next[i].unicode() + 1);
    // Padding only lengthens: no stored identifiers gives "DR0001", and 12345 keeps its five
    // digits.
    return QStringLiteral("DR") + next.rightJustified(4, u'0');
}

} // namespace DoctorIndex
