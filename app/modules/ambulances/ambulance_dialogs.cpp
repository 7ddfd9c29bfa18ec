/*
 * Builds four forms that write through one shared AmbulancesController: add or edit a vehicle, add
 * or edit a driver, assign a vehicle to a booking, and cancel a booking. For vehicles and drivers,
 * an optional model given to the constructor decides between edit and add. Each constructor
 * creates its fields, error label and buttons before the first render(), because render() touches
 * them. submit() checks the input, then either puts a message in state_.errorText and renders
 * again, or hands a controller task to saveThenClose(). While state_.saving is set, submit()
 * returns at once and the render() overrides leave the submit button as the base class set it.
 */
#include "modules/ambulances/ambulance_dialogs.h"

#include "core/errors.h"
#include "core/number_input.h"
#include "core/state/notifications.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/ambulances/ambulances_controller.h"
#include "widgets/directory_form.h"
#include "widgets/flow_layout.h"
#include "widgets/form_pieces.h"
#include "widgets/list_controls.h"
#include "widgets/progress_ring.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

using AppTheme::pixelFont;
// The default for body(); the assign and cancel forms pass narrower widths of their own.
constexpr int kFormWidth = 460;

QLineEdit* lineEdit(const QString& name, const QString& text = {})
{
    auto* edit = wholeLineEdit(text);
    edit->setObjectName(name);
    return edit;
}

// Wraps its text, so it relies on the fixed width that body() gives the form around it.
QLabel* note(const QString& text, const QString& name)
{
    auto* label = plainLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setFont(pixelFont(label->font(), 12));
    AppTheme::setTextColour(label, AppTheme::kGreyText);
    return label;
}

// Returns a container with no parent yet; adding it to content() hands it over. The layout comes
// back through the column reference. Margins and spacing are zero, so gaps exist only where a
// constructor calls addSpacing(), and a new field has to bring its own.
QWidget* body(QVBoxLayout*& column, int width = kFormWidth)
{
    auto* w = new QWidget;
    w->setFixedWidth(width);
    column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return w;
}

// A fare field's number, or the field's error: empty is 0; anything else must be an amount
// from 0 to the largest amount.
std::optional<double> fareOf(const QLineEdit* field, const QString& label, const QString& example, QString& error)
{
    // The error string is written only in the two failing cases. Callers can therefore pass the
    // same string to two calls in a row and find it still empty when both fields are good.
    const ParsedNumber n = parseBounded(field->text(), kMaxAmount);
    switch (n.status) {
    case ParsedNumber::Empty: return 0.0;
    case ParsedNumber::Ok: return n.value;
    case ParsedNumber::Invalid:
        error = QStringLiteral("Enter the ") + label + QStringLiteral(" as a number of 0 or more, for example ") + example
                + QStringLiteral(".");
        return std::nullopt;
    case ParsedNumber::TooLarge:
        error = QStringLiteral("The ") + label + QStringLiteral(" must be at most ") + limitText(kMaxAmount)
                + QStringLiteral(".");
        return std::nullopt;
    }
    // The four cases above all return; this line only ends the function for a status value outside
    // them.
    return std::nullopt;
}

// Set by submit() and compared by the edit handler to recognise whose message is on show, so both
// have to use this one constant.
const QString kNumberRequired = QStringLiteral("Vehicle number is required.");

// The message of the first fare field that is not an amount, or "".
QString faresError(const QLineEdit* baseFare, const QLineEdit* perKm)
{
    // The price per km is looked at only when the base fare is good, the same order as in
    // submit(). The labels and examples must match those in submit() word for word, because the
    // edit handler compares this result with the message on show.
    QString error;
    if (fareOf(baseFare, QStringLiteral("base fare"), QStringLiteral("1250.5"), error))
        fareOf(perKm, QStringLiteral("price per km"), QStringLiteral("25.5"), error);
    return error;
}

} // namespace

// ---- AmbulanceFormDialog

QString AmbulanceFormDialog::typeDescription(const QString& type)
{
    // Any type not named here, including "BLS" and an empty string, gets the basic description.
    // That agrees with submit(), which stores "BLS" when the box yields no type.
    if (type == QLatin1String("ALS")) return QStringLiteral("Advanced Life Support — paramedic, cardiac monitor, defibrillator");
    if (type == QLatin1String("ICU")) return QStringLiteral("ICU on Wheels — ventilator, intensive care equipment");
    if (type == QLatin1String("Patient Transport")) return QStringLiteral("Non-emergency patient transfer between facilities");
    return QStringLiteral("Basic Life Support — standard ambulance, first aid, oxygen");
}

// The title is built from the ambulance parameter before the member initialiser moves it away;
// base classes are initialised first, so this order holds.
AmbulanceFormDialog::AmbulanceFormDialog(AmbulancesController* controller, std::optional<AmbulanceModel> ambulance,
                                         QWidget* parent)
    : FormDialog(ambulance ? QStringLiteral("Edit ") + ambulance->vehicleNumber : QStringLiteral("Add ambulance"), 14,
                 parent),
      controller_(controller), ambulance_(std::move(ambulance))
{
    setObjectName(QStringLiteral("vehicleFormDialog"));
    QVBoxLayout* col = nullptr;
    QWidget* form = body(col);

    // Only a new vehicle needs an identifier, so badge_ is tested before use elsewhere. Its
    // changed signal triggers render(), which is what enables the submit button once the value is
    // there.
    if (!ambulance_) {
        badge_ = new ReservedIdBadge([c = controller_] { return c->generateNextCustomUID(); }, QStringLiteral("vehicle"));
        connect(badge_, &ReservedIdBadge::changed, this, [this] { render(); });
        col->addWidget(badge_);
        col->addSpacing(14);
    }

    number_ = lineEdit(QStringLiteral("vehicleNumber"), ambulance_ ? ambulance_->vehicleNumber : QString());
    type_ = new QComboBox;
    type_->setObjectName(QStringLiteral("vehicleType"));
    for (const QString& t : AmbulanceModel::types()) type_->addItem(t, t);
    // findData() gives -1 for a type that is not in the list, and the first entry is then
    // selected, so the box is not left without a choice.
    const int stored = ambulance_ ? type_->findData(ambulance_->type) : -1;
    type_->setCurrentIndex(stored >= 0 ? stored : 0);
    typeDesc_ = plainLabel();
    typeDesc_->setObjectName(QStringLiteral("vehicleTypeDesc"));
    typeDesc_->setWordWrap(true);
    typeDesc_->setFont(pixelFont(typeDesc_->font(), 11));
    // A line in the fill's colour rounds the corners.
    AppTheme::setTint(typeDesc_, AppTheme::Badge::identifier,
                      AppTheme::Box{8, 5, 7, AppTheme::Badge::identifier.fill});
    // Connected only after the box is filled and its index set. Both of those change the current
    // index, and a render() at that point would reach for widgets that do not exist yet.
    connect(type_, &QComboBox::currentIndexChanged, this, [this] { render(); });

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    // Aligned to the top so that the number field stays level with the type box when the
    // description below that box wraps onto more lines.
    top->addWidget(formField(QStringLiteral("Vehicle number"), number_), 1, Qt::AlignTop);
    auto* typeCol = new QVBoxLayout;
    typeCol->setSpacing(4);
    typeCol->addWidget(textLabel(QStringLiteral("Type"), 11, AppTheme::kGreyText));
    typeCol->addWidget(type_);
    typeCol->addWidget(typeDesc_);
    top->addLayout(typeCol, 1);
    col->addLayout(top);
    col->addSpacing(12);

    location_ = lineEdit(QStringLiteral("vehicleLocation"), ambulance_ ? ambulance_->location : QString());
    col->addWidget(formField(QStringLiteral("Base location"), location_));
    col->addSpacing(12);

    // Stored amounts at full precision, so an untouched fare saves unchanged.
    baseFare_ = lineEdit(QStringLiteral("vehicleBaseFare"), ambulance_ ? shortestText(ambulance_->baseFare) : QString());
    pricePerKm_ =
        lineEdit(QStringLiteral("vehiclePricePerKm"), ambulance_ ? shortestText(ambulance_->pricePerKm) : QString());
    auto* fares = new QHBoxLayout;
    fares->setSpacing(12);
    fares->addWidget(formField(QStringLiteral("Base fare (₹)"), baseFare_, Keyboard::Number), 1);
    fares->addWidget(formField(QStringLiteral("Price per km (₹)"), pricePerKm_, Keyboard::Number), 1);
    col->addLayout(fares);

    // The driver is shown for information only; submit() sends no driver change from this form.
    if (ambulance_) {
        col->addSpacing(12);
        col->addWidget(note(ambulance_->hasDriver()
                                ? QStringLiteral("Driver: ") + ambulance_->driverName
                                      + QStringLiteral(" (manage from the Drivers tab)")
                                : QStringLiteral("No driver linked yet — assign one from the Drivers tab."),
                            QStringLiteral("vehicleDriverNote")));
    }
    col->addSpacing(8);
    auto* error = formErrorLabel(false);
    error->setObjectName(QStringLiteral("vehicleFormError"));
    setErrorLabel(error);
    col->addWidget(error);
    content()->addWidget(form);

    addActions(QStringLiteral("vehicleCancel"), ambulance_ ? QStringLiteral("Save") : QStringLiteral("Add ambulance"),
               QStringLiteral("vehicleSubmit"));
    // A field's message goes once that field is corrected.
    for (QLineEdit* field : {number_, baseFare_, pricePerKm_})
        connect(field, &QLineEdit::textEdited, this, [this] {
            // Each message is cleared only by its own correction. Suppose "abc" in the base fare
            // put its message up: typing "abcd" yields the same message, so it stays, while "12"
            // yields a different result and clears it. If the price per km is also wrong, its
            // message appears at the next submit, not here.
            const QString& shown = state_.errorText;
            const bool fareMessage = shown.contains(u"base fare") || shown.contains(u"price per km");
            if ((shown == kNumberRequired && !number_->text().trimmed().isEmpty())
                || (fareMessage && faresError(baseFare_, pricePerKm_) != shown)) {
                state_.errorText.clear();
                render();
            }
        });
    // Reserved last, when the widgets and the changed connection are in place, so an identifier
    // that arrives quickly finds a form that can be rendered.
    if (badge_) badge_->reserve();
    render();
}

// The base render() runs before the button is set, so the rule here has the last word. Editing
// needs no identifier and leaves the button enabled; adding needs a badge with a value.
void AmbulanceFormDialog::render()
{
    typeDesc_->setText(typeDescription(type_->currentData().toString()));
    FormDialog::render();
    // No save before the reserved identifier has arrived.
    if (!state_.saving) submit_->setEnabled(isEdit() || (badge_ && badge_->value().has_value()));
}

void AmbulanceFormDialog::submit()
{
    if (state_.saving) return;
    const QString number = number_->text().trimmed();
    if (number.isEmpty()) {
        state_.errorText = kNumberRequired;
        return render();
    }
    // When the base fare fails, the second field is not parsed, so fareError keeps the first
    // message. An empty field is not a failure: it gives 0, and the optional still holds a value.
    QString fareError;
    const std::optional<double> baseFare = fareOf(baseFare_, QStringLiteral("base fare"), QStringLiteral("1250.5"), fareError);
    const std::optional<double> perKm =
        baseFare ? fareOf(pricePerKm_, QStringLiteral("price per km"), QStringLiteral("25.5"), fareError) : std::nullopt;
    if (!baseFare || !perKm) {
        state_.errorText = fareError;
        return render();
    }
    const QString type = type_->currentData().toString().isEmpty() ? QStringLiteral("BLS") : type_->currentData().toString();
    const QString location = location_->text().trimmed();
    // All five form fields are sent, changed or not. The identifier, status and driver are left
    // out of the write.
    if (ambulance_) {
        ValueMap changes;
        changes.append(QStringLiteral("vehicleNumber"), number);
        changes.append(QStringLiteral("location"), location);
        changes.append(QStringLiteral("type"), type);
        changes.append(QStringLiteral("baseFare"), *baseFare);
        changes.append(QStringLiteral("pricePerKm"), *perKm);
        saveThenClose(*controller_, controller_->updateAmbulance(ambulance_->id, std::move(changes)),
                      QStringLiteral("Updated"), QStringLiteral("Vehicle updated."));
        return;
    }
    if (!badge_ || !badge_->value()) return; // the button waits for the identifier
    // A new vehicle starts free and without a driver. Availability is held twice, in status and in
    // isAvailable, and the two are set to agree.
    AmbulanceModel vehicle;
    vehicle.customUID = *badge_->value();
    vehicle.vehicleNumber = number;
    vehicle.driverId = std::nullopt;
    vehicle.location = location;
    vehicle.status = QStringLiteral("available");
    vehicle.type = type;
    vehicle.isAvailable = true;
    vehicle.baseFare = *baseFare;
    vehicle.pricePerKm = *perKm;
    saveThenClose(*controller_, controller_->createAmbulance(std::move(vehicle)), QStringLiteral("Added"),
                  QStringLiteral("Vehicle added."));
}

// ---- DriverFormDialog

DriverFormDialog::DriverFormDialog(AmbulancesController* controller, std::optional<DriverModel> driver, QWidget* parent)
    : FormDialog(driver ? QStringLiteral("Edit ") + driver->name : QStringLiteral("Add driver"), 14, parent),
      controller_(controller), driver_(std::move(driver))
{
    setObjectName(QStringLiteral("driverFormDialog"));
    // Read through isLinked() here and again in submit(), so an untouched choice compares equal
    // there and causes no relinking.
    if (driver_ && driver_->isLinked()) selected_ = driver_->linkedAmbulanceId;
    QVBoxLayout* col = nullptr;
    QWidget* form = body(col);

    name_ = lineEdit(QStringLiteral("driverName"), driver_ ? driver_->name : QString());
    phone_ = lineEdit(QStringLiteral("driverPhone"), driver_ ? driver_->phone : QString());
    auto* who = new QHBoxLayout;
    who->setSpacing(12);
    who->addWidget(formField(QStringLiteral("Full name"), name_), 1);
    who->addWidget(formField(QStringLiteral("Phone"), phone_, Keyboard::Phone), 1);
    col->addLayout(who);
    col->addSpacing(12);

    // The login fields exist only when adding. For an existing driver email_, password_ and eye_
    // have no widgets, so other code tests password_ or driver_ before touching them.
    if (!driver_) {
        email_ = lineEdit(QStringLiteral("driverEmail"));
        col->addWidget(formField(QStringLiteral("Login email"), email_, Keyboard::Email));
        col->addSpacing(12);
        password_ = lineEdit(QStringLiteral("driverPassword"));
        password_->setPlaceholderText(QStringLiteral("Min. 6 characters"));
        eye_ = addPasswordEye(password_, QStringLiteral("driverPasswordEye"));
        // The handler only flips the flag in state_; render() applies it to the field and the eye.
        connect(eye_, &QAction::triggered, this, [this] {
            togglePasswordVisibility(state_);
            render();
        });
        col->addWidget(textLabel(QStringLiteral("Password"), 11, AppTheme::kGreyText));
        col->addSpacing(4);
        col->addWidget(password_);
        col->addSpacing(12);
    }

    license_ = lineEdit(QStringLiteral("driverLicense"), driver_ ? driver_->licenseNumber.value_or(QString()) : QString());
    col->addWidget(formField(QStringLiteral("License number (optional)"), license_));
    col->addSpacing(14);

    col->addWidget(sectionTitle(QStringLiteral("Linked vehicle")));
    col->addSpacing(6);
    vehicle_ = new QComboBox;
    vehicle_->setObjectName(QStringLiteral("driverVehicle"));
    // activated fires for a user's pick and not for index changes made in code, so refilling the
    // box cannot overwrite selected_. The "Not linked" row carries a null value, which becomes an
    // empty choice.
    connect(vehicle_, &QComboBox::activated, this, [this](int index) {
        const QVariant v = vehicle_->itemData(index);
        selected_ = v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
        fillVehicles();
    });
    col->addWidget(vehicle_);
    auto* ring = new ProgressRing;
    ring->setObjectName(QStringLiteral("driverVehicleLoading"));
    vehicleLoading_ = ring;
    col->addWidget(ring, 0, Qt::AlignLeft);

    col->addSpacing(8);
    auto* error = formErrorLabel(false);
    error->setObjectName(QStringLiteral("driverFormError"));
    setErrorLabel(error);
    col->addWidget(error);
    content()->addWidget(form);

    addActions(QStringLiteral("driverCancel"), driver_ ? QStringLiteral("Save") : QStringLiteral("Add driver"),
               QStringLiteral("driverSubmit"));
    // The fleet may load or reload while the form is open. Both values are watched because the
    // choice between ring and box depends on both.
    controller_->fleet.listen(this, [this](const QList<AmbulanceModel>&) { fillVehicles(); });
    controller_->isLoadingFleet.listen(this, [this](bool) { fillVehicles(); });
    fillVehicles();
    render();
}

// Rebuilds the box from the controller's fleet and then restores the choice from selected_, which
// outlives the rows. The ring shows only while a load runs with nothing to list: a reload over
// known vehicles keeps the box, and a load that ends empty leaves just the "Not linked" row.
void DriverFormDialog::fillVehicles()
{
    const QList<AmbulanceModel> fleet = controller_->fleet();
    const bool waiting = controller_->isLoadingFleet() && fleet.isEmpty();
    vehicleLoading_->setVisible(waiting);
    vehicle_->setVisible(!waiting);
    // Empty for a new driver, so any vehicle with a driver counts as held by another. When editing
    // driver "d1", a vehicle held by "d1" is unmarked and one held by "d2" is marked.
    const QString editedId = driver_ ? driver_->id : QString();
    // Clearing and refilling move the current index; the blocker keeps those moves from being
    // signalled.
    const QSignalBlocker block(vehicle_);
    vehicle_->clear();
    vehicle_->addItem(QStringLiteral("— Not linked —"), QVariant());
    for (const AmbulanceModel& a : fleet) {
        const bool heldByOther = a.hasDriver() && *a.driverId != editedId;
        vehicle_->addItem(shownText(a.vehicleNumber + QStringLiteral(" (") + a.customUID
                                    + (heldByOther ? QStringLiteral(") — already has a driver") : QStringLiteral(")"))),
                          a.id);
        // Grey is only a hint: the row can still be chosen. It is the row just appended, hence
        // count() - 1.
        if (heldByOther)
            vehicle_->setItemData(vehicle_->count() - 1, QColor(AppTheme::kGreyText), Qt::ForegroundRole);
    }
    // A link to a vehicle that is not among the loaded ones selects nothing.
    vehicle_->setCurrentIndex(selected_ ? vehicle_->findData(*selected_) : 0);
}

// Apart from saving, the button stays enabled even with empty fields; missing input is reported by
// submit() instead.
void DriverFormDialog::render()
{
    if (password_) showPasswordMask(password_, eye_, state_.obscurePassword);
    FormDialog::render();
    if (!state_.saving) submit_->setEnabled(true);
}

void DriverFormDialog::submit()
{
    if (state_.saving) return;
    const QString name = name_->text().trimmed();
    const QString phone = phone_->text().trimmed();
    if (name.isEmpty() || phone.isEmpty()) {
        state_.errorText = QStringLiteral("Name and phone are required.");
        return render();
    }
    const QString license = license_->text().trimmed();
    if (!driver_) {
        const QString email = email_->text().trimmed();
        // The length is checked after trimming, and the trimmed text is what gets sent: " abc12 "
        // counts as 5 characters and is refused.
        const QString password = password_->text().trimmed();
        if (email.isEmpty() || password.size() < 6) {
            state_.errorText = QStringLiteral("Email and a password of at least 6 characters are required.");
            return render();
        }
        AmbulancesController::NewDriver d;
        d.email = email;
        if (!license.isEmpty()) d.licenseNumber = license;
        // The link travels with the new driver, so adding needs no separate linking step as
        // editing does.
        d.linkedAmbulanceId = selected_;
        d.name = name;
        d.password = password;
        d.phone = phone;
        saveThenClose(*controller_, controller_->createDriver(std::move(d)), QStringLiteral("Added"),
                      QStringLiteral("Driver added."));
        return;
    }
    ValueMap changes;
    changes.append(QStringLiteral("name"), name);
    changes.append(QStringLiteral("phone"), phone);
    // A licence the operator cleared is stored cleared.
    if (!license.isEmpty() || !driver_->licenseNumber.value_or(QString()).isEmpty())
        changes.append(QStringLiteral("licenseNumber"), license);
    // A copy with the typed name and phone, so that relinking works from the new values. Its link
    // is still the one the dialog opened with.
    DriverModel saved = *driver_;
    saved.name = name;
    saved.phone = phone;
    const std::optional<QString> opened = driver_->isLinked() ? driver_->linkedAmbulanceId : std::nullopt;
    // Going from "a1" to "a2", or from "a1" to no vehicle, counts as a change; "a1" to "a1", or
    // none to none, does not.
    const bool relink = selected_ != opened;
    // Captures nothing and takes everything by value on purpose. A coroutine copies its parameters
    // into its own frame, whereas captures live in the lambda object, which is gone once submit()
    // returns while the task may still be waiting.
    auto write = [](AmbulancesController* c, QString id, ValueMap fields, DriverModel linked, bool relinking,
                    std::optional<QString> to) -> Task<void> {
        // The fields are written before the link. An exception here skips the relinking; one from
        // the second step leaves the fields already written.
        co_await c->updateDriver(id, std::move(fields));
        if (relinking) co_await c->setLinkedAmbulance(std::move(linked), to);
    };
    saveThenClose(*controller_, write(controller_, driver_->id, std::move(changes), std::move(saved), relink, selected_),
                  QStringLiteral("Updated"), QStringLiteral("Driver updated."));
}

// ---- AssignAmbulanceDialog

QString AssignAmbulanceDialog::vehicleLabel(const AmbulanceModel& a)
{
    // A missing and an empty driver id are treated alike. For number "V1" and identifier "U7"
    // without a driver the label reads "V1 (U7) • no driver linked"; the online mark appears only
    // after a driver's name.
    const QString head = a.vehicleNumber + QStringLiteral(" (") + a.customUID + QStringLiteral(") • ");
    if (a.driverId.value_or(QString()).isEmpty()) return head + QStringLiteral("no driver linked");
    return head + a.driverName + (a.driverOnline ? QStringLiteral(" • online") : QString());
}

AssignAmbulanceDialog::AssignAmbulanceDialog(AmbulancesController* controller, AmbulanceBookingModel booking,
                                             QWidget* parent)
    : FormDialog(QStringLiteral("Assign ambulance"), 14, parent), controller_(controller), booking_(std::move(booking))
{
    setObjectName(QStringLiteral("assignDialog"));
    QVBoxLayout* col = nullptr;
    QWidget* form = body(col, 400);
    none_ = note(QStringLiteral("No available ambulances right now."), QStringLiteral("assignNone"));
    col->addWidget(none_);
    vehicle_ = new QComboBox;
    vehicle_->setObjectName(QStringLiteral("assignVehicle"));
    vehicle_->setPlaceholderText(QStringLiteral("Choose an ambulance"));
    // Keeps a long label from setting the width of the box, which has to fit the fixed width of
    // the form.
    vehicle_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(vehicle_, &QComboBox::activated, this, [this](int index) {
        selected_ = vehicle_->itemData(index).toString();
        render();
    });
    col->addWidget(vehicle_);
    col->addSpacing(8);
    auto* error = formErrorLabel(false);
    error->setObjectName(QStringLiteral("assignFormError"));
    setErrorLabel(error);
    col->addWidget(error);
    content()->addWidget(form);
    addActions(QStringLiteral("assignCancel"), QStringLiteral("Assign"), QStringLiteral("assignSubmit"));
    controller_->fleet.listen(this, [this](const QList<AmbulanceModel>&) { fillAvailableVehicles(); });
    // Also does the first render(), so the constructor needs no call of its own.
    fillAvailableVehicles();
}

void AssignAmbulanceDialog::fillAvailableVehicles()
{
    const QList<AmbulanceModel> available = controller_->availableAmbulances();
    const QSignalBlocker block(vehicle_);
    vehicle_->clear();
    for (const AmbulanceModel& a : available) vehicle_->addItem(shownText(vehicleLabel(a)), a.id);
    // A chosen vehicle that a reload shows taken is no longer chosen (nothing shown, nothing sent).
    if (selected_ && !state_.saving && vehicle_->findData(*selected_) < 0) selected_.reset();
    // During a save the choice is kept even if its vehicle has left the list. findData() then
    // gives -1, as for no choice, and the placeholder shows.
    vehicle_->setCurrentIndex(selected_ ? vehicle_->findData(*selected_) : -1);
    // Exactly one of the note and the box is visible.
    none_->setVisible(available.isEmpty());
    vehicle_->setVisible(!available.isEmpty());
    render();
}

void AssignAmbulanceDialog::render()
{
    FormDialog::render();
    if (!state_.saving) submit_->setEnabled(selected_.has_value());
}

void AssignAmbulanceDialog::submit()
{
    // Tests the choice as well as the saving flag, so the optional is not read while empty.
    if (state_.saving || !selected_) return;
    saveThenClose(*controller_, controller_->assignAmbulance(booking_.id, *selected_), QStringLiteral("Assigned"),
                  QStringLiteral("Ambulance assigned to ") + booking_.patientName + u'.');
}

// ---- CancelRequestDialog

const QStringList& CancelRequestDialog::reasons()
{
    // The texts double as keys: selectedReason_ holds one, render() compares it with each chip's
    // caption, and it is sent as the reason. They must stay distinct, and captions must not be
    // altered. The position goes into the chip's object name.
    static const QStringList list{QStringLiteral("No ambulance available"), QStringLiteral("Patient cancelled"),
                                  QStringLiteral("Duplicate request"), QStringLiteral("Other")};
    return list;
}

CancelRequestDialog::CancelRequestDialog(AmbulancesController* controller, AmbulanceBookingModel booking,
                                         QWidget* parent)
    : FormDialog(QStringLiteral("Cancel request"), 14, parent), controller_(controller), booking_(std::move(booking))
{
    setObjectName(QStringLiteral("cancelRequestDialog"));
    QVBoxLayout* col = nullptr;
    QWidget* form = body(col, 420);
    // The chips wrap onto a second line rather than cutting their texts.
    auto* chipBox = new QWidget;
    auto* chipRow = new FlowLayout(chipBox, 8, 8);
    chipRow->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < reasons().size(); ++i) {
        auto* chip = new QPushButton(reasons()[i]);
        chip->setObjectName(QStringLiteral("cancelReason_") + QString::number(i));
        chip->setCursor(Qt::PointingHandCursor);
        // Push buttons in a dialog are otherwise auto-default, and Enter could press a focused
        // chip instead of confirming.
        chip->setAutoDefault(false);
        chip->setFont(pixelFont(chip->font(), 12));
        connect(chip, &QPushButton::clicked, this, [this, r = reasons()[i]] { toggleReasonChip(r); });
        chips_.append(chip);
        chipRow->addWidget(chip);
    }
    col->addWidget(chipBox);
    col->addSpacing(12);
    text_ = lineEdit(QStringLiteral("cancelReasonText"));
    text_->setPlaceholderText(QStringLiteral("Or type a custom reason..."));
    // textChanged also fires for changes made in code, which is why toggleReasonChip() blocks it
    // while clearing the field.
    connect(text_, &QLineEdit::textChanged, this, [this] { render(); });
    col->addWidget(text_);
    col->addSpacing(8);
    auto* error = formErrorLabel(false);
    error->setObjectName(QStringLiteral("cancelFormError"));
    setErrorLabel(error);
    col->addWidget(error);
    content()->addWidget(form);
    addActions(QStringLiteral("cancelBack"), QStringLiteral("Cancel request"), QStringLiteral("cancelConfirm"));
    // Renamed because "Cancel" next to "Cancel request" would be ambiguous.
    cancel_->setText(QStringLiteral("Go back"));
    submit_->setProperty("destructive", true);
    render();
}

// Typed text wins over a chip. With "Other" chosen and "Road closed" typed the result is "Road
// closed"; emptying the field brings back "Other". Spaces alone count as nothing typed.
QString CancelRequestDialog::reason() const
{
    const QString typed = text_->text().trimmed();
    return typed.isEmpty() ? selectedReason_.value_or(QString()) : typed;
}

// A second click on the chosen chip takes the choice back; a click on another chip replaces it.
// Choosing also clears the field, since typed text would otherwise override the chip. The signal
// is blocked so that the form renders once, at the end.
void CancelRequestDialog::toggleReasonChip(const QString& chip)
{
    if (selectedReason_ == chip) {
        selectedReason_.reset();
    } else {
        selectedReason_ = chip;
        const QSignalBlocker block(text_);
        text_->clear();
    }
    render();
}

// Repaints every chip from selectedReason_, so at most one is highlighted. Chips and field are
// disabled during a save, which keeps the shown reason the one being sent.
void CancelRequestDialog::render()
{
    for (QPushButton* chip : chips_) {
        const bool on = selectedReason_ == chip->text();
        AppTheme::setColours(chip, on ? AppTheme::kDanger : AppTheme::kGreyText,
                             on ? AppTheme::kDangerFill : AppTheme::kPageBackground,
                             AppTheme::Box{8, 5, 10, on ? AppTheme::kDanger : AppTheme::kInputBorder});
        chip->setEnabled(!state_.saving);
    }
    text_->setEnabled(!state_.saving);
    FormDialog::render();
    if (!state_.saving) submit_->setEnabled(!reason().isEmpty());
}

void CancelRequestDialog::submit()
{
    const QString why = reason();
    if (state_.saving || why.isEmpty()) return;
    // Passes the whole booking and not just its id, and, unlike the other dialogs, hands over
    // empty success texts.
    saveThenClose(*controller_, controller_->cancelBooking(booking_, why), QString(), QString());
}
