/*
 * Shows the doctor settings as one of three pages in a stack: a loading ring, a message with or
 * without Retry, or the form. Widgets pass edits to the controller, whose observables call back
 * into `render`, which picks the page and builds a new form from the current values. An error that
 * arrives while the form is showing is put into its label without a rebuild. Values that must
 * survive a rebuild therefore live in the controller, not in the widgets.
 */
#include "modules/doctor_settings/doctor_settings_screen.h"

#include "core/clock.h"
#include "core/icons.h"
#include "core/local_time.h"
#include "core/state/registry.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/doctor_settings/doctor_settings_controller.h"
#include "widgets/admin_scaffold.h"
#include "widgets/booking_dialogs.h"
#include "widgets/color_pane.h"
#include "widgets/flow_layout.h"
#include "widgets/form_dialog.h"
#include "widgets/form_pieces.h"
#include "widgets/list_controls.h"
#include "widgets/photo_avatar.h"
#include "widgets/progress_ring.h"
#include "widgets/scrolling.h"
#include "widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using AppTheme::pixelFont;

// The values are stack positions and must follow the order of the addWidget calls in the
// constructor. The form is selected by pointer instead, because during a rebuild the new one
// stands at position 3 until the old one is removed.
enum Page { Loading = 0, Message = 1, Form = 2 };

// Returns the pane and hands back its column through `col`, with the caption already in it, for
// the caller to fill.
QWidget* card(const QString& caption, QVBoxLayout** col)
{
    auto* c = new ColorPane(QColor(AppTheme::kWhite), 12);
    c->setBorder(QColor(AppTheme::kInputBorder), 1);
    *col = new QVBoxLayout(c);
    (*col)->setContentsMargins(20, 16, 20, 16);
    (*col)->setSpacing(10);
    (*col)->addWidget(sectionTitle(caption));
    return c;
}

// A removable time chip.
QWidget* timeChip(const QString& text, QRgb fill, QRgb color, const QString& name, std::function<void()> remove)
{
    auto* chip = new ColorPane(QColor(fill), 14);
    chip->setObjectName(name);
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(12, 4, 6, 4);
    row->setSpacing(4);
    row->addWidget(wrappedLabel(text, 12, color, QFont::Medium));
    auto* x = new QToolButton;
    x->setObjectName(name + QStringLiteral("_remove"));
    x->setIcon(Icons::icon(QStringLiteral("close"), QColor(color), 14));
    x->setAutoRaise(true);
    // The click is tied to the chip, so the stored callback cannot run once the chip is gone.
    QObject::connect(x, &QToolButton::clicked, chip, [remove = std::move(remove)] { remove(); });
    row->addWidget(x);
    return chip;
}

} // namespace

// The loading and message pages are built once and kept; only the form is replaced. They must be
// in the stack before `render` runs, since it looks the message label up by name.
DoctorSettingsScreen::DoctorSettingsScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("doctorSettingsScreen"));
    controller_ = &Registry::instance().put<DoctorSettingsController>([] { return new DoctorSettingsController; });
    body_ = new QStackedWidget;
    auto* loading = new QWidget;
    auto* loadingBox = new QVBoxLayout(loading);
    auto* ring = new ProgressRing(36, 3.5, QColor(AppTheme::kSeed));
    ring->setObjectName(QStringLiteral("settingsLoading"));
    loadingBox->addWidget(ring, 0, Qt::AlignCenter);
    body_->addWidget(loading);
    auto* messagePage = new QWidget;
    auto* messageBox = new QVBoxLayout(messagePage);
    messageBox->addStretch(1);
    auto* message = wrappedLabel(QString(), 14, AppTheme::kGreyText);
    message->setObjectName(QStringLiteral("settingsMessage"));
    message->setAlignment(Qt::AlignCenter);
    messageBox->addWidget(message);
    messageBox->addSpacing(12);
    retry_ = new QPushButton(QStringLiteral("Retry"));
    retry_->setObjectName(QStringLiteral("settingsRetry"));
    retry_->setCursor(Qt::PointingHandCursor);
    // The task is launched in the controller's scope, not tied to this button or page.
    connect(retry_, &QPushButton::clicked, this, [this] { controller_->run(controller_->loadDoctor()); });
    messageBox->addWidget(retry_, 0, Qt::AlignHCenter);
    messageBox->addStretch(1);
    body_->addWidget(messagePage);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new AdminScaffold(QStringLiteral("doctor_settings"), QStringLiteral("Doctor settings"), body_));

    // `feeText` has no listener here: the field already shows what was typed, and a rebuild for
    // each key would replace the field under the cursor.
    controller_->isLoading.listen(this, [this](bool) { render(); });
    controller_->doctor.listen(this, [this](const auto&) { render(); });
    controller_->slotTimes.listen(this, [this](const auto&) { render(); });
    controller_->breakTimes.listen(this, [this](const auto&) { render(); });
    controller_->onLeave.listen(this, [this](bool) { render(); });
    controller_->isSaving.listen(this, [this](bool) { render(); });
    controller_->errorText.listen(this, [this](const QString& text) {
        // Shown in place on the form, so that typing in the fee field keeps its focus.
        QLabel* shown = form_ && body_->currentWidget() == form_ ? form_->findChild<QLabel*>(QStringLiteral("settingsError")) : nullptr;
        // The label exists only in the form. On the other pages `render` runs instead, so that the
        // message page can pick up the new text.
        if (shown) setFormError(shown, text);
        else render();
    });
    controller_->successText.listen(this, [this](const QString&) { render(); });
    render();
}

// The order of the tests matters: loading hides everything else, a missing link is reported before
// a missing doctor, and buildForm is reached only when `doctor` holds a value, which it
// dereferences without a check.
void DoctorSettingsScreen::render()
{
    auto* message = body_->findChild<QLabel*>(QStringLiteral("settingsMessage"));
    if (controller_->isLoading()) {
        body_->setCurrentIndex(Loading);
        return;
    }
    if (!controller_->hasLinkedDoctor()) {
        message->setText(QStringLiteral("No doctor assigned yet. Contact your administrator."));
        // Loading again would not help here, as loadDoctor returns at once without a linked
        // doctor.
        retry_->hide();
        body_->setCurrentIndex(Message);
        return;
    }
    // This is reached when no load has succeeded yet. After one success a failed reload falls
    // through to the form, which shows the error itself.
    if (!controller_->doctor()) {
        message->setText(controller_->errorText().isEmpty() ? QStringLiteral("Could not load doctor settings.")
                                                           : controller_->errorText());
        AppTheme::setTextColour(message, AppTheme::kDanger);
        retry_->show();
        body_->setCurrentIndex(Message);
        return;
    }
    // The form is rebuilt from the controller; the fee field keeps its focus and text.
    QWidget* old = form_;
    form_ = buildForm();
    body_->addWidget(form_);
    // The new form becomes current before the old one is taken out; removing the current page
    // first would make the stack jump to another page in between.
    body_->setCurrentWidget(form_);
    if (old) {
        body_->removeWidget(old);
        // removeWidget neither hides nor deletes the old form, which stays a child of the stack.
        old->hide();
        // The rebuild often starts in a signal from inside the old form, such as a chip's remove
        // button or the leave switch. Deleting it at once would destroy the sender while its
        // handler is still running.
        old->deleteLater();
    }
}

// Builds the whole form from the controller's current values and returns its scroll area; `render`
// puts it into the stack. Needs a loaded doctor.
QWidget* DoctorSettingsScreen::buildForm()
{
    const DoctorModel& d = *controller_->doctor();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    setSeeThrough(scroll);
    setThinScrollBars(scroll);
    auto* box = new QWidget;
    box->setMaximumWidth(720);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(24, 20, 24, 24);
    col->setSpacing(16);
    scroll->setWidget(box);
    box->setAutoFillBackground(false);

    auto* profile = new ColorPane(QColor(AppTheme::kWhite), 12);
    profile->setBorder(QColor(AppTheme::kInputBorder), 1);
    auto* profileRow = new QHBoxLayout(profile);
    profileRow->setContentsMargins(20, 16, 20, 16);
    QColor fill(AppTheme::kSeed);
    fill.setAlphaF(0.12);
    auto* avatar = new PhotoAvatar(d.photoUrl.value_or(QString()), initialsOf(d.name, QStringLiteral("D"), 1), 48, fill,
                                   QColor(AppTheme::kSeed), 18);
    avatar->setObjectName(QStringLiteral("settingsDoctorAvatar"));
    profileRow->addWidget(avatar);
    auto* names = new QVBoxLayout;
    auto* name = wrappedLabel(d.name, 16, AppTheme::kDarkText, QFont::DemiBold);
    name->setObjectName(QStringLiteral("settingsDoctorName"));
    names->addWidget(name);
    names->addWidget(wrappedLabel(d.specialty + QStringLiteral(" • ") + d.customUID, 12, AppTheme::kGreyText));
    profileRow->addLayout(names, 1);
    col->addWidget(profile);

    // Each call of `card` points `c` at a new column, so a card's rows must be added before the
    // next card is made.
    QVBoxLayout* c;
    col->addWidget(card(QStringLiteral("Availability status"), &c));
    auto* leaveRow = new QHBoxLayout;
    auto* leave = new ToggleSwitch(controller_->onLeave(), QColor(AppTheme::kWarning));
    leave->setObjectName(QStringLiteral("settingsOnLeave"));
    // Setting the observable triggers a rebuild, which is how the sentence beside the switch
    // changes with it.
    connect(leave, &ToggleSwitch::turned, this, [this](bool on) { controller_->onLeave.set(on); });
    leaveRow->addWidget(leave);
    leaveRow->addWidget(controller_->onLeave()
                            ? wrappedLabel(QStringLiteral("Doctor is marked ON LEAVE — new bookings should be paused."), 13,
                                        AppTheme::kWarning)
                            : wrappedLabel(QStringLiteral("Doctor is available for bookings."), 13, AppTheme::kSuccess),
                        1);
    c->addLayout(leaveRow);

    col->addWidget(card(QStringLiteral("Consultation fee"), &c));
    auto* fee = wholeLineEdit(controller_->feeText());
    fee->setObjectName(QStringLiteral("settingsFee"));
    fee->setMaximumWidth(240);
    // The prefix "₹ " stands in the field's left padding (1 px border, 12 px padding), before the text.
    auto* rupee = plainLabel(QStringLiteral("\u20B9 "));
    rupee->setObjectName(QStringLiteral("settingsFeePrefix"));
    // A click on the prefix goes through to the field, so it still places the cursor there.
    rupee->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* prefixRow = new QHBoxLayout(fee);
    prefixRow->setContentsMargins(13, 0, 0, 0);
    prefixRow->addWidget(rupee);
    prefixRow->addStretch(1);
    // Moves the typed text right by the width of the prefix. With a prefix 14 px wide, the text
    // starts at 1 + 12 + 14 = 27 px, just after it.
    fee->setTextMargins(rupee->sizeHint().width(), 0, 0, 0);
    // Connected after the field got its first text, so building the form does not count as an
    // edit.
    connect(fee, &QLineEdit::textChanged, this, [this](const QString& t) { controller_->setFeeText(t); });
    c->addWidget(fee);

    // Adds one card of time chips with an add button; slots and breaks differ only in the
    // arguments. It captures by reference, which holds because it is called only within this
    // method. The click handlers inside outlive the method and so capture by value.
    const auto timeCard = [&](const QString& caption, const QStringList& times, const QString& none, QRgb chipFill,
                              QRgb chipText, const QString& prefix, const QString& addLabel, bool isSlot) {
        QVBoxLayout* cc;
        col->addWidget(card(caption, &cc));
        if (times.isEmpty()) {
            cc->addWidget(wrappedLabel(none, 13, AppTheme::kGreyText));
        } else {
            auto* chips = new QWidget;
            auto* flow = new FlowLayout(chips, 8, 8);
            for (int i = 0; i < times.size(); ++i) {
                const QString t = times[i];
                // The position makes the name unique even for equal texts: the chips are
                // "settingsSlot0", "settingsSlot1" and so on, each with a "_remove" button.
                flow->addWidget(timeChip(t, chipFill, chipText, prefix + QString::number(i), [this, t, isSlot] {
                    isSlot ? controller_->removeSlot(t) : controller_->removeBreak(t);
                }));
            }
            cc->addWidget(chips);
        }
        auto* add = new QPushButton(Icons::icon(QStringLiteral("schedule"), QColor(chipText), 16), addLabel);
        add->setObjectName(prefix + QStringLiteral("Add"));
        add->setFlat(true);
        AppTheme::setButtonTextColour(add, chipText);
        connect(add, &QPushButton::clicked, this, [this, isSlot] {
            // The picker calls back later, when the controller may be gone. The guarded pointer
            // turns null then, and the callback captures neither the screen nor the form, which
            // may have been rebuilt meanwhile.
            QPointer<DoctorSettingsController> ctl(controller_);
            const QTime now = Clock::now().toLocalTime().time();
            // Drops the seconds, so at 14:37:52 the picker opens at 14:37.
            pickTime(
                QTime(now.hour(), now.minute()),
                [ctl, isSlot](QTime t) {
                    if (!ctl) return;
                    const QString text = LocalTime::timeText12(t);
                    // A time that is already listed is ignored by the controller, so picking it
                    // again changes nothing.
                    isSlot ? ctl->addSlot(text) : ctl->addBreak(text);
                },
                isSlot ? QStringLiteral("SELECT AVAILABLE SLOT") : QStringLiteral("SELECT BREAK TIME"));
        });
        cc->addWidget(add, 0, Qt::AlignLeft);
    };
    timeCard(QStringLiteral("Available slots"), controller_->slotTimes(), QStringLiteral("No slots added yet."),
             AppTheme::kIndigoFill, AppTheme::kSeed, QStringLiteral("settingsSlot"), QStringLiteral("Add slot"), true);
    timeCard(QStringLiteral("Break times"), controller_->breakTimes(), QStringLiteral("No breaks added yet."),
             AppTheme::kWarningFill, AppTheme::kWarning, QStringLiteral("settingsBreak"), QStringLiteral("Add break"), false);

    auto* error = formErrorLabel(true);
    error->setObjectName(QStringLiteral("settingsError"));
    // A new form starts with an empty label, so an error that is still set must be put in again on
    // each build.
    setFormError(error, controller_->errorText());
    col->addWidget(error);
    // The banner is present only in a form built while there is a success text; save clears that
    // text when it starts, and the rebuild drops the banner.
    if (!controller_->successText().isEmpty()) {
        auto* ok = wrappedLabel(controller_->successText(), 12, AppTheme::kSuccess);
        ok->setObjectName(QStringLiteral("settingsSuccess"));
        AppTheme::setBanner(ok, AppTheme::Badge::done);
        col->addWidget(ok);
    }
    auto* save = new BusyButton(QStringLiteral("Save changes"));
    save->setObjectName(QStringLiteral("settingsSave"));
    // The busy look comes from the controller, so it carries over when the form is rebuilt during
    // a save.
    save->setBusy(controller_->isSaving());
    connect(save, &QPushButton::clicked, this, [this] { controller_->run(controller_->save()); });
    col->addWidget(save, 0, Qt::AlignLeft);
    col->addStretch(1);
    return scroll;
}
