// The doctor settings of the receptionist's linked doctor: slots and breaks in one time form,
// the leave switch, a strict fee, and a refused save kept on the page.

#include "ui_support.h"

#include "modules/doctor_settings/doctor_settings_controller.h"
#include "modules/doctor_settings/doctor_settings_screen.h"
#include "widgets/photo_avatar.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

namespace {

// Opens the settings page as a receptionist whose linked doctor is the one that stored() reads.
// Tests compare three places: the controller's edits, the widgets under root and the document in
// the emulator.
class DoctorSettingsTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        signIn(QStringLiteral("sneha.pillai@miravonte.in"));
        router().offAllNamed(QStringLiteral("/doctor-settings"));
        waitLoaded();
    }
    // Looked up on every call and not kept, because tests open the route again and a kept pointer
    // could outlive its controller.
    DoctorSettingsController* controller() { return Registry::instance().find<DoctorSettingsController>(); }
    // Waits for both loading and saving to end, then lets queued updates run. Widgets given to
    // deleteLater are removed explicitly, since processEvents does not promise to do that;
    // otherwise findChild could return a widget of the page that was just replaced.
    void waitLoaded()
    {
        // The null check comes first because the controller may not be registered yet when the
        // route has only just been opened.
        ASSERT_TRUE(waitUntil([&] { return controller() && !controller()->isLoading() && !controller()->isSaving(); }));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A missing document reads as an empty object, so a test fails on the compared value and not
    // on an empty optional.
    QJsonObject stored() { return emulator().document("doctors", "doc_rajesh_iyer").value_or(QJsonObject()); }
    // Unwraps the typed array: field, arrayValue, values, then the stringValue of each element. A
    // missing field gives an empty list, and an element of another type gives an empty string, so
    // it still shows up in a comparison.
    QStringList storedList(const char* key)
    {
        QStringList out;
        for (const auto& v : stored()[key].toObject()["arrayValue"].toObject()["values"].toArray())
            out.append(v.toObject()["stringValue"].toString());
        return out;
    }
};

TEST_F(DoctorSettingsTest, EditsSlotsBreaksFeeAndLeave)
{
    EXPECT_EQ(controller()->feeText(), "800.0");
    // Copied before the edits; the duplicate check here and the expected stored list further down
    // both build on it.
    const QStringList loaded = controller()->slotTimes();
    controller()->addSlot("9:00 AM"); // stored as "09:00 AM": the same time
    EXPECT_EQ(controller()->slotTimes(), loaded);
    controller()->addSlot("7:15 PM");
    controller()->removeSlot("04:30 PM");
    controller()->addBreak("9:00 AM"); // a slot may also be a break
    controller()->onLeave.set(true);

    // A fee that is not an amount is refused and nothing is written.
    const QString notAnAmount = "Consultation fee must be a number of 0 or more, without commas.";
    const QString tooLarge = "Consultation fee must be at most 10,000,000.";
    // Two kinds of refusal: text that is not a plain non-negative number, and numbers above the
    // limit. 10000000.5 exceeds the limit by only a half, so the fraction must count.
    const std::pair<QString, QString> refused[] = {{"1,500", notAnAmount}, {"abc", notAnAmount}, {"-5", notAnAmount},
                                                   {"99999999999999999999999", tooLarge}, {"10000000.5", tooLarge}};
    for (const auto& [bad, message] : refused) {
        controller()->feeText.set(bad);
        // Cleared for each bad fee, so the empty list after the save proves that this attempt sent
        // no request at all, not even a read.
        emulator().clearRequests();
        waitFor(controller()->save());
        EXPECT_EQ(controller()->errorText(), message) << bad.toStdString();
        EXPECT_TRUE(emulator().requests().isEmpty());
    }
    // The message goes as soon as the field holds a fee, and the field keeps the typing.
    auto* typing = root->findChild<QLineEdit*>("settingsFee");
    typing->clear();
    QTest::keyClicks(typing, "95");
    EXPECT_EQ(controller()->errorText(), "");
    EXPECT_TRUE(root->findChild<QLabel*>("settingsError")->isHidden());
    // The same pointer shows that clearing the message did not rebuild the field, which would cost
    // the user the cursor and the focus.
    EXPECT_EQ(root->findChild<QLineEdit*>("settingsFee"), typing);

    auto* fee = root->findChild<QLineEdit*>("settingsFee");
    ASSERT_NE(fee, nullptr);
    fee->clear();
    // Typed with spaces around it; the save has to drop them, as 950.5 is what must be stored and
    // shown afterwards.
    QTest::keyClicks(fee, " 950.5 ");
    QTest::mouseClick(root->findChild<QPushButton*>("settingsSave"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return controller()->successText() == "Doctor settings updated."; }));
    waitLoaded();
    // Slots are saved in the order of editing, not sorted: the removed one goes and the new one
    // stands last. The 9:00 AM slot leaves no trace, since it was already there in another
    // spelling.
    QStringList expectedSlots = loaded;
    expectedSlots.removeOne("04:30 PM");
    expectedSlots.append("7:15 PM");
    EXPECT_EQ(storedList("availableSlots"), expectedSlots);
    // The break that was there is a range and stays untouched; the new single time is added behind
    // it.
    EXPECT_EQ(storedList("breakTimes"), QStringList({"01:00 PM - 02:00 PM", "9:00 AM"}));
    EXPECT_EQ(stored()["consultationFee"].toObject()["doubleValue"].toDouble(), 950.5);
    EXPECT_TRUE(stored()["isOnLeave"].toObject()["booleanValue"].toBool());
    EXPECT_EQ(controller()->feeText(), "950.5");

    // A refused save keeps the edits and says why.
    controller()->addSlot("8:00 AM");
    // The fault sits on the doctor's own document, so the save itself is what gets refused.
    emulator().setFault("/v1/projects/miravonte-demo/databases/(default)/documents/doctors/doc_rajesh_iyer", {403, 0, {}, 1});
    waitFor(controller()->save());
    EXPECT_EQ(controller()->errorText(), "Could not save changes. Please try again.");
    // The edit lives on in the controller while the stored list lacks it, so the user can save
    // again without typing it anew.
    EXPECT_TRUE(controller()->slotTimes().contains("8:00 AM"));
    EXPECT_FALSE(storedList("availableSlots").contains("8:00 AM"));
}

TEST_F(DoctorSettingsTest, TimePickersCarryTheirHelpTexts)
{
    for (const auto& [button, help] : {std::pair{"settingsSlotAdd", "SELECT AVAILABLE SLOT"}, std::pair{"settingsBreakAdd", "SELECT BREAK TIME"}}) {
        QTest::mouseClick(root->findChild<QPushButton*>(button), Qt::LeftButton);
        QCoreApplication::processEvents();
        auto* shown = root->findChild<QLabel*>("timePickerHelp");
        ASSERT_NE(shown, nullptr) << button;
        EXPECT_EQ(shown->text(), help);
        // The picker is closed and really deleted before the next round; otherwise the search for
        // the help label could find the first picker's label again.
        router().closeTopRoute();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(DoctorSettingsTest, TwentyFourHourTextsAreTheSameTimes)
{
    // Setting the list directly goes around addSlot, which puts 24-hour texts in place as an older
    // document might hold them.
    controller()->slotTimes.set({"21:00", "09:30"});
    controller()->addSlot("9:00 PM");
    controller()->addSlot("9:30 AM");
    EXPECT_EQ(controller()->slotTimes(), QStringList({"21:00", "09:30"}));
    // 21:30 is after noon, so 12 comes off the hour and it is kept as 9:30 PM, without a leading
    // zero. The 24-hour entries already in the list are not rewritten by adding.
    controller()->addSlot("21:30"); // written in the 12-hour form
    EXPECT_EQ(controller()->slotTimes(), QStringList({"21:00", "09:30", "9:30 PM"}));
    controller()->breakTimes.set({"13:00"});
    controller()->addBreak("1:00 PM");
    EXPECT_EQ(controller()->breakTimes(), QStringList({"13:00"}));

    // Written in the one 12-hour form; a time stored twice in both forms is written once.
    controller()->slotTimes.set({"21:00", "09:30 AM", "9:00 PM", "09:30"});
    waitFor(controller()->save());
    waitLoaded();
    EXPECT_EQ(storedList("availableSlots"), QStringList({"9:00 PM", "09:30 AM"}));
    EXPECT_EQ(storedList("breakTimes"), QStringList({"1:00 PM"}));
}

TEST_F(DoctorSettingsTest, AnEmptiedFeeKeepsTheLoadedFee)
{
    // Spaces alone count as an empty field: no fee error and a successful save, yet the stored 800
    // must survive and come back into the field.
    controller()->feeText.set("  ");
    waitFor(controller()->save());
    EXPECT_EQ(controller()->errorText(), "");
    EXPECT_EQ(controller()->successText(), "Doctor settings updated.");
    waitLoaded();
    EXPECT_EQ(stored()["consultationFee"].toObject()["doubleValue"].toDouble(), 800);
    EXPECT_EQ(controller()->feeText(), "800.0");
}

TEST_F(DoctorSettingsTest, AFailedLoadOffersRetry)
{
    // Leaves the page first, so that opening it again starts a new load, which then meets the
    // fault.
    router().offAllNamed("/reception");
    emulator().setFault("/v1/projects/miravonte-demo/databases/(default)/documents/doctors/doc_rajesh_iyer", {500, 0, {}, 1});
    router().offAllNamed(QStringLiteral("/doctor-settings"));
    waitLoaded();
    auto* message = root->findChild<QLabel*>("settingsMessage");
    auto* retry = root->findChild<QPushButton*>("settingsRetry");
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(message->text(), "Could not load doctor settings.");
    EXPECT_TRUE(retry->isVisible());
    QTest::mouseClick(retry, Qt::LeftButton);
    // Waits for the doctor itself, because "not loading" could already be true before the retry
    // has started. The fault is not cleared, so the retry succeeds only because the failed load
    // has used it up.
    ASSERT_TRUE(waitUntil([&] { return controller()->doctor().has_value(); }));
    waitLoaded();
    EXPECT_EQ(controller()->feeText(), "800.0");
}

TEST_F(DoctorSettingsTest, NoLinkedDoctorLoadsNothing)
{
    // Only the link is removed and the other fields are written back. The sign-in is repeated so
    // that the session takes up the changed record; opening the page afterwards sends no request
    // that could fetch it.
    QJsonObject fields = emulator().document("admins", "adm_rcp_01").value();
    fields.remove("linkedDoctorId");
    emulator().putDocument("admins", "adm_rcp_01", fields);
    auth().logout();
    router().offAllNamed("/");
    signIn(QStringLiteral("sneha.pillai@miravonte.in"));
    // Cleared after the sign-in, so that only requests made by opening the page would be counted.
    emulator().clearRequests();
    router().offAllNamed(QStringLiteral("/doctor-settings"));
    waitLoaded();
    EXPECT_EQ(root->findChild<QLabel*>("settingsMessage")->text(), "No doctor assigned yet. Contact your administrator.");
    EXPECT_FALSE(root->findChild<QPushButton*>("settingsRetry")->isVisible());
    EXPECT_TRUE(emulator().requests().isEmpty());
}

TEST(PhotoCacheAddress, OnlyHttpsOrThisComputer)
{
    // An https address passes for a remote host but not with a user name and password in it. Plain
    // http passes only for this computer; a private network address is still another machine and
    // is refused.
    const std::pair<const char*, bool> cases[] = {
        {"https://files.example.com/p.png", true},
        {"http://127.0.0.1:8085/v0/b/x/o/p.png", true},
        {"http://localhost/p.png", true},
        {"http://[::1]:9000/p.png", true},
        {"http://files.example.com/p.png", false},
        {"http://10.0.0.1/p.png", false},
        {"https://user:pw@files.example.com/p.png", false},
        {"file:///etc/hostname", false},
        {"ftp://files.example.com/p.png", false},
        {"javascript:alert(1)", false},
        {"not a url", false},
        {"", false},
    };
    for (const auto& [url, loadable] : cases) EXPECT_EQ(PhotoCache::loadable(QUrl(QString::fromUtf8(url))), loadable) << url;
}

TEST_F(DoctorSettingsTest, ProfilePictureArrivesOrTheLetterStays)
{
    // The stored picture comes from the file store's download address.
    auto avatar = [&] { return root->findChild<PhotoAvatar*>("settingsDoctorAvatar"); };
    // The avatar is searched for anew at every use, since each opening of the route can bring a
    // new one.
    ASSERT_NE(avatar(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return avatar()->showsPicture(); }));
    // Exactly one request: showing the picture must not fetch it twice. The slash in the file's
    // path is encoded as %2F in the address.
    EXPECT_EQ(requestsTo("GET", "doctor_photos%2Fdoc_rajesh_iyer.png").size(), 1);

    // A missing file and a file that is not a picture leave the letter, and so does no address.
    const QString photo = stored()["photoUrl"].toObject()["stringValue"].toString();
    ASSERT_TRUE(photo.contains("doctor_photos%2Fdoc_rajesh_iyer.png")) << photo.toStdString();
    // replace changes the string in place, so each variant starts from a copy of the working
    // address.
    const QString missing = QString(photo).replace("doc_rajesh_iyer.png", "nobody.png");
    const QString notPicture = QString(photo)
                                   .replace("doctor_photos%2Fdoc_rajesh_iyer.png", "lab_reports%2Fbk_lab_0102.pdf")
                                   .replace("demo-photo-doc-rajesh-iyer", "demo-report-bk-lab-0102");
    for (const QString& url : {missing, notPicture, QString()}) {
        SCOPED_TRACE(url.toStdString());
        QJsonObject doc = stored();
        doc["photoUrl"] = typedString(url);
        emulator().putDocument("doctors", "doc_rajesh_iyer", doc);
        // Without this the picture or an earlier result could come from the cache, and no request
        // would be sent to wait for.
        PhotoCache::instance().clear();
        emulator().clearRequests();
        router().offAllNamed(QStringLiteral("/doctor-settings"));
        waitLoaded();
        ASSERT_NE(avatar(), nullptr);
        // An empty address sends no request, so waiting for one would run into the time limit.
        if (!url.isEmpty()) {
            // The encoded slash keeps folder and file together as one path section, for example
            // doctor_photos%2Fnobody.png, which is what the request must contain.
            const QString file = QUrl(url).path(QUrl::FullyEncoded).section('/', -1);
            ASSERT_TRUE(waitUntil([&] {
                const auto sent = requestsTo("GET", file);
                return !sent.isEmpty() && sent.first().status != 0;
            }));
            // The answer has been sent, but the page may not have handled it yet. A letter that
            // stays gives no signal to wait for, so a fixed pause stands in.
            QTest::qWait(50);
        }
        EXPECT_FALSE(avatar()->showsPicture());
        EXPECT_EQ(avatar()->letter(), "D");
    }
}

} // namespace
