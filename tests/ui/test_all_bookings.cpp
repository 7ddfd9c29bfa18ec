// The all-bookings page against the emulator: bookings of every doctor and of both types,
// the reloading chips and doctor picker, the local filters, and a write from a row.

#include "ui_support.h"

#include "modules/bookings/bookings_controller.h"
#include "modules/bookings/bookings_screen.h"
#include "widgets/booking_dialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace {

class AllBookingsTest : public PageTest<BookingsController> {
protected:
    void SetUp() override { openPage(QStringLiteral("admin@miravonte.in"), QStringLiteral("/bookings")); }
    QStringList shownIds()
    {
        settle();
        QStringList ids;
        for (auto* row : router().currentPage()->findChildren<BookingRow*>())
            if (!row->isHidden()) ids.append(row->booking().id);
        return ids;
    }
    int queries()
    {
        int n = 0;
        for (const auto& r : emulator().requests())
            if (r.path.endsWith("documents:runQuery")) ++n;
        return n;
    }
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
    ASSERT_GT(meera, 0);
    EXPECT_EQ(doctor->itemText(0), "All doctors");
    doctor->setCurrentIndex(meera);
    emit doctor->activated(meera);
    waitLoaded();
    EXPECT_EQ(shownIds(), QStringList({"bk_apt_0013"}));
    const QString lastQuery = QString::fromUtf8(emulator().requests().last().body);
    EXPECT_TRUE(lastQuery.contains("doctorId")) << lastQuery.toStdString();
    emit doctor->activated(0);
    waitLoaded();
    EXPECT_FALSE(QString::fromUtf8(emulator().requests().last().body).contains("doctorId"));
    chip("bookingsStatus_all");

    // Search in patient, doctor and id; dates on local days.
    struct Case {
        QString search;
        std::optional<QDate> from, to;
        int count;
        QString empty;
    };
    const QDate today = QDate::currentDate();
    const Case cases[] = {
        {"farah", {}, {}, 2, ""},
        {"APT_0003", {}, {}, 1, ""},
        {"   ", today, today, 5, ""},
        {"", today.addDays(1), {}, 5, ""},
        {"nobody", {}, {}, 0, "No bookings match your search"},
        {"", today.addDays(30), {}, 0, "No bookings found"},
    };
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
    controller()->clearDateFilter();
    child<QLineEdit>("bookingsSearch")->clear();

    // Ambulance bookings with a date are listed through the appointment reading.
    QJsonObject amb = emulator().document("bookings", "bk_amb_0001").value();
    amb["date"] = QJsonObject{{"timestampValue", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    emulator().putDocument("bookings", "bk_amb_0001", amb);
    chip("bookingsType_ambulance");
    EXPECT_TRUE(shownIds().contains("bk_amb_0001"));
    for (const QString& id : shownIds()) EXPECT_TRUE(id.startsWith("bk_amb_")) << id.toStdString();
    EXPECT_EQ(child<QLabel>("allBookingDoctor_bk_amb_0001")->text(), "");
    chip("bookingsType_appointment");
    EXPECT_EQ(shownIds().size(), 16);
}

TEST_F(AllBookingsTest, ConfirmAndRefusedCancelFromARow)
{
    click(child<QWidget>("allBookingConfirm_bk_apt_0013"));
    settle();
    auto* confirm = root->findChild<ConfirmBookingDialog*>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->findChild<QLabel*>("confirmBookingText")->text(),
              "Confirm appointment for Neha Kapoor with Dr. Meera Deshpande?");
    click(confirm->findChild<QPushButton*>("confirmBookingSubmit"));
    ASSERT_TRUE(waitUntil([&] { settle(); return !root->findChild<BookingDialog*>(); }));
    EXPECT_EQ(emulator().document("bookings", "bk_apt_0013")->value("status").toObject()["stringValue"].toString(), "confirmed");
    waitLoaded();

    emulator().setFault("/v1/projects/miravonte-demo/databases/(default)/documents/bookings/bk_apt_0015", {500, 0, {}});
    click(child<QWidget>("allBookingCancel_bk_apt_0015"));
    settle();
    auto* cancel = root->findChild<CancelBookingDialog*>();
    click(cancel->findChild<QPushButton*>("cancelReason_5"));
    click(cancel->findChild<QPushButton*>("cancelBookingSubmit"));
    auto* error = cancel->findChild<QLabel*>("bookingDialogError");
    ASSERT_TRUE(waitUntil([&] { return !error->isHidden(); }));
    EXPECT_EQ(error->text(), "Could not update booking. Try again.");
    EXPECT_EQ(emulator().document("bookings", "bk_apt_0015")->value("status").toObject()["stringValue"].toString(), "pending");
}

TEST_F(AllBookingsTest, FailedLoadShowsRetry)
{
    emulator().setFault("/v1/projects/miravonte-demo/databases/(default)/documents:runQuery", {500, 0, {}});
    click(child<QToolButton>("bookingsRefresh"));
    waitLoaded();
    EXPECT_EQ(child<QLabel>("bookingsError")->text(), "Could not load bookings. Try refreshing.");
    EXPECT_TRUE(child<QLabel>("bookingsError")->isVisibleTo(router().currentPage()));
    emulator().clearFaults();
    click(child<QPushButton>("bookingsRetry"));
    waitLoaded();
    EXPECT_EQ(shownIds().size(), 16);
}

} // namespace
