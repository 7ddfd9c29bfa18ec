/*
 * Lets staff confirm, cancel, reschedule and annotate a booking, and supplies the date and time
 * pickers and the status and date filters for lists. openBookingDialog binds the booking's id into
 * a write; the dialog's submit button starts it and passes the task to saveThenClose with the text
 * of the notice. The booking dialogs copy state_ onto their widgets in render(), which locks the
 * controls during a save, so constructors create the widgets before calling it. Pickers return at
 * once and deliver the choice through a callback that does not run when they are dismissed.
 */
#include "widgets/booking_dialogs.h"

#include "core/clock.h"
#include "core/icons.h"
#include "core/local_time.h"
#include "core/state/notifications.h"
#include "core/state/router.h"
#include "core/text.h"
#include "core/theme.h"
#include "widgets/breakdown_item.h"
#include "widgets/form_pieces.h"
#include "widgets/list_controls.h"
#include "widgets/progress_ring.h"
#include "widgets/status_chips.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using AppTheme::pixelFont;

QPushButton* textButton(const QString& label, const QString& name, QRgb color = AppTheme::kGreyText)
{
    auto* b = new QPushButton(label);
    b->setObjectName(name);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a field could
    // then press one of them.
    b->setAutoDefault(false);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    AppTheme::setButtonTextColour(b, color);
    return b;
}

// Returns a BusyButton rather than a plain button because render() shows a running save on it
// through setBusy().
BusyButton* filledButton(const QString& label, const QString& name, QRgb fill)
{
    auto* b = new BusyButton(label);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    AppTheme::setFilledButton(b, fill);
    return b;
}

// A box drawn as a text input with an icon at its start; a click opens a picker.
QPushButton* pickerBox(const QString& icon, const QString& name)
{
    // Created without text; the dialog's render() writes either the prompt or the chosen value.
    auto* b = new QPushButton(Icons::icon(icon, QColor(AppTheme::kGreyText), AppTheme::kInputIconPx), QString());
    b->setObjectName(name);
    b->setIconSize(QSize(AppTheme::kInputIconPx, AppTheme::kInputIconPx));
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    AppTheme::setInputBox(b);
    return b;
}

// Returns the body and hands its layout out through col. The body has no parent yet, so the caller
// has to add it to the dialog. The fixed width makes long texts wrap instead of widening the
// dialog.
QWidget* fixedBody(int width, QVBoxLayout** col)
{
    auto* body = new QWidget;
    body->setFixedWidth(width);
    *col = new QVBoxLayout(body);
    (*col)->setContentsMargins(0, 0, 0, 0);
    (*col)->setSpacing(8);
    return body;
}

} // namespace

// ---- BookingDialog

BookingDialog::BookingDialog(const QString& title, LaunchFn launch, QWidget* parent)
    : FormDialog(title, 14, parent), launch_(std::move(launch))
{
}

// Creates errorLabel_, which the render() methods pass to setFormError(), so it has to run before
// the first render(). Calling it after the fields puts the message beneath them.
void BookingDialog::addErrorLine()
{
    errorLabel_ = formErrorLabel(true);
    errorLabel_->setObjectName(QStringLiteral("bookingDialogError"));
    content()->addSpacing(8);
    content()->addWidget(errorLabel_);
}

// ---- ConfirmBookingDialog

ConfirmBookingDialog::ConfirmBookingDialog(const AdminBookingModel& booking, const QString& patientLine,
                                           std::function<Task<void>()> confirm, LaunchFn launch, QWidget* parent)
    : BookingDialog(QStringLiteral("Confirm booking?"), std::move(launch), parent), confirm_(std::move(confirm)),
      patientName_(booking.patientName)
{
    setObjectName(QStringLiteral("confirmBookingDialog"));
    // A click outside closes this dialog, as there is no input to lose. The cancel and reschedule
    // dialogs, which hold a choice, do not set the property.
    setProperty("closeOnClickOutside", true);
    QVBoxLayout* col;
    content()->addWidget(fixedBody(380, &col));
    auto* text = wrappedLabel(QStringLiteral("Confirm appointment for ") + patientLine + QStringLiteral("?"), 14,
                         AppTheme::kDarkText);
    text->setObjectName(QStringLiteral("confirmBookingText"));
    col->addWidget(text);
    addErrorLine();
    cancel_ = textButton(QStringLiteral("Cancel"), QStringLiteral("confirmBookingCancel"));
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    submit_ = filledButton(QStringLiteral("Confirm"), QStringLiteral("confirmBookingSubmit"), AppTheme::kSuccess);
    // The write is requested at the click, not when the dialog opens, so opening and leaving the
    // dialog changes nothing.
    connect(submit_, &QPushButton::clicked, this, [this] {
        saveThenClose(launch_, confirm_(), QStringLiteral("Confirmed"),
                      patientName_ + QStringLiteral("'s booking confirmed."), NoticeKind::Success);
    });
    actions()->addWidget(cancel_);
    actions()->addWidget(submit_);
    render();
}

// Leaving is blocked along with submitting while a save runs, so that the Cancel button cannot
// close the dialog before the outcome is known.
void ConfirmBookingDialog::render()
{
    setFormError(errorLabel_, state_.errorText);
    cancel_->setEnabled(!state_.saving);
    submit_->setBusy(state_.saving);
}

// ---- CancelBookingDialog

CancelBookingDialog::CancelBookingDialog(const AdminBookingModel& booking, const QString& patientLine,
                                         std::function<Task<void>(QString)> cancel, LaunchFn launch,
                                         QWidget* parent)
    : BookingDialog(QStringLiteral("Cancel booking"), std::move(launch), parent), cancel_(std::move(cancel)),
      patientName_(booking.patientName)
{
    setObjectName(QStringLiteral("cancelBookingDialog"));
    QVBoxLayout* col;
    content()->addWidget(fixedBody(440, &col));
    col->addWidget(wrappedLabel(QStringLiteral("Cancelling: ") + patientLine, 13, AppTheme::kDarkText));
    col->addSpacing(6);
    col->addWidget(wrappedLabel(QStringLiteral("Select a reason"), 12, AppTheme::kGreyText));
    auto* grid = new QWidget;
    auto* rows = new QVBoxLayout(grid);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    QHBoxLayout* line = nullptr;
    const QStringList& reasons = cancelReasonChoices();
    // Lays the chips out in rows of three: with seven reasons, indexes 0 and 3 and 6 each start a
    // row, giving 3 + 3 + 1. A row gets its stretch when the next one starts, and the last row
    // gets it after the loop. At least one reason is required, since the loop is what creates
    // line.
    for (int i = 0; i < reasons.size(); ++i) {
        if (i % 3 == 0) {
            if (line) line->addStretch(1); // chips keep their own width
            line = new QHBoxLayout;
            line->setSpacing(6);
            rows->addLayout(line);
        }
        auto* chip = new QPushButton(reasons[i]);
        chip->setObjectName(QStringLiteral("cancelReason_%1").arg(i));
        chip->setAutoDefault(false);
        chip->setCursor(Qt::PointingHandCursor);
        // A chip is identified by its reason text, here and in render(), so the reasons have to
        // differ from each other.
        connect(chip, &QPushButton::clicked, this, [this, r = reasons[i]] {
            // The selected chip clears the choice; another one selects it and empties the field.
            if (selectedChip_ == r) {
                selectedChip_.clear();
            } else {
                selectedChip_ = r;
                // Clearing the field can emit textChanged and so run render() from inside this
                // call; selectedChip_ is therefore set first.
                typed_->clear();
            }
            render();
        });
        chips_.append(chip);
        line->addWidget(chip);
    }
    line->addStretch(1);
    col->addWidget(grid);
    col->addSpacing(6);
    col->addWidget(wrappedLabel(QStringLiteral("Or type a custom reason"), 12, AppTheme::kGreyText));
    typed_ = new QPlainTextEdit;
    typed_->setObjectName(QStringLiteral("cancelReasonText"));
    typed_->setPlaceholderText(QStringLiteral("Enter reason..."));
    // Tab moves on to the next control instead of being typed into the reason.
    typed_->setTabChangesFocus(true);
    // Two lines high; a longer reason scrolls.
    typed_->setFixedHeight(2 * typed_->fontMetrics().lineSpacing() + 22);
    // Typing does not clear selectedChip_. It only redraws, and reason() settles which of the two
    // counts.
    connect(typed_, &QPlainTextEdit::textChanged, this, [this] { render(); });
    col->addWidget(typed_);
    addErrorLine();

    back_ = textButton(QStringLiteral("Go back"), QStringLiteral("cancelBookingBack"));
    connect(back_, &QPushButton::clicked, this, [this] { reject(); });
    submit_ = filledButton(QStringLiteral("Cancel booking"), QStringLiteral("cancelBookingSubmit"), AppTheme::kDanger);
    connect(submit_, &QPushButton::clicked, this, [this] {
        // Asks again at the click rather than relying on the disabled button, so neither an empty
        // reason nor a second request during a save gets through.
        const QString r = reason();
        if (r.isEmpty() || state_.saving) return;
        // The Failure kind sets the tone of the notice for a booking that is now cancelled; the
        // text is the one for a cancellation that went through.
        saveThenClose(launch_, cancel_(r), QStringLiteral("Cancelled"),
                      patientName_ + QStringLiteral("'s booking cancelled."), NoticeKind::Failure);
    });
    actions()->addWidget(back_);
    actions()->addWidget(submit_);
    render();
}

// Both the enabling of the submit button and the submission itself use this method, so what
// enables the button is also what is sent.
QString CancelBookingDialog::reason() const { return chosenCancelReason(typed_->toPlainText(), selectedChip_); }

void CancelBookingDialog::render()
{
    for (QPushButton* chip : chips_) {
        // With an empty selectedChip_ no chip that has a text matches, so all are drawn in the
        // neutral colours.
        const bool on = chip->text() == selectedChip_;
        chip->setProperty("selected", on);
        if (on)
            AppTheme::setTint(chip, AppTheme::Badge::danger, AppTheme::Box{12, 4, 10, AppTheme::kDanger});
        else
            AppTheme::setColours(chip, AppTheme::kGreyText, AppTheme::kWhite, AppTheme::Box{12, 4, 10, AppTheme::kInputBorder});
        chip->setEnabled(!state_.saving);
    }
    typed_->setEnabled(!state_.saving);
    setFormError(errorLabel_, state_.errorText);
    back_->setEnabled(!state_.saving);
    submit_->setBusy(state_.saving);
    // Comes after setBusy() and is skipped during a save: a valid reason would otherwise enable
    // the button again while the request is running.
    if (!state_.saving) submit_->setEnabled(!reason().isEmpty());
}

// ---- RescheduleBookingDialog

RescheduleBookingDialog::RescheduleBookingDialog(const AdminBookingModel& booking, const QString& patientLine,
                                                 std::function<Task<void>(QDate, QString)> reschedule,
                                                 LaunchFn launch, QWidget* parent)
    : BookingDialog(QStringLiteral("Reschedule booking"), std::move(launch), parent),
      reschedule_(std::move(reschedule)), patientName_(booking.patientName)
{
    setObjectName(QStringLiteral("rescheduleBookingDialog"));
    QVBoxLayout* col;
    content()->addWidget(fixedBody(380, &col));
    col->addWidget(wrappedLabel(patientLine, 13, AppTheme::kDarkText));
    col->addSpacing(6);
    col->addWidget(wrappedLabel(QStringLiteral("New date"), 12, AppTheme::kGreyText));
    dateBox_ = pickerBox(QStringLiteral("calendar_today"), QStringLiteral("rescheduleDateBox"));
    connect(dateBox_, &QPushButton::clicked, this, [this] {
        // "Today" is the local calendar day, which can differ from the UTC one around midnight. On
        // 10 March 2025 the picker offers 10 March 2025 to 10 March 2026 and starts on 11 March.
        const QDate today = Clock::now().toLocalTime().date();
        QPointer<RescheduleBookingDialog> self(this);
        pickDate(today, today.addDays(1), today.addDays(365), [self](QDate day) {
            // The picker is a dialog of its own, so its answer can arrive after this one was
            // destroyed (self is null) or closed but not yet deleted (it is hidden). Both answers
            // are dropped.
            if (!self || self->isHidden()) return;
            self->date_ = day;
            self->render();
        });
    });
    col->addWidget(dateBox_);
    col->addSpacing(6);
    col->addWidget(wrappedLabel(QStringLiteral("New time slot"), 12, AppTheme::kGreyText));
    timeBox_ = pickerBox(QStringLiteral("schedule"), QStringLiteral("rescheduleTimeBox"));
    connect(timeBox_, &QPushButton::clicked, this, [this] {
        QPointer<RescheduleBookingDialog> self(this);
        const QTime now = Clock::now().toLocalTime().time();
        // Rebuilding the time from hour and minute drops seconds and milliseconds: 14:37:52 is
        // offered as 14:37.
        pickTime(QTime(now.hour(), now.minute()), [self](QTime t) {
            if (!self || self->isHidden()) return;
            // The slot is kept as text, the form in which it is shown and handed to reschedule_;
            // an empty slot_ means that no time was chosen yet.
            self->slot_ = LocalTime::timeText12(t);
            self->render();
        });
    });
    col->addWidget(timeBox_);
    addErrorLine();

    cancel_ = textButton(QStringLiteral("Cancel"), QStringLiteral("rescheduleBookingCancel"));
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    submit_ = filledButton(QStringLiteral("Reschedule"), QStringLiteral("rescheduleBookingSubmit"), AppTheme::kInfo);
    connect(submit_, &QPushButton::clicked, this, [this] {
        // date_ is an optional and is dereferenced in the next statement, so this test is needed
        // even though render() disables the button without a date.
        if (!date_ || slot_.isEmpty() || state_.saving) return;
        saveThenClose(launch_, reschedule_(*date_, slot_), QStringLiteral("Rescheduled"),
                      patientName_ + QStringLiteral("'s booking rescheduled."), NoticeKind::Info);
    });
    actions()->addWidget(cancel_);
    actions()->addWidget(submit_);
    render();
}

void RescheduleBookingDialog::render()
{
    // The locale is fixed so that month names stay English on any system: 5 March 2025 reads "5
    // Mar 2025".
    dateBox_->setText(date_ ? QLocale(QLocale::English, QLocale::UnitedStates).toString(*date_, QStringLiteral("d MMM yyyy"))
                            : QStringLiteral("Select new date"));
    timeBox_->setText(slot_.isEmpty() ? QStringLiteral("Select new time") : slot_);
    dateBox_->setEnabled(!state_.saving);
    timeBox_->setEnabled(!state_.saving);
    setFormError(errorLabel_, state_.errorText);
    cancel_->setEnabled(!state_.saving);
    submit_->setBusy(state_.saving);
    // Date and time are both required. As in the cancel dialog, this follows setBusy() and is left
    // out during a save.
    if (!state_.saving) submit_->setEnabled(date_.has_value() && !slot_.isEmpty());
}

// ---- NotesDialog

NotesDialog::NotesDialog(const AdminBookingModel& booking, std::function<Task<void>(QString)> save,
                         LaunchFn launch, QWidget* parent)
    : BookingDialog(QStringLiteral("Note — ") + booking.patientName, std::move(launch), parent), save_(std::move(save))
{
    setObjectName(QStringLiteral("notesDialog"));
    setProperty("closeOnClickOutside", true);
    QVBoxLayout* col;
    content()->addWidget(fixedBody(420, &col));
    col->addWidget(wrappedLabel(QStringLiteral("Receptionist-only note. Not visible to the doctor or patient."), 12, AppTheme::kGreyText));
    text_ = new QPlainTextEdit;
    // A booking without a note opens with an empty editor.
    setEditorText(text_, booking.receptionistNotes.value_or(QString()));
    text_->setObjectName(QStringLiteral("noteText"));
    text_->setPlaceholderText(QStringLiteral("e.g. Patient prefers morning slots. Call 30 mins before."));
    // Four text lines plus 16 pixels for frame and margins; a longer note scrolls.
    text_->setFixedHeight(text_->fontMetrics().lineSpacing() * 4 + 16);
    text_->setTabChangesFocus(true);
    col->addWidget(text_);
    addErrorLine();

    // The button exists only for a booking that already has a note. Otherwise clear_ stays null,
    // which is why render() tests it.
    if (booking.hasNote()) {
        clear_ = textButton(QStringLiteral("Clear note"), QStringLiteral("noteClear"), AppTheme::kDanger);
        connect(clear_, &QPushButton::clicked, this, [this] {
            // Clearing is a save of the empty string, whatever the editor holds at that moment.
            // Title and message of the notice are empty here, unlike for a saved note.
            saveThenClose(launch_, save_(QString()), QString(), QString());
        });
        actions()->addWidget(clear_);
    }
    cancel_ = textButton(QStringLiteral("Cancel"), QStringLiteral("noteCancel"));
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    submit_ = filledButton(QStringLiteral("Save note"), QStringLiteral("noteSave"), AppTheme::kWarning);
    connect(submit_, &QPushButton::clicked, this, [this] {
        // Trimming turns a note of blanks into an empty one, which is then saved like a cleared
        // note. There is no check for empty text, so emptying the editor and saving is another way
        // to remove a note.
        saveThenClose(launch_, save_(text_->toPlainText().trimmed()), QStringLiteral("Note saved"),
                      QStringLiteral("Receptionist note updated."), NoticeKind::Success);
    });
    actions()->addWidget(cancel_);
    actions()->addWidget(submit_);
    text_->setFocus();
    render();
}

void NotesDialog::render()
{
    setFormError(errorLabel_, state_.errorText);
    // Read-only rather than disabled, so the text can still be read and selected during the save.
    text_->setReadOnly(state_.saving);
    if (clear_) clear_->setEnabled(!state_.saving);
    cancel_->setEnabled(!state_.saving);
    submit_->setBusy(state_.saving);
}

// ---- pickers

namespace {

// The shared shell of both pickers: it takes a ready input field, adds it to the dialog and runs
// ok when the choice is accepted. The prefix keeps the object names apart, for example
// "datePickerOk" and "timePickerOk".
class PickerDialog : public FormDialog {
public:
    // `helpText` heads the picker in small grey capitals, as the toolkit's pickers do.
    PickerDialog(const QString& helpText, QWidget* field, const QString& prefix, std::function<void()> ok)
        : FormDialog(helpText, 14)
    {
        setObjectName(prefix + QStringLiteral("Dialog"));
        titleLabel()->setObjectName(prefix + QStringLiteral("Help"));
        titleLabel()->setFont(AppTheme::pixelFont(titleLabel()->font(), 11, QFont::DemiBold));
        AppTheme::setTextColour(titleLabel(), AppTheme::kGreyText);
        setProperty("closeOnClickOutside", true); // dismissing a picker picks nothing
        content()->addWidget(field);
        auto* cancel = textButton(QStringLiteral("Cancel"), prefix + QStringLiteral("Cancel"));
        connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
        auto* okButton = filledButton(QStringLiteral("OK"), prefix + QStringLiteral("Ok"), AppTheme::kSeed);
        connect(okButton, &QPushButton::clicked, this, [this, ok = std::move(ok)] {
            // Runs before accept() because ok reads the field, which belongs to this dialog and
            // may go away with it once it closes.
            ok();
            accept();
        });
        actions()->addWidget(cancel);
        actions()->addWidget(okButton);
    }
};

} // namespace

// Mind the argument order: the preselected day stands between the two limits. The limits are
// inclusive, so first and last can both be picked.
void pickDate(QDate first, QDate initial, QDate last, std::function<void(QDate)> picked)
{
    auto* calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    calendar->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(initial);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    AppTheme::setCalendarLook(calendar);
    QPointer<QCalendarWidget> cal(calendar);
    Router::instance().showDialog(new PickerDialog(QStringLiteral("SELECT DATE"), calendar, QStringLiteral("datePicker"),
                                                   [cal, picked = std::move(picked)] {
                                                       // The lambda holds the calendar by QPointer, as the
                                                       // dialog owns it; if it is already gone, nothing is
                                                       // reported.
                                                       if (cal) picked(cal->selectedDate());
                                                   }));
}

// Works like pickDate, without limits on the time. The caller's helpText becomes the heading.
void pickTime(QTime initial, std::function<void(QTime)> picked, const QString& helpText)
{
    auto* edit = new QTimeEdit(initial);
    edit->setObjectName(QStringLiteral("timePickerEdit"));
    edit->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // Twelve-hour display only: 14:05 is shown as "2:05 PM", while time() still returns 14:05.
    edit->setDisplayFormat(QStringLiteral("h:mm AP"));
    edit->setFixedWidth(200);
    QPointer<QTimeEdit> field(edit);
    Router::instance().showDialog(new PickerDialog(helpText, edit, QStringLiteral("timePicker"),
                                                   [field, picked = std::move(picked)] {
                                                       if (field) picked(field->time());
                                                   }));
}

void openBookingDialog(BookingAction action, const AdminBookingModel& booking, const QString& patientLine,
                       const BookingWrites& writes)
{
    // The dialog outlives this call, so its write captures copies of the id and of writes, not the
    // references passed in.
    const QString id = booking.id;
    switch (action) {
    // Confirming and cancelling share updateStatus and differ in the status text and the reason:
    // none here, the chosen one for a cancellation.
    case BookingAction::Confirm:
        Router::instance().showDialog(new ConfirmBookingDialog(
            booking, patientLine,
            [writes, id]() -> Task<void> { return writes.updateStatus(id, QStringLiteral("confirmed"), std::nullopt); },
            writes.launch));
        break;
    // Rescheduling has a write of its own that takes day and slot; no status is passed along.
    case BookingAction::Reschedule:
        Router::instance().showDialog(new RescheduleBookingDialog(
            booking, patientLine,
            [writes, id](QDate day, QString slot) -> Task<void> { return writes.reschedule(id, day, slot); },
            writes.launch));
        break;
    case BookingAction::Cancel:
        Router::instance().showDialog(new CancelBookingDialog(
            booking, patientLine,
            [writes, id](QString reason) -> Task<void> {
                return writes.updateStatus(id, QStringLiteral("cancelled"), reason);
            },
            writes.launch));
        break;
    }
}

// Builds one chip per status, with "all" first, and highlights the one equal to current. A click
// only reports its value through pick; moving the highlight is left to select(), so the owner
// decides whether the choice takes effect.
BookingStatusChips::BookingStatusChips(const QString& prefix, const QString& current,
                                       std::function<void(const QString&)> pick, QWidget* parent)
    : QWidget(parent)
{
    static const QStringList kStatuses{QStringLiteral("all"), QStringLiteral("pending"), QStringLiteral("confirmed"),
                                       QStringLiteral("completed"), QStringLiteral("cancelled")};
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const QString& value : kStatuses) {
        const QString label = value == QLatin1String("all") ? QStringLiteral("All") : capitalizeFirst(value);
        auto* chip = new StatusChip(label, current == value, this);
        chip->setObjectName(prefix + value);
        // Each chip keeps its own copy of pick and of its value, since both arguments end with the
        // constructor or the loop.
        connect(chip, &QAbstractButton::clicked, this, [pick, value] { pick(value); });
        row->addWidget(chip);
        chips_.emplace_back(value, chip);
    }
}

void BookingStatusChips::select(const QString& value)
{
    // Visits every chip, so the previous highlight goes out as the new one comes on. A value
    // outside the list leaves none highlighted.
    for (const auto& [v, chip] : chips_) chip->setSelected(v == value);
}

// ---- DateRangeFilter

DateRangeFilter::DateRangeFilter(const QString& prefix, QObject* holder, Day& from, Day& to, QObject* parent)
    : QObject(parent), holder_(holder), from_(from), to_(to)
{
    // The three buttons are created without a parent; addTo() has to place them in a row before
    // they appear in a page.
    fromButton_ = new DateButton(QStringLiteral("From date"));
    fromButton_->setObjectName(prefix + QStringLiteral("FromDate"));
    connect(fromButton_, &DateButton::clicked, this, [this] { pick(true); });
    toButton_ = new DateButton(QStringLiteral("To date"));
    toButton_->setObjectName(prefix + QStringLiteral("ToDate"));
    connect(toButton_, &DateButton::clicked, this, [this] { pick(false); });
    clear_ = new QToolButton;
    clear_->setObjectName(prefix + QStringLiteral("ClearDates"));
    clear_->setIcon(Icons::icon(QStringLiteral("close"), QColor(AppTheme::kGreyText), 18));
    clear_->setToolTip(QStringLiteral("Clear dates"));
    clear_->setAutoRaise(true);
    connect(clear_, &QToolButton::clicked, this, [this] {
        // Only the dates change here. The labels and this button's visibility follow when render()
        // runs.
        from_.set(std::nullopt);
        to_.set(std::nullopt);
    });
}

// The widget that carries the row becomes the parent of the buttons, so they live and die with the
// page rather than with this filter object.
void DateRangeFilter::addTo(QBoxLayout* row)
{
    row->addWidget(fromButton_);
    row->addWidget(toButton_);
    row->addWidget(clear_);
}

void DateRangeFilter::render()
{
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const auto from = from_(), to = to_();
    // The year is left out to keep the button short: 5 March 2025 and 5 March 2026 both read "5
    // Mar".
    fromButton_->setLabel(from ? en.toString(*from, QStringLiteral("d MMM")) : QStringLiteral("From date"));
    toButton_->setLabel(to ? en.toString(*to, QStringLiteral("d MMM")) : QStringLiteral("To date"));
    // One chosen date is enough to offer clearing; with neither set there is nothing to clear.
    clear_->setVisible(from || to);
}

// One routine serves both ends: from tells which date is preselected and which one is written.
void DateRangeFilter::pick(bool from)
{
    const QDate today = Clock::now().toLocalTime().date();
    const auto current = from ? from_() : to_();
    // The calendar opens on the date already chosen, or on today if there is none, and reaches
    // from 1 January 2024 to 365 days ahead.
    pickDate(QDate(2024, 1, 1), current.value_or(today), today.addDays(365),
             [holder = holder_, day = from ? &from_ : &to_](QDate picked) {
                 if (holder) day->set(picked);
             });
}
