// The ambulances page on the demo data: the vehicle form with its reserved identifier and fares,
// a driver added with a sign-in account and linked to a vehicle, and dialogs whose write fails.

#include "ui_support.h"

#include "core/errors.h"
#include "services/firebase_auth_rest.h"
#include "services/firestore_rest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Each test starts as a signed-in admin on the ambulances page with the fleet already listed.
// Expectations about saved data read the emulator's documents, so they check what was written and
// not just what the page shows.
class AmbulancesPage : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        signIn(QStringLiteral("admin@miravonte.in"));
        router().offAllNamed(QStringLiteral("/ambulances"));
        // The count label reads "0 vehicles" until the fleet has arrived, so waiting for another
        // text keeps the tests from acting on an empty list. If the wait fails, the fatal failure
        // in SetUp makes the test framework skip the test body.
        ASSERT_TRUE(waitUntil([&] {
            auto* count = find<QLabel>(QStringLiteral("fleetCount"));
            return count && count->text() != "0 vehicles";
        }));
    }
    // Reads one stored document as plain values. A missing document gives an empty map and not a
    // failure, so a caller that needs the document has to check a field it would hold.
    ValueMap stored(const QString& collection, const QString& id)
    {
        const auto doc = emulator().document(collection, id);
        if (!doc) return {};
        // The emulator hands out just the field map, while the decoder expects the JSON text of a
        // whole document, so the map is put back under "fields" first.
        return FirestoreRest::decodeDocumentFields(QJsonDocument(QJsonObject{{"fields", *doc}}).toJson());
    }
    // Replaces the field's text. It is cleared and then typed key by key, so validators and edit
    // signals run as they do for a user; an empty text leaves the field cleared. A failed ASSERT
    // here returns from this helper only, and the calling test goes on.
    void type(const QString& field, const QString& text)
    {
        auto* edit = find<QLineEdit>(field);
        ASSERT_NE(edit, nullptr) << field.toStdString();
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // A closed dialog may still exist, hidden, until its deferred deletion is handled. Both that
    // state and a dialog that is gone count as closed.
    bool closed(const QString& name)
    {
        QWidget* d = find(name);
        return !d || !d->isVisible();
    }
    // Picks an item by its data, not by its text; an empty value stands for the first item. A
    // value that is not in the box gives index -1 and fails here.
    static void choose(QComboBox* box, const QString& value)
    {
        ASSERT_NE(box, nullptr);
        const int i = value.isEmpty() ? 0 : box->findData(value);
        ASSERT_GE(i, 0) << value.toStdString();
        box->setCurrentIndex(i);
        // Qt sends activated for a user's choice only, not for setCurrentIndex, so a handler
        // connected to it would miss the change without this line.
        emit box->activated(i);
    }
    // The driver document whose e-mail is the given one, with its id.
    std::pair<QString, ValueMap> driverByEmail(const QString& email)
    {
        // A new driver's id is not known beforehand, so the whole collection is searched by
        // e-mail.
        for (const QString& d : emulator().documentIds("drivers")) {
            const ValueMap m = stored("drivers", d);
            if (m.get("email").toString() == email) return {d, m};
        }
        // An empty id tells the caller that no driver has this e-mail; the failed save below is
        // checked that way.
        return {};
    }
    // Narrows a list (by its search field) until the named widget is there.
    QWidget* narrowTo(const QString& search, const QString& text, const QString& widget)
    {
        type(search, text);
        // The result of the wait is dropped on purpose: after a timeout the function returns null,
        // and the caller decides what that means.
        waitUntil([&] { return find(widget) != nullptr; });
        return find(widget);
    }
};

// Follows one form from opening to a saved vehicle and back into editing. Refused fares must not
// cause a request, the corrected form must store trimmed and defaulted values, and a second save
// without changes must leave the fare as it was.
TEST_F(AmbulancesPage, AddVehicleWaitsForIdentifierAndRefusesUnreadableFare)
{
    click(find(QStringLiteral("addAmbulanceButton")));
    auto* submit = find<QPushButton>(QStringLiteral("vehicleSubmit"));
    ASSERT_NE(submit, nullptr);
    // The form opens before its identifier is there and shows "..." meanwhile. Reading the label
    // earlier would give that placeholder, and the search by customUID further down would find no
    // vehicle.
    ASSERT_TRUE(waitUntil([&] { return find<QLabel>(QStringLiteral("vehicleUid"))->text() != "..."; }));
    const QString uid = find<QLabel>(QStringLiteral("vehicleUid"))->text();
    EXPECT_TRUE(uid.startsWith("AM"));
    EXPECT_TRUE(submit->isEnabled());

    // The blanks at both ends are deliberate: the stored number is expected without them, while
    // the ones inside stay.
    type(QStringLiteral("vehicleNumber"), QStringLiteral(" KA 09 ZZ 1234 "));
    // Each row has one bad value and the message it must give: text that is no number, a negative
    // in either field, then amounts above the limit. 10000001 is one over the limit of 10,000,000.
    // An empty price per km is not an error in itself, as the first row is refused for its base
    // fare.
    const struct {
        const char *baseFare, *perKm, *error;
    } refused[] = {
        {"twelve", "", "Enter the base fare as a number of 0 or more, for example 1250.5."},
        {"-500", "", "Enter the base fare as a number of 0 or more, for example 1250.5."},
        {"1250", "-500", "Enter the price per km as a number of 0 or more, for example 25.5."},
        {"99999999999999999999999", "", "The base fare must be at most 10,000,000."},
        {"1250", "10000001", "The price per km must be at most 10,000,000."},
    };
    for (const auto& c : refused) {
        // Both fields are typed anew in each round, so the bad value of the row before cannot
        // cause the message being checked.
        type(QStringLiteral("vehicleBaseFare"), QString::fromLatin1(c.baseFare));
        type(QStringLiteral("vehiclePricePerKm"), QString::fromLatin1(c.perKm));
        click(submit);
        EXPECT_EQ(find<QLabel>(QStringLiteral("vehicleFormError"))->text(), c.error) << c.baseFare << " " << c.perKm;
        // Looking at the requests and not at the stored documents also catches an attempt that the
        // server would have turned down.
        EXPECT_TRUE(requestsTo("POST", "/documents/ambulances").isEmpty());
    }

    // The last refused row left 10000001 in this field. It has to go before the form can be saved,
    // and the empty field is stored as 0.
    type(QStringLiteral("vehiclePricePerKm"), QString());
    type(QStringLiteral("vehicleBaseFare"), QStringLiteral("1250.5"));
    // The message must go on typing, before the next submit. isHidden asks for the label's own
    // state, so a hidden parent would not make this true.
    EXPECT_TRUE(find<QLabel>(QStringLiteral("vehicleFormError"))->isHidden()) << "the corrected fare's message goes";
    click(submit);
    ASSERT_TRUE(waitUntil([&] { return closed(QStringLiteral("vehicleFormDialog")); }));
    ValueMap vehicle;
    QString id;
    // The document id differs from the identifier shown in the form, so the new vehicle is found
    // by its customUID and its id is kept for the edit button's name.
    for (const QString& d : emulator().documentIds("ambulances"))
        if (stored("ambulances", d).get("customUID").toString() == uid) {
            vehicle = stored("ambulances", d);
            id = d;
        }
    EXPECT_EQ(vehicle.get("vehicleNumber").toString(), "KA 09 ZZ 1234");
    EXPECT_EQ(vehicle.get("baseFare"), Value(1250.5));
    EXPECT_EQ(vehicle.get("pricePerKm"), Value(0.0));
    // Type and status were not entered: these are the values a vehicle gets when the form is left
    // as it opens.
    EXPECT_EQ(vehicle.get("type").toString(), "BLS");
    EXPECT_EQ(vehicle.get("status").toString(), "available");
    // A vehicle without a driver lacks the field altogether, which is stricter than holding a null
    // or an empty text.
    EXPECT_FALSE(vehicle.contains("driverId"));

    // Editing without touching the fares keeps their decimals.
    type(QStringLiteral("fleetSearch"), uid);
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("fleetEdit_") + id) != nullptr; }));
    click(find(QStringLiteral("fleetEdit_") + id));
    // If the field showed 1250 or 1251 here, saving an unrelated change could alter the fare. The
    // form is submitted untouched next, and the stored value must still be 1250.5.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("vehicleBaseFare"))->text(), "1250.5");
    click(find(QStringLiteral("vehicleSubmit")));
    ASSERT_TRUE(waitUntil([&] { return closed(QStringLiteral("vehicleFormDialog")); }));
    EXPECT_EQ(stored("ambulances", id).get("baseFare"), Value(1250.5));
}

// The identifier is reserved by a commit. While there is none, the form can be filled in but not
// saved, and the retry button asks again without losing what was typed.
TEST_F(AmbulancesPage, AFailedReservationIsShownAndNothingIsSavedUntilAnIdentifierArrives)
{
    // One commit is answered with 503 and this text; the next one, made by the retry, goes
    // through.
    emulator().setFault(QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents:commit"),
                        {503, 0, QByteArray("counter unavailable"), 1});
    click(find(QStringLiteral("addAmbulanceButton")));
    auto* error = find<QLabel>(QStringLiteral("vehicleUidError"));
    ASSERT_NE(error, nullptr);
    ASSERT_TRUE(waitUntil([&] { return error->isVisible() && !error->text().isEmpty(); }));
    EXPECT_TRUE(error->text().contains("counter unavailable")) << error->text().toStdString();
    EXPECT_EQ(find<QLabel>(QStringLiteral("vehicleUid"))->text(), "...");
    type(QStringLiteral("vehicleNumber"), QStringLiteral("KA 09 ZZ 4321"));
    auto* submit = find<QPushButton>(QStringLiteral("vehicleSubmit"));
    EXPECT_FALSE(submit->isEnabled());
    // The click on the disabled button is tried as well, so the check does not rest on the
    // button's look alone: no request may follow.
    click(submit);
    EXPECT_TRUE(requestsTo("POST", "/documents/ambulances").isEmpty());

    click(find(QStringLiteral("vehicleUidRetry")));
    ASSERT_TRUE(waitUntil([&] { return find<QLabel>(QStringLiteral("vehicleUid"))->text().startsWith("AM"); }));
    // The button follows the identifier: in the test above it is enabled before a number is typed.
    // The number entered during the failure is still in the field, so the form can be saved at
    // once.
    EXPECT_TRUE(submit->isEnabled());
    click(submit);
    ASSERT_TRUE(waitUntil([&] { return closed(QStringLiteral("vehicleFormDialog")); }));
    // Exactly one create request in all: the click made while the button was disabled must not
    // have been kept and sent later.
    EXPECT_EQ(requestsTo("POST", "/documents/ambulances").size(), 1);
}

// After each save several documents have to agree: the driver, the vehicle taken, and the former
// driver or the vehicle left behind. The test checks them for a failed save, a take-over and a
// move, then clears one field to see that an edit can empty it.
TEST_F(AmbulancesPage, AddedDriverGetsAnAccountAndTakesOverAVehicleThenMovesToAnother)
{
    const QString email = QStringLiteral("nikhil.rao@miravonte.in");
    click(find(QStringLiteral("driversTab")));
    click(find(QStringLiteral("addDriverButton")));
    // The blanks around the name and around the password below show that both are trimmed before
    // they are stored.
    type(QStringLiteral("driverName"), QStringLiteral(" Nikhil Rao "));
    type(QStringLiteral("driverPhone"), QStringLiteral("9845012345"));
    type(QStringLiteral("driverEmail"), email);
    type(QStringLiteral("driverPassword"), QStringLiteral(" driver1 "));
    type(QStringLiteral("driverLicense"), QStringLiteral("KA0120260001234"));
    auto* vehicle = find<QComboBox>(QStringLiteral("driverVehicle"));
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(vehicle->itemText(0), "— Not linked —");
    // A vehicle that has a driver can still be chosen; the label only says so. If the vehicle were
    // not in the box, findData would give -1 and the text would be empty, which fails the
    // comparison.
    EXPECT_EQ(vehicle->itemText(vehicle->findData(QStringLiteral("amb_ka03_1101"))),
              "KA 03 MC 1101 (AM5) — already has a driver");
    EXPECT_EQ(vehicle->itemText(vehicle->findData(QStringLiteral("amb_ka05_8808"))), "KA 05 BT 8808 (AM12)");
    choose(vehicle, QStringLiteral("amb_ka03_1101"));

    // The first save fails after the sign-up: the new account goes again and the form stays.
    emulator().setFault(QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents:commit"),
                        {500, 0, QByteArray("commit refused"), 1});
    click(find(QStringLiteral("driverSubmit")));
    ASSERT_TRUE(waitUntil([&] { return !find<QLabel>(QStringLiteral("driverFormError"))->text().isEmpty(); }));
    EXPECT_TRUE(find<QLabel>(QStringLiteral("driverFormError"))->text().contains("commit refused"));
    // The account is made before the documents are committed, so a refused commit would leave a
    // sign-in without a driver. The save has to delete it again, or the second try would meet an
    // e-mail that is already in use.
    EXPECT_FALSE(emulator().account(email).has_value());
    // The missing account alone could also mean that no sign-up was made. The one delete request
    // shows that the account existed and was taken back.
    EXPECT_EQ(requestsTo("POST", "/v1/accounts:delete").size(), 1);
    EXPECT_TRUE(driverByEmail(email).first.isEmpty());
    EXPECT_FALSE(closed(QStringLiteral("driverFormDialog")));

    // Saved again with the same e-mail.
    click(find(QStringLiteral("driverSubmit")));
    ASSERT_TRUE(waitUntil([&] { return closed(QStringLiteral("driverFormDialog")); }));
    EXPECT_EQ(notice(), std::make_pair(QStringLiteral("Added"), QStringLiteral("Driver added.")));
    // Cleared so that the notice read after the next save can only be that save's own.
    clearNoticesForTesting();
    const auto account = emulator().account(email);
    ASSERT_TRUE(account.has_value());
    const auto [id, driver] = driverByEmail(email);
    EXPECT_EQ(id, account->localId); // the driver document is named by the account
    EXPECT_EQ(driver.get("name").toString(), "Nikhil Rao");
    EXPECT_TRUE(driver.get("customUID").toString().startsWith("DV"));
    EXPECT_EQ(driver.get("licenseNumber").toString(), "KA0120260001234");
    EXPECT_EQ(driver.get("isActive"), Value(true));
    EXPECT_EQ(driver.get("approvalStatus").toString(), "approved");
    EXPECT_EQ(driver.get("linkedAmbulanceId").toString(), "amb_ka03_1101");
    EXPECT_EQ(driver.get("linkedAmbulanceVehicleNumber").toString(), "KA 03 MC 1101");
    // The vehicle keeps copies of the driver's name and phone beside the id, so a take-over has to
    // change all three.
    ValueMap taken = stored("ambulances", "amb_ka03_1101");
    EXPECT_EQ(taken.get("driverId").toString(), id);
    EXPECT_EQ(taken.get("driverName").toString(), "Nikhil Rao");
    EXPECT_EQ(taken.get("driverPhone").toString(), "9845012345");
    EXPECT_TRUE(stored("drivers", "drv_anand_k").get("linkedAmbulanceId").isNull()); // the vehicle's former driver
    // The password was stored trimmed: the account signs in with it.
    EXPECT_EQ(failureOf<AppException>(FirebaseAuthRest::signIn(email, QStringLiteral("driver1"))), "<no failure>");

    // The row, then a move to a vehicle without a driver.
    QWidget* edit = narrowTo(QStringLiteral("driverSearch"), QStringLiteral("nikhil"), QStringLiteral("driverEdit_") + id);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("driverLink_") + id)->text(), "Linked: KA 03 MC 1101");
    click(edit);
    EXPECT_EQ(find(QStringLiteral("driverEmail")), nullptr); // no sign-in fields when editing
    // This is a new dialog with its own box. The pointer from the add form must not be used again.
    vehicle = find<QComboBox>(QStringLiteral("driverVehicle"));
    EXPECT_EQ(vehicle->currentData().toString(), "amb_ka03_1101");
    EXPECT_EQ(vehicle->currentText(), "KA 03 MC 1101 (AM5)"); // its own vehicle is not "already" taken
    choose(vehicle, QStringLiteral("amb_ka05_8808"));
    click(find(QStringLiteral("driverSubmit")));
    ASSERT_TRUE(waitUntil([&] { return closed(QStringLiteral("driverFormDialog")); }));
    EXPECT_EQ(notice(), std::make_pair(QStringLiteral("Updated"), QStringLiteral("Driver updated.")));
    EXPECT_EQ(stored("drivers", id).get("linkedAmbulanceId").toString(), "amb_ka05_8808");
    EXPECT_EQ(stored("drivers", id).get("linkedAmbulanceVehicleNumber").toString(), "KA 05 BT 8808");
    EXPECT_EQ(stored("ambulances", "amb_ka05_8808").get("driverId").toString(), id);
    EXPECT_EQ(stored("ambulances", "amb_ka05_8808").get("driverName").toString(), "Nikhil Rao");
    // The map read earlier is a copy from before the move, so the document is fetched again. In
    // the vehicle left behind the driver id reads as null and the name as an empty text.
    taken = stored("ambulances", "amb_ka03_1101");
    EXPECT_TRUE(taken.get("driverId").isNull());
    EXPECT_EQ(taken.get("driverName").toString(), "");

    // A cleared licence is stored cleared.
    clearNoticesForTesting();
    click(narrowTo(QStringLiteral("driverSearch"), QStringLiteral("nikhil"), QStringLiteral("driverEdit_") + id));
    // The edit form must show the stored licence first; otherwise the empty text saved below would
    // prove nothing about clearing it.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("driverLicense"))->text(), "KA0120260001234");
    type(QStringLiteral("driverLicense"), QString());
    click(find(QStringLiteral("driverSubmit")));
    ASSERT_TRUE(waitUntil([&] { return closed(QStringLiteral("driverFormDialog")); }));
    EXPECT_EQ(notice(), std::make_pair(QStringLiteral("Updated"), QStringLiteral("Driver updated.")));
    // If a save skipped empty fields, the old number would stay in the document. The empty text
    // has to be written like any other value.
    EXPECT_EQ(stored("drivers", id).get("licenseNumber"), Value(QString()));
}

// Each dialog that writes: a refused write shows its text in the dialog, ends the busy state
// and leaves the dialog open with what was chosen, so saving again succeeds.
TEST_F(AmbulancesPage, AFailedDialogWriteIsShownAndTheDialogStaysUsable)
{
    // Faults are matched by request path. The vehicle edit writes its document at that document's
    // own path, while the other three dialogs write through a commit, so their cases share one
    // path.
    const QString docs = QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents");
    // What the loop needs for one dialog: open brings it up with a change made in it, faultPath is
    // the request to refuse, and written asks the emulator whether the change was stored. The
    // strings are widget names, looked up once the dialog exists.
    struct Case {
        const char* name;
        std::function<void()> open;
        QString faultPath;
        QString dialog, submit, cancel, error;
        std::function<bool()> written;
    };
    // Nothing in these functions runs until the loop calls it. The rounds share one page, so each
    // open switches to its own tab first, whatever the round before left showing.
    const std::vector<Case> cases{
        {"vehicle edit",
         [&] {
             click(find(QStringLiteral("fleetTab")));
             click(narrowTo(QStringLiteral("fleetSearch"), QStringLiteral("KA 01 AB"), QStringLiteral("fleetEdit_amb_ka01_1234")));
             type(QStringLiteral("vehicleLocation"), QStringLiteral("Hebbal"));
         },
         docs + QStringLiteral("/ambulances/amb_ka01_1234"), QStringLiteral("vehicleFormDialog"),
         QStringLiteral("vehicleSubmit"), QStringLiteral("vehicleCancel"), QStringLiteral("vehicleFormError"),
         [&] { return stored("ambulances", "amb_ka01_1234").get("location").toString() == "Hebbal"; }},
        {"assign",
         [&] {
             click(find(QStringLiteral("requestsTab")));
             click(narrowTo(QStringLiteral("requestSearch"), QStringLiteral("bk_amb_0005"), QStringLiteral("requestAssign_bk_amb_0005")));
             choose(find<QComboBox>(QStringLiteral("assignVehicle")), QStringLiteral("amb_ka04_2202"));
         },
         docs + QStringLiteral(":commit"), QStringLiteral("assignDialog"), QStringLiteral("assignSubmit"),
         QStringLiteral("assignCancel"), QStringLiteral("assignFormError"),
         [&] { return stored("bookings", "bk_amb_0005").get("status").toString() == "confirmed"; }},
        {"cancel",
         [&] {
             click(find(QStringLiteral("requestsTab")));
             click(narrowTo(QStringLiteral("requestSearch"), QStringLiteral("bk_amb_req_04"), QStringLiteral("requestCancel_bk_amb_req_04")));
             // The first choice is stored as "No ambulance available", the text that written
             // compares with.
             click(find(QStringLiteral("cancelReason_0")));
         },
         docs + QStringLiteral(":commit"), QStringLiteral("cancelRequestDialog"), QStringLiteral("cancelConfirm"),
         QStringLiteral("cancelBack"), QStringLiteral("cancelFormError"),
         [&] { return stored("bookings", "bk_amb_req_04").get("cancelReason").toString() == "No ambulance available"; }},
        {"driver edit",
         [&] {
             click(find(QStringLiteral("driversTab")));
             click(narrowTo(QStringLiteral("driverSearch"), QStringLiteral("geeta"), QStringLiteral("driverEdit_drv_geeta_s")));
             type(QStringLiteral("driverPhone"), QStringLiteral("9845015151"));
         },
         docs + QStringLiteral(":commit"), QStringLiteral("driverFormDialog"), QStringLiteral("driverSubmit"),
         QStringLiteral("driverCancel"), QStringLiteral("driverFormError"),
         [&] { return stored("drivers", "drv_geeta_s").get("phone").toString() == "9845015151"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        ASSERT_FALSE(closed(c.dialog));
        // Set after the dialog has opened, so that no request made while opening it can use up the
        // single fault.
        emulator().setFault(c.faultPath, {500, 0, QByteArray("write refused"), 1});
        click(find(c.submit));
        auto* error = find<QLabel>(c.error);
        ASSERT_TRUE(waitUntil([&] { return !error->text().isEmpty(); }));
        // Both the status code and the server's own text have to reach the user.
        EXPECT_TRUE(error->text().contains("(500") && error->text().contains("write refused")) << error->text().toStdString();
        EXPECT_FALSE(closed(c.dialog));
        // Enabled buttons show that the busy state has ended; a dialog left busy could be neither
        // saved nor dismissed.
        EXPECT_TRUE(find<QPushButton>(c.submit)->isEnabled());
        EXPECT_TRUE(find<QPushButton>(c.cancel)->isEnabled());
        // Without this check the one after the second save could pass on demo data that held the
        // value already, or on a write that went through in spite of the error.
        EXPECT_FALSE(c.written());
        click(find(c.submit)); // the fault is used up: this one is written
        ASSERT_TRUE(waitUntil([&] { return closed(c.dialog); }));
        EXPECT_TRUE(c.written());
        // Destroys the closed dialog, so the next round starts without its widgets. Deferred
        // deletes are asked for by type because processEvents alone does not deliver them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
