// The reception desk against the emulator's demo data: the Today and All bookings tabs, the
// four appointment writes through their dialogs, failures shown where they happened, and the
// day a reschedule stores agreeing with the day shown east of UTC.

#include "ui_support.h"

#include "core/local_time.h"
#include "widgets/booking_dialogs.h"
#include "modules/reception/reception_controller.h"
#include "modules/reception/reception_screen.h"
#include "widgets/booking_list.h"
#include "widgets/breakdown_item.h"
#include "widgets/list_page.h"

#include <QAbstractItemModelTester>
#include <QScrollBar>
#include <QSignalSpy>

#include <QCalendarWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTimeZone>
#include <QToolButton>

#include <cstdlib>
#include <ctime>

namespace {

// Ends in a slash so that a booking id can be appended, which limits a fault to that one document.
const QString kBookingDocs = QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents/bookings/");

// Rows and their buttons are painted by a delegate, not built as widgets, so the helpers read rows
// from the list models and work out where a button is drawn before clicking it. Dialogs and labels
// are real widgets and are found by type or object name.
class ReceptionTest : public PageTest<ReceptionController> {
protected:
    void SetUp() override { openPage(QStringLiteral("sneha.pillai@miravonte.in"), QStringLiteral("/reception")); }
    ReceptionScreen* screen() { return qobject_cast<ReceptionScreen*>(router().currentPage()); }

    const ReceptionScreen::List& list(const char* view)
    {
        return QLatin1String(view) == QLatin1String("receptionToday") ? screen()->todayList() : screen()->allList();
    }
    // Booking ids of the rows of a tab's view, in order.
    QStringList rowIds(const char* view)
    {
        // Lets pending events finish first, so a filter or reload that was just triggered is
        // already in the rows.
        settle();
        return list(view).rows->ids();
    }
    // The booking a row of the shown tab draws.
    AdminBookingModel shown(const QString& id)
    {
        // The id has to be among the rows of the shown tab, since its position there gives the
        // model index.
        const auto& l = list(tab());
        return l.rows->booking(l.rows->index(int(rowIds(tab()).indexOf(id)), 0));
    }
    const char* tab() { return screen()->tab() == QLatin1String("today") ? "receptionToday" : "receptionAll"; }
    // A row action of the shown tab ("bookingConfirm", "bookingNotes", ...) where it is drawn; none
    // when the row does not offer it.
    std::optional<RowAction> action(const QString& id, const QString& name)
    {
        const auto& l = list(tab());
        const int row = int(rowIds(tab()).indexOf(id));
        // A booking that is not listed gives none, the same as a row without that action.
        if (row < 0) return std::nullopt;
        const QModelIndex index = l.rows->index(row, 0);
        // Must come before visualRect(): the button rectangles follow the scroll position, and a
        // click on a row outside the viewport would miss.
        l.view->scrollTo(index);
        // Asks the delegate for the same card rectangle and actions it uses for drawing, so the
        // test needs no pixel positions of its own.
        const QRect card = RowDelegate::cardRect(l.view->visualRect(index), index);
        for (const RowAction& a : l.delegate->actions(card, index))
            if (a.name == name) return a;
        return std::nullopt;
    }
    void clickAction(const QString& id, const QString& name)
    {
        const std::optional<RowAction> a = action(id, name);
        ASSERT_TRUE(a) << (id + u' ' + name).toStdString();
        // Sent to the viewport, because visualRect() and the rectangles derived from it are in
        // viewport coordinates.
        QTest::mouseClick(list(tab()).view->viewport(), Qt::LeftButton, {}, a->rect.center());
    }
    template <class D>
    D* dialog()
    {
        // Gives a dialog that was just requested the chance to appear; the result is null when
        // none of that type is open.
        settle();
        return root->findChild<D*>();
    }
    bool dialogGone()
    {
        // findChild() also finds hidden widgets, so this waits until the dialog object itself is
        // gone. Settling inside the condition lets a deferred deletion run between polls.
        return waitUntil([&] {
            settle();
            return !root->findChild<BookingDialog*>();
        });
    }
    QJsonObject stored(const QString& id) { return emulator().document(QStringLiteral("bookings"), id).value_or(QJsonObject()); }
    // Reads text values alone. A missing field and a stored empty text both give "", so a test
    // that must tell them apart looks at the wrapper object.
    static QString storedText(const QJsonObject& doc, const char* key) { return doc[key].toObject()["stringValue"].toString(); }
    void typeInto(QWidget* w, const QString& text)
    {
        auto* edit = qobject_cast<QLineEdit*>(w);
        ASSERT_NE(edit, nullptr);
        // Clearing also covers an empty text, which types nothing and just resets the field.
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // The tab view shown in the body, or "" while it shows the progress or an error.
    QString bodyPage()
    {
        settle();
        // isVisibleTo() judges visibility relative to the screen, so the answer does not depend on
        // whether the window itself is shown.
        for (const char* name : {"receptionToday", "receptionAll"})
            if (child(QString::fromLatin1(name))->isVisibleTo(screen())) return QString::fromLatin1(name);
        return {};
    }
};

TEST_F(ReceptionTest, TodayShowsTheLocalDayWithItsBreakdown)
{
    EXPECT_EQ(rowIds("receptionToday"), QStringList({"bk_apt_0002", "bk_apt_0007", "bk_apt_0001", "bk_apt_0006"}));
    // The four bookings of the day have one status each, so each item counts 1 of 4, which is 25%.
    for (const char* status : {"confirmed", "pending", "completed", "cancelled"}) {
        auto* item = child<BreakdownItem>(QStringLiteral("breakdown_") + QLatin1String(status));
        ASSERT_NE(item, nullptr) << status;
        EXPECT_EQ(item->count(), 1) << status;
        EXPECT_EQ(item->total(), 4);
        EXPECT_EQ(item->percentText(), "25%");
    }
    // Phones: looked up once per patient; none without a users document or a phone.
    ASSERT_TRUE(waitUntil([&] { return controller()->phoneFor("pat_aarav_sharma") == "9812345670"; }));
    // The phone reaches the card after the list does, through a separate look-up, hence the wait
    // above.
    EXPECT_EQ(screen()->todayList().card->phoneOf(shown("bk_apt_0001")), "9812345670");
    EXPECT_EQ(shown("bk_apt_0002").receptionistNotes.value_or(""), "Bring previous ECG reports.");
    EXPECT_EQ(action("bk_apt_0002", "bookingNotes")->toolTip, "Edit note");
    EXPECT_EQ(action("bk_apt_0001", "bookingNotes")->toolTip, "Add note");
    EXPECT_TRUE(action("bk_apt_0001", "bookingConfirm"));
    EXPECT_TRUE(action("bk_apt_0002", "bookingReschedule"));
    // bk_apt_0006 is completed and cannot be confirmed, unlike the pending bk_apt_0001.
    EXPECT_FALSE(action("bk_apt_0006", "bookingConfirm"));
    EXPECT_FALSE(action("bk_apt_0007", "bookingCancel"));
    int lookUps = 0;
    for (const auto& r : emulator().requests())
        if (r.method == "GET" && r.path.contains("/documents/users/")) ++lookUps;
    // Nine bookings are loaded for seven different patients, so a repeated look-up would push the
    // count above seven.
    EXPECT_EQ(lookUps, 7) << "one per distinct patient id";
    // A patient without a users document gets no entry at all, while one without a phone gets an
    // empty entry. The default "absent" below keeps the two apart.
    EXPECT_FALSE(controller()->patientPhones().contains("pat_guest_0001"));
    EXPECT_EQ(controller()->patientPhones().value("pat_neha_kapoor", "absent"), "");
}

TEST_F(ReceptionTest, AllBookingsFilters)
{
    using Tester = QAbstractItemModelTester;
    // The testers check the models on each change signal and abort on the first inconsistency.
    // They are created before any filter is touched and live to the end of the test, so filtering
    // and the reload both run under them.
    Tester allRows(screen()->allList().rows, Tester::FailureReportingMode::Fatal);
    Tester allModel(screen()->allList().model, Tester::FailureReportingMode::Fatal);
    Tester todayRows(screen()->todayList().rows, Tester::FailureReportingMode::Fatal);
    click(child<QWidget>("receptionTabAll"));
    EXPECT_EQ(bodyPage(), "receptionAll");
    const QDate today = QDate::currentDate();
    // An unset date leaves that end open, and both ends are inclusive: from today to today gives
    // the four bookings of the day. A range that ends before it starts gives none. The empty text
    // depends on the search box: with words typed it speaks of the search, otherwise it is the
    // general one.
    struct Case {
        QString search, status;
        std::optional<QDate> from, to;
        QStringList ids;
        QString empty;
    };
    // bk_apt_0012 stores its date as text (today+2d): it sits by its instant, under bk_apt_0009 (today+3d).
    const Case cases[] = {
        {"", "all", {}, {}, {"bk_apt_0009", "bk_apt_0012", "bk_apt_0008", "bk_apt_0002", "bk_apt_0007", "bk_apt_0001",
                             "bk_apt_0006", "bk_apt_0010", "bk_apt_0011"}, ""},
        {"  LAKSHMI ", "all", {}, {}, {"bk_apt_0002", "bk_apt_0010"}, ""},
        {"apt_0009", "all", {}, {}, {"bk_apt_0009"}, ""},
        {"", "pending", {}, {}, {"bk_apt_0008", "bk_apt_0001"}, ""},
        {"   ", "completed", {}, {}, {"bk_apt_0006", "bk_apt_0011"}, ""},
        {"", "all", today, today, {"bk_apt_0002", "bk_apt_0007", "bk_apt_0001", "bk_apt_0006"}, ""},
        {"", "all", today.addDays(1), {}, {"bk_apt_0009", "bk_apt_0012", "bk_apt_0008"}, ""},
        {"", "confirmed", {}, today.addDays(-1), {}, "No bookings found"},
        {"", "all", today, today.addDays(-1), {}, "No bookings found"},
        {"nobody", "all", {}, {}, {}, "No bookings match your search"},
    };
    // Each case sets the search, the status and both dates, so nothing carries over from the case
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE((c.search + "|" + c.status).toStdString());
        typeInto(child("receptionSearch"), c.search);
        click(child<QWidget>(QStringLiteral("statusChip_") + c.status));
        controller()->fromDate.set(c.from);
        controller()->toDate.set(c.to);
        EXPECT_EQ(rowIds("receptionAll"), c.ids);
        EXPECT_EQ(child<QLabel>("receptionCount")->text(), QString::number(c.ids.size()) + " bookings");
        // The clear button is offered as soon as either end of the range is set.
        EXPECT_EQ(child<QToolButton>("receptionClearDates")->isVisibleTo(screen()), c.from || c.to);
        if (c.ids.isEmpty()) {
            EXPECT_EQ(child<QLabel>("receptionAllEmpty")->text(), c.empty);
        }
    }
    // The last case left the status at "all" and the dates unset, so emptying the search is enough
    // to list all nine bookings again.
    EXPECT_EQ(controller()->statusFilter(), "all");
    // A reload of the same records under the testers.
    typeInto(child("receptionSearch"), "");
    controller()->run(controller()->loadBookings());
    waitLoaded();
    EXPECT_EQ(rowIds("receptionAll").size(), 9);
    // The date buttons: day and short month, cleared together.
    controller()->fromDate.set(QDate(2026, 3, 5));
    // The labels follow the controller's dates even though no picker was used.
    EXPECT_EQ(child<DateButton>("receptionFromDate")->label(), "5 Mar");
    EXPECT_EQ(child<DateButton>("receptionToDate")->label(), "To date");
    click(child<QToolButton>("receptionClearDates"));
    EXPECT_EQ(child<DateButton>("receptionFromDate")->label(), "From date");
    EXPECT_FALSE(child<QToolButton>("receptionClearDates")->isVisibleTo(screen()));
}

TEST_F(ReceptionTest, ConfirmAndCancelWithAReason)
{
    clickAction("bk_apt_0001", "bookingConfirm");
    auto* confirm = dialog<ConfirmBookingDialog>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->findChild<QLabel*>("confirmBookingText")->text(), "Confirm appointment for Aarav Sharma?");
    click(confirm->findChild<QPushButton*>("confirmBookingSubmit"));
    // A dialog closes after its write has succeeded, so the stored document can be read straight
    // away.
    ASSERT_TRUE(dialogGone());
    EXPECT_EQ(storedText(stored("bk_apt_0001"), "status"), "confirmed");
    EXPECT_EQ(notice(), std::make_pair(QStringLiteral("Confirmed"), QStringLiteral("Aarav Sharma's booking confirmed.")));
    // The row must be reloaded before it is used again: its actions and status come from the list,
    // not from the dialog.
    waitLoaded();
    // Removes the "Confirmed" notice, so the later check reads the one from the cancellation.
    clearNoticesForTesting();

    // Cancel: nothing chosen keeps the button off; a typed reason wins over the chip.
    clickAction("bk_apt_0001", "bookingCancel");
    auto* cancel = dialog<CancelBookingDialog>();
    ASSERT_NE(cancel, nullptr);
    auto* submit = cancel->findChild<QPushButton*>("cancelBookingSubmit");
    EXPECT_FALSE(submit->isEnabled());
    // A chip toggles: the first tap selects its reason, a second tap on the same chip drops it.
    click(cancel->findChild<QPushButton*>("cancelReason_1"));
    EXPECT_EQ(cancel->reason(), "Emergency");
    click(cancel->findChild<QPushButton*>("cancelReason_1"));
    EXPECT_FALSE(submit->isEnabled()) << "tapping the selected chip clears it";
    click(cancel->findChild<QPushButton*>("cancelReason_2"));
    // Blank text does not count as a typed reason, so the chip still supplies it.
    QTest::keyClicks(cancel->findChild<QPlainTextEdit*>("cancelReasonText"), "   ");
    EXPECT_EQ(cancel->reason(), "Patient no-show");
    // The keys are appended to the blanks already there; "   Fever " is trimmed to "Fever" and now
    // wins over the chip.
    QTest::keyClicks(cancel->findChild<QPlainTextEdit*>("cancelReasonText"), "Fever ");
    EXPECT_EQ(cancel->reason(), "Fever");
    click(submit);
    ASSERT_TRUE(dialogGone());
    const QJsonObject doc = stored("bk_apt_0001");
    EXPECT_EQ(storedText(doc, "status"), "cancelled");
    EXPECT_EQ(storedText(doc, "cancelReason"), "Fever");
    // Text without an offset is parsed as local time. A UTC time written here would be off by the
    // zone's offset and miss the one-minute window wherever the two differ.
    const QDateTime cancelledAt = QDateTime::fromString(storedText(doc, "cancelledAt"), Qt::ISODateWithMs);
    EXPECT_LT(std::abs(cancelledAt.secsTo(QDateTime::currentDateTime())), 60) << "local time without a zone";
    EXPECT_EQ(notice().first, "Cancelled");
}

// A refused write keeps the dialog open and usable with what was chosen, and says why.
TEST_F(ReceptionTest, ClickOutsideClosesConfirmationsAndNotesButNotForms)
{
    // The last column says whether a click outside dismisses the dialog. The cancel and reschedule
    // forms stay, so a stray click cannot lose what was entered.
    struct Case {
        const char* booking;
        const char* action;
        const char* dialog;
        bool closes;
    };
    const Case cases[] = {
        {"bk_apt_0001", "bookingConfirm", "confirmBookingDialog", true},
        {"bk_apt_0001", "bookingNotes", "notesDialog", true},
        {"bk_apt_0001", "bookingCancel", "cancelBookingDialog", false},
        {"bk_apt_0002", "bookingReschedule", "rescheduleBookingDialog", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        clickAction(c.booking, c.action);
        ASSERT_NE(child<QDialog>(c.dialog), nullptr);
        clickOutsideDialog();
        settle();
        EXPECT_EQ(child<QDialog>(c.dialog) == nullptr, c.closes);
        // Checks the router's count as well as the widget, so a closed dialog may not leave its
        // route behind.
        EXPECT_EQ(router().openDialogCount(), c.closes ? 0 : 1);
        // A form that stayed open is closed through the router, or it would cover the row that the
        // next case clicks.
        if (!c.closes) router().closeTopRoute();
        settle();
    }
    // The pickers close without a pick; the reschedule dialog under them stays.
    clickAction("bk_apt_0002", "bookingReschedule");
    auto* d = dialog<RescheduleBookingDialog>();
    ASSERT_NE(d, nullptr);
    for (const char* box : {"rescheduleDateBox", "rescheduleTimeBox"}) {
        click(d->findChild<QPushButton*>(box));
        // The picker lies on top of the reschedule dialog, making two; the outside click may take
        // away the upper one alone.
        ASSERT_EQ(router().openDialogCount(), 2);
        clickOutsideDialog();
        settle();
        EXPECT_EQ(router().openDialogCount(), 1);
    }
    // Dismissing a picker leaves both choices unset, not filled with what the picker proposed.
    EXPECT_FALSE(d->chosenDate().has_value());
    EXPECT_EQ(d->slotText(), "");
}

TEST_F(ReceptionTest, RefusedWritesStayInTheirDialogs)
{
    // No count is given, so the fault covers the cancellation and the first note save, which write
    // to the same document.
    emulator().setFault(kBookingDocs + "bk_apt_0001", {403, 0, {}});
    clickAction("bk_apt_0001", "bookingCancel");
    auto* cancel = dialog<CancelBookingDialog>();
    click(cancel->findChild<QPushButton*>("cancelReason_0"));
    click(cancel->findChild<QPushButton*>("cancelBookingSubmit"));
    auto* error = cancel->findChild<QLabel*>("bookingDialogError");
    ASSERT_TRUE(waitUntil([&] { return !error->isHidden(); }));
    EXPECT_EQ(error->text(), "Could not update booking. Try again.");
    // The dialog has to leave its busy state after the refusal, with the chosen reason kept, or
    // the user could not try again.
    EXPECT_FALSE(cancel->isBusy());
    EXPECT_EQ(cancel->reason(), "Doctor unavailable");
    EXPECT_TRUE(cancel->findChild<QPushButton*>("cancelBookingSubmit")->isEnabled());
    // The failure is told inside the dialog and not repeated as a notice.
    EXPECT_EQ(notice().first, QString());
    EXPECT_EQ(bodyPage(), "receptionToday") << "the desk stays as it was";
    click(cancel->findChild<QPushButton*>("cancelBookingBack"));
    ASSERT_TRUE(dialogGone());

    // The note: the typed text survives the failure; a retry after the fault is cleared saves it.
    clickAction("bk_apt_0001", "bookingNotes");
    auto* notes = dialog<NotesDialog>();
    ASSERT_NE(notes, nullptr);
    QTest::keyClicks(notes->findChild<QPlainTextEdit*>("noteText"), "  Call before 10  ");
    click(notes->findChild<QPushButton*>("noteSave"));
    error = notes->findChild<QLabel*>("bookingDialogError");
    ASSERT_TRUE(waitUntil([&] { return !error->isHidden(); }));
    EXPECT_EQ(error->text(), "Could not save note. Try again.");
    // The box keeps the raw text with its outer spaces after the failure; trimming shows in the
    // stored note below.
    EXPECT_EQ(notes->findChild<QPlainTextEdit*>("noteText")->toPlainText(), "  Call before 10  ");
    EXPECT_TRUE(notes->findChild<QPushButton*>("noteSave")->isEnabled());
    emulator().clearFaults();
    click(notes->findChild<QPushButton*>("noteSave"));
    ASSERT_TRUE(dialogGone());
    EXPECT_EQ(storedText(stored("bk_apt_0001"), "receptionistNotes"), "Call before 10");
    EXPECT_EQ(notice(), std::make_pair(QStringLiteral("Note saved"), QStringLiteral("Receptionist note updated.")));
    waitLoaded();
    EXPECT_EQ(shown("bk_apt_0001").receptionistNotes.value_or(""), "Call before 10");

    // Clearing stores an empty note; the reloaded row shows none.
    clickAction("bk_apt_0001", "bookingNotes");
    // Clear writes by itself; no press on Save follows.
    click(dialog<NotesDialog>()->findChild<QPushButton*>("noteClear"));
    ASSERT_TRUE(dialogGone());
    // Proves that the field is still there as text. storedText() alone would also give "" if it
    // had been removed.
    EXPECT_TRUE(stored("bk_apt_0001")["receptionistNotes"].toObject().contains("stringValue"));
    EXPECT_EQ(storedText(stored("bk_apt_0001"), "receptionistNotes"), "");
    waitLoaded();
    // An empty stored note counts as no note, so the action goes back to offering to add one.
    EXPECT_FALSE(shown("bk_apt_0001").hasNote());
    EXPECT_EQ(action("bk_apt_0001", "bookingNotes")->toolTip, "Add note");
}

TEST_F(ReceptionTest, FailedLoadShowsRetry)
{
    // Stays in force until clearFaults(), so the error is stable while it is checked.
    emulator().setFault(QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents:runQuery"), {500, 0, {}});
    click(child<QToolButton>("receptionRefresh"));
    waitLoaded();
    // Neither tab's list is shown while the error takes the body.
    EXPECT_EQ(bodyPage(), "");
    EXPECT_EQ(child<QLabel>("receptionError")->text(), "Could not load bookings. Try refreshing.");
    EXPECT_TRUE(child<QLabel>("receptionError")->isVisibleTo(screen()));
    EXPECT_EQ(controller()->bookings().size(), 9) << "the list is kept, not emptied";
    emulator().clearFaults();
    click(child<QPushButton>("receptionRetry"));
    waitLoaded();
    // A successful retry returns to the tab that was open before the failure.
    EXPECT_EQ(bodyPage(), "receptionToday");
}

TEST_F(ReceptionTest, OnlyTheLatestOfOverlappingLoadsIsApplied)
{
    const QString query = QStringLiteral("/v1/projects/miravonte-demo/databases/(default)/documents:runQuery");
    emulator().setFault(query, {200, 400, {}, 1, true}); // the first reload answers late
    controller()->run(controller()->loadBookings());
    // Removed between the two loads so that their replies differ: an older reply can still hold
    // bk_apt_0011, the newer one cannot.
    emulator().removeDocument("bookings", "bk_apt_0011");
    controller()->run(controller()->loadBookings());
    ASSERT_TRUE(waitUntil([&] {
        int answered = 0;
        for (const auto& r : emulator().requests())
            if (r.path.endsWith("documents:runQuery") && r.status == 200) ++answered;
        // Three queries: the one from opening the page and the two reloads started here.
        return answered >= 3;
    }));
    waitLoaded();
    // An answer sent by the emulator may not have been handled by the page yet; the pause gives
    // the late one time to be applied if it were not dropped.
    QTest::qWait(50);
    QStringList ids;
    for (const auto& b : controller()->bookings()) ids.append(b.id);
    EXPECT_FALSE(ids.contains("bk_apt_0011")) << "the late reply of the older load was dropped";
    // The dropped load must not leave the page marked as loading.
    EXPECT_FALSE(controller()->isLoading());
}

TEST_F(ReceptionTest, ReceptionistWithoutADoctorSeesTheBlockedState)
{
    // Works on a copy of the stored profile, so the account stays a receptionist and loses just
    // the link to a doctor.
    QJsonObject fields = emulator().document("admins", "adm_rcp_01").value();
    fields.remove("linkedDoctorId");
    fields.remove("linkedDoctorName");
    emulator().putDocument("admins", "adm_rcp_01", fields);
    // The fixture has already signed in with the linked profile, so the changed one takes effect
    // through a new sign-in.
    auth().logout();
    router().offAllNamed("/");
    signIn(QStringLiteral("sneha.pillai@miravonte.in"));
    // Forgets the sign-in traffic; what is counted below comes from opening the page.
    emulator().clearRequests();
    router().offAllNamed(QStringLiteral("/reception"));
    settle();
    EXPECT_NE(child("receptionBlocked"), nullptr);
    // The blocked state takes the place of the desk: the refresh button and the tabs are not
    // created, so no load can be started from them.
    EXPECT_EQ(child("receptionRefresh"), nullptr);
    EXPECT_EQ(child("receptionTabToday"), nullptr);
    EXPECT_FALSE(controller()->isLoading());
    // The missing link is noticed before any request is sent.
    EXPECT_TRUE(emulator().requests().isEmpty());
}

// East of UTC a rescheduled booking keeps the picked day: stored as that day's local midnight,
// shown as that day.
class ReceptionKolkataTest : public ReceptionTest {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        // Copied at once, because the pointer from getenv() may not survive the qputenv() below.
        savedTz_ = tz ? QByteArray(tz) : QByteArray();
        qputenv("TZ", "Asia/Kolkata");
        // Makes the C library reread TZ. This and the variable come before the base SetUp(), so
        // that the page is opened with the new zone in force.
        tzset();
        ReceptionTest::SetUp();
    }
    void TearDown() override
    {
        // The page is torn down while its zone still applies; the old zone is restored afterwards
        // for the tests that follow in this process.
        ReceptionTest::TearDown();
        // An unset variable and an empty one are both saved as empty, and both are restored as
        // unset.
        if (savedTz_.isEmpty()) qunsetenv("TZ");
        else qputenv("TZ", savedTz_);
        tzset();
    }
    QByteArray savedTz_;
};

TEST_F(ReceptionKolkataTest, RescheduleStoresAndShowsThePickedDay)
{
    clickAction("bk_apt_0002", "bookingReschedule");
    auto* d = dialog<RescheduleBookingDialog>();
    ASSERT_NE(d, nullptr);
    auto* submit = d->findChild<QPushButton*>("rescheduleBookingSubmit");
    EXPECT_FALSE(submit->isEnabled());
    // Differs from the day the picker proposes, tomorrow, so the result cannot come from that
    // default.
    const QDate picked = QDate::currentDate().addDays(3);
    click(d->findChild<QPushButton*>("rescheduleDateBox"));
    auto* calendar = child<QCalendarWidget>("datePickerCalendar");
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate::currentDate().addDays(1));
    // The calendar does not go back before today.
    EXPECT_EQ(calendar->minimumDate(), QDate::currentDate());
    calendar->setSelectedDate(picked);
    click(child<QPushButton>("datePickerOk"));
    EXPECT_EQ(d->chosenDate(), picked);
    // Submit needs both a day and a time, and follows each choice.
    EXPECT_FALSE(submit->isEnabled()) << "a time is still missing";
    click(d->findChild<QPushButton*>("rescheduleTimeBox"));
    child<QTimeEdit>("timePickerEdit")->setTime(QTime(9, 0));
    // The time was already changed in the editor, so this shows that Cancel discards it and OK
    // alone hands it over.
    click(child<QPushButton>("timePickerCancel"));
    EXPECT_EQ(d->slotText(), "") << "a dismissed picker changes nothing";
    click(d->findChild<QPushButton*>("rescheduleTimeBox"));
    child<QTimeEdit>("timePickerEdit")->setTime(QTime(9, 0));
    click(child<QPushButton>("timePickerOk"));
    EXPECT_EQ(d->slotText(), "9:00 AM");
    ASSERT_TRUE(submit->isEnabled());
    click(submit);
    ASSERT_TRUE(dialogGone());

    const QJsonObject doc = stored("bk_apt_0002");
    const QDateTime storedAt = QDateTime::fromString(doc["date"].toObject()["timestampValue"].toString(), Qt::ISODateWithMs);
    // Compares instants, so it does not matter that the stored text is in UTC.
    EXPECT_EQ(storedAt, QDateTime(picked, QTime(0, 0), QTimeZone("Asia/Kolkata")));
    // Kolkata is 5 hours 30 minutes ahead, so local midnight is 18:30 UTC of the previous day: 10
    // March 00:00 there is 9 March 18:30 UTC.
    EXPECT_EQ(storedAt.toUTC().date(), picked.addDays(-1)) << "the UTC day is the day before";
    EXPECT_EQ(storedText(doc, "timeSlot"), "9:00 AM");
    EXPECT_EQ(storedText(doc, "status"), "confirmed");
    EXPECT_EQ(notice(), std::make_pair(QStringLiteral("Rescheduled"), QStringLiteral("Lakshmi Narayan's booking rescheduled.")));
    waitLoaded();
    // The booking now lies three days ahead and has left the Today tab, and shown() looks in the
    // open tab.
    click(child<QWidget>("receptionTabAll"));
    // Taking the day from the UTC instant would show one day too early here.
    EXPECT_EQ(shown("bk_apt_0002").dateText(), LocalTime::format(picked, "d MMM yyyy"));
    EXPECT_EQ(shown("bk_apt_0002").timeText(), "9:00 AM");
}

} // namespace
