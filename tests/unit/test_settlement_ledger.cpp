/*
 * Checks how settlement ledger documents become balances per doctor, sorted ledger rows and
 * display texts. Amounts arrive as rupee numbers and are turned into whole paise before they are
 * summed, so the expected balances are exact integers. Small builders make the documents, and
 * tables of cases run them through balancesOf, balanceOf, ledgerOf and the text functions. A value
 * of the wrong kind is expected to fail the whole load with LedgerFormatException instead of being
 * skipped.
 */
#include "modules/settlements/settlement_ledger.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace SettlementLedger;

namespace {

// A null type leaves the key out altogether, which is how the cases model a document without a
// type.
ValueMap entry(const char* doctorId, const char* name, Value type, Value amount)
{
    ValueMap m{{"doctorId", doctorId}, {"doctorName", name}, {"amount", std::move(amount)}};
    if (!type.isNull()) m.set(QStringLiteral("type"), std::move(type));
    return m;
}

ValueMap credit(const char* id, const char* name, Value amount) { return entry(id, name, "credit", std::move(amount)); }
ValueMap debit(const char* id, const char* name, Value amount) { return entry(id, name, "debit", std::move(amount)); }

} // namespace

// The layout is id, name, paise: a doctor owed 250 rupees reads {d1, A, 25000} in a failure
// message.
void PrintTo(const DoctorBalance& b, std::ostream* os)
{
    *os << "{" << b.doctorId.toStdString() << ", " << b.doctorName.toStdString() << ", " << b.balancePaise << "}";
}

// Credits add, debits subtract and other types count nothing. Only balances above zero are listed,
// so a doctor who is paid off or overpaid is absent from the result.
TEST(SettlementBalances, SumsInPaiseAndListsWhatIsOwed)
{
    struct Case {
        const char* what;
        std::vector<ValueMap> entries;
        QList<DoctorBalance> expected;
    };
    // Rounding happens per amount: 0.1, 0.2 and 0.3 become 10, 20 and 30 paise, so 10 + 20 - 30 is
    // exactly 0 where doubles would leave a remainder; 0.004 is 0.4 paise and rounds to 0. Ties
    // compare names with case: "Amy" (d2) precedes "amy" (d1) although its id is larger.
    const Case cases[] = {
        {"credits and a debit that pays them off", {credit("d1", "A", 500), credit("d1", "A", 300.0), debit("d1", "A", 800)}, {}},
        {"only debits", {debit("d1", "A", 100.0)}, {}},
        {"a debit reverses one of two credits",
            {credit("d1", "Dr. A", 700.0), credit("d1", "Dr. A", 450.25), entry("d1", "Dr. A", "debit", 450.25)},
            {{"d1", "Dr. A", 70000}}},
        {"other types count nothing", {credit("d1", "A", 100.0), entry("d1", "A", "reversal", 100.0), entry("d1", "A", 7, 5.0)},
            {{"d1", "A", 10000}}},
        {"no type is a credit", {entry("d1", "A", Value(), 250.0)}, {{"d1", "A", 25000}}},
        {"1499.6 and its debit leave nothing", {credit("d1", "A", 1499.6), debit("d1", "A", 1499.6)}, {}},
        {"1499.6 stays exact", {credit("d1", "A", 1499.6), credit("d1", "A", 0.4)}, {{"d1", "A", 150000}}},
        {"0.1 + 0.2 less 0.3 is zero", {credit("d1", "A", 0.1), credit("d1", "A", 0.2), debit("d1", "A", 0.3)}, {}},
        {"a paisa left is listed", {credit("d1", "A", 0.1), credit("d1", "A", 0.2), debit("d1", "A", 0.29)},
            {{"d1", "A", 1}}},
        {"below half a paisa rounds away", {credit("d1", "A", 0.004)}, {}},
        {"missing amount counts 0, missing id sums under the empty id",
            {ValueMap{{"doctorName", "Nobody"}, {"type", "credit"}, {"amount", 20.0}}, credit("d2", "B", Value())},
            {{"", "Nobody", 2000}}},
        {"largest first; equal balances by name, then id",
            {credit("d3", "zed", 10.0), credit("d2", "Amy", 10.0), credit("d1", "amy", 10.0), credit("d4", "Bo", 99.0)},
            {{"d4", "Bo", 9900}, {"d2", "Amy", 1000}, {"d1", "amy", 1000}, {"d3", "zed", 1000}}},
        {"the name of the last credit or debit wins",
            {entry("d1", "First", "note", 0.0), credit("d1", "Second", 10.0), debit("d1", "Third", 1.0),
             entry("d1", "Later note", "note", 0.0)},
            {{"d1", "Third", 900}}},
        {"a doctor with only other types keeps the first name",
            {entry("d1", "First", "note", 0.0), entry("d1", "Second", "note", 0.0), credit("d2", "B", 1.0)},
            {{"d2", "B", 100}}},
        {"integer amounts", {credit("d1", "A", 2), credit("d1", "A", std::int64_t(3))}, {{"d1", "A", 500}}},
        {"absent name is Unknown, ids read as text", {ValueMap{{"doctorId", 42}, {"amount", 1.0}}}, {{"42", "Unknown", 100}}},
    };
    // List equality also checks the order of the balances.
    for (const Case& c : cases) EXPECT_EQ(balancesOf(c.entries), c.expected) << c.what;
}

// The bad amount sits in a note of d2, which would count nothing, and still both calls fail, even
// when only d1 is asked for. Amounts are therefore checked before entries are filtered by type or
// doctor.
TEST(SettlementBalances, AnUnreadableAmountFailsTheWholeLoad)
{
    // The last two are numbers but too large: 2 to the power 60 is about 1.15e18, and times 100 it
    // passes the 64-bit limit of about 9.2e18.
    for (const Value& bad : {Value("500"), Value(true), Value(ValueList{1}), Value(1e300), Value(std::int64_t(1) << 60)}) {
        const std::vector<ValueMap> entries{credit("d1", "A", 5.0), entry("d2", "B", "note", bad)};
        EXPECT_THROW(balancesOf(entries), LedgerFormatException) << bad.text().toStdString();
        EXPECT_THROW(balanceOf(entries, QStringLiteral("d1")), LedgerFormatException) << bad.text().toStdString();
    }
}

TEST(SettlementBalances, OneDoctorsBalance)
{
    const std::vector<ValueMap> entries{credit("d1", "A", 1499.6), credit("d2", "B", 5.0), debit("d1", "A", 99.6)};
    // 149960 - 9960 = 140000 paise; the entry of d2 is left out.
    EXPECT_EQ(balanceOf(entries, QStringLiteral("d1")), 140000);
    // An unknown doctor has balance 0, which is not an error.
    EXPECT_EQ(balanceOf(entries, QStringLiteral("d9")), 0);
}

TEST(SettlementLedgerView, EntriesNewestFirstWithTies)
{
    // Reason and amount are fixed, so only time, booking and type can decide the order.
    auto e = [](const char* at, const char* booking, const char* type) {
        return ValueMap{{"type", type}, {"reason", "consultation_fee"}, {"amount", 1.0}, {"createdAt", at}, {"bookingId", booking}};
    };
    // Three entries share one time. They are then ordered by booking id and, within b2, by type,
    // credit before debit. The entry without a time goes last.
    const QList<LedgerEntry> ledger = ledgerOf({e("2025-03-01T09:30:00.000", "b2", "debit"),
        e("2025-03-02T08:00:00.000", "b9", "credit"), e("2025-03-01T09:30:00.000", "b2", "credit"),
        e("2025-03-01T09:30:00.000", "b1", "debit"), ValueMap{{"amount", 2.5}}});
    QStringList order;
    // The first ten characters of the time are its date; missing texts leave just the slashes, as
    // in "//credit".
    for (const LedgerEntry& x : ledger) order << x.createdAt.left(10) + QLatin1Char('/') + x.bookingId + QLatin1Char('/') + x.type;
    EXPECT_EQ(order.join(u' ').toStdString(),
        "2025-03-02/b9/credit 2025-03-01/b1/debit 2025-03-01/b2/credit 2025-03-01/b2/debit //credit");
    // A document with only an amount reads as a credit with empty texts, and 2.5 rupees are kept
    // beside their 250 paise.
    EXPECT_EQ(ledger.last(), (LedgerEntry{"credit", "", 2.5, 250, "", "", ""}));
}

TEST(SettlementLedgerView, TextsOfARow)
{
    struct Case {
        LedgerEntry e;
        const char* title;
        const char* subtitle;
        const char* amount;
    };
    // Titles are the reason in capitals with spaces for underscores. Among these types only
    // "credit" gets a plus sign; "refund" is shown with a minus like a debit. Missing texts leave
    // their labels and separators in place.
    const Case cases[] = {
        {{"credit", "consultation_fee", 1499.6, 149960, "2025-03-01T09:30:00.000", "bk_1", ""}, "CONSULTATION FEE",
            "Booking: bk_1 • 2025-03-01", "+₹1499.60"},
        {{"debit", "settlement_paid", 800, 80000, "2025-03-01", "SETTLEMENT_BATCH", ""}, "SETTLEMENT PAID",
            "Booking: SETTLEMENT_BATCH • 2025-03-01", "-₹800.00"},
        {{"refund", "", 0.05, 5, "", "", ""}, "", "Booking:  • ", "-₹0.05"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(entryTitle(c.e), QString::fromUtf8(c.title));
        EXPECT_EQ(entrySubtitle(c.e), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(entryAmountText(c.e), QString::fromUtf8(c.amount));
    }
}

// Even createdAt must be text: a real date-time value is refused rather than converted.
TEST(SettlementLedgerView, KeysOfTheWrongKindFailTheLoad)
{
    for (const char* key : {"type", "reason", "createdAt", "bookingId"}) {
        ValueMap doc{{"amount", 1.0}};
        doc.set(QString::fromLatin1(key), QDateTime::currentDateTimeUtc());
        EXPECT_THROW(ledgerOf({doc}), LedgerFormatException) << key;
    }
    // Text that looks like a number is not parsed.
    EXPECT_THROW(ledgerOf({ValueMap{{"amount", "12"}}}), LedgerFormatException);
}

TEST(SettlementMoney, FixedPointText)
{
    // -5 is the telling case: integer division by 100 gives 0 and would lose the sign, yet the
    // text must be "-0.05".
    const std::pair<Paise, const char*> cases[] = {
        {123450, "1234.50"}, {0, "0.00"}, {1, "0.01"}, {-5, "-0.05"}, {100000000, "1000000.00"}, {-123456, "-1234.56"}};
    for (const auto& [p, text] : cases) EXPECT_EQ(moneyText(p), text) << p;
    EXPECT_EQ(paiseOf(1234.5), 123450);
    // A value that is not a number gives an empty result here, not an exception.
    EXPECT_EQ(paiseOf(std::nan("")), std::nullopt);
}
