// The staff accounts screen against the emulator: list and search, the three dialogs, the
// active switch, and dialogs that go away while their request runs.

#include "ui_support.h"

#include "core/http.h"

#include "modules/admin_users/admin_dialogs.h"
#include "modules/admin_users/admin_row.h"
#include "modules/admin_users/admin_users_controller.h"
#include "modules/admin_users/admin_users_screen.h"
#include "widgets/list_page.h"
#include "widgets/progress_ring.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QToolButton>

#include <nlohmann/json.hpp>

namespace {

// The tests append an id to this to make a single record fail, or pass it bare when the id is not
// known yet, so setFault has to accept the leading part of a path. The list query goes to
// "documents:runQuery", which does not start with this text, so the list can still be read while
// record writes are refused.
const QString kAdminDocs = QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents/admins/");
// Five of the 17 names in AdminPermissions::keys(); the other 12 are the ones the permissions
// dialog has checkboxes for.
const QStringList kCallCentreKeys{"manageCallCentre", "supervisorOverride", "viewCallCentreReports",
                                  "exportCallCentreData", "manageCallCentreSettings"};

// Gives each test a signed-in session with the staff list already loaded. The helpers look up the
// controller, the page and the dialogs anew on every call instead of keeping pointers, because
// route changes and closing dialogs destroy them.
class AdminUsersTest : public UiTest {
protected:
    // Signing in comes before the route change, so the list is requested by a signed-in user.
    void SetUp() override
    {
        UiTest::SetUp();
        signIn(QStringLiteral("admin@miravonte.in"));
        router().offAllNamed(QStringLiteral("/admins"));
        waitLoaded();
    }

    AdminUsersController* controller() { return Registry::instance().find<AdminUsersController>(); }
    // Loaded means that the load has ended, whether it brought rows or an error. The controller is
    // tested for null first because the registry may not hold it yet just after a route change. A
    // failed ASSERT in here leaves this helper but not the test that called it.
    void waitLoaded()
    {
        ASSERT_TRUE(waitUntil([&] { return controller() && !controller()->isLoading(); }));
        settle();
    }
    // Objects released with deleteLater() stay in the widget tree until their deferred delete
    // event is delivered. Delivering those events now keeps findChild() from returning a dialog
    // that has already been closed.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Gives null when another page is current, and the helpers below use the result unchecked, so
    // they may be called only while the staff route is open.
    AdminUsersScreen* screen() { return qobject_cast<AdminUsersScreen*>(router().currentPage()); }
    QStringList shownIds()
    {
        settle();
        QStringList ids;
        // Outside the Rows state the model is not read at all, so an error or empty page counts as
        // showing no accounts, whatever the model holds.
        if (screen()->listPage()->state() != ListPage::State::Rows) return ids;
        const AdminListModel* model = screen()->model();
        for (int row = 0; row < model->rowCount(); ++row) ids.append(model->admin(row).id);
        return ids;
    }
    // What the row of an account shows (AdminListModel roles).
    QVariant shown(const QString& id, int role)
    {
        settle();
        const AdminListModel* model = screen()->model();
        const int row = model->rowOf(id);
        // An id that is not listed gives an invalid QVariant, which reads as false and as an empty
        // text.
        return row < 0 ? QVariant() : model->data(model->index(row), role);
    }
    // An empty rectangle is how a row says that it does not offer an action; the list test and
    // clickAction both rely on that.
    QRect actionRect(const QString& id, const QString& action)
    {
        settle();
        return screen()->listPage()->actionRect(screen()->model()->rowOf(id), action);
    }
    // Clicks a row action ("adminEdit", "adminPermissions", "adminActive") where it is drawn.
    void clickAction(const QString& id, const QString& action)
    {
        const QRect r = actionRect(id, action);
        ASSERT_FALSE(r.isEmpty()) << (id + u' ' + action).toStdString();
        // The rectangle is in viewport coordinates, so the click goes to the viewport and not to
        // the view around it.
        QTest::mouseClick(screen()->listPage()->view()->viewport(), Qt::LeftButton, {}, r.center());
    }
    QString countText() { return find<QLabel>(QStringLiteral("adminCount"))->text(); }
    QString emptyText()
    {
        auto* label = find<QLabel>(QStringLiteral("adminEmpty"));
        // isVisibleTo() asks whether the label would show if the page did, so the answer does not
        // depend on the window itself being on screen. A hidden label counts as no text.
        return label->isVisibleTo(router().currentPage()) ? label->text() : QString();
    }
    // Types key by key, as a user would, so the filter follows each change of the box. With an
    // empty text no key is sent and clear() alone resets the list.
    void search(const QString& text)
    {
        auto* box = find<QLineEdit>(QStringLiteral("adminSearch"));
        box->clear();
        QTest::keyClicks(box, text);
    }
    // Returns the open dialog of this type, or null when there is none. Comparing the result with
    // a pointer taken earlier shows that the same dialog stayed open and was not replaced by a new
    // one.
    template <class D>
    D* dialog()
    {
        settle();
        return root->findChild<D*>();
    }
    CreateAdminDialog* openCreate()
    {
        click(find<QPushButton>(QStringLiteral("addAdminButton")));
        return dialog<CreateAdminDialog>();
    }
    // Replaces the content by real key presses, surrounding spaces included, so trimming is left
    // to the dialog. ASSERT_NE needs a void function and returns only from here.
    static void setText(QWidget* parent, const char* name, const QString& text)
    {
        auto* edit = parent->findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(edit, nullptr) << name;
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // A missing label and a hidden one both give an empty text. isHidden() looks at the label's
    // own flag, so a label scrolled out of sight still counts as shown.
    static QString labelText(QWidget* parent, const char* name)
    {
        auto* label = parent->findChild<QLabel*>(QString::fromLatin1(name));
        return label && !label->isHidden() ? label->text() : QString();
    }
    // Waits until the dialog's submit button is usable again, or the dialog is gone.
    template <class D>
    bool waitSubmitted(const char* submitName)
    {
        // The dialog is looked up again on every poll because a successful submit deletes it, and
        // a kept pointer would dangle. True means the request has ended, not that it succeeded:
        // callers then check whether dialog() is null or still the same. Call it after the click,
        // when the button is already disabled, or it returns at once.
        return waitUntil([&] {
            settle();
            D* d = root->findChild<D*>();
            return !d || d->template findChild<QPushButton*>(QString::fromLatin1(submitName))->isEnabled();
        });
    }

    // Reads the emulator's own copy, past the client, so it proves what was written and not what
    // the screen believes. An unknown id gives an empty object.
    QJsonObject stored(const QString& id) { return emulator().document(QStringLiteral("admins"), id).value_or(QJsonObject()); }
    // Unwraps the typed form of a stored map: permissions, then mapValue, then fields, which
    // leaves entries such as viewBookings with a booleanValue inside. A missing level gives an
    // empty object, not an error.
    static QJsonObject storedPermissions(const QJsonObject& doc)
    {
        return doc["permissions"].toObject()["mapValue"].toObject()["fields"].toObject();
    }
};

TEST_F(AdminUsersTest, ListsEveryAccountButSuperAdminsInQueryOrder)
{
    // The collection also holds adm_super_01, which must not be listed. The lists are compared
    // whole, so the order counts as well as the members.
    const QStringList expected{"adm_mgr_01", "adm_mgr_02", "adm_mgr_03", "adm_opr_01",
                               "adm_opr_02", "adm_rcp_01", "adm_sup_01", "adm_sup_02", "adm_sup_03"};
    EXPECT_EQ(shownIds(), expected);
    EXPECT_EQ(countText(), QStringLiteral("9 users"));

    // Row contents: linked doctor, role badges, Permissions only for managers.
    EXPECT_EQ(shown("adm_rcp_01", AdminListModel::LinkedRole), QStringLiteral("Linked to: Dr. Rajesh Iyer"));
    EXPECT_EQ(shown("adm_mgr_01", AdminListModel::LinkedRole), QString());
    for (const QString& id : expected) {
        SCOPED_TRACE(id.toStdString());
        // The seeded ids carry the role in their prefix. Comparing two bools checks both
        // directions: managers have the Permissions action and the other accounts lack it.
        const bool manager = id.startsWith(QLatin1String("adm_mgr"));
        EXPECT_EQ(!actionRect(id, "adminPermissions").isEmpty(), manager);
        EXPECT_FALSE(actionRect(id, "adminEdit").isEmpty());
        EXPECT_FALSE(actionRect(id, "adminActive").isEmpty());
    }
    EXPECT_EQ(shown("adm_opr_01", AdminListModel::BadgeLabelRole), QStringLiteral("operator"));
    EXPECT_EQ(shown("adm_opr_01", AdminListModel::RoleColorRole).value<QColor>(), QColor(0x6B, 0x72, 0x80));
    EXPECT_EQ(shown("adm_opr_01", AdminListModel::BadgeFillRole).value<QColor>(), QColor(0xF8, 0xF9, 0xFA));
    EXPECT_EQ(shown("adm_rcp_01", AdminListModel::BadgeLabelRole), QStringLiteral("Receptionist"));
    // The initials come from the account's name, Priya Menon.
    EXPECT_EQ(shown("adm_mgr_01", AdminListModel::InitialsRole), QStringLiteral("PM"));
    EXPECT_TRUE(shown("adm_mgr_01", AdminListModel::ActiveRole).toBool());
    // A switched-off account stays in the list; only its switch differs.
    EXPECT_FALSE(shown("adm_mgr_03", AdminListModel::ActiveRole).toBool());
}

TEST_F(AdminUsersTest, SearchRules)
{
    const QStringList all{"adm_mgr_01", "adm_mgr_02", "adm_mgr_03", "adm_opr_01",
                          "adm_opr_02", "adm_rcp_01", "adm_sup_01", "adm_sup_02", "adm_sup_03"};
    // One typed text with the ids, the counter and the empty-list text it must lead to. An empty
    // last field means that the label is not shown.
    struct Case {
        QString typed;
        QStringList ids;
        QString count, empty;
    };
    // Matching ignores case and surrounding spaces and looks at more than the name: "operator"
    // finds a role, "kulkarni@" an e-mail address. Spaces alone filter nothing. The counter
    // follows the filtered rows and has no singular, hence "1 users". "superadmin" finds nothing,
    // so searching does not bring back the accounts the list leaves out.
    const Case cases[] = {
        {"man", {"adm_mgr_01", "adm_mgr_02", "adm_mgr_03"}, "3 users", ""},
        {"MAN", {"adm_mgr_01", "adm_mgr_02", "adm_mgr_03"}, "3 users", ""},
        {"  Priya ", {"adm_mgr_01"}, "1 users", ""},
        {"operator", {"adm_opr_01", "adm_opr_02"}, "2 users", ""},
        {"kulkarni@", {"adm_mgr_02"}, "1 users", ""},
        {"   ", all, "9 users", ""},
        {"ananya", {}, "0 users", "No users match your search"},
        {"superadmin", {}, "0 users", "No users match your search"},
        {"admin@miravonte", {}, "0 users", "No users match your search"},
        {"", all, "9 users", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        search(c.typed);
        // Trimming and case folding belong to the matching; the controller keeps the raw text,
        // which the choice of the empty-list text depends on.
        EXPECT_EQ(controller()->searchQuery(), c.typed) << "stored as typed";
        EXPECT_EQ(shownIds(), c.ids);
        EXPECT_EQ(countText(), c.count);
        EXPECT_EQ(emptyText(), c.empty);
    }
}

TEST_F(AdminUsersTest, EmptyListTextDependsOnTheSearchBox)
{
    // One record stays behind, so this is an empty list over a collection that is not empty.
    for (const QString& id : emulator().documentIds(QStringLiteral("admins")))
        if (id != QLatin1String("adm_super_01")) emulator().removeDocument(QStringLiteral("admins"), id);
    click(find<QToolButton>(QStringLiteral("adminRefresh")));
    // The flag has to be set within the click itself. Otherwise waitLoaded() would see the
    // previous load as finished and the checks below would read the old list.
    EXPECT_TRUE(controller()->isLoading());
    waitLoaded();
    EXPECT_EQ(emptyText(), QStringLiteral("No admin users yet. Add one to get started."));
    EXPECT_EQ(countText(), QStringLiteral("0 users"));
    // Two spaces filter nothing, yet the text changes: it is chosen by whether the box holds any
    // characters, not by the trimmed query.
    search(QStringLiteral("  "));
    EXPECT_EQ(emptyText(), QStringLiteral("No users match your search"));
}

TEST_F(AdminUsersTest, FailedLoadShowsAnErrorWithRetry)
{
    // The prefix covers the list query as well as the single records. waitLoaded() still returns,
    // since a failed load clears the loading flag too.
    emulator().setFault(QStringLiteral("/v1/projects/"), {500, 0, {}});
    click(find<QToolButton>(QStringLiteral("adminRefresh")));
    waitLoaded();
    EXPECT_EQ(screen()->listPage()->state(), ListPage::State::Error);
    EXPECT_EQ(find<QLabel>(QStringLiteral("adminError"))->text(), QStringLiteral("Could not load admin users. Try refreshing."));
    // The service must answer again before the retry button is pressed, as that click sends a new
    // query.
    emulator().clearFaults();
    click(find<QPushButton>(QStringLiteral("adminRetry")));
    waitLoaded();
    EXPECT_EQ(shownIds().size(), 9);
}

TEST_F(AdminUsersTest, OnlyTheLatestLoadIsApplied)
{
    // The first load fails late, after a second one has brought the list.
    emulator().setFault(QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents:runQuery"),
                        {500, 300, {}, 1});
    // The first answer is held for 300 ms and the second load starts after about 30 ms, so the two
    // overlap. The 500 ms wait outlasts both, which means the late failure has arrived before
    // anything is checked.
    controller()->run(controller()->loadAdmins());
    QTest::qWait(30);
    controller()->run(controller()->loadAdmins());
    QTest::qWait(500);
    waitLoaded();
    // The overtaken load may change neither the error text nor the rows.
    EXPECT_EQ(controller()->loadError(), QString());
    EXPECT_EQ(shownIds().size(), 9);
}

// One stored record of the wrong shape does not crash the screen; the user is told.
TEST_F(AdminUsersTest, MalformedRecordIsReportedNotFatal)
{
    // Starts from the valid stored record and swaps the permissions map for a plain string, so
    // that the wrong shape is the one thing that can make the load fail.
    QJsonObject fields = stored(QStringLiteral("adm_mgr_02"));
    fields[QStringLiteral("permissions")] = QJsonObject{{QStringLiteral("stringValue"), QStringLiteral("all")}};
    emulator().putDocument(QStringLiteral("admins"), QStringLiteral("adm_mgr_02"), fields);
    click(find<QToolButton>(QStringLiteral("adminRefresh")));
    waitLoaded();
    // One unreadable record turns the whole list into the error state; it is not silently dropped
    // while the other rows are shown.
    EXPECT_EQ(screen()->listPage()->state(), ListPage::State::Error);
    EXPECT_EQ(find<QLabel>(QStringLiteral("adminError"))->text(), QStringLiteral("Could not load admin users. Try refreshing."));
}

TEST_F(AdminUsersTest, CreateChecksInOrderThenWritesTheAccount)
{
    CreateAdminDialog* d = openCreate();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Add admin user"));
    // Manager is selected from the start. The test never touches the role chips, so the stored
    // role and the notice at the end follow from this default.
    EXPECT_TRUE(d->findChild<QPushButton*>(QStringLiteral("roleChip_manager"))->property("selected").toBool());
    struct Case {
        QString name, email, password, error;
    };
    // The rows pin the order of the checks. The first has no name and also a short password, and
    // the missing name wins. Six spaces count as no password, not as six characters. " 12345 " is
    // seven characters as typed but five once trimmed, so it gets as far as the length check and
    // fails there.
    const Case refused[] = {
        {"", "new@miravonte.in", "abc", "Name, email and password are required."},
        {"New Person", "", "secret1", "Name, email and password are required."},
        {"New Person", "new@miravonte.in", "      ", "Name, email and password are required."},
        {"   ", "new@miravonte.in", "secret1", "Name, email and password are required."},
        {"New Person", "new@miravonte.in", " 12345 ", "Password must be at least 6 characters."},
    };
    // Drops the requests made while the page was loading, so the log afterwards holds only what
    // the refused clicks sent.
    emulator().clearRequests();
    for (const Case& c : refused) {
        SCOPED_TRACE((c.name + u'|' + c.email + u'|' + c.password).toStdString());
        setText(d, "createAdminName", c.name);
        setText(d, "createAdminEmail", c.email);
        setText(d, "createAdminPassword", c.password);
        click(d->findChild<QPushButton*>(QStringLiteral("createAdminSubmit")));
        EXPECT_EQ(labelText(d, "createAdminError"), c.error);
        EXPECT_TRUE(d->findChild<QPushButton*>(QStringLiteral("createAdminSubmit"))->isEnabled());
    }
    // Gives a wrongly sent request time to reach the emulator before the log is found empty.
    QTest::qWait(20);
    EXPECT_TRUE(emulator().requests().isEmpty());

    setText(d, "createAdminName", QStringLiteral("  Nisha Rao "));
    setText(d, "createAdminEmail", QStringLiteral(" nisha.rao@miravonte.in "));
    setText(d, "createAdminPhone", QStringLiteral("   "));
    // Exactly six characters after trimming, the shortest password that is accepted.
    setText(d, "createAdminPassword", QStringLiteral(" 123456 "));
    click(d->findChild<QCheckBox*>(QStringLiteral("perm_viewBookings")));
    click(d->findChild<QCheckBox*>(QStringLiteral("perm_manageLabs")));
    // Fetched as a BusyButton to read its busy state. The checks after the click must come before
    // waitSubmitted(), because success deletes the dialog and this button with it.
    auto* submit = d->findChild<BusyButton*>(QStringLiteral("createAdminSubmit"));
    click(submit);
    EXPECT_EQ(labelText(d, "createAdminError"), QString()) << "cleared when the write starts";
    EXPECT_TRUE(submit->isBusy());
    EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("createAdminCancel"))->isEnabled());
    ASSERT_TRUE(waitSubmitted<CreateAdminDialog>("createAdminSubmit"));
    EXPECT_EQ(dialog<CreateAdminDialog>(), nullptr);
    EXPECT_EQ(notice(), std::make_pair(QStringLiteral("User created"),
                                       QStringLiteral("Nisha Rao has been added as a Manager.")));

    // The identity account got the trimmed password.
    const auto signUps = requestsTo(QStringLiteral("POST"), QStringLiteral("/v1/accounts:signUp"));
    // A single sign-up in the whole log also shows that none of the refused attempts created an
    // account.
    ASSERT_EQ(signUps.size(), 1);
    const QJsonObject signUp = QJsonDocument::fromJson(signUps[0].body).object();
    EXPECT_EQ(signUp["email"].toString(), QStringLiteral("nisha.rao@miravonte.in"));
    EXPECT_EQ(signUp["password"].toString(), QStringLiteral("123456"));
    // The identity account's localId is also the id of the staff record; the write is searched
    // for, and the document read, under that id.
    const auto account = emulator().account(QStringLiteral("nisha.rao@miravonte.in"));
    ASSERT_TRUE(account.has_value());

    // The written document, keys in order.
    const auto writes = requestsTo(QStringLiteral("PATCH"), QStringLiteral("/admins/") + account->localId);
    ASSERT_EQ(writes.size(), 1);
    // ordered_json keeps the keys in the order they were sent. QJsonObject sorts its keys, so it
    // could not show the order.
    const auto body = nlohmann::ordered_json::parse(writes[0].body.toStdString());
    std::vector<std::string> keys;
    for (const auto& [k, v] : body["fields"].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "email", "phone", "role", "isActive", "permissions"}));
    const auto& perms = body["fields"]["permissions"]["mapValue"]["fields"];
    std::vector<std::string> permKeys;
    for (const auto& [k, v] : perms.items()) permKeys.push_back(k);
    std::vector<std::string> expectedKeys;
    for (const QString& k : AdminPermissions::keys()) expectedKeys.push_back(k.toStdString());
    EXPECT_EQ(permKeys, expectedKeys);

    const QJsonObject doc = stored(account->localId);
    EXPECT_EQ(doc["name"]["stringValue"].toString(), QStringLiteral("Nisha Rao"));
    EXPECT_EQ(doc["email"]["stringValue"].toString(), QStringLiteral("nisha.rao@miravonte.in"));
    // A blank phone is written as an empty string and not left out. Reading a missing value would
    // give an empty text too, so the presence of the key is checked separately.
    EXPECT_TRUE(doc["phone"].toObject().contains("stringValue"));
    EXPECT_EQ(doc["phone"]["stringValue"].toString(), QString());
    EXPECT_EQ(doc["role"]["stringValue"].toString(), QStringLiteral("manager"));
    EXPECT_EQ(doc["isActive"]["booleanValue"], QJsonValue(true));
    const QJsonObject storedPerms = storedPermissions(doc);
    // All 17 flags are written, not just the two that were ticked.
    EXPECT_EQ(storedPerms.size(), 17);
    for (const QString& k : AdminPermissions::keys()) {
        const bool on = k == QLatin1String("viewBookings") || k == QLatin1String("manageLabs");
        // Compares JSON values instead of calling toBool(), which would read a missing flag as
        // false. A flag that is off has to be stored as an explicit false.
        EXPECT_EQ(storedPerms[k]["booleanValue"], QJsonValue(on)) << k.toStdString();
    }

    // The list was read again and shows the new account.
    EXPECT_TRUE(shownIds().contains(account->localId));
    EXPECT_EQ(countText(), QStringLiteral("10 users"));
}

// At 1280×720 the form scrolls; the error under it is brought into view when it appears.
TEST_F(AdminUsersTest, CreateErrorIsScrolledIntoView)
{
    // The fields are left blank on purpose: the first click on submit already produces an error,
    // with no request involved.
    CreateAdminDialog* d = openCreate();
    auto* scroll = d->findChild<QScrollArea*>(QStringLiteral("createAdminScroll"));
    auto* error = d->findChild<QLabel*>(QStringLiteral("createAdminError"));
    ASSERT_TRUE(scroll && error);
    // Without a form taller than its viewport nothing would need scrolling, and the checks below
    // would prove nothing.
    ASSERT_GT(scroll->widget()->height(), scroll->viewport()->height()) << "the form scrolls at this size";
    click(d->findChild<QPushButton*>(QStringLiteral("createAdminSubmit")));
    EXPECT_EQ(labelText(d, "createAdminError"), QStringLiteral("Name, email and password are required."));
    // The label's rectangle in viewport coordinates. contains() requires all of it, so an error
    // that is half scrolled in does not pass.
    const QRect shown(error->mapTo(scroll->viewport(), QPoint(0, 0)), error->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown));
    // Lying inside the viewport is not enough if the dialog cuts the viewport off, so the viewport
    // must lie within the dialog as well.
    EXPECT_TRUE(d->rect().contains(QRect(d->mapFromGlobal(scroll->viewport()->mapToGlobal(QPoint(0, 0))), scroll->viewport()->size())));
}

TEST_F(AdminUsersTest, CreateRefusedByTheIdentityServiceStaysOpenWithTheInput)
{
    CreateAdminDialog* d = openCreate();
    setText(d, "createAdminName", QStringLiteral("Priya Again"));
    // This address already belongs to adm_mgr_01, so the sign-up is refused before any record is
    // written.
    setText(d, "createAdminEmail", QStringLiteral("priya.menon@miravonte.in"));
    setText(d, "createAdminPassword", QStringLiteral("secret1"));
    click(d->findChild<QPushButton*>(QStringLiteral("createAdminSubmit")));
    ASSERT_TRUE(waitSubmitted<CreateAdminDialog>("createAdminSubmit"));
    ASSERT_EQ(dialog<CreateAdminDialog>(), d);
    EXPECT_EQ(labelText(d, "createAdminError"), QStringLiteral("EMAIL_EXISTS"));
    EXPECT_TRUE(d->findChild<QPushButton*>(QStringLiteral("createAdminCancel"))->isEnabled());
    // The typed input must survive the refusal, so that the user can correct the address without
    // starting again.
    EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("createAdminName"))->text(), QStringLiteral("Priya Again"));
    EXPECT_EQ(notice().first, QString());

    click(d->findChild<QPushButton*>(QStringLiteral("createAdminCancel")));
    EXPECT_EQ(dialog<CreateAdminDialog>(), nullptr);
}

// The identity account is made, then its record is refused: the account is deleted again with
// its own token, so a second try with the same e-mail goes through.
TEST_F(AdminUsersTest, FailedRecordWriteLeavesNoIdentityAccountBehind)
{
    const QString email = QStringLiteral("stranded@miravonte.in");
    // The new record's id is not known before the sign-up, hence the bare prefix. The sign-up
    // itself uses another path and succeeds, which puts the failure exactly between the two steps.
    emulator().setFault(kAdminDocs, {403, 0, QByteArray("write refused")});
    CreateAdminDialog* d = openCreate();
    setText(d, "createAdminName", QStringLiteral("Stranded Person"));
    setText(d, "createAdminEmail", email);
    setText(d, "createAdminPassword", QStringLiteral("secret1"));
    click(d->findChild<QPushButton*>(QStringLiteral("createAdminSubmit")));
    ASSERT_TRUE(waitSubmitted<CreateAdminDialog>("createAdminSubmit"));
    ASSERT_EQ(dialog<CreateAdminDialog>(), d);
    EXPECT_TRUE(labelText(d, "createAdminError").contains(QLatin1String("403"))) << labelText(d, "createAdminError").toStdString();
    const auto deletions = requestsTo(QStringLiteral("POST"), QStringLiteral("/v1/accounts:delete"));
    ASSERT_EQ(deletions.size(), 1);
    EXPECT_FALSE(QJsonDocument::fromJson(deletions[0].body).object()["idToken"].toString().isEmpty());
    // If the account were still there, the second try below would end in EMAIL_EXISTS, as in the
    // test before.
    EXPECT_FALSE(emulator().account(email).has_value());

    emulator().clearFaults();
    // Nothing is typed again: the open dialog still holds the input, and the second click sends
    // the same values.
    click(d->findChild<QPushButton*>(QStringLiteral("createAdminSubmit")));
    ASSERT_TRUE(waitSubmitted<CreateAdminDialog>("createAdminSubmit"));
    EXPECT_EQ(dialog<CreateAdminDialog>(), nullptr);
    const auto account = emulator().account(email);
    ASSERT_TRUE(account.has_value());
    const QJsonObject doc = stored(account->localId);
    EXPECT_EQ(doc["name"]["stringValue"].toString(), QStringLiteral("Stranded Person"));
}

TEST_F(AdminUsersTest, PasswordEyeAndEscape)
{
    CreateAdminDialog* d = openCreate();
    auto* password = d->findChild<QLineEdit*>(QStringLiteral("createAdminPassword"));
    auto* eye = d->findChild<QToolButton*>(QStringLiteral("createAdminEye"));
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // The action's data names the icon shown, which lets the test tell the two states apart
    // without comparing pictures.
    EXPECT_EQ(eye->defaultAction()->data().toString(), QStringLiteral("visibility"));
    click(eye);
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(eye->defaultAction()->data().toString(), QStringLiteral("visibility_off"));
    click(eye);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    // A QDialog rejects itself on Escape by default, which would throw the typed input away, so
    // the form dialogs have to suppress that.
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_EQ(dialog<CreateAdminDialog>(), d) << "Esc does not close a form dialog";
    // The router keeps its own count of open dialogs, and it must agree with the widget tree.
    EXPECT_EQ(router().openDialogCount(), 1);
}

TEST_F(AdminUsersTest, EditRefusesABlankNameAndSavesTrimmedTexts)
{
    clickAction("adm_mgr_01", "adminEdit");
    auto* d = dialog<EditAdminDialog>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Edit Priya Menon"));
    EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("editAdminPhone"))->text(), QStringLiteral("+91 98860 22314"));
    // The new phone number is valid, but the blank name blocks the save as a whole: the empty
    // request log shows that the phone is not sent on its own.
    setText(d, "editAdminName", QStringLiteral("   "));
    setText(d, "editAdminPhone", QStringLiteral(" +91 90000 00001 "));
    emulator().clearRequests();
    click(d->findChild<QPushButton*>(QStringLiteral("editAdminSave")));
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("editAdminError"))->text(), QStringLiteral("Name is required."));
    EXPECT_EQ(dialog<EditAdminDialog>(), d);
    EXPECT_TRUE(emulator().requests().isEmpty());

    // The phone typed before the refusal is still in its field, so this one save carries both
    // changes.
    setText(d, "editAdminName", QStringLiteral(" Priya M "));
    click(d->findChild<QPushButton*>(QStringLiteral("editAdminSave")));
    ASSERT_TRUE(waitSubmitted<EditAdminDialog>("editAdminSave"));
    EXPECT_EQ(dialog<EditAdminDialog>(), nullptr);
    EXPECT_EQ(notice(), std::make_pair(QStringLiteral("Updated"), QStringLiteral("Admin user updated.")));

    const QJsonObject doc = stored(QStringLiteral("adm_mgr_01"));
    EXPECT_EQ(doc["name"]["stringValue"].toString(), QStringLiteral("Priya M"));
    EXPECT_EQ(doc["phone"]["stringValue"].toString(), QStringLiteral("+91 90000 00001"));
    // The save must leave the fields the dialog does not change as they were stored.
    EXPECT_EQ(doc["email"]["stringValue"].toString(), QStringLiteral("priya.menon@miravonte.in")) << "untouched";
    // There is no extra wait here: once the dialog is gone, the row must already show the new
    // name.
    EXPECT_EQ(shown("adm_mgr_01", Qt::DisplayRole), QStringLiteral("Priya M"));

    // Cancel while the notice still shows: the dialog closes, the notice stays.
    clickAction("adm_mgr_02", "adminEdit");
    ASSERT_NE(dialog<EditAdminDialog>(), nullptr);
    click(dialog<EditAdminDialog>()->findChild<QPushButton*>(QStringLiteral("editAdminCancel")));
    EXPECT_EQ(dialog<EditAdminDialog>(), nullptr);
    EXPECT_EQ(notice().first, QStringLiteral("Updated"));
}

TEST_F(AdminUsersTest, EditFailureShowsTheTextAndStaysUsable)
{
    emulator().setFault(kAdminDocs + QStringLiteral("adm_mgr_02"), {500, 0, QByteArray("boom")});
    clickAction("adm_mgr_02", "adminEdit");
    auto* d = dialog<EditAdminDialog>();
    ASSERT_NE(d, nullptr);
    // Save is pressed without any edit; the request goes out all the same, and that is how the 500
    // is reached.
    click(d->findChild<QPushButton*>(QStringLiteral("editAdminSave")));
    ASSERT_TRUE(waitSubmitted<EditAdminDialog>("editAdminSave"));
    ASSERT_EQ(dialog<EditAdminDialog>(), d);
    EXPECT_TRUE(labelText(d, "editAdminError").startsWith(QLatin1String("Update failed (500")))
        << labelText(d, "editAdminError").toStdString();
    EXPECT_TRUE(d->findChild<QPushButton*>(QStringLiteral("editAdminCancel"))->isEnabled());

    emulator().clearFaults();
    click(d->findChild<QPushButton*>(QStringLiteral("editAdminSave")));
    ASSERT_TRUE(waitSubmitted<EditAdminDialog>("editAdminSave"));
    EXPECT_EQ(dialog<EditAdminDialog>(), nullptr);
}

TEST_F(AdminUsersTest, SwitchMovesOnlyWhenTheReloadBringsTheStoredValue)
{
    // Reads the switch as the row shows it, not the stored value, since the two are meant to
    // differ for a while.
    auto isOn = [&](const char* id) { return shown(QString::fromLatin1(id), AdminListModel::ActiveRole).toBool(); };
    ASSERT_TRUE(isOn("adm_mgr_01"));
    clickAction("adm_mgr_01", "adminActive");
    EXPECT_TRUE(isOn("adm_mgr_01")) << "does not move at once";
    // Both conditions are needed. The write goes out before the reload starts, so "not loading"
    // alone could already be true while the row still shows the old value.
    EXPECT_TRUE(waitUntil([&] { return !controller()->isLoading() && !isOn("adm_mgr_01"); })) << "moves with the reload";
    EXPECT_FALSE(stored(QStringLiteral("adm_mgr_01"))["isActive"].toObject()["booleanValue"].toBool());

    // A refused change keeps the stored value and says why.
    emulator().setFault(kAdminDocs + QStringLiteral("adm_mgr_02"), {403, 0, {}});
    clickAction("adm_mgr_02", "adminActive");
    // Waits for the request to appear in the log, then a little longer for the reply to be
    // handled, so the switch is checked after the refusal and not before it.
    ASSERT_TRUE(waitUntil([&] { return !requestsTo(QStringLiteral("PATCH"), QStringLiteral("/admins/adm_mgr_02")).isEmpty(); }));
    QTest::qWait(50);
    EXPECT_TRUE(isOn("adm_mgr_02"));
    EXPECT_TRUE(waitUntil([&] { return notice().first == QStringLiteral("Error"); }));
    // Only the start is compared; what follows the colon is left open.
    EXPECT_TRUE(notice().second.startsWith(QStringLiteral("Update failed (403): ")));
}

// The five call-centre flags have no checkbox: a save keeps them as they are stored.
TEST_F(AdminUsersTest, PermissionsSaveTwelveFlagsAndKeepTheCallCentreKeys)
{
    // Two of the five call-centre flags are on and three are off, so the save has to preserve both
    // values to pass.
    const QStringList storedOn{"viewBookings", "manageCallCentre", "viewCallCentreReports"};
    emulator().putDocument(QStringLiteral("admins"), QStringLiteral("adm_mgr_02"),
                           adminFields(QStringLiteral("Arjun Kulkarni"), QStringLiteral("arjun.kulkarni@miravonte.in"),
                                       QStringLiteral("manager"), true, storedOn, AdminPermissions::keys()));
    // The record was changed directly in the emulator, so the page must load it again before the
    // dialog is opened from its row.
    click(find<QToolButton>(QStringLiteral("adminRefresh")));
    waitLoaded();

    clickAction("adm_mgr_02", "adminPermissions");
    auto* d = dialog<PermissionsDialog>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Permissions — Arjun Kulkarni"));
    EXPECT_TRUE(d->findChild<QCheckBox*>(QStringLiteral("perm_viewBookings"))->isChecked());
    EXPECT_FALSE(d->findChild<QCheckBox*>(QStringLiteral("perm_exportData"))->isChecked());
    // The 17 flags less the five call-centre ones.
    EXPECT_EQ(d->findChildren<QCheckBox*>().size(), 12);

    // Clearing before selecting makes both buttons change something, whatever was ticked when the
    // dialog opened. Unticking exportData afterwards leaves eleven boxes on.
    click(d->findChild<QPushButton*>(QStringLiteral("permClearAll")));
    for (auto* box : d->findChildren<QCheckBox*>()) EXPECT_FALSE(box->isChecked());
    click(d->findChild<QPushButton*>(QStringLiteral("permSelectAll")));
    for (auto* box : d->findChildren<QCheckBox*>()) EXPECT_TRUE(box->isChecked());
    click(d->findChild<QCheckBox*>(QStringLiteral("perm_exportData")));

    click(d->findChild<QPushButton*>(QStringLiteral("permSave")));
    ASSERT_TRUE(waitSubmitted<PermissionsDialog>("permSave"));
    EXPECT_EQ(dialog<PermissionsDialog>(), nullptr);
    EXPECT_EQ(notice(), std::make_pair(QStringLiteral("Permissions updated"),
                                       QStringLiteral("Arjun Kulkarni's permissions saved.")));
    const QJsonObject perms = storedPermissions(stored(QStringLiteral("adm_mgr_02")));
    EXPECT_EQ(perms.size(), 17);
    for (const QString& k : AdminPermissions::keys()) {
        // A call-centre key must equal its stored value, and the rest are on except exportData. So
        // manageCallCentre stays true, while supervisorOverride stays false even though Select all
        // was pressed.
        const bool on = kCallCentreKeys.contains(k) ? storedOn.contains(k) : k != QLatin1String("exportData");
        EXPECT_EQ(perms[k]["booleanValue"], QJsonValue(on)) << k.toStdString();
    }
}

TEST_F(AdminUsersTest, PermissionsFailureStaysOpenWithTheText)
{
    emulator().setFault(kAdminDocs + QStringLiteral("adm_mgr_01"), {500, 0, QByteArray("nope")});
    clickAction("adm_mgr_01", "adminPermissions");
    auto* d = dialog<PermissionsDialog>();
    // No box is changed; pressing Save is enough to send the write that fails.
    click(d->findChild<QPushButton*>(QStringLiteral("permSave")));
    ASSERT_TRUE(waitSubmitted<PermissionsDialog>("permSave"));
    ASSERT_EQ(dialog<PermissionsDialog>(), d);
    EXPECT_TRUE(labelText(d, "permError").startsWith(QLatin1String("Update failed (500")));
}

TEST_F(AdminUsersTest, DialogClosedWhileItsRequestRunsIsLeftAlone)
{
    // A failing save: the reply finds no dialog to write into.
    emulator().setFault(kAdminDocs + QStringLiteral("adm_mgr_01"), {500, 300, QByteArray("late")});
    clickAction("adm_mgr_01", "adminEdit");
    // A QPointer turns null when the dialog is destroyed, which a plain pointer could not show.
    QPointer<EditAdminDialog> edit = dialog<EditAdminDialog>();
    click(edit->findChild<QPushButton*>(QStringLiteral("editAdminSave")));
    // Closes the dialog through the router because Cancel is disabled while the request runs.
    router().closeTopRoute();
    settle();
    EXPECT_TRUE(edit.isNull());
    // Waits until the emulator has logged the 500 and then another 50 ms for the client to handle
    // it, so the reply really arrives after the dialog is gone.
    ASSERT_TRUE(waitUntil([&] {
        const auto sent = requestsTo(QStringLiteral("PATCH"), QStringLiteral("/admins/adm_mgr_01"));
        return !sent.isEmpty() && sent.last().status == 500;
    }));
    QTest::qWait(50);
    EXPECT_EQ(notice().first, QString());
    EXPECT_EQ(router().openDialogCount(), 0);

    // A succeeding create: the write completes and the list is read again.
    emulator().setFault(QStringLiteral("/v1/accounts:signUp"), {0, 300, {}, -1, true});
    QPointer<CreateAdminDialog> create = openCreate();
    setText(create, "createAdminName", QStringLiteral("Late Closer"));
    setText(create, "createAdminEmail", QStringLiteral("late@miravonte.in"));
    setText(create, "createAdminPassword", QStringLiteral("secret1"));
    click(create->findChild<QPushButton*>(QStringLiteral("createAdminSubmit")));
    router().closeTopRoute();
    settle();
    EXPECT_TRUE(create.isNull());
    ASSERT_TRUE(waitUntil([&] { return emulator().account(QStringLiteral("late@miravonte.in")).has_value(); }));
    waitLoaded();
    // The account exists before its record does, and waitLoaded() can return before the new load
    // has begun. The counter going from 9 to 10 is the sign that the record was written and the
    // list read again.
    ASSERT_TRUE(waitUntil([&] { return countText() == QLatin1String("10 users"); }));
    EXPECT_EQ(router().openDialogCount(), 0);
}

TEST_F(AdminUsersTest, RowsWithoutAControllerRouteGoAwayCleanly)
{
    // Leaving the route while a write runs cancels it with the controller; nothing crashes.
    emulator().setFault(kAdminDocs + QStringLiteral("adm_mgr_01"), {0, 300, {}, -1, true});
    clickAction("adm_mgr_01", "adminActive");
    router().offAllNamed(QStringLiteral("/dashboard"));
    settle();
    // Longer than the 300 ms the write is held, so a late reply would still arrive within this
    // test.
    QTest::qWait(400);
    EXPECT_EQ(router().currentRoute(), QStringLiteral("/dashboard"));
}

TEST_F(AdminUsersTest, SaveToAPeerThatStopsAnsweringEndsWithTheErrorAndAUsableDialog)
{
    // Shortens the limit for the whole Http class, so that the test does not have to sit through
    // the default one.
    Http::setInactivityLimit(std::chrono::milliseconds(300));
    // The limit is shared, so it must be put back for later tests. The guard also runs when an
    // ASSERT leaves the test early.
    const auto restore = qScopeGuard([] { Http::setInactivityLimit(Http::kDefaultInactivityLimit); });
    // Ten minutes against a limit of 300 ms: the client is certain to give up first.
    emulator().setFault(kAdminDocs + QStringLiteral("adm_mgr_02"), {200, 600000, {}}); // holds the request
    clickAction("adm_mgr_02", "adminEdit");
    auto* d = dialog<EditAdminDialog>();
    ASSERT_NE(d, nullptr);
    auto* save = d->findChild<QPushButton*>(QStringLiteral("editAdminSave"));
    auto* cancel = d->findChild<QPushButton*>(QStringLiteral("editAdminCancel"));
    click(save);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());

    ASSERT_TRUE(waitSubmitted<EditAdminDialog>("editAdminSave"));
    ASSERT_EQ(dialog<EditAdminDialog>(), d);
    // When the peer falls silent the client cannot know whether the write was applied, so the text
    // promises neither outcome and asks for a reload first.
    EXPECT_EQ(labelText(d, "editAdminError"),
        QStringLiteral("Network error: the service stopped answering. The change may or may not have been saved: "
                       "reload to check before trying again."));
    EXPECT_TRUE(cancel->isEnabled());

    emulator().clearFaults();
    // The same dialog and the same button must work again after the timeout, without reopening
    // anything.
    click(save);
    ASSERT_TRUE(waitSubmitted<EditAdminDialog>("editAdminSave"));
    EXPECT_EQ(dialog<EditAdminDialog>(), nullptr);
}

} // namespace
