/*
 * Provides a frameless modal dialog that paints its own panel and shadow, with a title, a content
 * column and a row of buttons. Subclasses fill content(), register an error label and call
 * addActions(); render() then brings the widgets in line with state_. A press of the main button
 * calls submit(), from where saveThenClose() can start a write that outlives the dialog. On
 * success the dialog closes and emits saved(); on failure it stays open with the error.
 */
#include "widgets/form_dialog.h"

#include "core/errors.h"
#include "core/state/controller.h"
#include "core/state/notifications.h"
#include "core/text.h"
#include "core/theme.h"
#include "widgets/progress_ring.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int kShadow = 18; // margin holding the panel's shadow
} // namespace

QPushButton* dialogTextButton(const QString& label, const QString& name)
{
    auto* b = new QPushButton(label);
    b->setObjectName(name);
    // Without this, Enter in a text field of a QDialog could press the button.
    b->setAutoDefault(false);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

FormDialog::FormDialog(const QString& title, int cornerRadius, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), radius_(cornerRadius)
{
    // The margin around the panel must be see-through for the painted shadow to blend with what
    // lies behind.
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    setWindowTitle(title);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24 + kShadow, 22 + kShadow, 24 + kShadow, 20 + kShadow);
    col->setSpacing(0);
    // Ties the dialog's size to its layout, so it grows and shrinks when the error label or other
    // content appears or goes.
    col->setSizeConstraint(QLayout::SetFixedSize);

    title_ = plainLabel(title);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    title_->setFont(AppTheme::pixelFont(title_->font(), 20, QFont::DemiBold));
    AppTheme::setTextColour(title_, AppTheme::kDarkText);
    col->addWidget(title_);
    col->addSpacing(16);

    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(0);
    col->addLayout(content_);
    col->addSpacing(20);

    actions_ = new QHBoxLayout;
    actions_->setContentsMargins(0, 0, 0, 0);
    actions_->setSpacing(8);
    actions_->addStretch(1);
    col->addLayout(actions_);
}

void FormDialog::addActions(const QString& cancelName, const QString& submitLabel, const QString& submitName)
{
    cancel_ = dialogTextButton(QStringLiteral("Cancel"), cancelName);
    connect(cancel_, &QPushButton::clicked, this, [] { closeTopRoute(); });
    submit_ = new BusyButton(submitLabel);
    submit_->setObjectName(submitName);
    submit_->setAutoDefault(false);
    submit_->setCursor(Qt::PointingHandCursor);
    connect(submit_, &QPushButton::clicked, this, [this] {
        // Set before submit() so that an unchanged error is scrolled into view again; the next
        // render() uses the flag up.
        revealNext_ = true;
        submit();
    });
    actions_->addWidget(cancel_);
    actions_->addWidget(submit_);
}

void FormDialog::render()
{
    if (error_) {
        // Brought into view when it appears, changes, or comes again from a press of submit.
        const bool reveal = !state_.errorText.isEmpty()
                            && (revealNext_ || error_->isHidden() || error_->text() != state_.errorText);
        // Must follow the test above, which compares with the label's old text and visibility.
        setFormError(error_, state_.errorText);
        if (reveal) revealError();
    }
    revealNext_ = false;
    setProperty("busy", state_.saving); // no closing by a click outside while a write runs
    if (cancel_) cancel_->setEnabled(!state_.saving);
    if (submit_) submit_->setBusy(state_.saving);
}

void FormDialog::revealError()
{
    // The error sits under the form: scroll it into view when the form scrolls.
    for (QWidget* w = error_->parentWidget(); w && w != this; w = w->parentWidget()) {
        auto* scroll = qobject_cast<QScrollArea*>(w);
        if (!scroll) continue;
        // The label may have just been shown or changed, so the body is laid out and resized
        // first; otherwise the scroll would aim at its old position.
        if (QWidget* body = scroll->widget(); body && body->layout()) body->layout()->activate();
        if (scroll->widget()) scroll->widget()->adjustSize();
        scroll->ensureWidgetVisible(error_, 0, 12);
        return;
    }
}

void FormDialog::saveThenClose(Controller& owner, Task<void> write, QString noticeTitle, QString noticeText,
                               NoticeKind noticeKind, NoticePosition noticeAt)
{
    // The other overload calls this function before it returns and doesn't store it, so capturing
    // the owner by reference is enough here. The owner then runs the task.
    saveThenClose([&owner](Task<void> t) { owner.run(std::move(t)); }, std::move(write), std::move(noticeTitle),
                  std::move(noticeText), noticeKind, noticeAt);
}

void FormDialog::saveThenClose(const LaunchFn& launch, Task<void> write, QString noticeTitle, QString noticeText,
                               NoticeKind noticeKind, NoticePosition noticeAt)
{
    markSubmitting(state_);
    setProperty("busy", true); // no closing by a click outside while the write runs
    // Shows the busy state before the write is launched, so the buttons are already locked when it
    // starts.
    render();
    launch(awaitWrite(this, std::move(write), std::move(noticeTitle), std::move(noticeText), noticeKind, noticeAt));
}

// Arguments are taken by value so that they live in the coroutine and not in the dialog. self
// turns null if the dialog is deleted during the write, and a hidden dialog counts as closed: it
// gets neither the error nor saved().
Task<void> FormDialog::awaitWrite(QPointer<FormDialog> self, Task<void> write, QString noticeTitle,
                                  QString noticeText, NoticeKind noticeKind, NoticePosition noticeAt)
{
    // Runs in the owner's scope: the dialog may be gone when the write ends.
    try {
        co_await write;
    } catch (...) {
        if (self && !self->isHidden()) {
            markSubmitFailed(self->state_, std::current_exception());
            self->setProperty("busy", false);
            self->render();
        }
        co_return;
    }
    if (self && !self->isHidden()) {
        self->reject();
        // Tested again because code reacting to reject() may have deleted the dialog.
        if (self) emit self->saved();
    }
    // Shown even when the dialog has gone, since the write itself succeeded; an empty title means
    // no notice.
    if (!noticeTitle.isEmpty()) showNotice(noticeTitle, noticeText, noticeKind, noticeAt);
}

void FormDialog::keyPressEvent(QKeyEvent* e)
{
    // Swallows Escape, which QDialog would otherwise take as a reject, closing the form and losing
    // the input.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void FormDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    adjustSize(); // the window that shows it centres it
}

void FormDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    // Soft shadow: rings fading outwards, a little lower than the panel.
    p.setPen(Qt::NoPen);
    const QColor shadow(AppTheme::kDarkText);
    for (int i = kShadow; i > 0; --i) {
        // Rings are filled from the outside in, so their faint alphas add up towards the panel.
        // With kShadow 18, i = 18 gives t = 0 and alpha 0, i = 9 gives alpha 1 and i = 1 gives
        // alpha 4. The first ring with any alpha is i = 12, reaching 12 + 4 = 16 px below the
        // panel, which stays within the 18 px margin.
        const qreal t = 1.0 - qreal(i) / kShadow;
        p.setBrush(QColor(shadow.red(), shadow.green(), shadow.blue(), int(5 * t * t + 0.5)));
        p.drawRoundedRect(panel.adjusted(-i, -i + 4, i, i + 4), radius_ + i, radius_ + i);
    }
    p.setPen(QPen(QColor(AppTheme::kInputBorder), 1));
    p.setBrush(QColor(AppTheme::kWhite));
    // The half pixel inset puts the 1 px border on whole pixels, which keeps it sharp.
    p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

QLabel* formErrorLabel(bool boxed)
{
    auto* label = plainLabel();
    label->setWordWrap(true);
    label->setFont(AppTheme::pixelFont(label->font(), 12));
    if (boxed)
        AppTheme::setBanner(label, AppTheme::Badge::danger);
    else
        AppTheme::setTextColour(label, AppTheme::kDanger);
    // Starts hidden and so takes no room in the form until setFormError() gets a text.
    label->hide();
    return label;
}

void setFormError(QLabel* label, const QString& text)
{
    label->setText(shownText(text));
    // An empty text hides the label again, which gives its space back to the layout.
    label->setVisible(!text.isEmpty());
}
