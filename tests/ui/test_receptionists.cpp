// The receptionists page against the emulator: a receptionist created linked to a doctor and
// moved to another (both sides of every link written in one commit), a failed creation undone,
// a refused switch, a failed load, and a long stored name kept through an edit.

#include "ui_support.h"

#include "modules/receptionists/receptionists_controller.h"
#include "modules/receptionists/receptionists_screen.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace {

// Prefix for the fault paths in these tests: adding ":commit" or ":runQuery" aims at those calls,
// and adding a collection and an id aims at a single document.
const QString kDocs = QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents");

// Starts each test as a signed-in administrator with the page loaded. Steps go through the widgets
// by object name, and results are read back from the emulator's documents, so a passing check
// covers what was stored as well as what the page shows.
class ReceptionistsTest : public UiTest {
protected:
    // A timeout inside waitLoaded() is a fatal failure, and GoogleTest skips the test body when
    // SetUp has one, so the tests can use the screen and its rows without checking again.
    void SetUp() override
    {
        UiTest::SetUp();
        signIn(QStringLiteral("admin@miravonte.in"));
        router().offAllNamed(QStringLiteral("/receptionists"));
        waitLoaded();
    }
    ReceptionistsController* controller() { return Registry::instance().find<ReceptionistsController>(); }
    // Null when the current page is of another type, so the helpers below that use it need the
    // receptionists page to be open.
    ReceptionistsScreen* screen() { return qobject_cast<ReceptionistsScreen*>(router().currentPage()); }
    // Receptionists and doctors have separate loading flags, and both must be down: the list needs
    // the first and the doctor picker the second. The final settle() lets events queued by the
    // load run before a test reads the widgets.
    void waitLoaded()
    {
        ASSERT_TRUE(waitUntil([&] {
            return controller() && !controller()->isLoading() && !controller()->isLoadingDoctors();
        }));
        settle();
    }
    static void settle()
    {
        // processEvents() alone can leave objects passed to deleteLater() alive, because no event
        // loop is running around the test. Sending the DeferredDelete events explicitly destroys
        // them, so a later findChild() does not return a widget that is on its way out.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Finds the dialog by type under the root widget, or gives null. Because it settles first, it
    // also serves as the condition in waits for a dialog to close.
    template <class D>
    D* dialog()
    {
        settle();
        return root->findChild<D*>();
    }
    // Sends real key presses, so the field reacts as it would to a user. The clear() is needed
    // because typing adds to the text already there. An ASSERT that fails in a helper like this
    // returns from the helper, not from the test that called it.
    static void setText(QWidget* parent, const char* name, const QString& text)
    {
        auto* edit = parent->findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(edit, nullptr) << name;
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Selects by the doctor id held as item data, so the wording of the labels doesn't matter. The
    // combo's object name is the picker's name plus "Combo": "createReceptionistDoctor" leads to
    // "createReceptionistDoctorCombo". An id that isn't offered gives -1 and fails the assertion.
    static void chooseDoctor(QWidget* parent, const char* picker, const QString& doctorId)
    {
        auto* combo = parent->findChild<QComboBox*>(QString::fromLatin1(picker) + QStringLiteral("Combo"));
        ASSERT_NE(combo, nullptr);
        const int i = combo->findData(doctorId);
        ASSERT_GE(i, 0) << doctorId.toStdString();
        combo->setCurrentIndex(i);
    }
    // The click goes to the list's viewport, at the centre of the rectangle the page reports for
    // this row and action. An empty rectangle has no usable centre, so it fails here with the id
    // and action named.
    void clickAction(const QString& id, const QString& action)
    {
        settle();
        const QRect r = screen()->listPage()->actionRect(screen()->model()->rowOf(id), action);
        ASSERT_FALSE(r.isEmpty()) << (id + u' ' + action).toStdString();
        QTest::mouseClick(screen()->listPage()->view()->viewport(), Qt::LeftButton, {}, r.center());
    }
    // A missing document becomes an empty object, whose fields read as undefined instead of
    // stopping the test.
    QJsonObject stored(const QString& collection, const QString& id)
    {
        return emulator().document(collection, id).value_or(QJsonObject());
    }
    // Stored fields are wrapped in an object naming their type, such as {"stringValue":"Meena J"}
    // or {"booleanValue":true}. This returns the inner value whatever the type, and undefined when
    // the field is absent.
    static QJsonValue field(const QJsonObject& doc, const char* key)
    {
        const QJsonObject typed = doc[key].toObject();
        return typed.isEmpty() ? QJsonValue(QJsonValue::Undefined) : typed.begin().value();
    }
    // Tells a stored null from an absent field, which field() followed by toString() would both
    // turn into an empty string. Released links are expected to be written as null, not dropped.
    static bool isNullField(const QJsonObject& doc, const char* key)
    {
        return doc[key].toObject().contains(QStringLiteral("nullValue"));
    }
    // The request log also holds earlier steps, so tests take the count before a click and compare
    // the difference.
    int commits() { return int(requestsTo(QStringLiteral("POST"), QStringLiteral(":commit")).size()); }
    int patches() { return int(requestsTo(QStringLiteral("PATCH"), QString()).size()); }
};

// Created linked to a doctor that has a receptionist: the new account, its record, the doctor's
// back-reference and the displaced receptionist's release land in one commit. Then moved to
// another doctor under a new name: the old doctor is released, the new one carries the new name.
TEST_F(ReceptionistsTest, CreateLinkedThenMove)
{
    click(find<QPushButton>(QStringLiteral("addReceptionistButton")));
    auto* create = dialog<CreateReceptionistDialog>();
    ASSERT_NE(create, nullptr);
    auto* submit = create->findChild<QPushButton*>(QStringLiteral("createReceptionistSubmit"));
    auto* error = create->findChild<QLabel*>(QStringLiteral("createReceptionistError"));

    // Checked before anything is sent.
    const struct {
        const char* password;
        const char* message;
    } invalid[] = {{"12345", "Password must be at least 6 characters."},
                   {"      ", "Name, email and password are required."}};
    // The spaces around the name are deliberate: the record and the notice are both expected to
    // hold "Meena Joshi".
    setText(create, "createReceptionistName", "  Meena Joshi ");
    setText(create, "createReceptionistEmail", "meena.joshi@miravonte.in");
    // "12345" is one character short of the minimum of six. Six blanks are long enough but must
    // count as a missing password, so length alone is not the whole check.
    for (const auto& c : invalid) {
        setText(create, "createReceptionistPassword", QString::fromLatin1(c.password));
        click(submit);
        settle();
        EXPECT_EQ(error->text(), QString::fromLatin1(c.message));
    }
    EXPECT_FALSE(emulator().account(QStringLiteral("meena.joshi@miravonte.in")).has_value());

    setText(create, "createReceptionistPassword", "secret2");
    chooseDoctor(create, "createReceptionistDoctor", QStringLiteral("doc_rajesh_iyer"));
    const int commitsBefore = commits(), patchesBefore = patches();
    click(submit);
    // The text after << is evaluated only if the assertion fails, which means the dialog is still
    // open. On success the dialog is gone and error must not be read.
    ASSERT_TRUE(waitUntil([&] { return dialog<CreateReceptionistDialog>() == nullptr; })) << error->text().toStdString();
    EXPECT_EQ(notice(), std::make_pair(QStringLiteral("Receptionist created"), QStringLiteral("Meena Joshi has been added.")));
    EXPECT_EQ(commits(), commitsBefore + 1);
    // No extra PATCH means that no side of the link was written on its own, outside the commit.
    EXPECT_EQ(patches(), patchesBefore);

    const auto account = emulator().account(QStringLiteral("meena.joshi@miravonte.in"));
    ASSERT_TRUE(account.has_value());
    // The identity account's id is also the id of the admins document, and the doctor's
    // back-reference holds the same value.
    const QString id = account->localId;
    QJsonObject mine = stored("admins", id);
    EXPECT_EQ(field(mine, "name").toString(), "Meena Joshi");
    EXPECT_EQ(field(mine, "phone").toString(), "");
    EXPECT_EQ(field(mine, "role").toString(), "receptionist");
    EXPECT_EQ(field(mine, "isActive").toBool(), true);
    EXPECT_EQ(field(mine, "linkedDoctorId").toString(), "doc_rajesh_iyer");
    EXPECT_EQ(field(mine, "linkedDoctorName").toString(), "Dr. Rajesh Iyer");
    // QJsonObject keeps its keys sorted, so the compact text doesn't depend on the order in which
    // the permissions were written. Comparing the whole text also catches a permission too many,
    // which checking three flags one by one would miss.
    EXPECT_EQ(QJsonDocument(mine["permissions"].toObject()["mapValue"].toObject()["fields"].toObject())
                  .toJson(QJsonDocument::Compact),
              R"({"manageBookings":{"booleanValue":true},"rescheduleBookings":{"booleanValue":true},"viewBookings":{"booleanValue":true}})");
    QJsonObject rajesh = stored("doctors", "doc_rajesh_iyer");
    EXPECT_EQ(field(rajesh, "linkedReceptionistId").toString(), id);
    EXPECT_EQ(field(rajesh, "linkedReceptionistName").toString(), "Meena Joshi");
    // This receptionist was linked to Dr. Rajesh Iyer until now. Both link fields have to become
    // null, or two receptionists would claim the same doctor.
    const QJsonObject sneha = stored("admins", "adm_rcp_01");
    EXPECT_TRUE(isNullField(sneha, "linkedDoctorId"));
    EXPECT_TRUE(isNullField(sneha, "linkedDoctorName"));
    EXPECT_EQ(field(sneha, "isActive").toBool(), true) << "only the link keys are written";

    // The list and the picker follow.
    waitLoaded();
    ASSERT_GE(screen()->model()->rowOf(id), 0);
    EXPECT_EQ(screen()->model()->data(screen()->model()->index(screen()->model()->rowOf(id)),
                                      ReceptionistListModel::LinkedNameRole).toString(),
              "Dr. Rajesh Iyer");

    // Moved to another doctor with a new name, in one commit.
    clickAction(id, QStringLiteral("receptionistEdit"));
    auto* edit = dialog<EditReceptionistDialog>();
    ASSERT_NE(edit, nullptr);
    auto* combo = edit->findChild<QComboBox*>(QStringLiteral("editReceptionistDoctorCombo"));
    EXPECT_EQ(combo->currentData().toString(), "doc_rajesh_iyer");
    // The doctor does have a receptionist, but it is the one being edited, so the entry must not
    // be marked as taken.
    EXPECT_FALSE(combo->itemText(combo->findData(QStringLiteral("doc_rajesh_iyer"))).contains("already linked"));
    setText(edit, "editReceptionistName", "  ");
    const int commitsBeforeBlank = commits();
    click(edit->findChild<QPushButton*>(QStringLiteral("editReceptionistSave")));
    EXPECT_EQ(edit->findChild<QLabel*>(QStringLiteral("editReceptionistError"))->text(), "Name is required.");
    // The same pointer shows that the original dialog stayed open, not that a new one replaced it.
    EXPECT_EQ(dialog<EditReceptionistDialog>(), edit);
    EXPECT_EQ(commits(), commitsBeforeBlank);
    EXPECT_FALSE(field(stored("admins", id), "name").toString().isEmpty());
    setText(edit, "editReceptionistName", "Meena J");
    chooseDoctor(edit, "editReceptionistDoctor", QStringLiteral("doc_meera_deshpande"));
    const int commitsBeforeMove = commits();
    click(edit->findChild<QPushButton*>(QStringLiteral("editReceptionistSave")));
    ASSERT_TRUE(waitUntil([&] { return dialog<EditReceptionistDialog>() == nullptr; }));
    // This commit touches three documents: the receptionist, the doctor gained and the doctor
    // released.
    EXPECT_EQ(commits(), commitsBeforeMove + 1);
    mine = stored("admins", id);
    EXPECT_EQ(field(mine, "name").toString(), "Meena J");
    EXPECT_EQ(field(mine, "linkedDoctorId").toString(), "doc_meera_deshpande");
    EXPECT_EQ(field(mine, "linkedDoctorName").toString(), "Dr. Meera Deshpande");
    const QJsonObject meera = stored("doctors", "doc_meera_deshpande");
    EXPECT_EQ(field(meera, "linkedReceptionistId").toString(), id);
    // The doctor's document carries its own copy of the receptionist's name, so a rename has to
    // reach it too. "Meena Joshi" here would mean the old name was written with the new link.
    EXPECT_EQ(field(meera, "linkedReceptionistName").toString(), "Meena J");
    rajesh = stored("doctors", "doc_rajesh_iyer");
    EXPECT_TRUE(isNullField(rajesh, "linkedReceptionistId"));
    EXPECT_TRUE(isNullField(rajesh, "linkedReceptionistName"));

    // The search is trimmed, ignores case and matches the linked doctor's name.
    waitLoaded();
    auto* search = find<QLineEdit>(QStringLiteral("receptionistSearch"));
    // The receptionist is now "Meena J", which does not contain "meera", so this match can come
    // only from the linked "Dr. Meera Deshpande".
    QTest::keyClicks(search, "  MEERA ");
    settle();
    EXPECT_EQ(find<QLabel>(QStringLiteral("receptionistCount"))->text(), "1 receptionists");
    EXPECT_GE(screen()->model()->rowOf(id), 0);
}

// A refused commit after the identity account was made deletes the account and stores
// nothing; the dialog stays open with its values and works again.
TEST_F(ReceptionistsTest, FailedCreationIsUndone)
{
    const QStringList adminsBefore = emulator().documentIds(QStringLiteral("admins"));
    const QJsonObject rajeshBefore = stored("doctors", "doc_rajesh_iyer");
    click(find<QPushButton>(QStringLiteral("addReceptionistButton")));
    auto* create = dialog<CreateReceptionistDialog>();
    ASSERT_NE(create, nullptr);
    setText(create, "createReceptionistName", "Meena Joshi");
    setText(create, "createReceptionistEmail", "meena.joshi@miravonte.in");
    setText(create, "createReceptionistPassword", "secret2");
    chooseDoctor(create, "createReceptionistDoctor", QStringLiteral("doc_rajesh_iyer"));
    // The fault hits one commit and is then spent: the second submit below succeeds without
    // clearing it.
    emulator().setFault(kDocs + ":commit", {500, 0, {}, 1});
    auto* submit = create->findChild<QPushButton*>(QStringLiteral("createReceptionistSubmit"));
    auto* error = create->findChild<QLabel*>(QStringLiteral("createReceptionistError"));
    click(submit);
    ASSERT_TRUE(waitUntil([&] { return error->text().startsWith("Commit failed (500)"); })) << error->text().toStdString();
    // Checked without another wait, so the account must already be gone when the error appears.
    EXPECT_FALSE(emulator().account(QStringLiteral("meena.joshi@miravonte.in")).has_value());
    EXPECT_EQ(emulator().documentIds(QStringLiteral("admins")), adminsBefore);
    EXPECT_EQ(stored("doctors", "doc_rajesh_iyer"), rajeshBefore);
    EXPECT_EQ(field(stored("admins", "adm_rcp_01"), "linkedDoctorId").toString(), "doc_rajesh_iyer");
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_EQ(create->findChild<QLineEdit*>(QStringLiteral("createReceptionistName"))->text(), "Meena Joshi");

    // Nothing is retyped, so this press relies on the dialog having kept its fields, the password
    // included.
    click(submit);
    ASSERT_TRUE(waitUntil([&] { return dialog<CreateReceptionistDialog>() == nullptr; })) << error->text().toStdString();
    EXPECT_TRUE(emulator().account(QStringLiteral("meena.joshi@miravonte.in")).has_value());
}

// A stored name longer than a line edit's default limit (32,767) comes back whole from an edit
// saved without changes.
TEST_F(ReceptionistsTest, LongNameSurvivesEdit)
{
    const QString sneha = QStringLiteral("adm_rcp_01");
    // Six characters plus 40,000 make 40,006, which is 7,239 over the default limit.
    const QString name = QStringLiteral("Sneha ") + QString(40000, u'n');
    // Starting from the stored document keeps its other fields, such as the role and the link,
    // when it is put back with the new name.
    QJsonObject doc = stored("admins", sneha);
    doc[QStringLiteral("name")] = QJsonObject{{QStringLiteral("stringValue"), name}};
    emulator().putDocument(QStringLiteral("admins"), sneha, doc);
    click(find<QToolButton>(QStringLiteral("receptionistRefresh")));
    // Waits for the name itself, because idle loading flags could still belong to the load before
    // this click.
    ASSERT_TRUE(waitUntil([&] {
        const QList<AdminModel>& rows = controller()->receptionists();
        return std::any_of(rows.begin(), rows.end(), [&](const AdminModel& r) { return r.name == name; });
    }));
    waitLoaded();

    clickAction(sneha, QStringLiteral("receptionistEdit"));
    auto* edit = dialog<EditReceptionistDialog>();
    ASSERT_NE(edit, nullptr);
    // A field with the default limit would hold 32,767 characters here, and saving would then
    // write the shortened name back.
    EXPECT_EQ(edit->findChild<QLineEdit*>(QStringLiteral("editReceptionistName"))->text().size(), name.size());
    click(edit->findChild<QPushButton*>(QStringLiteral("editReceptionistSave")));
    ASSERT_TRUE(waitUntil([&] { return dialog<EditReceptionistDialog>() == nullptr; }));
    EXPECT_EQ(field(stored("admins", sneha), "name").toString(), name);
}

// A refused switch is told and keeps the stored value; an accepted one is stored. A failed load
// shows its error with Retry.
TEST_F(ReceptionistsTest, SwitchAndLoadFailures)
{
    const QString sneha = QStringLiteral("adm_rcp_01");
    // Reads what the row shows, as opposed to stored(), which reads the emulator. A refused switch
    // must leave both on, and an accepted one must turn both off.
    auto active = [&] {
        const int row = screen()->model()->rowOf(sneha);
        return screen()->model()->data(screen()->model()->index(row), ReceptionistListModel::ActiveRole).toBool();
    };
    emulator().setFault(kDocs + "/admins/" + sneha, {403, 0, {}, 1});
    clickAction(sneha, QStringLiteral("receptionistActive"));
    ASSERT_TRUE(waitUntil([&] { return notice().first == "Error"; }));
    EXPECT_TRUE(notice().second.startsWith("Update failed (403)")) << notice().second.toStdString();
    EXPECT_EQ(field(stored("admins", sneha), "isActive").toBool(), true);
    EXPECT_TRUE(active());

    // The same click again, now with the fault spent, so the write goes through.
    clickAction(sneha, QStringLiteral("receptionistActive"));
    ASSERT_TRUE(waitUntil([&] { return field(stored("admins", sneha), "isActive").toBool() == false; }));
    // The row is waited for separately, since the model may follow the stored value a little
    // later.
    ASSERT_TRUE(waitUntil([&] { return !active(); }));
    // A load still running could use up the fault set next, and the refresh would then succeed.
    waitLoaded();

    // This fault also has to run out by itself, because Retry is expected to bring the rows back
    // with no clearing in between.
    emulator().setFault(kDocs + ":runQuery", {500, 0, {}, 2});
    click(find<QToolButton>(QStringLiteral("receptionistRefresh")));
    ASSERT_TRUE(waitUntil([&] { return screen()->listPage()->state() == ListPage::State::Error; }));
    EXPECT_TRUE(find<QLabel>(QStringLiteral("receptionistError"))->text().startsWith("Could not load receptionists."));
    click(find<QPushButton>(QStringLiteral("receptionistRetry")));
    ASSERT_TRUE(waitUntil([&] { return screen()->listPage()->state() == ListPage::State::Rows; }));
    EXPECT_GE(screen()->model()->rowOf(sneha), 0);
}

} // namespace
