#pragma once

#include "core/state/observable.h"
#include "models/admin_booking_model.h"
#include "widgets/color_pane.h"

#include <QWidget>

class DateRangeFilter;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class ReceptionController;

// The receptionist's desk for the linked doctor: the Today tab (status breakdown and today's
// appointments) and the All bookings tab (search, status chips, date range).
class ReceptionScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReceptionScreen(QString startTab = QStringLiteral("today"), QWidget* parent = nullptr);

    Observable<QString> tab; // "today" or "all"
    ReceptionController* controller() const { return controller_; }

private:
    QWidget* buildBlockedState();
    QWidget* buildHeader();
    QWidget* buildBody();
    QWidget* buildTodayView();
    QWidget* buildAllView();
    void renderHeader();
    void renderBody();
    void renderToday();
    void renderAll();
    void renderAllToolbar();

    ReceptionController* controller_;
    QWidget* header_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* breakdown_ = nullptr;
    QVBoxLayout* todayRows_ = nullptr;
    QStackedWidget* todayList_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* count_ = nullptr;
    QWidget* chips_ = nullptr;
    DateRangeFilter* dates_ = nullptr;
    QVBoxLayout* allRows_ = nullptr;
    QStackedWidget* allList_ = nullptr;
    QLabel* allEmpty_ = nullptr;
};

// One appointment of the desk: date and time, avatar, patient with type and phone, fee,
// status, the actions of its status and the note button; the note under it. Child names end
// with "_" + the booking id.
class ReceptionBookingRow : public ColorPane {
    Q_OBJECT
public:
    ReceptionBookingRow(ReceptionController* controller, AdminBookingModel booking, QWidget* parent = nullptr);
    const AdminBookingModel& booking() const { return booking_; }

private:
    void showPhone();

    ReceptionController* controller_;
    AdminBookingModel booking_;
    QWidget* phoneLine_;
    QLabel* phone_;
};
