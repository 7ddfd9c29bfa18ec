/*
 * Builds the patients page, its rows and the edit dialog on top of one PatientsController taken
 * from the registry. User input goes one way: search text into the controller's searchQuery, and
 * refresh, retry, the block switch and the dialog's Save into its tasks. Results come back through
 * four observables that all end in showList, which picks the one state the panel shows. Rows and
 * dialogs hold their own copy of a patient, so a change reaches the page only when the controller
 * reloads its list and new rows are built.
 */
#include "modules/patients/patients_screen.h"

#include "core/icons.h"
#include "core/state/notifications.h"
#include "core/state/registry.h"
#include "core/state/router.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/patients/patients_controller.h"
#include "widgets/admin_scaffold.h"
#include "widgets/form_pieces.h"
#include "widgets/list_controls.h"
#include "widgets/progress_ring.h"
#include "widgets/row_list.h"
#include "widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes a field for the edit dialog; the object name is what tells one field from another, since
// all five are otherwise set up alike.
QLineEdit* lineEdit(const QString& name, const QString& text)
{
    auto* e = wholeLineEdit(text);
    e->setObjectName(name);
    AppTheme::setInputIconSize(e, AppTheme::kDenseInputIconPx); // the dialog's fields are dense
    return e;
}

} // namespace

// Order matters here: the controller and the panel must exist before the listeners, because
// showList uses both.
PatientsScreen::PatientsScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("patientsScreen"));
    // The factory lambda only says how to make a controller; the registry hands back the
    // reference, and the screen keeps a plain pointer without deleting it.
    controller_ = &Registry::instance().put<PatientsController>([] { return new PatientsController; });
    panel_ = new ListPanel(QStringLiteral("patients"), QStringLiteral("Search by name, email, phone or ID..."),
                           QStringLiteral("people"), PatientRow::kHeight);
    // Puts back the query the controller holds, so the box agrees with the filtered list. This
    // comes before searchEdited is connected, so filling the box cannot run the handler below.
    panel_->search()->setText(controller_->searchQuery());
    connect(panel_, &ListPanel::searchEdited, this, [this](const QString& t) { setSearchText(controller_->searchQuery, t); });
    connect(panel_, &ListPanel::refreshClicked, this, [this] { controller_->run(controller_->loadPatients()); });
    connect(panel_, &ListPanel::retryClicked, this, [this] { controller_->run(controller_->loadPatients()); });

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new AdminScaffold(QStringLiteral("patients"), QStringLiteral("Patients"), panel_));

    // Each of the four values can change which state the panel must show, so each runs the same
    // full redraw instead of patching a part of it.
    controller_->patients.listen(this, [this](const QList<PatientModel>&) { showList(); });
    controller_->searchQuery.listen(this, [this](const QString&) { showList(); });
    controller_->isLoading.listen(this, [this](bool) { showList(); });
    controller_->errorText.listen(this, [this](const QString&) { showList(); });
    // First draw from the controller's present values, without waiting for one of them to change.
    showList();
}

// Chooses one state in a fixed order: loading, then error, then empty, then rows. An error
// therefore hides patients that are still held from an earlier load, and a load in progress hides
// an earlier error.
void PatientsScreen::showList()
{
    const QList<PatientModel> shown = controller_->filteredPatients();
    // The count is that of the filtered list and is set before the early returns, so it is
    // refreshed in the loading and error states too. With 40 patients and 3 matches it reads "3
    // patients".
    panel_->setCountText(QString::number(shown.size()) + QStringLiteral(" patients"));
    if (controller_->isLoading()) return panel_->showLoading();
    if (!controller_->errorText().isEmpty()) return panel_->showError(controller_->errorText());
    // An empty query means there is nothing to list at all; a non-empty one means the filter
    // removed everything, hence the two texts.
    if (shown.isEmpty())
        return panel_->showEmpty(controller_->searchQuery().isEmpty() ? QStringLiteral("No patients found")
                                                                      : QStringLiteral("No patients match your search"));
    // The callback holds its own copy of the list, so index i still points at the same patient if
    // the controller's list is replaced before a row is built.
    panel_->showRows(int(shown.size()), [this, shown](int i) -> QWidget* { return new PatientRow(controller_, shown[i]); });
}

// ---- PatientRow

PatientRow::PatientRow(PatientsController* controller, PatientModel patient, QWidget* parent)
    : ColorPane(QColor(AppTheme::kWhite), 10, parent), controller_(controller), patient_(std::move(patient))
{
    setBorder(QColor(AppTheme::kInputBorder), 1);
    setFixedHeight(kHeight);
    // Taken from patient_, not from the parameter, which the initialiser list has already moved
    // from.
    const QString id = patient_.id;
    setObjectName(QStringLiteral("patientRow_") + id);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    // The avatar's background is the seed colour at 12% opacity, with the initials in the full
    // colour. A name that gives no initials falls back to "?".
    QColor fill(AppTheme::kSeed);
    fill.setAlphaF(0.12);
    auto* avatar = new InitialsCircle(initialsOf(patient_.name, QStringLiteral("?")), 40, fill, QColor(AppTheme::kSeed), 13);
    avatar->setObjectName(QStringLiteral("patientAvatar_") + id);
    row->addWidget(avatar);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* name = elidedTextLabel(patient_.name, 14, AppTheme::kDarkText, QFont::DemiBold);
    name->setObjectName(QStringLiteral("patientName_") + id);
    top->addWidget(name);
    // The identifier tag is left out when empty, so no blank pill appears beside the name.
    if (!patient_.customUID.isEmpty()) {
        QColor chip(AppTheme::kSeed);
        chip.setAlphaF(0.1);
        top->addWidget(new Pill(patient_.customUID, QColor(AppTheme::kSeed), chip));
    }
    if (patient_.isBlocked) {
        auto* blocked = new Pill(QStringLiteral("Blocked"), QColor(AppTheme::kDanger), QColor(AppTheme::kDangerFill));
        blocked->setObjectName(QStringLiteral("patientBlocked_") + id);
        top->addWidget(blocked);
    }
    // The stretch takes the spare width, which keeps the tags next to the name instead of
    // spreading them over the row.
    top->addStretch(1);
    texts->addLayout(top);
    // The separator is added only with a phone that is both set and not empty, so an e-mail alone
    // never ends in a dangling bullet.
    QString contact = patient_.email;
    if (patient_.phone && !patient_.phone->isEmpty()) contact += QStringLiteral(" • ") + *patient_.phone;
    auto* line = textLabel(contact, 12, AppTheme::kGreyText);
    line->setObjectName(QStringLiteral("patientContact_") + id);
    texts->addWidget(line);
    row->addLayout(texts, 1);

    auto* edit = new QToolButton;
    edit->setObjectName(QStringLiteral("patientEdit_") + id);
    edit->setIcon(Icons::icon(QStringLiteral("edit"), QColor(AppTheme::kGreyText), 18));
    edit->setToolTip(QStringLiteral("Edit"));
    edit->setAutoRaise(true);
    // The dialog gets a copy of this row's patient, so it stays usable when a reload replaces the
    // row beneath it.
    connect(edit, &QToolButton::clicked, this,
            [this] { Router::instance().showDialog(new EditPatientDialog(controller_, patient_)); });
    row->addWidget(edit);
    // The switch shows "active", the opposite of the stored isBlocked, so the value is inverted
    // here and again in the handler.
    auto* active = new ToggleSwitch(!patient_.isBlocked, QColor(AppTheme::kSuccess));
    active->setObjectName(QStringLiteral("patientActive_") + id);
    active->setToolTip(patient_.isBlocked ? QStringLiteral("Unblock patient") : QStringLiteral("Block patient"));
    // Turning the switch on unblocks: on = true calls setBlocked(id, false), and on = false calls
    // setBlocked(id, true).
    connect(active, &ToggleSwitch::turned, this, [this](bool on) {
        controller_->run(guarded(controller_->setBlocked(patient_.id, !on)));
    });
    row->addWidget(active);
}

// ---- EditPatientDialog

EditPatientDialog::EditPatientDialog(PatientsController* controller, PatientModel patient, QWidget* parent)
    : FormDialog(QStringLiteral("Edit ") + patient.name, 14, parent), controller_(controller), patient_(std::move(patient))
{
    // The title in the initialiser list reads patient.name before patient_ takes over the
    // parameter, which works because a base class is initialised before the members.
    setObjectName(QStringLiteral("editPatientDialog"));
    auto* body = new QWidget;
    body->setFixedWidth(440);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    name_ = lineEdit(QStringLiteral("patientEditName"), patient_.name);
    // Name is a plain string, while the other four values are optional; an unset one is shown as
    // an empty field.
    phone_ = lineEdit(QStringLiteral("patientEditPhone"), patient_.phone.value_or(QString()));
    district_ = lineEdit(QStringLiteral("patientEditDistrict"), patient_.district.value_or(QString()));
    region_ = lineEdit(QStringLiteral("patientEditState"), patient_.state.value_or(QString()));
    address_ = lineEdit(QStringLiteral("patientEditAddress"), patient_.addressDetails.value_or(QString()));
    col->addWidget(formField(QStringLiteral("Full name"), name_));
    col->addWidget(formField(QStringLiteral("Phone"), phone_, Keyboard::Phone));
    auto* pair = new QHBoxLayout;
    pair->setSpacing(12);
    pair->addWidget(formField(QStringLiteral("District"), district_), 1);
    pair->addWidget(formField(QStringLiteral("State"), region_), 1);
    col->addLayout(pair);
    col->addWidget(formField(QStringLiteral("Address details"), address_));
    // The label has to be handed over before error_ is used on the following lines.
    setErrorLabel(formErrorLabel(false));
    error_->setObjectName(QStringLiteral("patientEditError"));
    col->addWidget(error_);
    content()->addWidget(body);

    addActions(QStringLiteral("patientEditCancel"), QStringLiteral("Save"), QStringLiteral("patientEditSave"));
    render();
}

// Checks the form, then starts the write. A name of spaces only counts as missing, and in that
// case the dialog stays open with the message and nothing is sent.
void EditPatientDialog::submit()
{
    if (name_->text().trimmed().isEmpty()) {
        state_.errorText = QStringLiteral("Name is required.");
        return render();
    }
    // The field texts go in as typed, because patientUpdate does the trimming. The id comes from
    // the patient the dialog was opened with, so no edit can redirect the write to another record.
    saveThenClose(*controller_,
                  controller_->updatePatient(patient_.id, patientUpdate(name_->text(), phone_->text(), district_->text(),
                                                                        region_->text(), address_->text())),
                  QStringLiteral("Updated"), QStringLiteral("Patient details updated."));
}
