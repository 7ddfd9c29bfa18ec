/*
 * Builds the settings page and keeps it in step with its controller in both directions. Typing or
 * choosing a base copies the controller's form, changes the copy and sets it back; every observed
 * change then leads to redraw, which rewrites the whole page from the controller's state. The
 * widgets hold no state of their own that counts, so a load, an edit and a save all show by the
 * same path. redraw uses widgets that buildForm creates, so buildForm has to run before the
 * listeners are attached.
 */
#include "modules/settings/platform_settings_screen.h"

#include "core/icons.h"
#include "core/state/registry.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/settings/platform_settings_controller.h"
#include "widgets/admin_scaffold.h"
#include "widgets/color_pane.h"
#include "widgets/form_dialog.h"
#include "widgets/form_pieces.h"
#include "widgets/list_controls.h"
#include "widgets/progress_ring.h"
#include "widgets/scrolling.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Indexes into stack_, so they must match the order in which the constructor adds the two pages.
enum Page { Loading = 0, FormPage = 1 };

} // namespace

PlatformSettingsScreen::PlatformSettingsScreen(QWidget* parent)
    : QWidget(parent),
      controller_(&Registry::instance().put<PlatformSettingsController>([] { return new PlatformSettingsController; }))
{
    setObjectName(QStringLiteral("platformSettingsScreen"));

    stack_ = new QStackedWidget;
    auto* loading = new QWidget;
    auto* loadingBox = new QVBoxLayout(loading);
    auto* ring = new ProgressRing(36, 3.5, QColor(AppTheme::kSeed));
    ring->setObjectName(QStringLiteral("settingsLoading"));
    loadingBox->addWidget(ring, 0, Qt::AlignCenter);
    stack_->addWidget(loading);
    stack_->addWidget(buildForm());

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new AdminScaffold(QStringLiteral("settings"), QStringLiteral("Platform Settings"), stack_));

    // Each listener repaints everything, so it does not matter which observable changes first or
    // how many change in one step.
    controller_->form.listen(this, [this](const PlatformConfig::Form&) { redraw(); });
    controller_->isLoading.listen(this, [this](bool) { redraw(); });
    controller_->isSaving.listen(this, [this](bool) { redraw(); });
    controller_->loadFailed.listen(this, [this](bool) { redraw(); });
    controller_->portalFeeError.listen(this, [this](const QString&) { redraw(); });
    controller_->gstPercentError.listen(this, [this](const QString&) { redraw(); });
    // The first draw picks the page for the controller's present state instead of waiting for a
    // change.
    redraw();
}

const PlatformConfig::Form& PlatformSettingsScreen::form() const { return controller_->form(); }
bool PlatformSettingsScreen::isLoading() const { return controller_->isLoading(); }
bool PlatformSettingsScreen::isSaving() const { return controller_->isSaving(); }
bool PlatformSettingsScreen::canSave() const { return controller_->canSave(); }

QWidget* PlatformSettingsScreen::buildForm()
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    setSeeThrough(scroll);
    setThinScrollBars(scroll);
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(16);

    // A failed load: the reason and Retry; Save stays disabled meanwhile.
    loadErrorBar_ = new QWidget;
    loadErrorBar_->setObjectName(QStringLiteral("settingsLoadError"));
    loadErrorBar_->setMaximumWidth(640);
    auto* errorRow = new QHBoxLayout(loadErrorBar_);
    errorRow->setContentsMargins(0, 0, 0, 0);
    auto* errorText = formErrorLabel(true);
    setFormError(errorText, QStringLiteral("Failed to load config. Saving is off until the settings load."));
    errorRow->addWidget(errorText, 1);
    auto* retry = new QPushButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("settingsRetry"));
    retry->setCursor(Qt::PointingHandCursor);
    // The load sets isLoading at once, which swaps the form for the progress ring until the
    // attempt ends.
    connect(retry, &QPushButton::clicked, this, [this] { controller_->run(controller_->loadConfig()); });
    errorRow->addWidget(retry);
    outer->addWidget(loadErrorBar_);

    auto* card = new ColorPane(QColor(AppTheme::kWhite), 12);
    card->setBorder(QColor(AppTheme::kInputBorder), 1);
    card->setObjectName(QStringLiteral("settingsCard"));
    card->setMaximumWidth(640);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(12);

    col->addWidget(sectionTitle(QStringLiteral("FEES & TAXES")));
    auto* fields = new QHBoxLayout;
    fields->setSpacing(16);
    // Builds one captioned input with its error label below and adds it as an equal share of the
    // row. The input and label come in as references to pointers, because the lambda fills the
    // members that redraw and readFields use later. The error label's object name derives from the
    // input's, as in "settingsPortalFeeError".
    auto numberField = [this, fields](const QString& caption, const QString& name, QLineEdit*& input, QLabel*& error) {
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        input = wholeLineEdit();
        input->setObjectName(name);
        box->addWidget(formField(caption, input, Keyboard::Number));
        error = formErrorLabel(false);
        error->setObjectName(name + QStringLiteral("Error"));
        box->addWidget(error);
        // Takes up spare height, so when only one column shows an error both inputs stay level at
        // the top.
        box->addStretch(1);
        fields->addLayout(box, 1);
        // textEdited fires for the user's edits but not for setText, so redraw can write to the
        // input without calling readFields again.
        connect(input, &QLineEdit::textEdited, this, [this] { readFields(); });
    };
    numberField(QStringLiteral("Portal Fee (₹)"), QStringLiteral("settingsPortalFee"), portalFee_, portalFeeErrorLabel_);
    numberField(QStringLiteral("GST Percent (%)"), QStringLiteral("settingsGstPercent"), gstPercent_,
                gstPercentErrorLabel_);
    col->addLayout(fields);

    col->addSpacing(8);
    col->addWidget(sectionTitle(QStringLiteral("GST APPLIES TO")));
    // Must exist before the buildChoice calls, which add their radio buttons to it.
    base_ = new QButtonGroup(this);
    col->addWidget(buildChoice(PlatformConfig::kPortalOnly, QStringLiteral("Portal fee only"),
                               QStringLiteral("Doctor fee passes through tax-neutral"),
                               QStringLiteral("settingsBasePortalOnly")));
    col->addWidget(buildChoice(PlatformConfig::kPortalAndDoctor, QStringLiteral("Portal fee + Doctor fee"),
                               QStringLiteral("GST is charged on the total amount"),
                               QStringLiteral("settingsBasePortalAndDoctor")));

    auto* note = new ColorPane(QColor(AppTheme::kWarningFill), 8);
    note->setObjectName(QStringLiteral("settingsNote"));
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(12, 10, 12, 10);
    noteRow->setSpacing(8);
    noteRow->addWidget(Icons::label(QStringLiteral("warning_amber"), QColor(AppTheme::kWarning), 18), 0,
                       Qt::AlignTop);
    auto* noteText = plainLabel(
        QStringLiteral("Changes affect future bookings only. Existing bookings keep their original breakdown."));
    noteText->setWordWrap(true);
    noteText->setFont(AppTheme::pixelFont(noteText->font(), 12));
    QPalette pal = noteText->palette();
    pal.setColor(QPalette::WindowText, QColor(AppTheme::kWarning));
    noteText->setPalette(pal);
    noteRow->addWidget(noteText, 1);
    col->addSpacing(4);
    col->addWidget(note);

    save_ = new BusyButton(QStringLiteral("Save Settings"));
    save_->setObjectName(QStringLiteral("settingsSave"));
    save_->setCursor(Qt::PointingHandCursor);
    connect(save_, &QPushButton::clicked, this, [this] {
        // Takes the texts once more before the save, so the form matches the inputs even if a text
        // was set without a textEdited signal.
        readFields();
        controller_->run(controller_->saveConfig());
    });
    col->addSpacing(8);
    col->addWidget(save_);

    outer->addWidget(card);
    outer->addStretch(1);
    scroll->setWidget(page);
    // QScrollArea::setWidget turns the page's background fill on, so it can only be switched off
    // after that call; otherwise the page would cover the see-through scroll area.
    page->setAutoFillBackground(false);
    return scroll;
}

// Makes one base option, a radio button with an explanatory line under it, and stores the button
// in the member that belongs to `value`. Any value other than kPortalOnly lands in
// portalAndDoctor_, so a third option would need a member of its own.
QWidget* PlatformSettingsScreen::buildChoice(const QString& value, const QString& title, const QString& subtitle,
                                             const QString& name)
{
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 4, 0, 4);
    col->setSpacing(2);
    auto* radio = new QRadioButton(title);
    radio->setObjectName(name);
    radio->setCursor(Qt::PointingHandCursor);
    radio->setFont(AppTheme::pixelFont(radio->font(), 14));
    base_->addButton(radio);
    // `value` is captured by copy because the parameter is a reference that may be gone by the
    // time of a click. clicked is not emitted by setChecked, so redraw does not come back here.
    connect(radio, &QRadioButton::clicked, this, [this, value] {
        // Starting from the current form keeps the two typed numbers.
        PlatformConfig::Form f = controller_->form();
        f.gstBase = value;
        controller_->form.set(std::move(f));
    });
    col->addWidget(radio, 0, Qt::AlignLeft);
    auto* sub = textLabel(subtitle, 12, AppTheme::kGreyText);
    sub->setContentsMargins(26, 0, 0, 0);
    col->addWidget(sub);
    (value == PlatformConfig::kPortalOnly ? portalOnly_ : portalAndDoctor_) = radio;
    return box;
}

// Copies both inputs into the controller's form and leaves the chosen base alone. Both texts are
// read before the single set, because the redraw it leads to writes the form's texts back into the
// inputs and would undo an edit not yet taken over.
void PlatformSettingsScreen::readFields()
{
    PlatformConfig::Form f = controller_->form();
    f.portalFee = portalFee_->text();
    f.gstPercent = gstPercent_->text();
    controller_->form.set(std::move(f));
}

void PlatformSettingsScreen::redraw()
{
    stack_->setCurrentIndex(controller_->isLoading() ? Loading : FormPage);
    loadErrorBar_->setVisible(controller_->loadFailed());
    // setText moves the cursor to the end and clears the undo history, so it is skipped when the
    // text already matches. Without the test, typing in the middle of "49.0" would throw the
    // cursor to the end after each key.
    if (portalFee_->text() != form().portalFee) portalFee_->setText(form().portalFee);
    if (gstPercent_->text() != form().gstPercent) gstPercent_->setText(form().gstPercent);
    setFormError(portalFeeErrorLabel_, controller_->portalFeeError());
    setFormError(gstPercentErrorLabel_, controller_->gstPercentError());
    // A stored base of another value selects neither choice.
    base_->setExclusive(false);
    portalOnly_->setChecked(form().gstBase == PlatformConfig::kPortalOnly);
    portalAndDoctor_->setChecked(form().gstBase == PlatformConfig::kPortalAndDoctor);
    base_->setExclusive(true);
    save_->setBusy(isSaving());
    // During a save the button is left as setBusy made it; afterwards canSave() decides, which
    // keeps it off following a failed load.
    if (!isSaving()) save_->setEnabled(canSave());
}
