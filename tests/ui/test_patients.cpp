// The patients page against the emulator: the sorted list and search, block and unblock, the
// edit dialog's write, and failures shown where they happened.

#include "ui_support.h"

#include "modules/patients/patients_controller.h"
#include "modules/patients/patients_screen.h"
#include "widgets/list_controls.h"
#include "widgets/row_list.h"
#include "widgets/toggle_switch.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// Test bodies start on the patients page with an admin signed in. They compare the controller's
// filtered list, the widgets drawn from it and the document the emulator holds, so a write that
// lands but is not shown fails too.
class PatientsTest : public PageTest<PatientsController> {
protected:
    void SetUp() override { openPage(QStringLiteral("admin@miravonte.in"), QStringLiteral("/patients")); }
    QStringList shownIds()
    {
        QStringList ids;
        for (const auto& p : controller()->filteredPatients()) ids.append(p.id);
        return ids;
    }
    // A missing document becomes an empty object, so a wait on it keeps polling instead of reading
    // an empty optional.
    QJsonObject stored(const QString& id) { return emulator().document("users", id).value_or(QJsonObject()); }
    // Takes the value out of its type wrapper whatever the type: {"booleanValue": true} gives
    // true. A missing field gives a null value, which toBool() and toString() turn into their
    // defaults.
    static QJsonValue field(const QJsonObject& doc, const char* key)
    {
        const QJsonObject typed = doc[key].toObject();
        return typed.isEmpty() ? QJsonValue() : typed.begin().value();
    }
};

TEST_F(PatientsTest, SortedListAndSearch)
{
    EXPECT_EQ(shownIds(), QStringList({"pat_aarav_sharma", "pat_anjali_george", "pat_lakshmi_narayan",
                                       "pat_mohammed_rafi", "pat_neha_kapoor", "pat_rohan_gokhale"}));
    EXPECT_EQ(child<QLabel>("patientsCount")->text(), "6 patients");
    // Without a phone the contact is the e-mail alone, with no dangling bullet.
    EXPECT_EQ(child<QLabel>("patientContact_pat_neha_kapoor")->text(), "neha.kapoor@example.in");
    EXPECT_EQ(child<QLabel>("patientContact_pat_aarav_sharma")->text(), "aarav.sharma@example.in • 9812345670");
    struct Case {
        QString typed;
        QStringList ids;
    };
    // Covers outer spaces and case ("  NEHA "), a partial number, a text shared by everyone and
    // one that matches nobody. shownIds() is evaluated here, before any typing, so it holds the
    // full list of six.
    const Case cases[] = {
        {"  NEHA ", {"pat_neha_kapoor"}},
        {"pt000003", {"pat_rohan_gokhale"}},
        {"98455", {"pat_lakshmi_narayan"}},
        {"example.in", shownIds()},
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        auto* box = child<QLineEdit>("patientsSearch");
        box->clear();
        QTest::keyClicks(box, c.typed);
        EXPECT_EQ(shownIds(), c.ids);
        EXPECT_EQ(child<QLabel>("patientsCount")->text(), QString::number(c.ids.size()) + " patients");
    }
}

TEST_F(PatientsTest, BlockUnblockAndEdit)
{
    click(child<ToggleSwitch>("patientActive_pat_rohan_gokhale"));
    ASSERT_TRUE(waitUntil([&] { return field(stored("pat_rohan_gokhale"), "isBlocked").toBool(); }));
    // The stored flag can change before the page has redrawn, so the badge gets its own wait
    // before the switch is read.
    ASSERT_TRUE(waitUntil([&] { return child("patientBlocked_pat_rohan_gokhale") != nullptr; }));
    EXPECT_FALSE(child<ToggleSwitch>("patientActive_pat_rohan_gokhale")->isOn());
    EXPECT_EQ(child<ToggleSwitch>("patientActive_pat_rohan_gokhale")->toolTip(), "Unblock patient");
    click(child<ToggleSwitch>("patientActive_pat_rohan_gokhale"));
    // The default of true makes a missing field count as still blocked, so the wait ends on a
    // stored false and not on an absent value.
    ASSERT_TRUE(waitUntil([&] { return !field(stored("pat_rohan_gokhale"), "isBlocked").toBool(true); }));

    // A refused switch is reported.
    emulator().setFault("/v1/projects/miravonte-demo/databases/(default)/documents/users/pat_aarav_sharma", {403, 0, {}, 1});
    click(child<ToggleSwitch>("patientActive_pat_aarav_sharma"));
    ASSERT_TRUE(waitUntil([&] { return notice().first == "Error"; }));
    clearNoticesForTesting();

    // Edit: all six keys, trimmed; a refusal stays in the dialog.
    waitLoaded();
    click(child<QToolButton>("patientEdit_pat_neha_kapoor"));
    auto* dialog = child<EditPatientDialog>("editPatientDialog");
    ASSERT_NE(dialog, nullptr);
    auto* name = dialog->findChild<QLineEdit*>("patientEditName");
    auto* error = dialog->findChild<QLabel*>("patientEditError");
    name->clear();
    QTest::keyClicks(name, "   ");
    // Forgets the page's earlier requests, so an empty list after Save proves the blank name was
    // refused without a call.
    emulator().clearRequests();
    click(dialog->findChild<QPushButton*>("patientEditSave"));
    EXPECT_EQ(error->text(), "Name is required.");
    EXPECT_FALSE(error->isHidden());
    EXPECT_TRUE(emulator().requests().isEmpty());
    name->clear();
    QTest::keyClicks(name, "  Neha KAPOOR ");
    // The trailing 1 spends the fault on one request: the first Save fails, and the second
    // succeeds without clearFaults().
    emulator().setFault("/v1/projects/miravonte-demo/databases/(default)/documents/users/pat_neha_kapoor", {500, 0, {}, 1});
    click(dialog->findChild<QPushButton*>("patientEditSave"));
    ASSERT_TRUE(waitUntil([&] { return error->text().startsWith("Update failed"); }));
    EXPECT_TRUE(error->text().startsWith("Update failed (500)"));
    // Nothing is retyped here, so the retry also shows that the dialog kept the name through the
    // failure.
    click(dialog->findChild<QPushButton*>("patientEditSave"));
    ASSERT_TRUE(waitUntil([&] { return notice().first == "Updated"; }));
    const QJsonObject doc = stored("pat_neha_kapoor");
    EXPECT_EQ(field(doc, "name").toString(), "Neha KAPOOR");
    // Derived from the trimmed name in lower case: "  Neha KAPOOR " is stored as "Neha KAPOOR" and
    // searched as "neha kapoor".
    EXPECT_EQ(field(doc, "searchName").toString(), "neha kapoor");
    EXPECT_EQ(field(doc, "phone").toString(), "") << "an absent phone is stored empty";
    // Not typed in this test; saving has to carry the untouched address through.
    EXPECT_EQ(field(doc, "addressDetails").toString(), "C-41 Defence Colony");
}

TEST_F(PatientsTest, FailedLoadShowsRetry)
{
    emulator().setFault("/v1/projects/miravonte-demo/databases/(default)/documents:runQuery", {500, 0, {}, 1});
    // This reload uses up the single fault, so the Retry below gets a real answer.
    click(child<QToolButton>("patientsRefresh"));
    waitLoaded();
    EXPECT_EQ(child<QLabel>("patientsError")->text(), "Could not load patients. Try refreshing.");
    click(child<QPushButton>("patientsRetry"));
    waitLoaded();
    EXPECT_EQ(shownIds().size(), 6);
}

} // namespace
