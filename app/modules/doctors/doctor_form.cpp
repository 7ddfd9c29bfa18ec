/*
 * Builds the input widgets of a doctor profile, turns their text into checked numbers and stored
 * maps, and runs the screen that creates a doctor together with a receptionist. Typed text leaves
 * the widgets as one DoctorProfileInput, checkProfileNumbers parses its number fields, and
 * newDoctorMap or doctorProfileUpdate joins the trimmed text with the parsed numbers. The creation
 * screen keeps its identifier, flags and error text in members, and render() copies them to the
 * widgets, so a handler changes a member first and calls render() afterwards. Submitting needs an
 * identifier from the controller, which is requested when the screen opens.
 */
#include "modules/doctors/doctor_form.h"

#include "core/async.h"
#include "core/icons.h"
#include "core/number_input.h"
#include "core/state/notifications.h"
#include "core/state/router.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/doctors/doctors_controller.h"
#include "widgets/admin_scaffold.h"
#include "widgets/color_pane.h"
#include "widgets/form_dialog.h"
#include "widgets/form_pieces.h"
#include "widgets/progress_ring.h"
#include "widgets/scrolling.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

using AppTheme::pixelFont;

QLineEdit* lineEdit(const QString& name)
{
    auto* e = wholeLineEdit();
    e->setObjectName(name);
    AppTheme::setInputIconSize(e, AppTheme::kDenseInputIconPx); // the form's fields are dense
    return e;
}

QWidget* helped(QWidget* field, const QString& helper)
{
    // The box has no parent until the caller adds it to a layout. Its own layout makes the field
    // and the helper line children of the box, so they are shown, hidden and deleted with it.
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(field);
    auto* line = plainLabel(helper);
    line->setFont(pixelFont(line->font(), 11));
    AppTheme::setTextColour(line, AppTheme::kGreyText);
    col->addWidget(line);
    return box;
}

QHBoxLayout* pair(QWidget* a, QWidget* b = nullptr, QWidget* c = nullptr)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // Null entries are skipped, so one function serves rows of one, two or three fields. The equal
    // stretch of 1 divides the row's width evenly among those present.
    for (QWidget* w : {a, b, c})
        if (w) row->addWidget(w, 1);
    return row;
}

// An amount field: digits with one decimal point, no sign.
void amountKeys(QLineEdit* e) { e->setValidator(new NumberKeys(QStringLiteral("0-9.,"), e)); }

} // namespace

namespace {
const QString kExperienceError = QStringLiteral("Years of experience must be a whole number.");
const QString kFeeError = QStringLiteral("Consultation fee must be a number of 0 or more, without commas.");
const QString kPortalFeeError = QStringLiteral("Portal fee override must be a number of 0 or more, or left blank.");
// Uses the same limit that checkProfileNumbers passes to parseBounded, so the message and the
// check change together. recheckProfileNumbers compares against this exact text.
QString feeTooLarge() { return QStringLiteral("Consultation fee must be at most ") + limitText(kMaxAmount) + QStringLiteral("."); }
QString portalFeeTooLarge()
{
    return QStringLiteral("Portal fee override must be at most ") + limitText(kMaxAmount) + QStringLiteral(".");
}
} // namespace

// Stops at the first bad field in the order experience, fee, portal fee. After a failure `out` can
// be partly filled: with experience "5" and fee "abc" it already holds 5 when the fee message is
// returned. Use `out` only when the result is nullopt.
std::optional<QString> checkProfileNumbers(const DoctorProfileInput& in, DoctorProfileNumbers& out)
{
    const QString years = in.experience.trimmed();
    if (years.isEmpty()) {
        out.experience = 0;
    } else {
        bool ok = false;
        const qlonglong n = years.toLongLong(&ok);
        // toLongLong accepts a leading plus sign, so "+5" converts and has to be refused by the
        // separate test. "2.5" and values beyond 64 bits fail on `ok`, and "-1" fails on the sign.
        if (!ok || n < 0 || years.contains(u'+')) return kExperienceError;
        out.experience = n;
    }
    const ParsedNumber fee = parseBounded(in.fee, kMaxAmount);
    if (fee.status == ParsedNumber::Invalid)
        return kFeeError;
    if (fee.status == ParsedNumber::TooLarge) return feeTooLarge();
    // A status that is neither an error nor Ok becomes 0 here but nullopt for the portal fee
    // below. The difference matters: a portal fee of 0 is an override in its own right, while a
    // blank one means that there is no override.
    out.fee = fee.status == ParsedNumber::Ok ? fee.value : 0.0;
    const ParsedNumber portal = parseBounded(in.portalFee, kMaxAmount);
    if (portal.status == ParsedNumber::Invalid)
        return kPortalFeeError;
    if (portal.status == ParsedNumber::TooLarge) return portalFeeTooLarge();
    out.portalFee = portal.status == ParsedNumber::Ok ? std::optional<double>(portal.value) : std::nullopt;
    return std::nullopt;
}

bool recheckProfileNumbers(const DoctorProfileFields& fields, QString& error)
{
    // The message is recognised by its full text. Other errors shown in the same label, such as
    // equal login e-mails or a failed creation, are therefore left alone when a number field is
    // edited.
    if (error != kExperienceError && error != kFeeError && error != kPortalFeeError && error != feeTooLarge()
        && error != portalFeeTooLarge())
        return false;
    DoctorProfileNumbers unused;
    // With fee "1,500" and portal fee "abc" the shown error is about the fee. Correcting the fee
    // to "1500" makes this call return the portal fee message, which replaces it, and correcting
    // that one too leaves an empty string.
    const QString now = checkProfileNumbers(fields.input(), unused).value_or(QString());
    if (now == error) return false;
    error = now;
    return true;
}

void DoctorProfileFields::onNumberEdited(QObject* context, const std::function<void()>& edited) const
{
    // textEdited fires for the user's typing and not for setText, so filling the fields from code
    // does not run the callback. The connections end when `context` is destroyed, which protects a
    // callback that captures it.
    for (QLineEdit* e : {experience, fee, portalFee}) QObject::connect(e, &QLineEdit::textEdited, context, edited);
}
namespace {
// The profile's fields after the name, phone and specialty, in their stored order.
void appendProfileDetails(ValueMap& m, const DoctorProfileInput& in, const DoctorProfileNumbers& n)
{
    m.append(QStringLiteral("qualifications"), in.qualifications.trimmed());
    m.append(QStringLiteral("experience"), n.experience);
    m.append(QStringLiteral("hospitalName"), in.hospitalName.trimmed());
    m.append(QStringLiteral("district"), in.district.trimmed());
    m.append(QStringLiteral("state"), in.state.trimmed());
    m.append(QStringLiteral("country"), in.country.trimmed());
    m.append(QStringLiteral("consultationFee"), n.fee);
    // The key is appended with or without an override, so a save that clears the field still
    // carries it.
    m.append(QStringLiteral("portalFeeOverride"), Value(n.portalFee));
}
} // namespace

// Holds what the form itself knows. The doctor's e-mail, the active flag and the link to the
// receptionist are set by creationWrites in the controller, because the receptionist's id does not
// exist until its account has been made.
ValueMap newDoctorMap(const QString& customUID, const DoctorProfileInput& in, const DoctorProfileNumbers& n)
{
    ValueMap m{{QStringLiteral("customUID"), customUID},
               {QStringLiteral("name"), in.name.trimmed()},
               {QStringLiteral("phone"), in.phone.trimmed()},
               {QStringLiteral("specialty"), in.specialty.trimmed()}};
    appendProfileDetails(m, in, n);
    m.append(QStringLiteral("availableSlots"), ValueList{});
    m.append(QStringLiteral("breakTimes"), ValueList{});
    return m;
}

// Leaves out the identifier and the e-mail, so a save with this map does not change them. It does
// contain the phone, and that key makes updateDoctor check the login index before the save and
// write it afterwards.
ValueMap doctorProfileUpdate(const DoctorProfileInput& in, const DoctorProfileNumbers& n)
{
    // searchName is derived from the name and has to be saved with it: " Asha Rao " is stored as
    // name "Asha Rao" and searchName "asha rao".
    ValueMap m{{QStringLiteral("name"), in.name.trimmed()},
               {QStringLiteral("phone"), in.phone.trimmed()},
               {QStringLiteral("specialty"), in.specialty.trimmed()},
               {QStringLiteral("searchName"), in.name.trimmed().toLower()}};
    appendProfileDetails(m, in, n);
    return m;
}

QString amountText(double value)
{
    // 500 becomes "500.0", while 499.5 falls through to the shortest form and stays "499.5". The
    // finite test keeps infinity out of this branch, since it equals its own truncation, and the
    // limit keeps very large values from being written out in full.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(value, 'f', 1);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

DoctorProfileInput DoctorProfileFields::input() const
{
    // The order is that of the members of DoctorProfileInput, where the two fees come last, and
    // not that of the pointers in DoctorProfileFields. All the values are QString, so a swapped
    // pair would compile and store text under the wrong key.
    return {name->text(),         phone->text(),    specialty->text(), qualifications->text(),
            experience->text(),   hospitalName->text(), district->text(),  state->text(),
            country->text(),      fee->text(),      portalFee->text()};
}

// `*fields` receives the card's own column, so whatever the caller adds next lands below the title
// and subtitle. The stretch in the head row keeps the title and badge together on the left.
QWidget* formSection(const QString& title, QVBoxLayout** fields, QWidget* badge, const QString& subtitle)
{
    auto* card = new ColorPane(QColor(AppTheme::kWhite), 12);
    card->setBorder(QColor(AppTheme::kInputBorder), 1);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(20, 16, 20, 18);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(sectionTitle(title));
    if (badge) head->addWidget(badge);
    head->addStretch(1);
    col->addLayout(head);
    if (!subtitle.isEmpty()) {
        auto* sub = plainLabel(subtitle);
        sub->setFont(pixelFont(sub->font(), 12));
        AppTheme::setTextColour(sub, AppTheme::kGreyText);
        col->addWidget(sub);
    }
    *fields = col;
    return card;
}

DoctorProfileFields buildProfileFields(QVBoxLayout* col, const QString& prefix, QLineEdit** email, QLineEdit** password)
{
    // All pointers start as null and this function sets seven of them. The hospital, district,
    // state and country are set by buildClinicSection, so input() must not be called before both
    // have run on the same struct.
    DoctorProfileFields f{};
    f.name = lineEdit(prefix + QStringLiteral("Name"));
    f.phone = lineEdit(prefix + QStringLiteral("Phone"));
    col->addLayout(pair(formField(QStringLiteral("Full name"), f.name),
                        formField(QStringLiteral("Phone number"), f.phone, Keyboard::Phone)));
    // The login row is built only when both pointers are given. With just one, nothing is written
    // through it.
    if (email && password) {
        *email = lineEdit(prefix + QStringLiteral("Email"));
        *password = lineEdit(prefix + QStringLiteral("Password"));
        (*password)->setPlaceholderText(QStringLiteral("Min. 6 characters"));
        auto* pw = formField(QStringLiteral("Login password"), *password);
        (*password)->setPlaceholderText(QStringLiteral("Min. 6 characters"));
        col->addLayout(pair(formField(QStringLiteral("Login email"), *email, Keyboard::Email), pw));
    }
    f.specialty = lineEdit(prefix + QStringLiteral("Specialty"));
    f.qualifications = lineEdit(prefix + QStringLiteral("Qualifications"));
    col->addLayout(pair(formField(QStringLiteral("Specialisation"), f.specialty),
                        formField(QStringLiteral("Qualifications"), f.qualifications)));
    f.experience = lineEdit(prefix + QStringLiteral("Experience"));
    // The validator is a child of its field and is deleted with it.
    f.experience->setValidator(new NumberKeys(QStringLiteral("0-9"), f.experience));
    f.fee = lineEdit(prefix + QStringLiteral("Fee"));
    // The permitted characters include the comma, so "1,500" can be typed. It is
    // checkProfileNumbers that refuses it, with a message that explains why; the key filter does
    // not replace that check.
    amountKeys(f.fee);
    col->addLayout(pair(formField(QStringLiteral("Years of experience"), f.experience, Keyboard::Number),
                        formField(QStringLiteral("Consultation fee (₹)"), f.fee, Keyboard::Number)));
    f.portalFee = lineEdit(prefix + QStringLiteral("PortalFee"));
    amountKeys(f.portalFee);
    col->addWidget(helped(formField(QStringLiteral("Portal fee override (₹) — optional"), f.portalFee, Keyboard::Number),
                          QStringLiteral("Leave blank to use the platform default portal fee.")));
    return f;
}

namespace {
void buildClinicFields(QVBoxLayout* col, DoctorProfileFields& f, const QString& prefix)
{
    f.hospitalName = lineEdit(prefix + QStringLiteral("Hospital"));
    col->addWidget(formField(QStringLiteral("Hospital / clinic name"), f.hospitalName));
    f.district = lineEdit(prefix + QStringLiteral("District"));
    f.state = lineEdit(prefix + QStringLiteral("State"));
    f.country = lineEdit(prefix + QStringLiteral("Country"));
    col->addLayout(pair(formField(QStringLiteral("District"), f.district), formField(QStringLiteral("State"), f.state),
                        formField(QStringLiteral("Country"), f.country)));
}

QScrollArea* scrollingColumn(QVBoxLayout** col)
{
    auto* scroll = new QScrollArea;
    // The content follows the width of the viewport, up to the maximum set on the box below; on
    // wider windows the form stops growing.
    scroll->setWidgetResizable(true);
    setSeeThrough(scroll);
    setThinScrollBars(scroll);
    auto* box = new QWidget;
    box->setMaximumWidth(900);
    *col = new QVBoxLayout(box);
    (*col)->setContentsMargins(24, 20, 24, 24);
    (*col)->setSpacing(16);
    scroll->setWidget(box);
    // Has to come after setWidget, which turns the background fill on for the widget it is given.
    // Placed earlier, it would be undone and the box would cover what lies behind the see-through
    // scroll area.
    box->setAutoFillBackground(false);
    return scroll;
}
} // namespace

// Exposed for the detail page.
void buildClinicSection(QVBoxLayout* page, DoctorProfileFields& f, const QString& prefix)
{
    QVBoxLayout* fields;
    page->addWidget(formSection(QStringLiteral("Clinic / Hospital"), &fields));
    buildClinicFields(fields, f, prefix);
}

QScrollArea* doctorFormScroll(QVBoxLayout** col) { return scrollingColumn(col); }

// ---- CreateDoctorScreen

CreateDoctorScreen::CreateDoctorScreen(DoctorsController* controller, QWidget* parent)
    : QWidget(parent), controller_(controller)
{
    setObjectName(QStringLiteral("createDoctorScreen"));
    QVBoxLayout* page;
    QScrollArea* scroll = scrollingColumn(&page);

    badge_ = plainLabel(QStringLiteral("..."));
    badge_->setObjectName(QStringLiteral("createDoctorUid"));
    AppTheme::setColours(badge_, AppTheme::kSeed, AppTheme::kInfoFill, AppTheme::Box{8, 2, 8});
    auto* badgeBox = new QWidget;
    auto* badgeRow = new QHBoxLayout(badgeBox);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(6);
    badgeRow->addWidget(badge_);
    auto* retry = new QPushButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("createDoctorRetryUid"));
    retry->setFlat(true);
    retry->setAutoDefault(false);
    connect(retry, &QPushButton::clicked, this, [this] { loadNextUID(); });
    retryUid_ = retry;
    badgeRow->addWidget(retry);

    QVBoxLayout* fields;
    page->addWidget(formSection(QStringLiteral("Doctor details"), &fields, badgeBox));
    profile_ = buildProfileFields(fields, QStringLiteral("doctor"), &email_, &password_);
    // Completes the struct that buildProfileFields returned by setting its clinic pointers. The
    // country can be preset only after this call.
    buildClinicSection(page, profile_, QStringLiteral("doctor"));
    profile_.country->setText(QStringLiteral("India"));

    // `fields` is pointed at the new card here, so the rows added from now on belong to the
    // receptionist.
    page->addWidget(formSection(QStringLiteral("Linked receptionist"), &fields, nullptr,
                                QStringLiteral("This receptionist will manage bookings only for this doctor.")));
    rName_ = lineEdit(QStringLiteral("receptionistName"));
    rPhone_ = lineEdit(QStringLiteral("receptionistPhone"));
    fields->addLayout(pair(formField(QStringLiteral("Receptionist name"), rName_),
                           formField(QStringLiteral("Phone number"), rPhone_, Keyboard::Phone)));
    rEmail_ = lineEdit(QStringLiteral("receptionistEmail"));
    rPassword_ = lineEdit(QStringLiteral("receptionistPassword"));
    auto* rPw = formField(QStringLiteral("Login password"), rPassword_);
    rPassword_->setPlaceholderText(QStringLiteral("Min. 6 characters"));
    fields->addLayout(pair(formField(QStringLiteral("Login email"), rEmail_, Keyboard::Email), rPw));
    password_->setPlaceholderText(QStringLiteral("Min. 6 characters"));

    eye_ = addPasswordEye(password_, QStringLiteral("doctorPasswordEye"));
    connect(eye_, &QAction::triggered, this, [this] {
        hidePassword_ = !hidePassword_;
        render();
    });
    rEye_ = addPasswordEye(rPassword_, QStringLiteral("receptionistPasswordEye"));
    connect(rEye_, &QAction::triggered, this, [this] {
        hideRPassword_ = !hideRPassword_;
        render();
    });

    errorLabel_ = formErrorLabel(true);
    errorLabel_->setObjectName(QStringLiteral("createDoctorError"));
    page->addWidget(errorLabel_);
    auto* buttons = new QHBoxLayout;
    submit_ = new BusyButton(QStringLiteral("Create doctor + receptionist"));
    submit_->setObjectName(QStringLiteral("createDoctorSubmit"));
    submit_->setAutoDefault(false);
    submit_->setCursor(Qt::PointingHandCursor);
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("createDoctorCancel"));
    cancel->setFlat(true);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [] { closeTopRoute(); });
    cancel_ = cancel;
    buttons->addWidget(submit_);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    page->addLayout(buttons);
    page->addStretch(1);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new AdminScaffold(QStringLiteral("doctors"), QStringLiteral("Add new doctor"), scroll));
    // Connected once all the widgets exist, because render() uses the badge, the buttons and both
    // password fields. The preset of the country above therefore triggers nothing. Searching
    // inside `scroll` limits this to the form's own inputs.
    for (QLineEdit* e : scroll->findChildren<QLineEdit*>())
        connect(e, &QLineEdit::textChanged, this, [this] { render(); });
    // Number errors get this extra handler so that a message about a field disappears or moves on
    // to the next bad field while the user types, without another submit.
    profile_.onNumberEdited(this, [this] {
        if (recheckProfileNumbers(profile_, error_)) render();
    });
    render();
    loadNextUID();
}

// Passwords are counted after trimming because submit() sends them trimmed: five characters and a
// space count as 5 and are refused. The number fields are not tested here; a bad number leaves the
// button enabled and is reported on submit.
bool CreateDoctorScreen::canSubmit() const
{
    return !customUID_.isEmpty() && !profile_.name->text().trimmed().isEmpty() && !email_->text().trimmed().isEmpty()
        && !rName_->text().trimmed().isEmpty() && !rEmail_->text().trimmed().isEmpty()
        && password_->text().trimmed().size() >= 6 && rPassword_->text().trimmed().size() >= 6;
}

void CreateDoctorScreen::render()
{
    badge_->setText(customUID_.isEmpty() ? QStringLiteral("...") : customUID_);
    // Retry is offered only after a failed request, and it is hidden while a creation is running.
    retryUid_->setVisible(uidFailed_ && !busy_);
    showPasswordMask(password_, eye_, hidePassword_);
    showPasswordMask(rPassword_, rEye_, hideRPassword_);
    setFormError(errorLabel_, error_);
    cancel_->setEnabled(!busy_);
    submit_->setBusy(busy_);
    // While busy, the button's state is left to setBusy. Otherwise it is worked out again on each
    // change of text.
    if (!busy_) submit_->setEnabled(canSubmit());
}

void CreateDoctorScreen::loadNextUID()
{
    // Cleared before the request starts, so that render() hides Retry and a second click cannot
    // start a parallel request.
    uidFailed_ = false;
    render();
    controller_->run(awaitFor<QString>(this, controller_->generateNextCustomUID(),
                                       [this](QString uid, const std::optional<QString>& failure) {
                                           if (failure) {
                                               uidFailed_ = true;
                                               // customUID_ stays empty on this path, so
                                               // canSubmit() keeps the creation disabled until a
                                               // retry succeeds.
                                               error_ = QStringLiteral("Could not get the next doctor ID: ") + *failure;
                                           } else {
                                               customUID_ = std::move(uid);
                                           }
                                           render();
                                       }));
}

namespace {
// The creation, then its notice (shown whether or not the page is still open).
Task<void> createdNotice(Task<void> create)
{
    // If the creation fails, its exception leaves the coroutine here. The success notice is
    // skipped and the failure reaches the callback in submit().
    co_await create;
    showNotice(QStringLiteral("Success"), QStringLiteral("Doctor and receptionist accounts created."),
               NoticeKind::Success);
}
} // namespace

void CreateDoctorScreen::submit()
{
    if (busy_ || !canSubmit()) return;
    DoctorProfileNumbers numbers;
    // The text is read once, so the numbers that are checked and the map that is sent come from
    // the same input.
    const DoctorProfileInput in = profile_.input();
    if (const auto bad = checkProfileNumbers(in, numbers)) {
        error_ = *bad;
        render();
        return;
    }
    // Addresses that differ only in letter case count as equal. The controller repeats this test
    // before it makes an account.
    if (email_->text().trimmed().compare(rEmail_->text().trimmed(), Qt::CaseInsensitive) == 0) {
        error_ = QStringLiteral("The doctor and the receptionist need different login emails.");
        render();
        return;
    }
    // Set before the task is built and run, so a further click returns at the top of this function
    // instead of starting a second creation.
    busy_ = true;
    error_.clear();
    render();
    Task<void> create = controller_->createDoctorWithReceptionist(
        email_->text().trimmed(), newDoctorMap(customUID_, in, numbers), password_->text().trimmed(),
        rEmail_->text().trimmed(), rName_->text().trimmed(), rPassword_->text().trimmed(), rPhone_->text().trimmed());
    controller_->run(awaitFor(this, createdNotice(std::move(create)), [this](const std::optional<QString>& failure) {
        // Reset before the failure branch, so that its render() enables the buttons again. The
        // typed text is still there for another try.
        busy_ = false;
        if (failure) {
            error_ = *failure;
            return render();
        }
        // closeTopRoute acts on whatever page is on top. If the user has opened another page
        // during the creation, that page must stay open.
        if (Router::instance().topPage() == this) closeTopRoute();
    }));
}
