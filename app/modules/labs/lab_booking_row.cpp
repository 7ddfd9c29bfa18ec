/*
 * Draws one lab booking as a row of fixed height and lets staff move it on: to the next status,
 * through a report upload, or to cancellation by way of a dialog that asks for the reason. The
 * buttons are chosen once, in the constructor, from the status that LabStatus::next() gives.
 * Writes run on the controller, and whether an upload is running is read from its uploadingIds,
 * not kept in the row. A row may be destroyed while a file dialog or an upload is still open, so
 * that path works on copies and a guarded controller pointer.
 */
#include "modules/labs/lab_booking_row.h"

#include "core/errors.h"
#include "core/icons.h"
#include "core/state/notifications.h"
#include "core/state/router.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/labs/labs_controller.h"
#include "services/url_launcher.h"
#include "widgets/form_pieces.h"
#include "widgets/list_controls.h"
#include "widgets/progress_ring.h"
#include "widgets/directory_form.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

using AppTheme::pixelFont;

// Returning a reference to the static lets one function serve both the reader and the setter. The
// function starts empty, which tests as false and leaves the real file dialog in use.
std::function<QString()>& pickerOverride()
{
    static std::function<QString()> pick;
    return pick;
}

// Statuses not named here, including an empty or unknown one, get the waiting colours.
// "report_ready" and "completed" share one tint.
AppTheme::Tint statusTint(const QString& status)
{
    if (status == QLatin1String("confirmed")) return AppTheme::Badge::info;
    if (status == QLatin1String("sample_collected")) return AppTheme::Badge::inProgress;
    if (status == QLatin1String("report_ready") || status == QLatin1String("completed")) return AppTheme::Badge::done;
    if (status == QLatin1String("cancelled")) return AppTheme::Badge::danger;
    return AppTheme::Badge::waiting;
}

// A free coroutine with parameters taken by value, so it reads nothing from the row and can finish
// after the row is gone. The early return in the handler keeps the success notice for uploads that
// did succeed.
Task<void> upload(LabsController* c, QString id, QString path, QString patient)
{
    try {
        co_await c->uploadReport(id, path);
    } catch (...) {
        showNotice(QStringLiteral("Upload failed"), errorText(std::current_exception()), NoticeKind::Failure);
        co_return;
    }
    showNotice(QStringLiteral("Report uploaded"), QStringLiteral("Report linked to ") + patient + u'.',
               NoticeKind::Success);
}

// The row's main buttons are a size smaller than a form's.
void compact(QPushButton* b)
{
    b->setFont(pixelFont(b->font(), 12, QFont::Medium));
    AppTheme::setPadding(b, 5, 12);
}

QLabel* grey(const QString& text, int px)
{
    auto* label = plainLabel(text);
    label->setFont(pixelFont(label->font(), px));
    AppTheme::setTextColour(label, AppTheme::kGreyText);
    return label;
}

} // namespace

QString pickReportFile(QWidget* window)
{
    // A picker that has been set replaces the dialog entirely, and `window` is then not used.
    if (pickerOverride()) return pickerOverride()();
    return QFileDialog::getOpenFileName(window, QString(), QString(), QStringLiteral("Files (*.pdf)"));
}

void setReportPickerForTesting(std::function<QString()> pick) { pickerOverride() = std::move(pick); }

QLabel* labStatusBadge(const QString& status)
{
    const AppTheme::Tint tint = statusTint(status);
    return badgeLabel(LabStatus::display(status), tint.text, tint.fill);
}

// ---- LabBookingRow

LabBookingRow::LabBookingRow(LabsController* controller, LabBookingModel booking, QWidget* parent)
    : ColorPane(QColor(AppTheme::kWhite), 10, parent), controller_(controller), booking_(std::move(booking))
{
    setBorder(QColor(AppTheme::kInputBorder), 1);
    // The constructor's parameter has been moved from by now, so the booking is read from the
    // member here and below.
    const QString id = booking_.id;
    setObjectName(QStringLiteral("labBookingRow_") + id);
    // The height is the same with or without a contact number or a report, so rows line up
    // whatever they hold.
    setFixedHeight(kHeight);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 10, 16, 10);
    col->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    const QColor seed(AppTheme::kSeed);
    QColor avatarFill = seed;
    avatarFill.setAlphaF(0.12);
    top->addWidget(new InitialsCircle(booking_.initials(), 40, avatarFill, seed, 13));
    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    auto* name = elidedTextLabel(booking_.patientName, 14, AppTheme::kDarkText, QFont::DemiBold);
    name->setObjectName(QStringLiteral("labBookingName_") + id);
    who->addWidget(name);
    // A missing number and an empty one are treated alike: the line is left out and the name
    // stands alone.
    if (booking_.contactNumber && !booking_.contactNumber->isEmpty()) who->addWidget(grey(*booking_.contactNumber, 12));
    top->addLayout(who, 1);
    if (booking_.labCustomUID && !booking_.labCustomUID->isEmpty())
        top->addWidget(badgeLabel(*booking_.labCustomUID, AppTheme::Badge::neutral.text, AppTheme::Badge::neutral.fill));
    auto* status = labStatusBadge(booking_.status);
    status->setObjectName(QStringLiteral("labBookingStatus_") + id);
    top->addWidget(status);
    col->addLayout(top);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    // The link depends on the stored address alone, not on the status.
    if (booking_.reportUrl && !booking_.reportUrl->isEmpty()) {
        auto* report = new QPushButton(Icons::icon(QStringLiteral("picture_as_pdf"), seed, 16),
                                       QStringLiteral("Report uploaded"));
        report->setObjectName(QStringLiteral("labReport_") + id);
        report->setFlat(true);
        report->setCursor(Qt::PointingHandCursor);
        report->setToolTip(QStringLiteral("Open the report"));
        connect(report, &QPushButton::clicked, this, [url = *booking_.reportUrl] { UrlLauncher::launch(QUrl(url)); });
        bottom->addWidget(report);
    }
    bottom->addStretch(1);
    // Without a next status the booking is at its end, and the row offers neither a step nor
    // "Cancel".
    const std::optional<QString> next = LabStatus::next(booking_.status);
    if (next) {
        // Reaching "report_ready" takes a file, so this step gets the upload button. The other
        // steps are plain status writes with a single click.
        if (*next == QLatin1String("report_ready")) {
            upload_ = new BusyButton(QStringLiteral("Upload report"));
            upload_->setObjectName(QStringLiteral("labUpload_") + id);
            upload_->setIcon(Icons::icon(QStringLiteral("upload"), QColor(AppTheme::kWhite), 16));
            upload_->setCursor(Qt::PointingHandCursor);
            compact(upload_);
            connect(upload_, &QPushButton::clicked, this, [this] { pickAndUploadReport(); });
            bottom->addWidget(upload_);
            controller_->uploadingIds.listen(this, [this](const QSet<QString>&) { showUploading(); });
            // An upload may already be running when this row is built, for example after a reload
            // replaced the earlier row. The direct call makes the new button show it at once.
            showUploading();
        } else {
            auto* stepButton = new QPushButton(LabStatus::stepLabel(*next));
            stepButton->setObjectName(QStringLiteral("labStep_") + id);
            stepButton->setCursor(Qt::PointingHandCursor);
            compact(stepButton);
            // The next status is copied into the callback, so a click writes the step named on the
            // button.
            connect(stepButton, &QPushButton::clicked, this, [this, n = *next] {
                controller_->run(guarded(controller_->setBookingStatus(booking_.id, n)));
            });
            bottom->addWidget(stepButton);
        }
        auto* cancel = new ActionBtn(QStringLiteral("Cancel"), QColor(AppTheme::Badge::danger.text),
                                     QStringLiteral("close"), [this] { showCancelDialog(); });
        cancel->setObjectName(QStringLiteral("labCancel_") + id);
        bottom->addWidget(cancel);
    }
    col->addLayout(bottom);
}

// Switches the upload button between its caption and its busy face, in both directions. The face
// is built at the first upload and afterwards only shown or hidden.
void LabBookingRow::showUploading()
{
    if (!upload_) return;
    const bool uploading = controller_->uploadingIds().contains(booking_.id);
    if (uploading && !uploadingFace_) {
        // A small white ring and "Uploading..." in place of the icon and the caption.
        uploadingFace_ = new QWidget;
        uploadingFace_->setObjectName(QStringLiteral("labUploading_") + booking_.id);
        // The face lies over the button, so mouse events have to pass through it to the button
        // beneath.
        uploadingFace_->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(uploadingFace_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addStretch(1);
        row->addWidget(new ProgressRing(14, 2, QColor(AppTheme::kWhite)));
        auto* label = plainLabel(QStringLiteral("Uploading..."));
        label->setTextFormat(Qt::PlainText);
        label->setFont(upload_->font());
        AppTheme::setTextColour(label, AppTheme::kWhite);
        row->addWidget(label);
        row->addStretch(1);
        // The layout sits on the button itself and keeps the face inside it. Its side margins of
        // 12 are the 24 added to the face's width below.
        auto* face = new QHBoxLayout(upload_);
        face->setContentsMargins(12, 0, 12, 0);
        face->addWidget(uploadingFace_);
    }
    upload_->setEnabled(!uploading);
    upload_->setProperty("busy", uploading);
    // Qt does not apply style sheet rules again when a dynamic property changes. Unpolishing and
    // polishing makes rules that depend on "busy" take effect.
    upload_->style()->unpolish(upload_);
    upload_->style()->polish(upload_);
    // The face needs the width of the labelled button at least.
    upload_->setMinimumWidth(uploading ? std::max(upload_->sizeHint().width(), uploadingFace_->sizeHint().width() + 24) : 0);
    // The caption goes only after the minimum width was taken, because sizeHint() follows the
    // caption. If the labelled button wants 120 and the face 90, the width is max(120, 90 + 24) =
    // 120, and the button does not shrink when its text is cleared. Afterwards a minimum of 0
    // releases it.
    upload_->setText(uploading ? QString() : QStringLiteral("Upload report"));
    upload_->setIcon(uploading ? QIcon() : Icons::icon(QStringLiteral("upload"), QColor(AppTheme::kWhite), 16));
    if (uploadingFace_) uploadingFace_->setVisible(uploading);
}

void LabBookingRow::pickAndUploadReport()
{
    // One upload at a time for a booking: a second request while its id is in the set does
    // nothing.
    if (controller_->uploadingIds().contains(booking_.id)) return;
    // The file dialog runs its own event loop: a reload may replace this row, or leaving the page
    // end the controller, before it returns.
    const QPointer<LabsController> controller = controller_;
    // These are copied while the row certainly exists, since its members may not be read after the
    // dialog returns.
    const QString id = booking_.id, patient = booking_.patientName;
    // The call blocks until the dialog closes. From here on the code must use the local copies and
    // not the row's members.
    const QString path = pickReportFile(window());
    // The QPointer turns null when the controller is deleted, and isClosed() covers one that has
    // ended but still exists as an object.
    if (path.isEmpty() || !controller || controller->isClosed()) return; // closed without a choice
    controller->run(upload(controller, id, path, patient));
}

void LabBookingRow::showCancelDialog()
{
    // The dialog gets the booking's id and not the row, so it does not depend on the row staying
    // alive.
    Router::instance().showDialog(new CancelLabBookingDialog(controller_, booking_.id));
}

// ---- CancelLabBookingDialog

CancelLabBookingDialog::CancelLabBookingDialog(LabsController* controller, QString bookingId, QWidget* parent)
    : FormDialog(QStringLiteral("Cancel lab booking"), 14, parent), controller_(controller),
      bookingId_(std::move(bookingId))
{
    setObjectName(QStringLiteral("cancelLabDialog"));
    reason_ = new QPlainTextEdit;
    reason_->setObjectName(QStringLiteral("cancelLabReason"));
    reason_->setPlaceholderText(QStringLiteral("Reason for cancellation..."));
    reason_->setFixedSize(380, 64);
    // Typing has to redraw the dialog, because the confirm button is enabled only while there is a
    // reason.
    connect(reason_, &QPlainTextEdit::textChanged, this, [this] { render(); });
    content()->addWidget(reason_);
    auto* error = formErrorLabel(false);
    error->setObjectName(QStringLiteral("cancelLabError"));
    error->setFixedWidth(380);
    error->setWordWrap(true);
    content()->addSpacing(8);
    content()->addWidget(error);
    setErrorLabel(error);

    auto* back = dialogTextButton(QStringLiteral("Go back"), QStringLiteral("cancelLabBack"));
    connect(back, &QPushButton::clicked, this, [] { closeTopRoute(); });
    auto* confirm = new BusyButton(QStringLiteral("Cancel booking"));
    confirm->setObjectName(QStringLiteral("cancelLabConfirm"));
    // In a QDialog an auto-default button can be pressed with Enter. Turning that off keeps Enter
    // from cancelling the booking by this route.
    confirm->setAutoDefault(false);
    confirm->setCursor(Qt::PointingHandCursor);
    confirm->setProperty("destructive", true);
    connect(confirm, &QPushButton::clicked, this, [this] { submit(); });
    actions()->addWidget(back);
    actions()->addWidget(confirm);
    cancel_ = back;
    // submit_ has to be set before the render() below, which uses it straight away.
    submit_ = confirm;
    render();
}

QString CancelLabBookingDialog::reason() const { return reason_->toPlainText().trimmed(); }

void CancelLabBookingDialog::render()
{
    // The base runs first, so the enabling below has the last word on the confirm button when
    // nothing is being saved.
    FormDialog::render();
    // The reason cannot be edited while it is being written, but it stays readable.
    reason_->setReadOnly(state_.saving);
    // During a save the button is left as the base set it. A reason of blanks alone trims to
    // nothing and keeps the button disabled.
    if (!state_.saving) submit_->setEnabled(!reason().isEmpty());
}

// Checks the same conditions as the button does, so a call from elsewhere cannot start a second
// write or one without a reason.
void CancelLabBookingDialog::submit()
{
    // The dialog stays open until the write succeeded; a failure shows under the reason.
    if (state_.saving || reason().isEmpty()) return;
    saveThenClose(*controller_, controller_->cancelBooking(bookingId_, reason()), QString(), QString());
}
