/*
 * Follows the portal fee and GST settings from storage to form and back. fillForm turns stored
 * values into editable text, check parses that text into numbers with one error per field, and
 * updateOf turns the checked numbers into the map to be saved. Saving relies on check having run
 * first, since updateOf takes its Checked result and not the form.
 */
#include "core/errors.h"
#include "modules/settings/platform_config.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PlatformConfig;

TEST(PlatformConfig, StoredNumbersShowInTheirTextForm)
{
    // A stored whole number and a double stay distinguishable: 49 shows as 49 but 49.0 as 49.0.
    // Text passes through unchanged, and a null value shows the default.
    const std::pair<Value, const char*> cases[] = {
        {Value(49), "49"}, {Value(49.0), "49.0"}, {Value(12.5), "12.5"}, {Value(0.1), "0.1"}, {Value("49 rupees"), "49 rupees"},
        {Value(), "49.0"}, {Value(-3.0), "-3.0"}};
    for (const auto& [stored, text] : cases) EXPECT_EQ(numberText(stored, kDefaultPortalFee), text) << text;
}

TEST(PlatformConfig, FillsTheFormAndFailsOnABaseThatIsNotText)
{
    Form form;
    fillForm(form, {{"portalFee", 29}, {"gstPercent", 5.0}, {"gstBase", "portal_and_doctor"}});
    EXPECT_EQ(form.portalFee, "29");
    EXPECT_EQ(form.gstPercent, "5.0");
    EXPECT_EQ(form.gstBase, kPortalAndDoctor);

    Form defaults;
    fillForm(defaults, {{"other", 1}});
    EXPECT_EQ(defaults.portalFee, "49.0");
    EXPECT_EQ(defaults.gstPercent, "18.0");
    EXPECT_EQ(defaults.gstBase, kPortalOnly);

    Form partly;
    partly.gstBase = QStringLiteral("portal_and_doctor");
    // The base is a number here, so the call throws after both number fields have been written. A
    // caller that catches this is left with a partly filled form, its old base still in place.
    EXPECT_THROW(fillForm(partly, {{"portalFee", 10.0}, {"gstPercent", 12}, {"gstBase", 1}}), AppException);
    EXPECT_EQ(partly.portalFee, "10.0"); // numbers are filled before the base is read
    EXPECT_EQ(partly.gstPercent, "12");
    EXPECT_EQ(partly.gstBase, kPortalAndDoctor);
}

TEST(PlatformConfig, AcceptsOnlyFiniteNumbersInRange)
{
    struct Case {
        const char* fee;
        const char* gst;
        bool feeOk, gstOk;
        double feeValue, gstValue;
    };
    // Exponents are accepted here, so 1.5e2 is 150, unlike in parseDecimal. The zeros beside a
    // false flag are fillers and are not compared.
    const Case cases[] = {
        {" 12.5 ", "18", true, true, 12.5, 18},
        {"0", "0", true, true, 0, 0},
        {"49", "100", true, true, 49, 100},
        {"1.5e2", "1e1", true, true, 150, 10},
        {"-1", "18", false, true, 0, 18},       // negative fee
        {"49", "-0.5", true, false, 49, 0},     // GST below 0
        {"49", "100.01", true, false, 49, 0},   // GST above 100
        {"12,5", "18", false, true, 0, 18},     // decimal comma
        {"1,000", "18", false, true, 0, 18},    // grouping
        {"inf", "nan", false, false, 0, 0},
        {"1e999", "18", false, true, 0, 18},    // beyond a double
        {"", "  ", false, false, 0, 0},         // empty is not 0 or a default
        {"abc", "18%", false, false, 0, 0},
        {"99999999999999999999999", "18", false, true, 0, 18}, // a double cannot hold it
        {"1e8", "18", false, true, 0, 18},      // above the largest amount
        {"10000000", "18", true, true, 10000000, 18},
    };
    for (const Case& c : cases) {
        Form form;
        form.portalFee = QString::fromUtf8(c.fee);
        form.gstPercent = QString::fromUtf8(c.gst);
        const Checked checked = check(form);
        EXPECT_EQ(checked.portalFeeError.isEmpty(), c.feeOk) << c.fee << " / " << c.gst;
        EXPECT_EQ(checked.gstPercentError.isEmpty(), c.gstOk) << c.fee << " / " << c.gst;
        // One bad field is enough to make the whole result not ok, even when the other parsed.
        EXPECT_EQ(checked.ok(), c.feeOk && c.gstOk);
        if (c.feeOk) {
            EXPECT_EQ(checked.portalFee, c.feeValue) << c.fee;
        }
        if (c.gstOk) {
            EXPECT_EQ(checked.gstPercent, c.gstValue) << c.gst;
        }
    }
}

TEST(PlatformConfig, TheUpdateHoldsExactlyFiveKeysWithDoubles)
{
    Checked c;
    c.portalFee = 49;
    c.gstPercent = 18;
    // The base is passed on as given, so a stored value outside the known choices survives a save.
    const ValueMap m = updateOf(c, QStringLiteral("odd_base"), QStringLiteral("2026-12-17T10:00:00.000"), QStringLiteral("u1"));
    EXPECT_EQ(m.keys(), (QStringList{"portalFee", "gstPercent", "gstBase", "updatedAt", "updatedBy"}));
    // The numbers stay doubles even when whole, so a saved 49 shows as 49.0 when the form is next
    // filled.
    EXPECT_TRUE(m.get("portalFee").isDouble());
    EXPECT_TRUE(m.get("gstPercent").isDouble());
    EXPECT_EQ(m.get("gstBase").toString(), "odd_base");
}
