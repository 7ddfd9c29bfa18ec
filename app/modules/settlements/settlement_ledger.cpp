/*
 * Turns raw fee ledger documents into doctor balances, a sorted ledger view and the texts of its
 * rows. Both balance functions go through sumAll and differ only in its doctor filter; ledgerOf
 * shares amountOf with them but insists that its text keys hold text. Money is counted in whole
 * paise from the moment an amount is read, and rupees reappear only for display. One unreadable
 * amount throws and abandons the whole result, so a partial sum is never returned.
 */
#include "modules/settlements/settlement_ledger.h"

#include <algorithm>
#include <cmath>
#include <QHash>

namespace SettlementLedger {

namespace {

const QString kCredit = QStringLiteral("credit");
const QString kDebit = QStringLiteral("debit");
const QString kDoctorId = QStringLiteral("doctorId");
const QString kDoctorName = QStringLiteral("doctorName");
const QString kType = QStringLiteral("type");
const QString kAmount = QStringLiteral("amount");
const QString kReason = QStringLiteral("reason");
const QString kCreatedAt = QStringLiteral("createdAt");
const QString kBookingId = QStringLiteral("bookingId");
const QString kUnknown = QStringLiteral("Unknown");

// Up to this size a double holds every whole number exactly, so a paise count converts to double
// and back without loss.
constexpr double kMaxPaise = 9007199254740992.0; // 2^53

// The stored value's text form; `absent` for a missing or null value.
QString textForm(const ValueMap& doc, const QString& key, const QString& absent)
{
    // A value of another kind is not rejected here, in contrast to strictText.
    const Value& v = doc.get(key);
    return v.isNull() ? absent : v.text();
}

// A key that must hold text; `absent` for a missing or null value.
QString strictText(const ValueMap& doc, const QString& key, const QString& absent)
{
    const Value& v = doc.get(key);
    if (v.isNull()) return absent;
    if (!v.isString()) throw LedgerFormatException(QStringLiteral("Ledger entry: %1 is not text").arg(key));
    return v.toString();
}

// A missing or null amount counts as 0. Whole rupees are multiplied directly, so 1500 gives 150000
// paise; fractional ones are rounded by paiseOf, so 1499.6 gives 149960.
Paise amountOf(const ValueMap& doc)
{
    const Value& v = doc.get(kAmount);
    if (v.isNull()) return 0;
    std::optional<Paise> p;
    if (v.isInt()) {
        const std::int64_t rupees = v.toInt();
        // The range is tested in double before multiplying, because the integer product could
        // overflow. Out of range leaves p empty, which throws below.
        if (std::abs(double(rupees)) * 100.0 <= kMaxPaise) p = Paise(rupees) * 100;
    } else if (v.isDouble()) {
        p = paiseOf(v.toDouble());
    } else {
        throw LedgerFormatException(QStringLiteral("Ledger entry: amount is not a number"));
    }
    if (!p) throw LedgerFormatException(QStringLiteral("Ledger entry: amount out of range"));
    return *p;
}

// Amounts are bounded one by one but their sum is not, and signed overflow is undefined, so the
// addition itself is checked.
Paise add(Paise a, Paise b)
{
    Paise out = 0;
    if (__builtin_add_overflow(a, b, &out)) throw LedgerFormatException(QStringLiteral("Ledger sum out of range"));
    return out;
}

// Sums in first-seen order of the doctors.
std::vector<DoctorBalance> sumAll(const std::vector<ValueMap>& entries, const QString* onlyDoctor)
{
    std::vector<DoctorBalance> sums;
    // Maps a doctor id to a position in sums; positions stay valid when the vector grows, pointers
    // would not.
    QHash<QString, std::size_t> index;
    for (const ValueMap& doc : entries) {
        const Paise amount = amountOf(doc); // every amount must read, counted or not
        const QString id = textForm(doc, kDoctorId, QString());
        if (onlyDoctor && id != *onlyDoctor) continue;
        const QString name = textForm(doc, kDoctorName, kUnknown);
        const QString type = textForm(doc, kType, kCredit);
        auto it = index.constFind(id);
        // The first entry opens a sum at 0 whatever its type, so a doctor with only uncounted
        // types still gets a name and a zero balance.
        if (it == index.constEnd()) {
            it = index.insert(id, sums.size());
            sums.push_back({id, name, 0});
        }
        DoctorBalance& b = sums[*it];
        // A credit of 149960 followed by a debit of 80000 leaves 69960 paise. Stored amounts carry
        // no sign for this: the type decides the direction.
        if (type == kCredit) {
            b.balancePaise = add(b.balancePaise, amount);
            b.doctorName = name;
        } else if (type == kDebit) {
            b.balancePaise = add(b.balancePaise, -amount);
            b.doctorName = name;
        }
    }
    return sums;
}

} // namespace

std::optional<Paise> paiseOf(double rupees)
{
    // NaN would slip through the range test below, since comparing it is always false, and the
    // cast would then be undefined.
    if (!std::isfinite(rupees)) return std::nullopt;
    // Rounding matters: 19.99 * 100 comes out just below 1999 in binary, and truncating would lose
    // a paisa.
    const double p = std::round(rupees * 100.0);
    if (std::abs(p) > kMaxPaise) return std::nullopt;
    return Paise(p);
}

QList<DoctorBalance> balancesOf(const std::vector<ValueMap>& entries)
{
    QList<DoctorBalance> out;
    for (DoctorBalance& b : sumAll(entries, nullptr))
        if (b.balancePaise >= 1) out.append(std::move(b));
    // Ids are unique among the sums, so the last comparison settles every tie and the unstable
    // sort still gives one fixed order.
    std::sort(out.begin(), out.end(), [](const DoctorBalance& a, const DoctorBalance& b) {
        if (a.balancePaise != b.balancePaise) return a.balancePaise > b.balancePaise;
        if (const int c = a.doctorName.compare(b.doctorName, Qt::CaseInsensitive)) return c < 0;
        if (const int c = a.doctorName.compare(b.doctorName)) return c < 0;
        return a.doctorId < b.doctorId;
    });
    return out;
}

const QStringList& balanceFields()
{
    // Must list every key sumAll reads: a key left out of the query would look missing and
    // silently take its default.
    static const QStringList fields{kDoctorId, kDoctorName, kType, kAmount};
    return fields;
}

Paise balanceOf(const std::vector<ValueMap>& entries, const QString& doctorId)
{
    // With the filter set there is at most one sum, so the front one is this doctor's. Unlike in
    // balancesOf, a zero or negative balance is returned as it is.
    const auto sums = sumAll(entries, &doctorId);
    return sums.empty() ? 0 : sums.front().balancePaise;
}

QList<LedgerEntry> ledgerOf(const std::vector<ValueMap>& entries)
{
    QList<LedgerEntry> out;
    out.reserve(qsizetype(entries.size()));
    for (const ValueMap& doc : entries) {
        LedgerEntry e;
        e.type = strictText(doc, kType, kCredit);
        e.reason = strictText(doc, kReason, QString());
        e.amountPaise = amountOf(doc);
        e.amount = double(e.amountPaise) / 100.0;
        e.createdAt = strictText(doc, kCreatedAt, QString());
        e.bookingId = strictText(doc, kBookingId, QString());
        e.id = doc.get(QStringLiteral("id")).toString();
        out.append(std::move(e));
    }
    // Dates are compared as text, which follows time as long as they share one ISO format. Entries
    // equal in all three keys keep their input order.
    std::stable_sort(out.begin(), out.end(), [](const LedgerEntry& a, const LedgerEntry& b) {
        if (const int c = a.createdAt.compare(b.createdAt)) return c > 0;
        if (const int c = a.bookingId.compare(b.bookingId)) return c < 0;
        return a.isCredit() && !b.isCredit();
    });
    return out;
}

QString moneyText(Paise amount)
{
    const bool negative = amount < 0;
    // Magnitudes stay below 2^63 / 100 rupees, so the negation is safe for ledger sums.
    const std::uint64_t m = negative ? std::uint64_t(0) - std::uint64_t(amount) : std::uint64_t(amount);
    // The remainder is padded to two digits: -80005 gives "-800.05", and 5 gives "0.05".
    return (negative ? QStringLiteral("-") : QString()) + QString::number(m / 100) + QLatin1Char('.')
        + QStringLiteral("%1").arg(uint(m % 100), 2, 10, QLatin1Char('0'));
}

QString entryTitle(const LedgerEntry& e) { return QString(e.reason).replace(u'_', u' ').toUpper(); }

QString entrySubtitle(const LedgerEntry& e)
{
    // Keeps what stands before the first T, the date of an ISO timestamp; a text without a T is
    // shown whole.
    return QStringLiteral("Booking: ") + e.bookingId + QStringLiteral(" • ") + e.createdAt.section(u'T', 0, 0);
}

QString entryAmountText(const LedgerEntry& e)
{
    return (e.isCredit() ? QStringLiteral("+") : QStringLiteral("-")) + QStringLiteral("₹") + moneyText(e.amountPaise);
}

} // namespace SettlementLedger
