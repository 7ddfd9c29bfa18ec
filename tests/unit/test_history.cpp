#include <emulator/emulator.h>
#include <emulator/history.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

QJsonObject collectionsOf(const QByteArray& seed)
{
    return QJsonDocument::fromJson(seed).object().value(u"collections").toObject();
}

QDateTime instantOf(const QJsonValue& v) { return QDateTime::fromString(v[u"$ts"].toString(), Qt::ISODate); }

} // namespace

TEST(History, SameOptionsSameHistoryAndItLoads)
{
    emu::HistoryOptions options;
    options.now = QDateTime(QDate(2026, 12, 17), QTime(10, 0));
    const QByteArray a = emu::historySeedJson(options);
    EXPECT_EQ(a, emu::historySeedJson(options));
    options.seed += 1;
    EXPECT_NE(a, emu::historySeedJson(options));

    emu::Emulator emulator;
    ASSERT_TRUE(emulator.loadSeed(emu::Emulator::demoSeedPath())) << emulator.lastError().toStdString();
    const qsizetype demoBookings = emulator.documentIds(QStringLiteral("bookings")).size();
    ASSERT_TRUE(emulator.loadSeedJson(a)) << emulator.lastError().toStdString();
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
    ASSERT_TRUE(demoFile.open(QIODevice::ReadOnly));
    const QJsonObject demo = collectionsOf(demoFile.readAll());
    for (auto c = cols.begin(); c != cols.end(); ++c) {
        const QJsonObject docs = c.value().toObject();
        const QJsonObject demoDocs = demo.value(c.key()).toObject();
        QSet<QString> demoUids;
        for (const QJsonValue& d : demoDocs) demoUids.insert(d[u"customUID"].toString());
        for (auto d = docs.begin(); d != docs.end(); ++d) {
            if (c.key() != QLatin1String("settlement_batches")) {
                EXPECT_TRUE(d.key().startsWith(u"gen_")) << d.key().toStdString();
            }
            EXPECT_FALSE(demoDocs.contains(d.key())) << d.key().toStdString();
            const QString uid = d.value()[u"customUID"].toString();
            if (!uid.isEmpty()) {
                EXPECT_FALSE(demoUids.contains(uid)) << uid.toStdString();
            }
        }
    }

    QMap<QString, int> kinds;
    int today_ = 0, atMidnight = 0, indiaSmallHours = 0;
    const QTimeZone india(19800);
    for (const QJsonValue& b : cols.value(u"bookings").toObject()) {
        const QString kind = b[u"bookingType"].toString();
        ++kinds[kind];
        if (kind != QLatin1String("appointment")) continue;
        const QDateTime date = instantOf(b[u"date"]).toLocalTime();
        if (date.date() == today) ++today_;
        if (date == QDateTime(today, QTime(0, 0))) ++atMidnight;
        const QDateTime inIndia = date.toTimeZone(india);
        if (inIndia.date() == today && inIndia.time() < QTime(5, 30)) ++indiaSmallHours;
    }
    EXPECT_EQ(kinds.value("appointment"), 8000);
    EXPECT_EQ(kinds.value("ambulance"), 1200);
    EXPECT_EQ(kinds.value("lab"), 1000);
    EXPECT_GE(today_, 25);
    EXPECT_GE(atMidnight, 3);
    EXPECT_GE(indiaSmallHours, 3);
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
    EXPECT_GT(joined.value("2026-11"), joined.value("2025-11"));
    int settlements = 0;
    QSet<QString> settledMonths;
    for (const QJsonValue& e : cols.value(u"doctor_fee_ledger").toObject()) {
        if (e[u"reason"].toString() != QLatin1String("settlement_paid")) continue;
        ++settlements;
        settledMonths.insert(e[u"createdAt"].toString().left(7));
        EXPECT_EQ(e[u"type"].toString(), "debit");
    }
    EXPECT_GT(settlements, 100);
    EXPECT_TRUE(settledMonths.contains("2026-12"));
    EXPECT_EQ(settledMonths.size(), 14);

    options.scale = 0.1;
    const QJsonObject small = collectionsOf(emu::historySeedJson(options));
    EXPECT_EQ(small.value(u"users").toObject().size(), 250);
}
