/*
 * Shows one doctor's profile in an editable form, saves it through the doctors controller and
 * offers deactivation in a dialog. A save reads the fields, checks the numbers, sends the update
 * and reports the outcome in the labels below the form. The members `saving_`, `error_` and
 * `success_` hold the page's state, and `render` copies them to the widgets, so each change to
 * them is followed by a call of it. Deactivation runs in its own dialog, which closes this page
 * after success.
 */
#include "modules/doctors/doctor_detail_page.h"

#include "core/async.h"
#include "core/icons.h"
#include "core/state/router.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/doctors/doctors_controller.h"
#include "widgets/admin_scaffold.h"
#include "widgets/color_pane.h"
#include "widgets/form_dialog.h"
#include "widgets/form_pieces.h"
#include "widgets/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// From doctor_form.cpp.
void buildClinicSection(QVBoxLayout* page, DoctorProfileFields& f, const QString& prefix);
// Both functions are declared by hand, so their parameters must match the definitions exactly or
// the program will not link.
QScrollArea* doctorFormScroll(QVBoxLayout** col);

namespace {

// "Delete this doctor?": deactivates on "Deactivate"; a refused write is shown here.
class DeactivateDialog : public FormDialog {
public:
    // Takes its own copy of the doctor. `page` is the detail page below the dialog, to be closed
    // once the write has succeeded.
    DeactivateDialog(DoctorsController* controller, DoctorModel doctor, QWidget* page)
        : FormDialog(QStringLiteral("Delete this doctor?"), 14), controller_(controller), doctor_(std::move(doctor))
    {
        setObjectName(QStringLiteral("deactivateDialog"));
        setProperty("closeOnClickOutside", true);
        auto* text = plainLabel(QStringLiteral("This will deactivate ") + doctor_.name
                                + QStringLiteral("'s account. They will no longer be able to log in. This action does"
                                                 " not delete their booking history."));
        text->setWordWrap(true);
        text->setFixedWidth(400);
        AppTheme::setTextColour(text, AppTheme::kGreyText);
        content()->addWidget(text);
        setErrorLabel(formErrorLabel(true));
        error_->setObjectName(QStringLiteral("deactivateError"));
        content()->addSpacing(8);
        content()->addWidget(error_);
        addActions(QStringLiteral("deactivateCancel"), QStringLiteral("Deactivate"), QStringLiteral("deactivateConfirm"));
        AppTheme::setColours(submit_, AppTheme::kWhite, AppTheme::kDanger, AppTheme::Box{8, 8, 16});
        // Back to the list, unless something else was opened over the page meanwhile.
        connect(this, &FormDialog::saved, page, [page] {
            // `page` is also the context of the connection, so Qt drops the handler if the page is
            // destroyed first. The pointer is only compared here, never dereferenced.
            if (Router::instance().topPage() == page) closeTopRoute();
        });
        render();
    }

protected:
    // Only the active flag is changed, under the doctor's id.
    void submit() override { saveThenClose(*controller_, controller_->setActive(doctor_.id, false), {}, {}); }

private:
    DoctorsController* controller_;
    DoctorModel doctor_;
};

} // namespace

// Builds the page from top to bottom, fills it from `doctor_`, and ends with `render` to bring
// labels and button in line with the starting state.
DoctorDetailScreen::DoctorDetailScreen(DoctorsController* controller, DoctorModel doctor, QWidget* parent)
    : QWidget(parent), controller_(controller), doctor_(std::move(doctor))
{
    setObjectName(QStringLiteral("doctorDetailPage"));
    QVBoxLayout* page;
    QScrollArea* scroll = doctorFormScroll(&page);

    // Without a linked receptionist the banner is not created at all, so no gap is left for it.
    if (doctor_.linkedReceptionistName) {
        auto* banner = new ColorPane(QColor(AppTheme::kInfoFill), 10);
        banner->setObjectName(QStringLiteral("detailReceptionistBanner"));
        auto* row = new QHBoxLayout(banner);
        row->setContentsMargins(14, 10, 14, 10);
        row->addWidget(Icons::label(QStringLiteral("support_agent"), QColor(AppTheme::kInfo), 18));
        auto* text = plainLabel(QStringLiteral("Linked receptionist: ") + *doctor_.linkedReceptionistName);
        text->setObjectName(QStringLiteral("detailReceptionist"));
        AppTheme::setTextColour(text, AppTheme::kInfo);
        row->addWidget(text, 1);
        page->addWidget(banner);
    }
    QVBoxLayout* fields;
    page->addWidget(formSection(QStringLiteral("Doctor details"), &fields));
    fields_ = buildProfileFields(fields, QStringLiteral("detail"));
    // Works on `fields_` by reference, so it must follow the assignment above, which would
    // overwrite whatever it sets. The texts are filled in only after both calls, when the fields
    // exist.
    buildClinicSection(page, fields_, QStringLiteral("detail"));
    fields_.name->setText(doctor_.name);
    fields_.phone->setText(doctor_.phone);
    fields_.specialty->setText(doctor_.specialty);
    fields_.qualifications->setText(doctor_.qualifications);
    fields_.experience->setText(QString::number(doctor_.experience));
    fields_.hospitalName->setText(doctor_.hospitalName);
    fields_.district->setText(doctor_.district);
    fields_.state->setText(doctor_.state);
    fields_.country->setText(doctor_.country);
    fields_.fee->setText(amountText(doctor_.consultationFee));
    // An empty field stands for no override. An override of 0 is a value of its own and is shown
    // as an amount.
    fields_.portalFee->setText(doctor_.portalFeeOverride ? amountText(*doctor_.portalFeeOverride) : QString());
    // Hooked up after the fields are filled, so the loaded values do not set off a recheck. While
    // the user edits, the page is redrawn only if the recheck returns true.
    fields_.onNumberEdited(this, [this] {
        if (recheckProfileNumbers(fields_, error_)) render();
    });

    errorLabel_ = formErrorLabel(true);
    errorLabel_->setObjectName(QStringLiteral("detailError"));
    page->addWidget(errorLabel_);
    successLabel_ = plainLabel();
    successLabel_->setObjectName(QStringLiteral("detailSuccess"));
    successLabel_->setWordWrap(true);
    AppTheme::setBanner(successLabel_, AppTheme::Badge::done);
    // Stays hidden until `render` finds a success text, so no empty banner shows.
    successLabel_->hide();
    page->addWidget(successLabel_);
    save_ = new BusyButton(QStringLiteral("Save changes"));
    save_->setObjectName(QStringLiteral("detailSave"));
    save_->setAutoDefault(false);
    save_->setCursor(Qt::PointingHandCursor);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    auto* saveRow = new QHBoxLayout;
    saveRow->addWidget(save_);
    saveRow->addStretch(1);
    page->addLayout(saveRow);
    page->addStretch(1);

    auto* deactivate = new QPushButton(Icons::icon(QStringLiteral("block"), QColor(AppTheme::kDanger), 18),
                                       QStringLiteral("Deactivate"));
    deactivate->setObjectName(QStringLiteral("detailDeactivate"));
    deactivate->setFlat(true);
    deactivate->setCursor(Qt::PointingHandCursor);
    AppTheme::setButtonTextColour(deactivate, AppTheme::kDanger);
    connect(deactivate, &QPushButton::clicked, this, [this] { confirmDeactivate(); });

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new AdminScaffold(QStringLiteral("doctors"), doctor_.name + QStringLiteral(" • ") + doctor_.customUID,
                                       scroll, deactivate));
    render();
}

// Brings the widgets in line with the three state members. It changes none of them, so it can be
// called at any time once the constructor has made the labels and the button.
void DoctorDetailScreen::render()
{
    setFormError(errorLabel_, error_);
    successLabel_->setText(success_);
    successLabel_->setVisible(!success_.isEmpty());
    save_->setBusy(saving_);
}

void DoctorDetailScreen::save()
{
    // A second click while a write is running is ignored.
    if (saving_) return;
    // Cleared before the check, so an earlier success message does not stand next to a new number
    // error.
    success_.clear();
    DoctorProfileNumbers numbers;
    // The input is read once here; what is typed while the write is running is not part of it.
    const DoctorProfileInput in = fields_.input();
    // `numbers` is used only when no error text comes back. Otherwise the text is shown and
    // nothing is sent.
    if (const auto bad = checkProfileNumbers(in, numbers)) {
        error_ = *bad;
        render();
        return;
    }
    saving_ = true;
    error_.clear();
    // Shows the button as busy and removes the old messages before the write starts.
    render();
    controller_->run(awaitFor(this, controller_->updateDoctor(doctor_.id, doctorProfileUpdate(in, numbers)),
                              [this](const std::optional<QString>& failure) {
                                  // Reset on success and failure alike; otherwise the test at the
                                  // top of `save` would block every later attempt.
                                  saving_ = false;
                                  // The failure's own text is not shown; the user sees one fixed
                                  // sentence for every cause.
                                  if (failure) error_ = QStringLiteral("Could not save changes. Please try again.");
                                  else success_ = QStringLiteral("Doctor profile updated.");
                                  render();
                              }));
}

void DoctorDetailScreen::confirmDeactivate()
{
    // The dialog gets this page as well, to tell whether it is still on top when the write is
    // done.
    Router::instance().showDialog(new DeactivateDialog(controller_, doctor_, this));
}
