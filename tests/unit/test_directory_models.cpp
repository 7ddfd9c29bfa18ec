/*
 * Checks how hospital, lab and lab booking records are read from stored maps and, for the first
 * two, written back, along with directory search, the lab status chain and the lab price form.
 * fromMap takes the map and the record id separately and replaces missing or mistyped values by
 * defaults, except that a wrong element inside a text list throws FormatException. toMap writes
 * the keys in a fixed order. On the form side, catalogueRowsOf turns a lab into editable rows and
 * collectCatalogue turns rows back into tests, prices and one error text per row.
 */
#include "core/errors.h"
#include "models/hospital_model.h"
#include "models/lab_booking_model.h"
#include "models/lab_model.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

ValueList texts(std::initializer_list<const char*> items)
{
    ValueList out;
    for (const char* s : items) out.emplace_back(s);
    return out;
}

TEST(HospitalModel, DefaultsTextFormsAndRoundTrip)
{
    // The id comes from the second argument, not from the map. An absent country becomes "India",
    // and an absent isActive becomes true while hasEmergency becomes false, so each flag has its
    // own default.
    const HospitalModel empty = HospitalModel::fromMap({}, QStringLiteral("h0"));
    EXPECT_EQ(empty.id, "h0");
    EXPECT_EQ(empty.country, "India");
    EXPECT_TRUE(empty.isActive);
    EXPECT_FALSE(empty.hasEmergency);
    EXPECT_TRUE(empty.facilities.isEmpty());

    const ValueMap stored{{"customUID", "HP7"}, {"name", "City"}, {"country", ""}, {"phone", std::int64_t(98450)},
                          {"facilities", texts({"ICU", "ICU"})}, {"hasEmergency", true}, {"hasAmbulance", "yes"},
                          {"isActive", false}};
    const HospitalModel h = HospitalModel::fromMap(stored, QStringLiteral("h1"));
    EXPECT_EQ(h.country, "");    // a stored empty text stays empty
    EXPECT_EQ(h.phone, "98450"); // a number under a text key reads as its text
    // Duplicates and order are kept; the list is not treated as a set.
    EXPECT_EQ(h.facilities, (QStringList{"ICU", "ICU"}));
    EXPECT_TRUE(h.hasEmergency);
    EXPECT_FALSE(h.hasAmbulance); // only the boolean true counts
    EXPECT_FALSE(h.isActive);
    // List comparison is sensitive to order, so this fixes the written key order too. Address,
    // state, district and email were not in the stored map but are still written, and the id is
    // not among the keys.
    EXPECT_EQ(h.toMap().keys(), (QStringList{"customUID", "name", "address", "country", "state", "district", "phone",
                                             "email", "facilities", "hasEmergency", "hasAmbulance", "isActive"}));
    // Reading back what was written must change nothing. The id has to be passed again because
    // toMap leaves it out.
    EXPECT_EQ(HospitalModel::fromMap(h.toMap(), h.id).toMap(), h.toMap());

    // Not a list reads as none; a list with a non-text element fails the record.
    EXPECT_TRUE(HospitalModel::fromMap({{"facilities", "ICU"}}, "h").facilities.isEmpty());
    // The number 3 is not turned into "3" as it would be under a plain text key such as phone, nor
    // is it skipped: the read throws.
    EXPECT_THROW(HospitalModel::fromMap({{"facilities", ValueList{Value("ICU"), Value(3)}}}, "h"), FormatException);
}

TEST(LabModel, PricesCatalogueAndHospitalLink)
{
    // One price per stored form: double, integer, text with blanks around it, text that is no
    // number, and a boolean.
    const ValueMap prices{{"CBC", 499.5}, {"Lipid", std::int64_t(600)}, {"Sugar", " 120.25 "}, {"Bad", "abc"},
                          {"Flag", true}};
    const ValueMap stored{{"customUID", "LB4"}, {"name", "Nandi"}, {"testPackages", texts({"CBC", "Lipid", "CBC"})},
                          {"testPrices", prices}, {"hospitalId", Value()}, {"hasHomeCollection", true}};
    const LabModel l = LabModel::fromMap(stored, QStringLiteral("l1"));
    EXPECT_EQ(l.testPackages, (QStringList{"CBC", "Lipid", "CBC"}));
    EXPECT_EQ(l.priceOf("CBC"), 499.5);
    EXPECT_EQ(l.priceOf("Lipid"), 600.0);
    EXPECT_EQ(l.priceOf("Sugar"), 120.25);
    // An unreadable price becomes 0.0 but the test remains known. A name without an entry gives
    // nullopt instead, so callers can tell a zero price from a missing one.
    EXPECT_EQ(l.priceOf("Bad"), 0.0);
    EXPECT_EQ(l.priceOf("Flag"), 0.0);
    EXPECT_EQ(l.priceOf("Missing"), std::nullopt);
    EXPECT_FALSE(l.hospitalId.has_value()); // a stored null is no link
    EXPECT_TRUE(l.isActive);
    EXPECT_EQ(l.country, "India");

    // Whole record: prices written as doubles, hospital keys only when set.
    ValueMap written = l.toMap();
    EXPECT_EQ(written.keys(), (QStringList{"customUID", "name", "address", "country", "state", "district", "phone",
                                           "email", "testPackages", "testPrices", "hasHomeCollection", "isActive"}));
    // Lipid was stored as the integer 600 and comes back as a double, so a save can change the
    // stored type without changing the amount.
    EXPECT_TRUE(written.get("testPrices")["Lipid"].isDouble());
    LabModel linked = l;
    linked.hospitalId = QStringLiteral("hsp1");
    linked.hospitalName = QStringLiteral("City");
    // The first twelve keys are the fixed ones compared above. Setting the link appends its two
    // keys after them rather than among the address fields.
    EXPECT_EQ(linked.toMap().keys().mid(12), (QStringList{"hospitalId", "hospitalName"}));

    // Text in place of the list or of the price map is tolerated and does not throw; the next line
    // shows that a wrong element inside the list does.
    EXPECT_TRUE(LabModel::fromMap({{"testPackages", "CBC"}, {"testPrices", "x"}}, "l").testPackages.isEmpty());
    EXPECT_THROW(LabModel::fromMap({{"testPackages", ValueList{Value(1.5)}}}, "l"), FormatException);
}

TEST(Directories, SearchByNameIdOrDistrict)
{
    HospitalModel h;
    h.name = QStringLiteral("Deccan Ruby");
    h.customUID = QStringLiteral("HP12");
    h.district = QStringLiteral("Pune");
    // Filled so that the query "oncology" would match if facilities were searched. They are not.
    h.facilities = {QStringLiteral("Oncology")};
    struct Case { const char* query; bool match; };
    // A query matches part of a value whatever its case: "hp1" finds HP12 and "pun" finds Pune,
    // while "hp3" finds nothing.
    for (const Case c : {Case{"ruby", true}, Case{"hp1", true}, Case{"pun", true}, Case{"oncology", false},
                         Case{"hp3", false}})
        EXPECT_EQ(matchesNameIdDistrict(h, QString::fromLatin1(c.query)), c.match) << c.query;
}

TEST(LabBookingModel, ReadsDefaultsAndCreationTimes)
{
    const LabBookingModel none = LabBookingModel::fromMap({}, QStringLiteral("b0"));
    EXPECT_EQ(none.patientName, "Unknown");
    EXPECT_EQ(none.status, "pending");
    EXPECT_FALSE(none.contactNumber.has_value());
    // A missing creation time stays invalid instead of becoming the current time, so code that
    // sorts or shows it must allow for an invalid QDateTime.
    EXPECT_FALSE(none.createdAt.isValid());

    // QDateTime equality compares instants, not their notation. In Asia/Kolkata 10:00Z is 15:30
    // local, so the text with Z and the text without it give different instants there and equal
    // ones under UTC.
    const QDateTime utc(QDate(2026, 12, 14), QTime(10, 0), QTimeZone::utc());
    EXPECT_EQ(LabBookingModel::fromMap({{"createdAt", utc}}, "b").createdAt, utc);
    // ISO text without zone is local time; with a zone, that instant.
    EXPECT_EQ(LabBookingModel::fromMap({{"createdAt", "2026-12-14T10:00:00"}}, "b").createdAt,
              QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    EXPECT_EQ(LabBookingModel::fromMap({{"createdAt", "2026-12-14T10:00:00Z"}}, "b").createdAt, utc);
    EXPECT_FALSE(LabBookingModel::fromMap({{"createdAt", "soon"}}, "b").createdAt.isValid());

    struct Case { const char* name; const char* initials; };
    // The first two words count, in upper case, and runs of blanks do not produce empty words: "
    // lakshmi   narayan iyer " gives LN. A name with no words gives "?".
    for (const Case c : {Case{"  lakshmi   narayan iyer ", "LN"}, Case{"rohan", "R"}, Case{"   ", "?"}, Case{"", "?"}}) {
        LabBookingModel b;
        b.patientName = QString::fromUtf8(c.name);
        EXPECT_EQ(b.initials(), c.initials) << c.name;
    }
}

TEST(LabStatus, ChainStepsAndLabels)
{
    // A null next means that the chain ends or that the status is not part of it. The label
    // belongs to the status being entered, not to the one being left.
    struct Case { const char* status; const char* next; const char* label; };
    // The step into report_ready exists but has an empty label. An unknown word has no next step,
    // and neither has "Pending", since the comparison is case-sensitive.
    for (const Case c : {Case{"pending", "confirmed", "Confirm"},
                         Case{"confirmed", "sample_collected", "Mark sample collected"},
                         Case{"sample_collected", "report_ready", ""},
                         Case{"report_ready", "completed", "Mark completed"}, Case{"completed", nullptr, ""},
                         Case{"cancelled", nullptr, ""}, Case{"on_hold", nullptr, ""}, Case{"Pending", nullptr, ""}}) {
        const auto next = LabStatus::next(QString::fromLatin1(c.status));
        // Handled before the comparisons below, which dereference next.
        if (!c.next) {
            EXPECT_FALSE(next.has_value()) << c.status;
            continue;
        }
        ASSERT_TRUE(next.has_value()) << c.status;
        EXPECT_EQ(*next, c.next);
        EXPECT_EQ(LabStatus::stepLabel(*next), c.label);
    }
    EXPECT_EQ(LabStatus::display("sample_collected"), "sample collected");
    // "cancelled" can be filtered by even though no step of the chain leads to it.
    EXPECT_EQ(LabStatus::filterWords().last(), "cancelled");
}

} // namespace

#include "modules/labs/lab_catalogue.h"

namespace {

TEST(LabCatalogue, RowsBecomeTestsAndPricesOrRowErrors)
{
    const QString bad = QStringLiteral("Enter the price as a number, for example 499.5.");
    const QString twice = QStringLiteral("This test is already in the catalog.");
    const QString noName = QStringLiteral("Enter the test name.");
    const QString tooLarge = QStringLiteral("The price must be at most 10,000,000.");
    // The rows cover blanks to trim, an empty price, bad numbers, repeats and the upper limit. The
    // last row exceeds 10,000,000 by only a half, so the limit is not checked on a rounded value.
    const Catalogue c = collectCatalogue({{" CBC ", " 499.5 "},
                                          {"   ", "  "},      // an empty row is dropped
                                          {"Lipid", ""},      // no price: 0
                                          {"Sugar", "1,200"}, // grouping commas are not a number
                                          {"Iron", "-5"},
                                          {"CBC", "450"},
                                          {"", "300"},        // a price without a name
                                          {" cbc ", "450"},   // the same test in other case and blanks
                                          {"Thyroid", "99999999999999999999999"},
                                          {"Vitamin D", "10000000.5"}});
    // Rows with an error add nothing to tests or prices. For a repeated test the first row stays
    // and the later ones are reported, so CBC keeps 499.5 and not 450.
    EXPECT_EQ(c.tests, (QStringList{"CBC", "Lipid"}));
    ASSERT_EQ(c.prices.size(), 2u);
    EXPECT_EQ(c.prices[0], std::make_pair(QStringLiteral("CBC"), 499.5));
    EXPECT_EQ(c.prices[1], std::make_pair(QStringLiteral("Lipid"), 0.0));
    // There is one entry per input row, with an empty text for good and dropped rows. The index
    // therefore still points to the form row, although tests and prices are shorter.
    EXPECT_EQ(c.rowErrors, (std::vector<QString>{"", "", "", bad, bad, twice, noName, twice, tooLarge, tooLarge}));
    EXPECT_FALSE(c.ok());
    // A form holding just an empty row is valid and means an empty catalogue.
    EXPECT_TRUE(collectCatalogue({{"", ""}}).ok());
    EXPECT_TRUE(collectCatalogue({{"", ""}}).tests.isEmpty());
}

TEST(LabCatalogue, TheFormOpensWithStoredPricesInFull)
{
    LabModel lab;
    // "No price" is listed as a package but has no entry in testPrices below.
    lab.testPackages = {QStringLiteral("CBC"), QStringLiteral("Full body"), QStringLiteral("No price")};
    lab.testPrices = {{QStringLiteral("CBC"), 499.5}, {QStringLiteral("Full body"), 2499.75}};
    const auto rows = catalogueRowsOf(&lab);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].price, "499.5");
    EXPECT_EQ(rows[1].price, "2499.75");
    // The missing price is shown as "0", so the form does not tell it from a stored price of zero.
    EXPECT_EQ(rows[2].price, "0");
    // Saving the rows unchanged gives back the same catalogue.
    const Catalogue again = collectCatalogue(rows);
    EXPECT_EQ(again.tests, lab.testPackages);
    EXPECT_EQ(again.prices[1].second, 2499.75);
    // Without a lab there is still one row, so the form does not open with an empty table.
    EXPECT_EQ(catalogueRowsOf(nullptr).size(), 1u);
}

} // namespace
