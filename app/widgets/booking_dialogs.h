#pragma once

#include "core/state/observable.h"
#include "core/task.h"
#include "models/admin_booking_model.h"
#include "widgets/form_dialog.h"

#include <QDate>
#include <QPointer>
#include <QTime>

#include <functional>
#include <utility>
#include <vector>
#include <optional>

class BusyButton;
class DateButton;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// Runs a dialog's write in its owner's scope (the controller), so that closing the dialog
// does not cancel a write that has been sent.
using LaunchFn = std::function<void(Task<void>)>;

// Base of the booking dialogs: the error line and the save-then-close flow. The write
// completes with an empty text on success, else with the failure text, which the dialog then
// shows while staying open with what was typed.
class BookingDialog : public FormDialog {
    Q_OBJECT
public:
    BookingDialog(const QString& title, LaunchFn launch, QWidget* parent = nullptr);
    bool isBusy() const { return busy_; }

protected:
    void addErrorLine();
    // Busy on, then the write; success closes the dialog and shows the notice (when a title
    // is given).
    void saveThenClose(Task<QString> write, QString noticeTitle, QString noticeText, int noticeKind);
    virtual void render() = 0;

    LaunchFn launch_;
    bool busy_ = false;
    QString error_;
    QLabel* errorLabel_ = nullptr;

private:
    static Task<void> awaitWrite(QPointer<BookingDialog> self, Task<QString> write, QString noticeTitle,
                                 QString noticeText, int noticeKind);
};

// "Confirm booking?": confirms a pending booking.
class ConfirmBookingDialog : public BookingDialog {
    Q_OBJECT
public:
    ConfirmBookingDialog(const AdminBookingModel& booking, const QString& patientLine,
                         std::function<Task<QString>()> confirm, LaunchFn launch, QWidget* parent = nullptr);

protected:
    void render() override;

private:
    std::function<Task<QString>()> confirm_;
    QString patientName_;
    QPushButton* cancel_;
    BusyButton* submit_;
};

// "Cancel booking": a reason from the chips or typed, then the cancellation.
class CancelBookingDialog : public BookingDialog {
    Q_OBJECT
public:
    CancelBookingDialog(const AdminBookingModel& booking, const QString& patientLine,
                        std::function<Task<QString>(QString reason)> cancel, LaunchFn launch,
                        QWidget* parent = nullptr);
    QString reason() const;

protected:
    void render() override;

private:
    std::function<Task<QString>(QString)> cancel_;
    QString patientName_;
    QString selectedChip_;
    QList<QPushButton*> chips_;
    QPlainTextEdit* typed_;
    QPushButton* back_;
    BusyButton* submit_;
};

// "Reschedule booking": a new day and a new time slot; also confirms the booking.
class RescheduleBookingDialog : public BookingDialog {
    Q_OBJECT
public:
    RescheduleBookingDialog(const AdminBookingModel& booking, const QString& patientLine,
                            std::function<Task<QString>(QDate day, QString slot)> reschedule, LaunchFn launch,
                            QWidget* parent = nullptr);
    std::optional<QDate> chosenDate() const { return date_; }
    QString slotText() const { return slot_; }

protected:
    void render() override;

private:
    std::function<Task<QString>(QDate, QString)> reschedule_;
    QString patientName_;
    std::optional<QDate> date_;
    QString slot_;
    QPushButton* dateBox_;
    QPushButton* timeBox_;
    QPushButton* cancel_;
    BusyButton* submit_;
};

// The receptionist's note of a booking.
class NotesDialog : public BookingDialog {
    Q_OBJECT
public:
    NotesDialog(const AdminBookingModel& booking, std::function<Task<QString>(QString text)> save, LaunchFn launch,
                QWidget* parent = nullptr);

protected:
    void render() override;

private:
    std::function<Task<QString>(QString)> save_;
    QPlainTextEdit* text_;
    QPushButton* clear_ = nullptr;
    QPushButton* cancel_;
    BusyButton* submit_;
};

// The date and time pickers: small modal dialogs; `picked` runs only when a value is chosen.
void pickDate(QDate first, QDate initial, QDate last, std::function<void(QDate)> picked);
void pickTime(QTime initial, std::function<void(QTime)> picked, const QString& helpText = QStringLiteral("SELECT TIME"));

// The writes behind a booking's action buttons; `launch` runs a dialog's write in the owner's scope.
struct BookingWrites {
    std::function<Task<QString>(QString id, QString status, std::optional<QString> reason)> updateStatus;
    std::function<Task<QString>(QString id, QDate day, QString slot)> reschedule;
    LaunchFn launch;
};

// The writes of a booking list's controller (its updateStatus, reschedule and run).
template <class Controller>
BookingWrites bookingWritesOf(Controller* controller)
{
    QPointer<Controller> c(controller);
    return {[c](QString id, QString status, std::optional<QString> reason) {
                return c->updateStatus(std::move(id), std::move(status), std::move(reason));
            },
            [c](QString id, QDate day, QString slot) { return c->reschedule(std::move(id), day, std::move(slot)); },
            [c = controller](Task<void> t) { c->run(std::move(t)); }};
}

// Opens the dialog of `action` for `booking` over `patientLine`; its write goes through `writes`.
void openBookingDialog(BookingAction action, const AdminBookingModel& booking, const QString& patientLine,
                       const BookingWrites& writes);

// The status chips of a booking list ("All", "Pending", "Confirmed", "Completed", "Cancelled"),
// `current` selected; each named `prefix` + its status word. A tap reports the chip's value.
class BookingStatusChips : public QWidget {
    Q_OBJECT
public:
    BookingStatusChips(const QString& prefix, const QString& current, std::function<void(const QString&)> pick,
                       QWidget* parent = nullptr);
    void select(const QString& value);

private:
    std::vector<std::pair<QString, class StatusChip*>> chips_;
};

// The date range filter of a booking list: "From date" and "To date" buttons that pick a local
// day, and a clear button shown while a day is set. Named `prefix` + "FromDate", "ToDate" and
// "ClearDates".
class DateRangeFilter : public QObject {
    Q_OBJECT
public:
    using Day = Observable<std::optional<QDate>>;
    // `from` and `to` belong to `holder`: a day picked after it is gone is dropped.
    DateRangeFilter(const QString& prefix, QObject* holder, Day& from, Day& to, QObject* parent);
    // The three controls, in order.
    void addTo(QBoxLayout* row);
    // The buttons' labels and the clear button from the days.
    void render();

private:
    void pick(bool from);

    QPointer<QObject> holder_;
    Day& from_;
    Day& to_;
    DateButton* fromButton_;
    DateButton* toButton_;
    QToolButton* clear_;
};
