#pragma once

#include "models/admin_booking_model.h"
#include "widgets/color_pane.h"

#include <QWidget>

class BookingsController;
class DateRangeFilter;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

// Every booking of one type across the doctors: search, type and status chips, the doctor
// picker, the date range, and the rows with their actions.
class BookingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit BookingsScreen(QWidget* parent = nullptr);
    BookingsController* controller() const { return controller_; }

private:
    QWidget* buildToolbar();
    void renderToolbar();
    void renderList();
    void renderDoctors();
    void reload();

    BookingsController* controller_;
    QLineEdit* search_;
    QWidget* typeChips_;
    QWidget* statusChips_;
    QComboBox* doctor_;
    QLabel* count_;
    DateRangeFilter* dates_;
    QStackedWidget* list_;
    QVBoxLayout* rows_;
    QLabel* error_;
    QLabel* empty_;
};

// One booking of the list: date and time, avatar, patient over doctor, type, fee, status and
// the actions of its status. Child names end with "_" + the booking id.
class BookingRow : public ColorPane {
    Q_OBJECT
public:
    BookingRow(BookingsController* controller, AdminBookingModel booking, QWidget* parent = nullptr);
    const AdminBookingModel& booking() const { return booking_; }
    // "<patient> with <doctor>": the dialogs' patient line.
    QString patientLine() const;

private:
    BookingsController* controller_;
    AdminBookingModel booking_;
};
