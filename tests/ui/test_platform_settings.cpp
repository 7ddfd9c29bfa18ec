/*
 * Drives the platform settings page through key presses and clicks, then compares the form, the
 * notices and the config document held by the emulator. A test first arranges the document or a
 * fault, then opens the page, because opening starts the load. Edits go through Save, which
 * validates both numbers before a PATCH is sent; counting those PATCH requests shows whether a
 * refused form stayed local. The same document path serves load and save, so the moment a fault is
 * set decides which of the two fails.
 */
#include "ui_support.h"

#include "modules/settings/platform_settings_screen.h"
#include "widgets/progress_ring.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

const QString kPlatformDoc = QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents/config/platform");

class PlatformSettingsTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        signIn(QStringLiteral("admin@miravonte.in"));
    }

    // Opens the page and waits for its load.
    void open()
    {
        // Navigation creates the page and starts its load, so a changed document or a load fault
        // has to be in place before this call.
        router().offAllNamed(QStringLiteral("/settings"));
        ASSERT_TRUE(screen());
        ASSERT_TRUE(waitUntil([this] { return !screen()->isLoading(); }));
    }
    PlatformSettingsScreen* screen() const { return find<PlatformSettingsScreen>(QStringLiteral("platformSettingsScreen")); }
    QLineEdit* fee() const { return find<QLineEdit>(QStringLiteral("settingsPortalFee")); }
    QLineEdit* gst() const { return find<QLineEdit>(QStringLiteral("settingsGstPercent")); }
    QPushButton* save() const { return find<QPushButton>(QStringLiteral("settingsSave")); }
    QRadioButton* portalOnly() const { return find<QRadioButton>(QStringLiteral("settingsBasePortalOnly")); }
    QRadioButton* portalAndDoctor() const { return find<QRadioButton>(QStringLiteral("settingsBasePortalAndDoctor")); }
    QLabel* error(const char* field) const { return find<QLabel>(QString::fromLatin1(field) + QStringLiteral("Error")); }

    // Empties the field by keyboard before typing. The Backspace matters for an empty text, where
    // keyClicks() sends nothing and the old value would otherwise stay.
    static void type(QLineEdit* input, const QString& text)
    {
        input->selectAll();
        QTest::keyClick(input, Qt::Key_Backspace);
        QTest::keyClicks(input, text);
    }
    // Presses Save and waits for the write to end.
    void pressSave()
    {
        click(save());
        // Also serves forms that validation refuses: no write is under way then, so the wait ends
        // at once.
        ASSERT_TRUE(waitUntil([this] { return !screen()->isSaving(); }));
    }
    // Needs the document to exist, since the optional is dereferenced directly.
    QJsonObject stored() { return *emulator().document(QStringLiteral("config"), QStringLiteral("platform")); }
    // Counts over the whole test, so a value of 0 inside a loop covers the earlier cases as well.
    qsizetype patches() const { return requestsTo(QStringLiteral("PATCH"), QStringLiteral("/config/platform")).size(); }
};

TEST_F(PlatformSettingsTest, LoadsEditsAndSavesTheFees)
{
    open();
    EXPECT_EQ(fee()->text(), "49.0");
    EXPECT_EQ(gst()->text(), "18.0");
    EXPECT_TRUE(portalOnly()->isChecked());
    EXPECT_FALSE(portalAndDoctor()->isChecked());
    EXPECT_TRUE(save()->isEnabled());

    // The spaces check that the number is trimmed for the write while the field itself is left as
    // typed.
    type(fee(), QStringLiteral(" 12.5 "));
    type(gst(), QStringLiteral("5"));
    click(portalAndDoctor());
    EXPECT_TRUE(portalAndDoctor()->isChecked());
    EXPECT_FALSE(portalOnly()->isChecked());
    pressSave();

    const QJsonObject doc = stored();
    EXPECT_EQ(doc["portalFee"].toObject()["doubleValue"].toDouble(), 12.5);
    EXPECT_EQ(doc["gstPercent"].toObject()["doubleValue"].toDouble(), 5.0);
    EXPECT_EQ(doc["gstBase"].toObject()["stringValue"].toString(), "portal_and_doctor");
    EXPECT_EQ(doc["updatedBy"].toObject()["stringValue"].toString(), "adm_super_01");
    // The stored time depends on when the test runs, so it is enough that the earlier one was
    // replaced.
    EXPECT_NE(doc["updatedAt"].toObject()["stringValue"].toString(), "2026-11-20T10:15:00.000");
    const auto patch = requestsTo(QStringLiteral("PATCH"), QStringLiteral("/config/platform")).last();
    // One mask entry for each of the five fields checked above. The mask limits the PATCH to them
    // and leaves other fields of the document alone.
    EXPECT_EQ(patch.query.count(QStringLiteral("updateMask.fieldPaths=")), 5);
    EXPECT_EQ(notice(), std::make_pair(QStringLiteral("Saved"), QStringLiteral("Platform settings updated successfully.")));
    EXPECT_EQ(fee()->text(), " 12.5 "); // the form keeps what was typed
}

TEST_F(PlatformSettingsTest, RefusesValuesThatAreNotAcceptable)
{
    open();
    struct Case {
        const char* fee;
        const char* gst;
        bool feeError, gstError;
    };
    // A comma is not a decimal point, the fee may not be negative, and the percentage has to lie
    // within 0 to 100. "1e999" exceeds the range of a double and is refused like "inf". Both
    // fields are judged on each Save, so two bad values show two errors.
    const Case cases[] = {
        {"12,5", "18", true, false}, {"-1", "18", true, false}, {"49", "100.5", false, true}, {"49", "-2", false, true},
        {"", "18", true, false},     {"abc", "", true, true},   {"inf", "1e999", true, true},
    };
    for (const Case& c : cases) {
        type(fee(), QString::fromUtf8(c.fee));
        type(gst(), QString::fromUtf8(c.gst));
        pressSave();
        EXPECT_EQ(error("settingsPortalFee")->isVisible(), c.feeError) << c.fee << " / " << c.gst;
        EXPECT_EQ(error("settingsGstPercent")->isVisible(), c.gstError) << c.fee << " / " << c.gst;
        EXPECT_EQ(patches(), 0) << c.fee << " / " << c.gst;
        EXPECT_NE(notice().first, QStringLiteral("Saved"));
    }
    // Mended values save, and the errors go.
    type(fee(), QStringLiteral("1.5e1"));
    // The upper bound itself is accepted, unlike 100.5 above.
    type(gst(), QStringLiteral("100"));
    pressSave();
    EXPECT_FALSE(error("settingsPortalFee")->isVisible());
    EXPECT_FALSE(error("settingsGstPercent")->isVisible());
    EXPECT_EQ(patches(), 1);
    // Exponent notation is read as a number: "1.5e1" is 1.5 times 10.
    EXPECT_EQ(stored()["portalFee"].toObject()["doubleValue"].toDouble(), 15.0);
}

TEST_F(PlatformSettingsTest, AFailedLoadKeepsSaveOffUntilALoadSucceeds)
{
    // Without a count the fault stays until clearFaults(), so the load keeps failing until the
    // test lifts it.
    emulator().setFault(kPlatformDoc, {503, 0, {}});
    open();
    EXPECT_EQ(notice(), std::make_pair(QStringLiteral("Error"), QStringLiteral("Failed to load config")));
    EXPECT_EQ(currentNotice()->property("noticeKind").toInt(), int(NoticeKind::SolidFailure)) << "red with white text";
    EXPECT_TRUE(find<QWidget>(QStringLiteral("settingsLoadError"))->isVisible());
    EXPECT_FALSE(save()->isEnabled());
    click(save());
    // Nothing is expected to happen, so there is no event to wait for; the pause gives a wrongly
    // sent PATCH time to arrive.
    QTest::qWait(50);
    EXPECT_EQ(patches(), 0);

    emulator().clearFaults();
    click(find<QPushButton>(QStringLiteral("settingsRetry")));
    ASSERT_TRUE(waitUntil([this] { return !screen()->isLoading(); }));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("settingsLoadError"))->isVisible());
    EXPECT_TRUE(save()->isEnabled());
    EXPECT_EQ(fee()->text(), "49.0");
}

TEST_F(PlatformSettingsTest, ABaseOfTheWrongKindFailsTheLoadAfterTheNumbers)
{
    // The replaced document has an integer fee, no gstPercent and a base that is not text.
    emulator().putDocument(QStringLiteral("config"), QStringLiteral("platform"),
        QJsonObject{{"portalFee", QJsonObject{{"integerValue", "29"}}}, {"gstBase", QJsonObject{{"integerValue", "1"}}}});
    open();
    // An integer is shown without decimals, where a stored double of 49 shows as "49.0".
    EXPECT_EQ(fee()->text(), "29");
    // A document without the percentage falls back to 18.0; with no document at all the field
    // stays empty.
    EXPECT_EQ(gst()->text(), "18.0");
    // The numbers are already filled in, but the load as a whole failed, so Save stays off.
    EXPECT_FALSE(save()->isEnabled());
}

TEST_F(PlatformSettingsTest, AnUnknownBaseSelectsNothingAndIsWrittenBack)
{
    emulator().putDocument(QStringLiteral("config"), QStringLiteral("platform"),
        QJsonObject{{"portalFee", QJsonObject{{"doubleValue", 49}}}, {"gstPercent", QJsonObject{{"doubleValue", 18}}},
                    {"gstBase", typedString("doctor_only")}, {"note", typedString("kept")}});
    open();
    EXPECT_FALSE(portalOnly()->isChecked());
    EXPECT_FALSE(portalAndDoctor()->isChecked());
    // Saving with no button checked must keep the loaded base, not replace it with one of the two
    // known ones. The note survives because it is outside the update mask.
    pressSave();
    EXPECT_EQ(stored()["gstBase"].toObject()["stringValue"].toString(), "doctor_only");
    EXPECT_EQ(stored()["note"].toObject()["stringValue"].toString(), "kept");
}

TEST_F(PlatformSettingsTest, WithoutADocumentTheFieldsStartEmptyAndMustBeFilled)
{
    emulator().removeDocument(QStringLiteral("config"), QStringLiteral("platform"));
    open();
    EXPECT_EQ(fee()->text(), "");
    EXPECT_EQ(gst()->text(), "");
    EXPECT_TRUE(portalOnly()->isChecked());
    // The validation error below shows that Save is enabled here: a missing document counts as a
    // finished load, not as a failed one.
    pressSave();
    EXPECT_TRUE(error("settingsPortalFee")->isVisible());
    EXPECT_EQ(patches(), 0);
}

TEST_F(PlatformSettingsTest, AFailedSaveSaysSoAndLeavesTheFormUsable)
{
    open();
    // Set after open(), otherwise the load from the same path would fail first.
    emulator().setFault(kPlatformDoc, {500, 0, {}});
    type(fee(), QStringLiteral("55"));
    pressSave();
    EXPECT_EQ(notice(), std::make_pair(QStringLiteral("Error"), QStringLiteral("Failed to save settings")));
    EXPECT_TRUE(save()->isEnabled());
    EXPECT_EQ(fee()->text(), "55");
    EXPECT_EQ(stored()["portalFee"].toObject()["doubleValue"].toDouble(), 49.0);
}

} // namespace
