// The hospitals page on the demo data: reserved identifiers, the form, the switch, the list states.

#include "ui_support.h"

#include "services/firestore_rest.h"
#include "widgets/toggle_switch.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Drives the hospitals screen through its widgets and checks the outcome twice: on screen, and in
// the documents the emulator holds. Each test signs in as the admin and goes to the page, then
// works by object name and polls with waitUntil, because loads and writes finish asynchronously.
// Faults are set on a request path before the click that triggers the request. The tests count on
// the seeded numbering and row count, so changes to the demo hospitals show up here as changed
// expectations.
const QString kDocs = QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents");

class HospitalsPage : public UiTest {
protected:
    void open()
    {
        signIn(QStringLiteral("admin@miravonte.in"));
        router().offAllNamed(QStringLiteral("/hospitals"));
    }
    // One known seeded row stands for the whole list having loaded.
    bool rowsShown() { return find(QStringLiteral("hospitalRow_hsp_ruby_pune")) != nullptr; }
    // Reads the emulator directly, so a check does not depend on what the page shows. The bare
    // fields are wrapped in a "fields" object because the decoder takes a whole document body. An
    // unknown id gives an empty map.
    ValueMap stored(const QString& id)
    {
        const auto doc = emulator().document(QStringLiteral("hospitals"), id);
        if (!doc) return {};
        return FirestoreRest::decodeDocumentFields(QJsonDocument(QJsonObject{{"fields", *doc}}).toJson());
    }
    // New documents get ids the test cannot know in advance, so they are found by scanning for the
    // identifier shown in the form. Returns an empty string when nothing matches.
    QString idWithUid(const QString& uid)
    {
        for (const QString& id : emulator().documentIds(QStringLiteral("hospitals")))
            if (stored(id).get(QStringLiteral("customUID")).toString() == uid) return id;
        return {};
    }
    QWidget* dialog() { return find(QStringLiteral("hospitalFormDialog")); }
    // Replaces the old text, then sends real key events so that the edit signals fire as for a
    // user. A failed ASSERT here leaves this helper only; the calling test runs on.
    void type(const QString& field, const QString& text)
    {
        auto* edit = find<QLineEdit>(field);
        ASSERT_NE(edit, nullptr) << field.toStdString();
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Counts the writes to the one hospital the edit test works on, so zero proves that validation
    // stopped the save before any request.
    int patches()
    {
        return int(requestsTo(QStringLiteral("PATCH"), QStringLiteral("/hospitals/hsp_ruby_pune")).size());
    }
};

TEST_F(HospitalsPage, AddWaitsForItsIdentifierAndStoresTheForm)
{
    open();
    ASSERT_TRUE(waitUntil([&] { return rowsShown(); }));
    // The first reservation fails: the error shows with Retry and nothing can be saved.
    emulator().setFault(kDocs + QStringLiteral(":commit"), emu::Emulator::Fault(503, 0, {}, 1));
    click(find(QStringLiteral("addHospitalButton")));
    ASSERT_TRUE(waitUntil([&] {
        auto* e = find<QLabel>(QStringLiteral("hospitalUidError"));
        return e && e->isVisible();
    }));
    // The same dialog stays open through the failure, the retry and the save, so this pointer is
    // kept and used again below.
    auto* submit = find<QPushButton>(QStringLiteral("hospitalSubmit"));
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_EQ(find<QLabel>(QStringLiteral("hospitalUid"))->text(), "...");
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("hospitalCountry"))->text(), "India");
    // The fault is not cleared before this click: it was set to hit one request, so the second
    // reservation gets through. HP6 then shows that the failed attempt used up no number.
    click(find(QStringLiteral("hospitalUidRetry")));
    ASSERT_TRUE(waitUntil([&] { return find<QLabel>(QStringLiteral("hospitalUid"))->text() == "HP6"; }));
    EXPECT_TRUE(submit->isEnabled());

    type(QStringLiteral("hospitalName"), QStringLiteral("  Lakeside Clinic  "));
    type(QStringLiteral("hospitalDistrict"), QStringLiteral("Mysuru"));
    click(find(QStringLiteral("hospitalEmergency")));
    // Facilities: Enter and Add both add; duplicates stay; blank text is not added and stays typed.
    type(QStringLiteral("facilityInput"), QStringLiteral("ICU"));
    QTest::keyClick(find(QStringLiteral("facilityInput")), Qt::Key_Return);
    // The list is now ICU, ICU: the spaces are trimmed and the repeat is kept.
    type(QStringLiteral("facilityInput"), QStringLiteral(" ICU "));
    click(find(QStringLiteral("facilityAdd")));
    type(QStringLiteral("facilityInput"), QStringLiteral("   "));
    click(find(QStringLiteral("facilityAdd")));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("facilityInput"))->text(), "   ");
    // Typing clears the blank text left in the box first. After Add the list is ICU, ICU,
    // Maternity.
    type(QStringLiteral("facilityInput"), QStringLiteral("Maternity"));
    click(find(QStringLiteral("facilityAdd")));
    QCoreApplication::processEvents();
    ASSERT_NE(find(QStringLiteral("facilityRemove_1")), nullptr);
    // Index 1 is the second ICU, so ICU and Maternity remain.
    click(find(QStringLiteral("facilityRemove_1")));
    // Widgets released with deleteLater are not destroyed by a plain processEvents call here, so
    // their deletion is forced before the next lookup by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    type(QStringLiteral("facilityInput"), QStringLiteral(" Cardiology ")); // left in the box: added on Save

    click(submit);
    // A closed dialog may be hidden but not yet deleted, so both states count. The error label is
    // read only when the wait fails, which is when the dialog is still open.
    ASSERT_TRUE(waitUntil([&] { return dialog() == nullptr || !dialog()->isVisible(); }))
        << find<QLabel>(QStringLiteral("hospitalFormError"))->text().toStdString();
    EXPECT_EQ(notice(), std::make_pair(QStringLiteral("Added"), QStringLiteral("Hospital added.")));
    const ValueMap h = stored(idWithUid(QStringLiteral("HP6")));
    EXPECT_EQ(h.get("name").toString(), "Lakeside Clinic");
    EXPECT_EQ(h.get("district").toString(), "Mysuru");
    EXPECT_EQ(h.get("country").toString(), "India");
    EXPECT_TRUE(h.get("hasEmergency").isTrue());
    EXPECT_FALSE(h.get("hasAmbulance").isTrue());
    EXPECT_TRUE(h.get("isActive").isTrue());
    // Two facilities left after the removal plus Cardiology, taken from the input box, make three.
    ASSERT_EQ(h.get("facilities").toList().size(), 3u);
    EXPECT_EQ(h.get("facilities").toList()[0].toString(), "ICU");
    EXPECT_EQ(h.get("facilities").toList()[1].toString(), "Maternity");
    EXPECT_EQ(h.get("facilities").toList()[2].toString(), "Cardiology");
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("hospitalRow_") + idWithUid(QStringLiteral("HP6"))); }));

    // A cancelled dialog has used up its number.
    click(find(QStringLiteral("addHospitalButton")));
    ASSERT_TRUE(waitUntil([&] { return find<QLabel>(QStringLiteral("hospitalUid"))->text() == "HP7"; }));
    click(find(QStringLiteral("hospitalCancel")));
    click(find(QStringLiteral("addHospitalButton")));
    // HP7 went to the cancelled dialog and is not handed out again.
    ASSERT_TRUE(waitUntil([&] { return find<QLabel>(QStringLiteral("hospitalUid"))->text() == "HP8"; }));
}

TEST_F(HospitalsPage, EditKeepsIdentifierAndSwitchAndShowsFailures)
{
    open();
    ASSERT_TRUE(waitUntil([&] { return rowsShown(); }));
    click(find(QStringLiteral("hospitalEdit_hsp_ruby_pune")));
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("dialogTitle"))->text(), "Edit Deccan Ruby Hospital");
    // The edit form has no identifier label at all, so nothing there can reserve or change one.
    EXPECT_EQ(find(QStringLiteral("hospitalUid")), nullptr);

    type(QStringLiteral("hospitalName"), QStringLiteral("   "));
    click(find(QStringLiteral("hospitalSubmit")));
    EXPECT_EQ(find<QLabel>(QStringLiteral("hospitalFormError"))->text(), "Hospital name is required.");
    EXPECT_EQ(patches(), 0);

    type(QStringLiteral("hospitalName"), QStringLiteral("Deccan Ruby Hospital, Pune"));
    // Unlike the one-shot fault in the add test, this one is lifted explicitly with clearFaults
    // before the second save.
    emulator().setFault(kDocs + QStringLiteral("/hospitals/hsp_ruby_pune"), {500, 0, QByteArray("write refused")});
    click(find(QStringLiteral("hospitalSubmit")));
    ASSERT_TRUE(waitUntil([&] {
        return find<QLabel>(QStringLiteral("hospitalFormError"))->text().startsWith("Update failed (500)");
    }));
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("hospitalSubmit"))->isEnabled());
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("hospitalName"))->text(), "Deccan Ruby Hospital, Pune");

    emulator().clearFaults();
    click(find(QStringLiteral("hospitalSubmit")));
    ASSERT_TRUE(waitUntil([&] { return dialog() == nullptr || !dialog()->isVisible(); }));
    EXPECT_EQ(notice(), std::make_pair(QStringLiteral("Updated"), QStringLiteral("Hospital updated.")));
    ValueMap h = stored(QStringLiteral("hsp_ruby_pune"));
    EXPECT_EQ(h.get("name").toString(), "Deccan Ruby Hospital, Pune");
    // The form sends neither a new identifier nor a new active state, so both must come through
    // the edit as seeded.
    EXPECT_EQ(h.get("customUID").toString(), "HP2");
    EXPECT_TRUE(h.get("isActive").isTrue());
    EXPECT_EQ(h.get("facilities").toList().size(), 3u);

    // The switch writes only isActive; a refused switch is shown and keeps the stored value.
    ASSERT_TRUE(waitUntil([&] { return rowsShown(); }));
    click(find(QStringLiteral("hospitalActive_hsp_ruby_pune")));
    ASSERT_TRUE(waitUntil([&] { return !stored(QStringLiteral("hsp_ruby_pune")).get("isActive").isTrue(); }));
    EXPECT_TRUE(requestsTo("PATCH", "/hospitals/hsp_ruby_pune").last().query.endsWith("updateMask.fieldPaths=isActive"));
    // The stored value changes before the page catches up, hence a second wait. The switch is
    // looked up on each poll and may be null while rows are rebuilt.
    ASSERT_TRUE(waitUntil([&] {
        auto* s = find<ToggleSwitch>(QStringLiteral("hospitalActive_hsp_ruby_pune"));
        return s && !s->isOn();
    }));
    clearNoticesForTesting();
    emulator().setFault(kDocs + QStringLiteral("/hospitals/hsp_ruby_pune"), {403});
    click(find(QStringLiteral("hospitalActive_hsp_ruby_pune")));
    ASSERT_TRUE(waitUntil([&] { return notice().first == "Error"; }));
    EXPECT_TRUE(notice().second.startsWith("Update failed (403)"));
    // The first click turned the switch off and this one tried to turn it on, so after the refusal
    // it must show off again.
    EXPECT_FALSE(find<ToggleSwitch>(QStringLiteral("hospitalActive_hsp_ruby_pune"))->isOn());
}

TEST_F(HospitalsPage, FailedLoadOffersRetryAndSearchFilters)
{
    // The fault has to be in place before the page opens, which is why this test does not use
    // open().
    emulator().setFault(kDocs + QStringLiteral(":runQuery"), {500});
    signIn(QStringLiteral("admin@miravonte.in"));
    router().offAllNamed(QStringLiteral("/hospitals"));
    ASSERT_TRUE(waitUntil([&] {
        auto* e = find<QLabel>(QStringLiteral("hospitalError"));
        return e && e->isVisible();
    }));
    EXPECT_EQ(find<QLabel>(QStringLiteral("hospitalError"))->text(), "Could not load hospitals. Try refreshing.");
    emulator().clearFaults();
    click(find(QStringLiteral("hospitalRetry")));
    ASSERT_TRUE(waitUntil([&] { return rowsShown(); }));

    struct Case { const char* query; const char* count; const char* empty; };
    // Identifier and text match regardless of case, a blank query filters nothing and leaves all
    // 5, and a query without matches brings up the empty message. The count label says "hospitals"
    // even for 1.
    for (const Case& c : {Case{"hp1", "1 hospitals", nullptr}, Case{"   ", "5 hospitals", nullptr},
                          Case{"PUNE", "1 hospitals", nullptr}, Case{"oncology", "0 hospitals", "No hospitals match your search"}}) {
        type(QStringLiteral("hospitalSearch"), QString::fromLatin1(c.query));
        // Read without waiting: filtering works on the loaded rows and is done by the time the
        // last key event returns.
        EXPECT_EQ(find<QLabel>(QStringLiteral("hospitalCount"))->text(), c.count) << c.query;
        if (c.empty) {
            auto* empty = find<QLabel>(QStringLiteral("hospitalEmpty"));
            EXPECT_TRUE(empty->isVisible());
            EXPECT_EQ(empty->text(), c.empty);
        }
    }
}

} // namespace
