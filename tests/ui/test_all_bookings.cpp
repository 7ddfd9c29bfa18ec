// The all-bookings page against the emulator: bookings of every doctor and of both types,
// the reloading chips and doctor picker, the local filters, and a write from a row.

#include "ui_support.h"

#include "modules/bookings/bookings_controller.h"
#include "modules/bookings/bookings_screen.h"
#include "widgets/booking_dialogs.h"
#include "widgets/booking_list.h"
#include "widgets/list_page.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QScrollBar>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// PageTest supplies the parts shared by page tests, such as controller(), child(), settle() and
// waitLoaded(). The helpers here read the rows behind the local search and date filters, so a
// hidden booking counts as not shown even though it is loaded.
class AllBookingsTest : public PageTest<BookingsController> {
protected:
    void SetUp() override { openPage(QStringLiteral("admin@miravonte.in"), QStringLiteral("/bookings")); }
    BookingsScreen* screen() { return qobject_cast<BookingsScreen*>(router().currentPage()); }
    QStringList shownIds()
    {
        // Settling first lets a caller change a filter and ask for the ids at once. Tests that
        // read a label afterwards rely on this call as well.
        settle();
        return screen()->rows()->ids();
    }
    const AdminBookingModel& shown(const QString& id)
    {
        // The place in shownIds() is also the row, as both come from the same filtered rows. The
        // id must be on show: indexOf() gives -1 for any other, and that leads to no valid row.
        return screen()->rows()->booking(screen()->rows()->index(int(shownIds().indexOf(id)), 0));
    }
    // Clicks a row action ("allBookingConfirm", "allBookingCancel", ...) where it is drawn.
    void clickAction(const QString& id, const QString& action)
    {
        const QRect r = screen()->listPage()->actionRect(int(shownIds().indexOf(id)), action);
        // An empty rectangle means that the row does not offer the action, and the helper stops
        // before clicking elsewhere.
        ASSERT_FALSE(r.isEmpty()) << (id + u' ' + action).toStdString();
        QTest::mouseClick(screen()->listPage()->view()->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Counts the list queries since the last clearRequests(). This tells a filter that reloads
    // from one that only hides loaded rows.
    int queries()
    {
        int n = 0;
        for (const auto& r : emulator().requests())
            if (r.path.endsWith("documents:runQuery")) ++n;
        return n;
    }
    // For chips that reload. The wait is needed because the rows on show right after the click are
    // still those of the previous choice.
    void chip(const QString& name)
    {
        click(child<QWidget>(name));
        waitLoaded();
    }
};

TEST_F(AllBookingsTest, FiltersAcrossDoctorsAndTypes)
{
    EXPECT_EQ(shownIds().size(), 16) << "every appointment with a date, every doctor";
    EXPECT_EQ(child<QLabel>("bookingsCount")->text(), "16 bookings");

    // Status chips reload, also when already chosen; the doctor picker adds its filter.
    emulator().clearRequests();
    chip("bookingsStatus_pending");
    chip("bookingsStatus_pending");
    EXPECT_EQ(queries(), 2);
    EXPECT_EQ(shownIds(), QStringList({"bk_apt_0015", "bk_apt_0013", "bk_apt_0008", "bk_apt_0001"}));
    auto* doctor = child<QComboBox>("bookingsDoctor");
    const int meera = doctor->findData("doc_meera_deshpande");
    // findData() gives -1 for an unknown doctor, and row 0 is "All doctors", so only a result
    // above 0 is a real doctor.
    ASSERT_GT(meera, 0);
    EXPECT_EQ(doctor->itemText(0), "All doctors");
    doctor->setCurrentIndex(meera);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so the
    // test sends it itself.
    emit doctor->activated(meera);
    waitLoaded();
    // The doctor filter adds to the status chip: of the four pending bookings above, one belongs
    // to this doctor.
    EXPECT_EQ(shownIds(), QStringList({"bk_apt_0013"}));
    // A filter on the doctor (the projection names the field too).
    const QString doctorFilter = R"("field":{"fieldPath":"doctorId"})";
    // The latest request is the reload just waited for. The text searched for has no spaces, so it
    // matches only a body written as compact JSON.
    const QString lastQuery = QString::fromUtf8(emulator().requests().last().body);
    EXPECT_TRUE(lastQuery.contains(doctorFilter)) << lastQuery.toStdString();
    // Index 0 stands for all doctors, so the next query has to go out without the filter.
    emit doctor->activated(0);
    waitLoaded();
    EXPECT_FALSE(QString::fromUtf8(emulator().requests().last().body).contains(doctorFilter));
    // Back to every status, as the counts in the table below are out of all sixteen bookings.
    chip("bookingsStatus_all");

    // Search in patient, doctor and id; dates on local days.
    struct Case {
        QString search;
        // An unset date leaves that end of the range open.
        std::optional<QDate> from, to;
        int count;
        QString empty;
    };
    const QDate today = QDate::currentDate();
    // Both ends of the range count: from today to today finds the five bookings of today. From
    // tomorrow on there are five more, which leaves 16 - 5 - 5 = 6 for earlier days. A search of
    // blanks filters nothing. The text for an empty list depends on the cause: a search without a
    // match reads differently from a date range without bookings.
    const Case cases[] = {
        {"farah", {}, {}, 2, ""},
        {"APT_0003", {}, {}, 1, ""},
        {"   ", today, today, 5, ""},
        {"", today.addDays(1), {}, 5, ""},
        {"nobody", {}, {}, 0, "No bookings match your search"},
        {"", today.addDays(30), {}, 0, "No bookings found"},
    };
    // Each case sets the search and both dates, so nothing carries over from the case before; an
    // unset date clears the earlier one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        auto* box = child<QLineEdit>("bookingsSearch");
        box->clear();
        QTest::keyClicks(box, c.search);
        controller()->fromDate.set(c.from);
        controller()->toDate.set(c.to);
        EXPECT_EQ(shownIds().size(), c.count);
        EXPECT_EQ(child<QLabel>("bookingsCount")->text(), QString::number(c.count) + " bookings");
        if (c.count == 0) {
            EXPECT_EQ(child<QLabel>("bookingsEmpty")->text(), c.empty);
        }
    }
    // The last case starts thirty days ahead and would hide every row in the checks that follow.
    controller()->clearDateFilter();
    child<QLineEdit>("bookingsSearch")->clear();

    // Ambulance bookings with a date are listed through the appointment reading.
    QJsonObject amb = emulator().document("bookings", "bk_amb_0001").value();
    // Only the date is added and the other fields stay as they were. The time is in UTC, so the
    // ISO text ends in "Z", as a Firestore timestamp needs.
    amb["date"] = QJsonObject{{"timestampValue", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    emulator().putDocument("bookings", "bk_amb_0001", amb);
    // The document was changed behind the page's back; the chip's reload is what brings it in.
    chip("bookingsType_ambulance");
    EXPECT_TRUE(shownIds().contains("bk_amb_0001"));
    for (const QString& id : shownIds()) EXPECT_TRUE(id.startsWith("bk_amb_")) << id.toStdString();
    EXPECT_EQ(shown("bk_amb_0001").doctorName, "");
    chip("bookingsType_appointment");
    // Still sixteen: the ambulance booking that now has a date does not count as an appointment.
    EXPECT_EQ(shownIds().size(), 16);
}

TEST_F(AllBookingsTest, ConfirmAndRefusedCancelFromARow)
{
    clickAction("bk_apt_0013", "allBookingConfirm");
    settle();
    auto* confirm = root->findChild<ConfirmBookingDialog*>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->findChild<QLabel*>("confirmBookingText")->text(),
              "Confirm appointment for Neha Kapoor with Dr. Meera Deshpande?");
    click(confirm->findChild<QPushButton*>("confirmBookingSubmit"));
    // Waits for the dialog object to be gone from the tree, not just hidden, and settles in each
    // round so that its removal can take place.
    ASSERT_TRUE(waitUntil([&] { settle(); return !root->findChild<BookingDialog*>(); }));
    EXPECT_EQ(emulator().document("bookings", "bk_apt_0013")->value("status").toObject()["stringValue"].toString(), "confirmed");
    // Lets any reload after the write end first, since the next click works out its row from the
    // rows on show.
    waitLoaded();

    // Only this one document fails, so the list itself still loads.
    emulator().setFault("/v1/projects/miravonte-demo/databases/(default)/documents/bookings/bk_apt_0015", {500, 0, {}});
    clickAction("bk_apt_0015", "allBookingCancel");
    settle();
    auto* cancel = root->findChild<CancelBookingDialog*>();
    for (int i = 0; i < 6; ++i) { // the reason chips keep their own width in their rows
        auto* chip = cancel->findChild<QPushButton*>(QStringLiteral("cancelReason_%1").arg(i));
        EXPECT_EQ(chip->width(), chip->sizeHint().width()) << chip->text().toStdString();
    }
    click(cancel->findChild<QPushButton*>("cancelReason_5"));
    click(cancel->findChild<QPushButton*>("cancelBookingSubmit"));
    // The label is in the dialog from the start and hidden until something fails. Its use after
    // the refusal also shows that the dialog stays open.
    auto* error = cancel->findChild<QLabel*>("bookingDialogError");
    ASSERT_TRUE(waitUntil([&] { return !error->isHidden(); }));
    EXPECT_EQ(error->text(), "Could not update booking. Try again.");
    EXPECT_EQ(emulator().document("bookings", "bk_apt_0015")->value("status").toObject()["stringValue"].toString(), "pending");
}

TEST_F(AllBookingsTest, FailedLoadShowsRetry)
{
    // Only the list query fails here, unlike the fault on a single document in the test above.
    emulator().setFault("/v1/projects/miravonte-demo/databases/(default)/documents:runQuery", {500, 0, {}});
    click(child<QToolButton>("bookingsRefresh"));
    waitLoaded();
    EXPECT_EQ(child<QLabel>("bookingsError")->text(), "Could not load bookings. Try refreshing.");
    // isVisibleTo() asks whether the label would show if the page did, so the result does not
    // depend on the window being on screen.
    EXPECT_TRUE(child<QLabel>("bookingsError")->isVisibleTo(router().currentPage()));
    emulator().clearFaults();
    click(child<QPushButton>("bookingsRetry"));
    waitLoaded();
    EXPECT_EQ(shownIds().size(), 16);
}

// A reload keeps the place: the same records change nothing, a changed record is redrawn where
// it is; the scroll position, the current row and a held row stay. A status chip shows the top.
TEST_F(AllBookingsTest, ReloadKeepsThePlace)
{
    BookingFilterProxy* rows = screen()->rows();
    // Checks the model's signals and indexes for as long as the test runs and aborts at the first
    // breach, so the later steps are tested even where they assert nothing about it.
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    RowListView* view = screen()->listPage()->view();
    settle();
    QScrollBar* bar = view->verticalScrollBar();
    // With a shorter range the bar would cut the value 150 down, and the later comparisons would
    // fail for the wrong reason.
    ASSERT_GT(bar->maximum(), 150) << "the rows do not fill the page";
    bar->setValue(150);
    view->setCurrentIndex(rows->index(5, 0));
    const QString current = shownIds().at(5);
    // A persistent index follows its row when others come and go, but turns invalid when the row
    // is removed or the model is reset. It therefore shows whether a reload updates rows in place
    // or builds them anew.
    const QPersistentModelIndex held(rows->index(9, 0));
    const QString heldId = shownIds().at(9);
    // The spies start after the first load, so they count only what the reloads below cause.
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);

    click(child<QToolButton>("bookingsRefresh"));
    waitLoaded();
    EXPECT_EQ(bar->value(), 150);
    EXPECT_EQ(inserted.size() + removed.size(), 0);

    QJsonObject doc = emulator().document("bookings", heldId).value();
    // A new name under the same id: the reload has to match the records by id and change the row's
    // content only.
    doc["patientName"] = QJsonObject{{"stringValue", "Renamed Patient"}};
    emulator().putDocument("bookings", heldId, doc);
    click(child<QToolButton>("bookingsRefresh"));
    waitLoaded();
    EXPECT_EQ(bar->value(), 150);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(inserted.size() + removed.size(), 0);
    EXPECT_EQ(rows->booking(view->currentIndex()).id, current);
    // Still valid and showing the new name: the row was updated where it stands, not removed and
    // added again.
    ASSERT_TRUE(held.isValid());
    EXPECT_EQ(rows->booking(held).patientName, "Renamed Patient");

    // Filters over the loaded rows, down to none and back, under the tester.
    auto* box = child<QLineEdit>("bookingsSearch");
    QTest::keyClicks(box, "nobody");
    EXPECT_TRUE(shownIds().isEmpty());
    box->clear();
    EXPECT_EQ(shownIds().size(), 16);
    // Emptying the list by a search and filling it again has to work by removing and inserting
    // rows, without a reset.
    EXPECT_EQ(resets.size(), 0);

    chip("bookingsStatus_confirmed");
    EXPECT_EQ(bar->value(), 0);
}

} // namespace
