/*
 * Checks a generated booking history through its JSON seed text. One test builds the seed twice
 * and compares the results, then loads it into an emulator that has already loaded the demo seed.
 * The other parses the text directly and tests id separation, counts per booking type, local
 * against UTC days, and the dating of payouts. Both set options.now, so the outcome does not
 * depend on the day the tests run, though local times still follow the machine's zone.
 */
#include <emulator/emulator.h>
#include <emulator/history.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Malformed JSON or an absent collections key comes out as an empty object, because Qt's fromJson
// and toObject fall back to empty values instead of failing.
QJsonObject collectionsOf(const QByteArray& seed)
{
    return QJsonDocument::fromJson(seed).object().value(u"collections").toObject();
}

// Timestamps are wrapped in an object under the key $ts. A value without it gives an invalid
// QDateTime, which the loops below pass over.
QDateTime instantOf(const QJsonValue& v) { return QDateTime::fromString(v[u"$ts"].toString(), Qt::ISODate); }

} // namespace

TEST(History, SameOptionsSameHistoryAndItLoads)
{
    emu::HistoryOptions options;
    options.now = QDateTime(QDate(2026, 12, 17), QTime(10, 0));
    const QByteArray a = emu::historySeedJson(options);
    EXPECT_EQ(a, emu::historySeedJson(options));
    // Only the seed differs now, so unequal output shows that it drives the data; a still holds
    // the text for the first seed.
    options.seed += 1;
    EXPECT_NE(a, emu::historySeedJson(options));

    emu::Emulator emulator;
    ASSERT_TRUE(emulator.loadSeed(emu::Emulator::demoSeedPath())) << emulator.lastError().toStdString();
    const qsizetype demoBookings = emulator.documentIds(QStringLiteral("bookings")).size();
    ASSERT_TRUE(emulator.loadSeedJson(a)) << emulator.lastError().toStdString();
    // The shape test counts 8000 + 1200 + 1000 = 10200 generated bookings for the same time, so a
    // bound of 9900 above the demo leaves a margin of 300.
    EXPECT_GT(emulator.documentIds(QStringLiteral("bookings")).size(), demoBookings + 10000 - 100);
}

TEST(History, ShapeOfTheGeneratedPlatform)
{
    emu::HistoryOptions options;
    options.now = QDateTime(QDate(2026, 12, 17), QTime(10, 0));
    const QJsonObject cols = collectionsOf(emu::historySeedJson(options));
    const QDate today = options.now.date();

    // Ids and custom ids stay apart from the demo seed's.
    QFile demoFile(emu::Emulator::demoSeedPath());
    // Stops here if the file cannot be read, since an empty demo would let the collision checks
    // below pass without testing anything.
    ASSERT_TRUE(demoFile.open(QIODevice::ReadOnly));
    const QJsonObject demo = collectionsOf(demoFile.readAll());
    for (auto c = cols.begin(); c != cols.end(); ++c) {
        const QJsonObject docs = c.value().toObject();
        const QJsonObject demoDocs = demo.value(c.key()).toObject();
        QSet<QString> demoUids;
        for (const QJsonValue& d : demoDocs) demoUids.insert(d[u"customUID"].toString());
        for (auto d = docs.begin(); d != docs.end(); ++d) {
            // Batch ids are exempt from the prefix but must still differ from the demo's ids.
            if (c.key() != QLatin1String("settlement_batches")) {
                EXPECT_TRUE(d.key().startsWith(u"gen_")) << d.key().toStdString();
            }
            EXPECT_FALSE(demoDocs.contains(d.key())) << d.key().toStdString();
            const QString uid = d.value()[u"customUID"].toString();
            // A missing customUID reads as an empty string, which demoUids may hold too, so
            // empties would look like clashes.
            if (!uid.isEmpty()) {
                EXPECT_FALSE(demoUids.contains(uid)) << uid.toStdString();
            }
        }
    }

    QMap<QString, int> kinds;
    int today_ = 0, atMidnight = 0, otherUtcDay = 0;
    for (const QJsonValue& b : cols.value(u"bookings").toObject()) {
        const QString kind = b[u"bookingType"].toString();
        ++kinds[kind];
        if (kind != QLatin1String("appointment")) continue;
        // Today means the local calendar day, so the instant is converted before its date is
        // taken.
        const QDateTime date = instantOf(b[u"date"]).toLocalTime();
        if (date.date() != today) continue;
        ++today_;
        if (date == QDateTime(today, QTime(0, 0))) ++atMidnight;
        // For example, local midnight at UTC+5:30 is 18:30 UTC on the day before, so comparing UTC
        // dates would lose that booking.
        if (date.toUTC().date() != today) ++otherUtcDay;
    }
    EXPECT_EQ(kinds.value("appointment"), 8000);
    EXPECT_EQ(kinds.value("ambulance"), 1200);
    EXPECT_EQ(kinds.value("lab"), 1000);
    EXPECT_EQ(today_, 30); // every one of today's thirty, in every zone
    EXPECT_GE(atMidnight, 3);
    // Some of today's fall on another UTC day wherever the zone is a few hours off UTC.
    if (std::abs(options.now.offsetFromUtc()) >= 3 * 3600) {
        EXPECT_GE(otherUtcDay, 3);
    }
    EXPECT_EQ(cols.value(u"doctors").toObject().size(), 30);
    EXPECT_EQ(cols.value(u"users").toObject().size(), 2500);
    EXPECT_EQ(cols.value(u"ambulances").toObject().size() + demo.value(u"ambulances").toObject().size(), 16);
    EXPECT_EQ(cols.value(u"air_ambulance_queries").toObject().size(), 60);

    // Patients grow month on month; settlements debit each closed month.
    QMap<QString, int> joined;
    for (const QJsonValue& p : cols.value(u"users").toObject()) {
        const QDateTime t = instantOf(p[u"createdAt"]).toLocalTime();
        if (t.isValid()) ++joined[t.toString(QStringLiteral("yyyy-MM"))];
    }
    // November 2026 is the last complete month, as now falls on 17 December.
    EXPECT_GT(joined.value("2026-11"), joined.value("2025-11"));
    int settlements = 0;
    QSet<QString> settledMonths;
    for (const QJsonValue& e : cols.value(u"doctor_fee_ledger").toObject()) {
        if (e[u"reason"].toString() != QLatin1String("settlement_paid")) continue;
        ++settlements;
        // The ledger keeps createdAt as plain text, not a $ts object, so its first seven
        // characters, such as 2026-12, are the month.
        settledMonths.insert(e[u"createdAt"].toString().left(7));
        EXPECT_EQ(e[u"type"].toString(), "debit");
    }
    EXPECT_GT(settlements, 100);
    EXPECT_TRUE(settledMonths.contains("2026-12"));
    EXPECT_EQ(settledMonths.size(), 14);

    // Payouts are never dated after now, also on the 1st to 3rd of a month.
    for (const QDateTime& now : {QDateTime(QDate(2026, 12, 1), QTime(0, 20)), QDateTime(QDate(2026, 12, 2), QTime(10, 0)),
                                 QDateTime(QDate(2026, 12, 3), QTime(11, 5)), QDateTime(QDate(2027, 3, 1), QTime(0, 0))}) {
        emu::HistoryOptions early = options;
        early.now = now;
        early.scale = 0.2;
        const QJsonObject early_ = collectionsOf(emu::historySeedJson(early));
        int paid = 0;
        for (const QJsonValue& e : early_.value(u"doctor_fee_ledger").toObject()) {
            const QDateTime at = QDateTime::fromString(e[u"createdAt"].toString(), Qt::ISODateWithMs);
            // An invalid QDateTime sorts before valid ones, so without this check unreadable text
            // would pass the comparison with now.
            ASSERT_TRUE(at.isValid()) << e[u"createdAt"].toString().toStdString();
            EXPECT_LE(at, now) << e[u"reason"].toString().toStdString() << " " << e[u"createdAt"].toString().toStdString();
            if (e[u"reason"].toString() == QLatin1String("settlement_paid")) ++paid;
        }
        for (const QJsonValue& b : early_.value(u"settlement_batches").toObject()) {
            EXPECT_LE(QDateTime::fromString(b[u"paidAt"].toString(), Qt::ISODateWithMs), now);
            // Each batch cancels one payout counted above: 40 payouts and 40 batches end at 0,
            // while a missing batch leaves 1.
            --paid;
        }
        EXPECT_EQ(paid, 0) << "one batch per payout";
    }

    // Scale multiplies the volume: 0.1 of the 2500 users is 250.
    options.scale = 0.1;
    const QJsonObject small = collectionsOf(emu::historySeedJson(options));
    EXPECT_EQ(small.value(u"users").toObject().size(), 250);
}
