// The hospitals and laboratories directories against the emulator: loads, search, writes,
// reserved identifiers.

#include "core/clock.h"
#include "core/state/registry.h"
#include "modules/auth/auth_controller.h"
#include "modules/hospitals/hospitals_controller.h"
#include "modules/labs/labs_controller.h"
#include "services/firestore_rest.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ostream>

// Runs HospitalsController and LabsController against an emulator filled from kSeed, and checks
// both what the controllers show and what ends up stored. The fixture loads the seed and registers
// a signed-in AuthController before each test, then resets the registry afterwards. A test makes
// its own controller, waits for its tasks with waitFor, and compares the controller's lists and
// messages with the documents read back through stored and the requests read through lastMask.
// Faults set on the emulator stand for failing or slow requests and stay in force until they are
// used up or cleared.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The same fields and values, whatever their order (the service keeps map keys sorted).
bool sameFields(const ValueMap& a, const ValueMap& b)
{
    // Parsing the dump into a plain nlohmann::json gives objects with sorted keys, so key order
    // drops out of the comparison. Arrays still compare element by element in order.
    const auto plain = [](const ValueMap& m) { return nlohmann::json::parse(FirestoreRest::encodeFields(m).dump()); };
    return plain(a) == plain(b);
}

// The details matter to the tests: counter 7 lies below the existing HP12, so a next identifier of
// HP8 shows that the number comes from the counter. The names mix upper and lower case to exercise
// sorting, and country is missing on h_city but empty on h_apollo.
const char* kSeed = R"({
  "accounts": [{"email": "staff@miravonte.test", "password": "secret-1", "localId": "staff1"}],
  "collections": {
    "counters": {"uids": {"hospital": 7, "lab": 2}},
    "hospitals": {
      "h_ruby": {"customUID": "HP12", "name": "deccan Ruby", "district": "Pune", "facilities": ["Oncology"]},
      "h_city": {"customUID": "HP2", "name": "City Care", "district": "Thane", "isActive": false},
      "h_apollo": {"customUID": "HP3", "name": "Apex", "district": "Kochi", "country": ""}
    },
    "labs": {
      "l_nandi": {"customUID": "LB1", "name": "Nandi Diagnostics", "district": "Bengaluru Urban",
                  "testPackages": ["CBC", "Lipid Profile"], "testPrices": {"CBC": 499.5, "Lipid Profile": 600.0},
                  "hasHomeCollection": true, "hospitalId": "h_ruby", "hospitalName": "deccan Ruby"},
      "l_metro": {"customUID": "LB2", "name": "metro Labs", "district": "Pune", "testPackages": []}
    }
  }
})";

class Directories : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works on a half-loaded
        // seed.
        ASSERT_TRUE(emu().loadSeedJson(kSeed)) << emu().lastError().toStdString();
        // The registry is given the factory and auth is a plain pointer to its result. Do not use
        // it after resetForTesting.
        auth = &Registry::instance().putPermanent<AuthController>([] { return new AuthController; });
        auth->uid = QStringLiteral("staff1");
        auth->idToken = emu().idTokenFor(QStringLiteral("staff1"));
        auth->tokenExpiry = Clock::now().addSecs(3600);
    }
    void TearDown() override { Registry::instance().resetForTesting(); }

    emu::Emulator& emu() { return env.emulator(); }
    // A missing document gives an empty map, so a comparison fails with a readable difference. The
    // fields are wrapped in a "fields" object because the decoder takes a whole document.
    ValueMap stored(const QString& collection, const QString& id)
    {
        const auto doc = emu().document(collection, id);
        if (!doc) return {};
        return FirestoreRest::decodeDocumentFields(QJsonDocument(QJsonObject{{"fields", *doc}}).toJson());
    }
    // The update mask of the last PATCH to a document.
    QString lastMask(const QString& collection, const QString& id)
    {
        // The marker keeps "no PATCH was sent" apart from "a PATCH was sent without a mask", which
        // would give an empty query. Later matches overwrite earlier ones.
        QString mask = QStringLiteral("<none>");
        for (const auto& r : emu().requests())
            if (r.method == "PATCH" && r.path.endsWith(collection + '/' + id)) mask = r.query;
        return mask;
    }
    template <class C>
    static QStringList names(const QList<C>& list)
    {
        QStringList out;
        for (const auto& r : list) out.append(r.name);
        return out;
    }

    EmulatorFixture env{false};
    AuthController* auth = nullptr;
};

TEST_F(Directories, HospitalsLoadSortSearchAndKeepTheListOnFailure)
{
    HospitalsController c;
    waitFor(c.loadHospitals());
    EXPECT_FALSE(c.isLoading());
    EXPECT_EQ(names(c.hospitals()), (QStringList{"Apex", "City Care", "deccan Ruby"}));
    EXPECT_EQ(c.hospitals()[0].country, ""); // stored empty stays empty
    // h_city has no country field at all, so the model fills in the default, unlike the empty text
    // above.
    EXPECT_EQ(c.hospitals()[1].country, "India");

    struct Case { const char* query; QStringList shown; };
    // Queries are trimmed and matched without regard to case against identifier, name and
    // district: "hp1" finds HP12 and "ca" finds both "Care" and "deccan". "oncology" finds nothing
    // although h_ruby lists it, since facilities are not searched.
    for (const Case& k : {Case{"hp1", {"deccan Ruby"}}, Case{"  PUNE ", {"deccan Ruby"}}, Case{"oncology", {}},
                          Case{"   ", {"Apex", "City Care", "deccan Ruby"}}, Case{"ca", {"City Care", "deccan Ruby"}}}) {
        c.searchQuery.set(QString::fromLatin1(k.query));
        EXPECT_EQ(names(c.filteredHospitals()), k.shown) << k.query;
    }

    emu().setFault(QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents:runQuery"), {503});
    waitFor(c.loadHospitals());
    EXPECT_EQ(c.errorText(), "Could not load hospitals. Try refreshing.");
    // A failed load leaves the three hospitals in place instead of emptying the screen.
    EXPECT_EQ(c.hospitals().size(), 3);
    emu().clearFaults();
    waitFor(c.loadHospitals()); // Retry
    EXPECT_EQ(c.errorText(), "");

    // A facility that is not text fails the whole load.
    emu().putDocument("hospitals", "h_bad", QJsonObject{{"facilities", QJsonObject{{"arrayValue",
        QJsonObject{{"values", QJsonArray{QJsonObject{{"integerValue", "4"}}}}}}}}});
    waitFor(c.loadHospitals());
    EXPECT_EQ(c.errorText(), "Could not load hospitals. Try refreshing.");
    EXPECT_EQ(c.hospitals().size(), 3);
}

TEST_F(Directories, OnlyTheLatestOfOverlappingLoadsIsApplied)
{
    HospitalsController c;
    // The first load fails late; the second, started after it, succeeds at once.
    emu().setFault(QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents:runQuery"),
                   emu::Emulator::Fault(500, 300, {}, 1));
    bool firstDone = false;
    // The first load is started with a callback instead of being waited for, so that the second
    // one can overtake it.
    Task<void> first = c.loadHospitals();
    first.start([&] { firstDone = true; });
    waitFor(c.loadHospitals());
    // The first load is still pending here, yet the newer one has finished and so decides the
    // loading flag.
    EXPECT_FALSE(c.isLoading());
    // Waiting for the late failure is what gives the checks below their meaning: it must not set
    // an error or touch the list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstDone; }, 5000));
    EXPECT_EQ(c.errorText(), "");
    EXPECT_FALSE(c.isLoading());
    EXPECT_EQ(c.hospitals().size(), 3);
}

TEST_F(Directories, HospitalWritesAndReservedIdentifiers)
{
    HospitalsController c;
    // The counter stands at 7 in the seed, so the first identifier reserved is 8.
    EXPECT_EQ(waitFor(c.generateNextCustomUID()), "HP8");
    EXPECT_EQ(waitFor(c.generateNextCustomUID()), "HP9"); // a cancelled dialog has used up HP8

    HospitalModel h;
    h.customUID = QStringLiteral("HP9");
    h.name = QStringLiteral("Lakeside");
    h.facilities = {QStringLiteral("ICU"), QStringLiteral("ICU")};
    h.hasAmbulance = true;
    waitFor(c.createHospital(h));
    ASSERT_EQ(c.hospitals().size(), 4);
    HospitalModel created;
    // The model was sent without a document id, so the new record is found by its customUID.
    for (const HospitalModel& x : c.hospitals())
        if (x.customUID == "HP9") created = x;
    EXPECT_EQ(created.name, "Lakeside");
    EXPECT_TRUE(sameFields(stored("hospitals", created.id), h.toMap()));

    const ValueMap edit{{"name", "Lakeside North"}, {"facilities", ValueList{Value("ICU")}}};
    waitFor(c.updateHospital(created.id, edit));
    const ValueMap after = stored("hospitals", created.id);
    EXPECT_EQ(after.get("name").toString(), "Lakeside North");
    // customUID was not part of the edit and must survive it, while the facilities array is
    // replaced as a whole.
    EXPECT_EQ(after.get("customUID").toString(), "HP9");
    EXPECT_EQ(after.get("facilities").toList().size(), 1u);

    waitFor(c.setActive(created.id, false));
    EXPECT_EQ(lastMask("hospitals", created.id), "updateMask.fieldPaths=isActive");
    // The fallback is true, so a missing isActive field would fail the check too.
    EXPECT_FALSE(stored("hospitals", created.id).get("isActive").toBool(true));

    // The fault names the collection, yet it also hits the PATCH to a document below it. The first
    // 18 characters end right after "403", which leaves the rest of the message free.
    emu().setFault(QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents/hospitals"), {403});
    EXPECT_EQ(failureOf<FirestoreRestException>(c.setActive(created.id, true)).left(18), "Update failed (403");
}

TEST_F(Directories, LabsLoadOptionsAndWrites)
{
    LabsController c;
    waitFor(c.loadLabs());
    waitFor(c.loadHospitalOptions());
    // Ignoring case puts "metro" before "Nandi"; plain code-unit order would reverse them.
    EXPECT_EQ(names(c.labs()), (QStringList{"metro Labs", "Nandi Diagnostics"}));
    // Options keep plain code-unit order: upper case first.
    QStringList options;
    for (const ValueMap& o : c.hospitalOptions()) options.append(o.get("name").toString());
    EXPECT_EQ(options, (QStringList{"Apex", "City Care", "deccan Ruby"}));
    EXPECT_EQ(c.hospitalNameOf("h_ruby"), "deccan Ruby");
    EXPECT_EQ(c.hospitalNameOf("gone"), std::nullopt);

    c.searchText.set(QStringLiteral(" lb1"));
    EXPECT_EQ(names(c.filteredLabs()), QStringList{"Nandi Diagnostics"});

    EXPECT_EQ(waitFor(c.generateNextCustomUID()), "LB3");
    LabModel lab;
    lab.customUID = QStringLiteral("LB3");
    lab.name = QStringLiteral("Zen Labs");
    lab.testPackages = {QStringLiteral("CBC")};
    lab.testPrices = {{QStringLiteral("CBC"), 250.75}};
    waitFor(c.createLab(lab));
    // "Zen Labs" sorts after both seeded labs, so the last entry is the new one. Another name
    // could make this pick a different lab.
    const QString id = c.labs().last().id;
    const ValueMap created = stored("labs", id);
    EXPECT_TRUE(sameFields(created, lab.toMap()));
    // A lab created without a hospital leaves the field out, whereas unlinking below stores an
    // explicit null.
    EXPECT_FALSE(created.contains("hospitalId"));

    // Unlinking writes nulls; the switch writes only isActive.
    waitFor(c.updateLab(id, ValueMap{{"hospitalId", Value()}, {"hospitalName", Value()}}));
    EXPECT_TRUE(stored("labs", id).get("hospitalId").isNull());
    // Together with the null check this tells a stored null from an absent field.
    EXPECT_TRUE(stored("labs", id).contains("hospitalId"));
    waitFor(c.setActive(id, false));
    EXPECT_EQ(lastMask("labs", id), "updateMask.fieldPaths=isActive");
    EXPECT_FALSE(c.labs().last().isActive);

    // A catalogue entry that is not text fails the load; the list keeps what it had.
    emu().putDocument("labs", "l_bad", QJsonObject{{"testPackages", QJsonObject{{"arrayValue",
        QJsonObject{{"values", QJsonArray{QJsonObject{{"booleanValue", true}}}}}}}}});
    waitFor(c.loadLabs());
    EXPECT_EQ(c.labsError(), "Could not load labs. Try refreshing.");
    EXPECT_EQ(c.errorText(), "Could not load labs. Try refreshing.");
    // Two seeded labs and the one created above.
    EXPECT_EQ(c.labs().size(), 3);
    EXPECT_FALSE(c.isLoading());
}

} // namespace
