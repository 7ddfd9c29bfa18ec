// The doctors pages against the emulator: list, search and switch, the backfill, a doctor
// created with its receptionist (and undone when a step fails), edit and deactivate.

#include "ui_support.h"

#include "modules/doctors/doctor_detail_page.h"
#include "modules/doctors/doctor_form.h"
#include "modules/doctors/doctors_controller.h"
#include "modules/doctors/doctors_screen.h"
#include "widgets/list_controls.h"
#include "widgets/toggle_switch.h"
#include "services/firebase_auth_rest.h"
#include <QJsonArray>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QAbstractItemModelTester>
#include <QStackedWidget>

namespace {

// Common start of the request paths that get faults: a document is reached by adding
// "/collection/id", and the query and commit calls by adding ":runQuery" or ":commit".
const QString kDocs = QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents");

// Rows of the doctors list are painted, so the tests read them through the model's roles and click
// them by computed rectangles. The create and detail pages are made of widgets and are found by
// object name.
class DoctorsTest : public PageTest<DoctorsController> {
protected:
    void SetUp() override { openPage(QStringLiteral("admin@miravonte.in"), QStringLiteral("/doctors")); }
    // The cast gives null while another page is current, so the helpers built on it work only with
    // the doctors list in front.
    DoctorsScreen* screen() { return qobject_cast<DoctorsScreen*>(router().currentPage()); }
    // The identifiers in row order after the search filter, so comparing lists checks order as
    // well as content. Settling first lets pending changes reach the model.
    QStringList shownIds()
    {
        settle();
        QStringList ids;
        for (const DoctorModel& d : screen()->model()->records()) ids.append(d.id);
        return ids;
    }
    // Returns the raw variant, so a test can tell a role without a value from an empty text.
    QVariant shown(const QString& id, int role)
    {
        settle();
        DoctorListModel* model = screen()->model();
        return model->data(model->index(model->rowOf(id)), role);
    }
    // Clicks a row action ("doctorActive", "doctorOpen") where it is drawn.
    void clickAction(const QString& id, const QString& action)
    {
        settle();
        const QRect r = screen()->listPage()->actionRect(screen()->model()->rowOf(id), action);
        // An empty rectangle means the action is not drawn for this row, and a click there would
        // hit something else or nothing.
        ASSERT_FALSE(r.isEmpty()) << (id + u' ' + action).toStdString();
        const QPoint at = action == QLatin1String("doctorOpen") ? r.topLeft() + QPoint(30, 20) : r.center();
        // An item view takes its mouse events on the viewport, and the rectangles are used as
        // viewport coordinates.
        QTest::mouseClick(screen()->listPage()->view()->viewport(), Qt::LeftButton, {}, at);
    }
    // Only the empty state gets a name. An empty string covers every other state, including a
    // failed load, so it does not prove that rows are shown.
    QString listPage() { return screen()->listPage()->state() == ListPage::State::Empty ? "doctorsEmpty" : ""; }
    // Types key by key so that the field reacts as it does to a user. The assertion ends only this
    // helper, not the calling test.
    void setText(QWidget* parent, const QString& name, const QString& text)
    {
        auto* edit = parent->findChild<QLineEdit*>(name);
        ASSERT_NE(edit, nullptr) << name.toStdString();
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    QJsonObject stored(const QString& collection, const QString& id)
    {
        return emulator().document(collection, id).value_or(QJsonObject());
    }
    // Takes the value out of its type wrapper, whatever the type: {"stringValue": "India"} gives
    // India. A missing field gives null, which reads as an empty string or as the default passed
    // to toBool. Tests that care about the stored type read the wrapper themselves.
    static QJsonValue field(const QJsonObject& doc, const char* key)
    {
        const QJsonObject typed = doc[key].toObject();
        return typed.isEmpty() ? QJsonValue() : typed.begin().value();
    }
    // Returns once the page has its identifier, since the form cannot be submitted before that.
    // The check is an EXPECT because a fatal assertion cannot be used in a function that returns a
    // value; callers must expect null.
    CreateDoctorScreen* openCreate()
    {
        click(child<QPushButton>("addDoctorButton"));
        auto* page = child<CreateDoctorScreen>("createDoctorScreen");
        EXPECT_TRUE(waitUntil([&] { return page && !page->customUID().isEmpty(); }));
        return page;
    }
    // Fills in enough for the submit button to become enabled. Some values are awkward on purpose:
    // a phone with country code, space and hyphen, a password between spaces and a fee with a
    // fraction. The portal fee and the receptionist's phone are not filled in.
    void fillCreate(CreateDoctorScreen* page, const QString& doctorEmail, const QString& receptionistEmail)
    {
        setText(page, "doctorName", "Dr. Asha Rao");
        setText(page, "doctorPhone", "+91 98450-77788");
        setText(page, "doctorEmail", doctorEmail);
        setText(page, "doctorPassword", " secret1 ");
        setText(page, "doctorSpecialty", "Dermatology");
        setText(page, "doctorExperience", "9");
        setText(page, "doctorFee", "650.5");
        setText(page, "receptionistName", "Meena Joshi");
        setText(page, "receptionistEmail", receptionistEmail);
        setText(page, "receptionistPassword", "secret2");
    }
};

TEST_F(DoctorsTest, ListSearchAndCards)
{
    // Ordered by identifier; the doctor without one is not listed.
    QAbstractItemModelTester tester(screen()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The order follows the DR numbers, not the document names: DR0003 stands third and DR0004
    // fourth, though sorting by name would put them elsewhere.
    const QStringList all{"doc_rajesh_iyer", "doc_meera_deshpande", "doc_thomas_kurian", "doc_farah_siddiqui", "doc_sanjay_patil"};
    EXPECT_EQ(shownIds(), all);
    EXPECT_EQ(shown("doc_rajesh_iyer", DoctorListModel::ReceptionistRole), "Receptionist: Sneha Pillai");
    // Without a receptionist the role has no value at all, so the row has no line with an empty
    // name.
    EXPECT_FALSE(shown("doc_meera_deshpande", DoctorListModel::ReceptionistRole).isValid());
    EXPECT_FALSE(shown("doc_sanjay_patil", DoctorListModel::ActiveRole).toBool()) << "Inactive, switched off";
    EXPECT_EQ(shown("doc_farah_siddiqui", DoctorListModel::UidRole), "DR0004");
    struct Case {
        QString typed;
        QStringList ids;
    };
    // Case does not matter, and the identifier is searched too. Only spaces means no filter, yet a
    // space before a word is part of what is looked for, so " cardio" finds nothing where "CARD"
    // finds one doctor.
    const Case cases[] = {
        {"   ", all},
        {"CARD", {"doc_rajesh_iyer"}},
        {"dr0003", {"doc_thomas_kurian"}},
        {"paed", {"doc_meera_deshpande", "doc_thomas_kurian"}},
        {" cardio", {}}, // the leading space is kept
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Replaces the previous text completely, so no case depends on the one before it.
        setText(router().currentPage(), "doctorsSearch", c.typed);
        EXPECT_EQ(controller()->searchText(), c.typed);
        EXPECT_EQ(shownIds(), c.ids);
        EXPECT_EQ(listPage(), c.ids.isEmpty() ? "doctorsEmpty" : "");
    }
}

TEST_F(DoctorsTest, SwitchWritesAndARefusalIsShown)
{
    // This doctor starts inactive, so one click must switch it on, in the row and in the stored
    // document alike.
    clickAction("doc_sanjay_patil", "doctorActive");
    ASSERT_TRUE(waitUntil([&] { return shown("doc_sanjay_patil", DoctorListModel::ActiveRole).toBool(); }));
    EXPECT_EQ(field(stored("doctors", "doc_sanjay_patil"), "isActive").toBool(), true);
    EXPECT_TRUE(shown("doc_sanjay_patil", DoctorListModel::ActiveRole).toBool()) << "Active, switched on";

    emulator().setFault(kDocs + "/doctors/doc_meera_deshpande", {403, 0, {}});
    clickAction("doc_meera_deshpande", "doctorActive");
    // The row looks the same before and after a refusal, so the notice is the sign that the answer
    // has come.
    ASSERT_TRUE(waitUntil([&] { return notice().first == "Error"; }));
    EXPECT_TRUE(notice().second.startsWith("Update failed (403)")) << notice().second.toStdString();
    // Both the row and the document must still say active: a refused write may not leave the
    // switch in the wanted position.
    EXPECT_TRUE(shown("doc_meera_deshpande", DoctorListModel::ActiveRole).toBool());
    EXPECT_EQ(field(stored("doctors", "doc_meera_deshpande"), "isActive").toBool(), true);
}

TEST_F(DoctorsTest, FailedLoadShowsRetryNotAnEmptyList)
{
    // The list is loaded through a query, so this fault makes every load fail until it is cleared.
    emulator().setFault(kDocs + ":runQuery", {500, 0, {}});
    controller()->run(controller()->loadDoctors());
    waitLoaded();
    EXPECT_EQ(listPage(), "");
    EXPECT_TRUE(child<QLabel>("doctorsError")->text().startsWith("Could not load doctors."));
    // isVisibleTo asks whether the label would show if its page did, so the answer does not depend
    // on the state of the window.
    EXPECT_TRUE(child<QLabel>("doctorsError")->isVisibleTo(router().currentPage()));
    EXPECT_FALSE(child<QLabel>("doctorsEmpty")->isVisibleTo(router().currentPage()));
    emulator().clearFaults();
    click(child<QPushButton>("doctorsRetry"));
    waitLoaded();
    EXPECT_EQ(shownIds().size(), 5);

    // One unreadable record is left out and counted; the others stay.
    QJsonObject bad = stored("doctors", "doc_meera_deshpande");
    // A slot must be a text; a number in its place makes this one record unreadable. Of the five
    // listed doctors four remain, and the notice counts one.
    bad["availableSlots"] = QJsonObject{{"arrayValue", QJsonObject{{"values", QJsonArray{QJsonObject{{"integerValue", "930"}}}}}}};
    emulator().putDocument("doctors", "doc_meera_deshpande", bad);
    controller()->run(controller()->loadDoctors());
    waitLoaded();
    EXPECT_EQ(shownIds().size(), 4);
    EXPECT_EQ(notice().first, "Error");
    EXPECT_TRUE(notice().second.startsWith("1 doctor record")) << notice().second.toStdString();
}

TEST_F(DoctorsTest, BackfillCountsWhatItIndexed)
{
    // Takes away the phone entry of the doctor who has no identifier, so that finding it later
    // proves the backfill wrote it.
    emulator().removeDocument("doctors_login_index", "phone_9845011122");
    // The action is triggered directly, without opening the menu that holds it.
    auto* item = router().currentPage()->findChild<QAction*>("doctorsBackfill");
    ASSERT_NE(item, nullptr);
    // A click outside is no answer.
    item->trigger();
    settle();
    ASSERT_NE(child("backfillDialog"), nullptr);
    emulator().clearRequests();
    clickOutsideDialog();
    settle();
    EXPECT_EQ(child("backfillDialog"), nullptr);
    // A request that must not happen cannot be waited for, so it gets 50 ms in which it would have
    // shown up.
    QTest::qWait(50);
    EXPECT_TRUE(requestsTo("GET", "/documents/doctors").isEmpty()); // no backfill read the doctors
    EXPECT_TRUE(requestsTo("POST", ":runQuery").isEmpty());
    EXPECT_TRUE(requestsTo("POST", ":commit").isEmpty());
    EXPECT_EQ(notice().first, "");

    item->trigger();
    settle();
    click(child<QPushButton>("backfillRun"));
    ASSERT_TRUE(waitUntil([&] { return notice().first == "Backfill complete"; }));
    // Six, although the list shows five: the backfill also takes in the doctor who is not listed
    // for want of an identifier.
    EXPECT_EQ(notice().second, "Indexed 6 of 6 doctors.");
    // The doctor without an identifier still gets its phone entry.
    const QJsonObject entry = stored("doctors_login_index", "phone_9845011122");
    EXPECT_EQ(field(entry, "doctorUid").toString(), "doc_kiran_rao");
    EXPECT_EQ(field(entry, "customUID").toString(), "");

    // A refused index write is counted as a failure, in failure colours.
    clearNoticesForTesting();
    emulator().setFault(kDocs + "/doctors_login_index/DR0002", {403, 0, {}});
    // Starts the backfill without the dialog, whose part has been tested above.
    qobject_cast<DoctorsScreen*>(router().currentPage())->runBackfill();
    ASSERT_TRUE(waitUntil([&] { return notice().first == "Backfill complete"; }));
    // One refused entry costs that doctor its place in the count, 6 - 1 = 5, but does not stop the
    // others.
    EXPECT_EQ(notice().second, "Indexed 5 of 6 doctors. 1 failed.");

    // A doctor without an identifier or a ten-digit phone gets no entry and is not counted.
    emulator().clearFaults();
    clearNoticesForTesting();
    // "12345" is too short for a phone entry and there is no identifier, so there is nothing to
    // index this doctor under.
    emulator().putDocument("doctors", "doc_no_login",
                           QJsonObject{{"name", QJsonObject{{"stringValue", "Dr. No Login"}}},
                                       {"phone", QJsonObject{{"stringValue", "12345"}}}});
    qobject_cast<DoctorsScreen*>(router().currentPage())->runBackfill();
    ASSERT_TRUE(waitUntil([&] { return notice().first == "Backfill complete"; }));
    // The total rises to seven while the indexed count stays at six. The missing one was skipped,
    // not refused, so no failure is mentioned.
    EXPECT_EQ(notice().second, "Indexed 6 of 7 doctors.");
}

TEST_F(DoctorsTest, CreateDoctorWithReceptionist)
{
    CreateDoctorScreen* page = openCreate();
    ASSERT_NE(page, nullptr);
    // The next number after the five identifiers in use.
    EXPECT_EQ(page->customUID(), "DR0006");
    auto* submit = page->findChild<QPushButton*>("createDoctorSubmit");
    fillCreate(page, "asha.rao@miravonte.in", "meena.joshi@miravonte.in");
    // Nine characters typed, but five without the outer spaces. Only the trimmed length counts,
    // while the password restored below still has seven.
    setText(page, "doctorPassword", "  abcde  ");
    EXPECT_FALSE(submit->isEnabled()) << "five letters with spaces are not enough";
    setText(page, "doctorPassword", " secret1 ");
    ASSERT_TRUE(submit->isEnabled());

    // Bad amounts and equal e-mails stop before anything is made.
    emulator().clearRequests();
    // The button stays enabled with a bad amount; the check happens on the click, and its message
    // appears without any wait.
    setText(page, "doctorFee", "1,500");
    click(submit);
    EXPECT_EQ(page->findChild<QLabel*>("createDoctorError")->text(),
              "Consultation fee must be a number of 0 or more, without commas.");
    setText(page, "doctorFee", "650.5");
    // Differs from the doctor's address only in upper and lower case, so the comparison must
    // ignore case.
    setText(page, "receptionistEmail", "ASHA.RAO@miravonte.in");
    click(submit);
    EXPECT_EQ(page->findChild<QLabel*>("createDoctorError")->text(),
              "The doctor and the receptionist need different login emails.");
    // Covers both refused clicks: neither an account nor a record was asked for.
    EXPECT_TRUE(emulator().requests().isEmpty());
    setText(page, "receptionistEmail", "meena.joshi@miravonte.in");

    click(submit);
    ASSERT_TRUE(waitUntil([&] { return notice().first == "Success"; }));
    EXPECT_EQ(notice().second, "Doctor and receptionist accounts created.");
    EXPECT_EQ(child("createDoctorScreen"), nullptr);
    const auto doctorAccount = emulator().account("asha.rao@miravonte.in");
    const auto receptionistAccount = emulator().account("meena.joshi@miravonte.in");
    // Both optionals are checked before their identifiers are read below.
    ASSERT_TRUE(doctorAccount && receptionistAccount);
    const QString doctorId = doctorAccount->localId, receptionistId = receptionistAccount->localId;

    const QJsonObject doctor = stored("doctors", doctorId);
    EXPECT_EQ(field(doctor, "customUID").toString(), "DR0006");
    EXPECT_EQ(field(doctor, "email").toString(), "asha.rao@miravonte.in");
    // The profile keeps the phone as typed; only the login index uses the bare digits.
    EXPECT_EQ(field(doctor, "phone").toString(), "+91 98450-77788");
    // The REST format carries integers as text, so the 9 is compared as a string, whereas the fee
    // is a real double.
    EXPECT_EQ(doctor["experience"].toObject()["integerValue"].toString(), "9");
    EXPECT_EQ(doctor["consultationFee"].toObject()["doubleValue"].toDouble(), 650.5);
    // A blank portal fee is written as an explicit null, not left out and not stored as 0.
    EXPECT_TRUE(doctor["portalFeeOverride"].toObject().contains("nullValue"));
    EXPECT_EQ(field(doctor, "country").toString(), "India");
    EXPECT_EQ(field(doctor, "isActive").toBool(), true);
    EXPECT_EQ(field(doctor, "linkedReceptionistId").toString(), receptionistId);
    EXPECT_EQ(field(doctor, "linkedReceptionistName").toString(), "Meena Joshi");

    // The account's identifier is also the name of the record. Doctor and receptionist each hold
    // the other's identifier and name, so the link can be followed from both sides.
    const QJsonObject admin = stored("admins", receptionistId);
    EXPECT_EQ(field(admin, "role").toString(), "receptionist");
    EXPECT_EQ(field(admin, "linkedDoctorId").toString(), doctorId);
    EXPECT_EQ(field(admin, "linkedDoctorName").toString(), "Dr. Asha Rao");
    EXPECT_EQ(field(admin, "phone").toString(), "");
    // A map value nests its entries under mapValue and fields. keys() returns them sorted, which
    // is why the expected names stand in alphabetical order.
    const QJsonObject perms = admin["permissions"].toObject()["mapValue"].toObject()["fields"].toObject();
    EXPECT_EQ(perms.keys(), QStringList({"manageBookings", "rescheduleBookings", "viewBookings"}));

    // Two entries lead to the same doctor, one named by identifier and one by phone. The typed
    // number has twelve digits with its country code; the last ten, 9845077788, are what is
    // indexed.
    EXPECT_EQ(field(stored("doctors_login_index", "DR0006"), "doctorUid").toString(), doctorId);
    EXPECT_EQ(field(stored("doctors_login_index", "DR0006"), "phone").toString(), "9845077788");
    EXPECT_EQ(field(stored("doctors_login_index", "phone_9845077788"), "customUID").toString(), "DR0006");

    // Requests were last cleared before the refused clicks, so the count covers the whole
    // creation.
    int commits = 0;
    for (const auto& r : emulator().requests())
        if (r.path.endsWith("documents:commit")) ++commits;
    EXPECT_EQ(commits, 1) << "every record in one commit";
    waitLoaded();
    EXPECT_TRUE(shownIds().contains(doctorId));
    EXPECT_EQ(shown(doctorId, DoctorListModel::ReceptionistRole), "Receptionist: Meena Joshi");

    // The receptionist signs in to the new doctor's desk.
    EXPECT_NO_THROW(waitFor(FirebaseAuthRest::signIn("meena.joshi@miravonte.in", "secret2")));
}

// A failure after the first identity account leaves nothing behind, so the same form works again.
TEST_F(DoctorsTest, FailedCreationIsUndone)
{
    CreateDoctorScreen* page = openCreate();
    fillCreate(page, "asha.rao@miravonte.in", "meena.joshi@miravonte.in");
    // The names of all records before the first attempt. Each failed attempt is compared with
    // them, so a leftover in any of the three collections is noticed.
    const QStringList doctorsBefore = emulator().documentIds("doctors");
    const QStringList adminsBefore = emulator().documentIds("admins");
    const QStringList indexBefore = emulator().documentIds("doctors_login_index");
    auto* submit = page->findChild<QPushButton*>("createDoctorSubmit");
    auto* error = page->findChild<QLabel*>("createDoctorError");
    const auto nothingStored = [&] {
        EXPECT_EQ(emulator().documentIds("doctors"), doctorsBefore);
        EXPECT_EQ(emulator().documentIds("admins"), adminsBefore);
        EXPECT_EQ(emulator().documentIds("doctors_login_index"), indexBefore);
    };

    // The receptionist's e-mail is taken: the doctor's account, made first, is deleted again.
    emulator().addUser("taken@miravonte.in", "whatever1");
    setText(page, "receptionistEmail", "taken@miravonte.in");
    click(submit);
    // The message is hidden until the first failure, so its appearance marks the end of the
    // attempt, including the deletion checked below.
    ASSERT_TRUE(waitUntil([&] { return !error->isHidden(); }));
    EXPECT_EQ(error->text(), "EMAIL_EXISTS");
    EXPECT_FALSE(emulator().account("asha.rao@miravonte.in").has_value());
    nothingStored();
    EXPECT_TRUE(submit->isEnabled()) << "the form stays usable with its values";
    EXPECT_EQ(page->findChild<QLineEdit*>("doctorName")->text(), "Dr. Asha Rao");

    // The commit is refused: both accounts are deleted.
    setText(page, "receptionistEmail", "meena.joshi@miravonte.in");
    // The last argument limits the fault to one commit; the final attempt succeeds without
    // anything being cleared.
    emulator().setFault(kDocs + ":commit", {500, 0, {}, 1});
    click(submit);
    // Waits for this text and not just for a visible label, which could still be the one from the
    // attempt before.
    ASSERT_TRUE(waitUntil([&] { return error->text().startsWith("Commit failed (500)"); })) << error->text().toStdString();
    EXPECT_FALSE(emulator().account("asha.rao@miravonte.in").has_value());
    EXPECT_FALSE(emulator().account("meena.joshi@miravonte.in").has_value());
    nothingStored();

    // Another doctor took the identifier meanwhile: stopped before anything is made.
    QJsonObject other = stored("doctors", "doc_kiran_rao");
    // The open form already holds DR0006 from when it was opened, so it can notice this only by
    // checking again on submit.
    other["customUID"] = QJsonObject{{"stringValue", "DR0006"}};
    emulator().putDocument("doctors", "doc_kiran_rao", other);
    click(submit);
    ASSERT_TRUE(waitUntil([&] { return error->text().contains("DR0006 has just been taken"); })) << error->text().toStdString();
    EXPECT_FALSE(emulator().account("asha.rao@miravonte.in").has_value());
    // Gives the identifier free again; otherwise the last attempt would be stopped for the same
    // reason.
    other["customUID"] = QJsonObject{{"nullValue", QJsonValue::Null}};
    emulator().putDocument("doctors", "doc_kiran_rao", other);

    // The same form then goes through.
    click(submit);
    // Success with the same two addresses also proves that the accounts of the failed attempts are
    // gone, since a leftover would be reported as an existing e-mail.
    ASSERT_TRUE(waitUntil([&] { return notice().first == "Success"; }));
    EXPECT_TRUE(emulator().account("asha.rao@miravonte.in").has_value());
    EXPECT_TRUE(emulator().account("meena.joshi@miravonte.in").has_value());
}

TEST_F(DoctorsTest, CreateWaitsForTheIdentifier)
{
    // The list is loaded already, so this single failure meets the query for the next identifier.
    emulator().setFault(kDocs + ":runQuery", {500, 0, {}, 1});
    // openCreate is not used here, because it waits for an identifier that does not arrive in this
    // case.
    click(child<QPushButton>("addDoctorButton"));
    auto* page = child<CreateDoctorScreen>("createDoctorScreen");
    ASSERT_NE(page, nullptr);
    auto* error = page->findChild<QLabel*>("createDoctorError");
    ASSERT_TRUE(waitUntil([&] { return !error->isHidden(); }));
    EXPECT_TRUE(error->text().startsWith("Could not get the next doctor ID: Query failed (500)")) << error->text().toStdString();
    EXPECT_EQ(page->findChild<QLabel*>("createDoctorUid")->text(), "...");
    fillCreate(page, "asha.rao@miravonte.in", "meena.joshi@miravonte.in");
    // Every field is filled as in the successful creation, so the missing identifier is all that
    // holds the button back.
    EXPECT_FALSE(page->findChild<QPushButton*>("createDoctorSubmit")->isEnabled());
    click(page->findChild<QPushButton*>("createDoctorRetryUid"));
    ASSERT_TRUE(waitUntil([&] { return page->customUID() == "DR0006"; }));
    // No field was touched after the retry: the arrival of the identifier alone must update the
    // button.
    EXPECT_TRUE(page->findChild<QPushButton*>("createDoctorSubmit")->isEnabled());
    click(page->findChild<QPushButton*>("createDoctorCancel"));
    EXPECT_EQ(child("createDoctorScreen"), nullptr);
}

TEST_F(DoctorsTest, DetailEditAndDeactivate)
{
    clickAction("doc_farah_siddiqui", "doctorOpen");
    auto* page = child<DoctorDetailScreen>("doctorDetailPage");
    ASSERT_NE(page, nullptr);
    // Amounts are shown with a decimal even when whole, so 500 appears as 500.0.
    EXPECT_EQ(page->findChild<QLineEdit*>("detailFee")->text(), "500.0");
    EXPECT_EQ(page->findChild<QLineEdit*>("detailPortalFee")->text(), "29.0");

    // A bad amount is a field error; nothing is written.
    emulator().clearRequests();
    setText(page, "detailPortalFee", "1,5");
    // The detail page checks amounts before it sends anything, which is why the message can be
    // read straight after the click.
    click(page->findChild<QPushButton*>("detailSave"));
    EXPECT_EQ(page->findChild<QLabel*>("detailError")->text(), "Portal fee override must be a number of 0 or more, or left blank.");
    EXPECT_TRUE(emulator().requests().isEmpty());

    setText(page, "detailPortalFee", "49.5");
    EXPECT_TRUE(page->findChild<QLabel*>("detailError")->isHidden()) << "the corrected field's error goes";
    setText(page, "detailName", "Dr. Farah S. Siddiqui");
    // Typed with a space, while the index entry must be named by the ten digits alone.
    setText(page, "detailPhone", "99000 12345");
    click(page->findChild<QPushButton*>("detailSave"));
    auto* success = page->findChild<QLabel*>("detailSuccess");
    ASSERT_TRUE(waitUntil([&] { return !success->isHidden(); }));
    EXPECT_EQ(success->text(), "Doctor profile updated.");
    const QJsonObject doc = stored("doctors", "doc_farah_siddiqui");
    EXPECT_EQ(field(doc, "name").toString(), "Dr. Farah S. Siddiqui");
    // The lower-case name for searching is derived from the new name and has to change with it in
    // the same save.
    EXPECT_EQ(field(doc, "searchName").toString(), "dr. farah s. siddiqui");
    // The fee was not edited, so saving the other fields must leave its value and its type as they
    // were.
    EXPECT_EQ(doc["consultationFee"].toObject()["doubleValue"].toDouble(), 500.0);
    EXPECT_EQ(doc["portalFeeOverride"].toObject()["doubleValue"].toDouble(), 49.5);
    // The new phone is indexed; the old entry stays.
    EXPECT_EQ(field(stored("doctors_login_index", "phone_9900012345"), "doctorUid").toString(), "doc_farah_siddiqui");
    EXPECT_EQ(field(stored("doctors_login_index", "phone_9900078901"), "doctorUid").toString(), "doc_farah_siddiqui");

    // A click outside the deactivation dialog closes it without effect.
    click(page->findChild<QPushButton*>("detailDeactivate"));
    ASSERT_NE(child<QDialog>("deactivateDialog"), nullptr);
    clickOutsideDialog();
    settle();
    EXPECT_EQ(child<QDialog>("deactivateDialog"), nullptr);
    // The default of true treats a missing field as active. In the later check the same default
    // means that only a stored false can pass.
    EXPECT_EQ(field(stored("doctors", "doc_farah_siddiqui"), "isActive").toBool(true), true);

    // Deactivation: a refusal stays in the dialog; then it goes through and returns to the list.
    click(page->findChild<QPushButton*>("detailDeactivate"));
    auto* dialog = child<QDialog>("deactivateDialog");
    ASSERT_NE(dialog, nullptr);
    // Refuses one write only: the first confirmation fails, and the second click on the same
    // dialog goes through with nothing cleared in between.
    emulator().setFault(kDocs + "/doctors/doc_farah_siddiqui", {403, 0, {}, 1});
    click(dialog->findChild<QPushButton*>("deactivateConfirm"));
    auto* error = dialog->findChild<QLabel*>("deactivateError");
    ASSERT_TRUE(waitUntil([&] { return !error->isHidden(); }));
    EXPECT_TRUE(error->text().startsWith("Update failed (403)"));
    click(dialog->findChild<QPushButton*>("deactivateConfirm"));
    // The page closes itself after success. From here on the pointers to page, dialog and their
    // labels may be dangling and must not be used.
    ASSERT_TRUE(waitUntil([&] { return child("doctorDetailPage") == nullptr; }));
    EXPECT_EQ(field(stored("doctors", "doc_farah_siddiqui"), "isActive").toBool(true), false);
    waitLoaded();
    // The doctor stays in the list, switched off and under the new name: deactivating changes a
    // flag and removes no record.
    EXPECT_FALSE(shown("doc_farah_siddiqui", DoctorListModel::ActiveRole).toBool()) << "Inactive";
    EXPECT_EQ(shown("doc_farah_siddiqui", Qt::DisplayRole), "Dr. Farah S. Siddiqui");
}

} // namespace
