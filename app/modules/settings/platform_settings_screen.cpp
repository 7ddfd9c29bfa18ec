#include "modules/settings/platform_settings_screen.h"

#include "core/clock.h"
#include "core/icons.h"
#include "core/local_time.h"
#include "core/state/notifications.h"
#include "core/state/registry.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/auth/auth_controller.h"
#include "services/firestore_rest.h"
#include "widgets/admin_scaffold.h"
#include "widgets/color_pane.h"
#include "widgets/form_dialog.h"
#include "widgets/form_pieces.h"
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

const QString kConfig = QStringLiteral("config");
const QString kPlatform = QStringLiteral("platform");

enum Page { Loading = 0, FormPage = 1 };

QLabel* greyText(const QString& text, int px)
{
    auto* label = plainLabel(text);
    label->setFont(AppTheme::pixelFont(label->font(), px));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(AppTheme::kGreyText));
    label->setPalette(pal);
    return label;
}

} // namespace

PlatformSettingsScreen::PlatformSettingsScreen(QWidget* parent)
    : QWidget(parent), auth(Registry::instance().find<AuthController>())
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

    redraw();
    scope_.launch(loadConfig());
}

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
    connect(retry, &QPushButton::clicked, this, [this] { scope_.launch(loadConfig()); });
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
    auto numberField = [this, fields](const QString& caption, const QString& name, QLineEdit*& input, QLabel*& error) {
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        input = new QLineEdit;
        input->setObjectName(name);
        box->addWidget(formField(caption, input, Keyboard::Number));
        error = formErrorLabel(false);
        error->setObjectName(name + QStringLiteral("Error"));
        box->addWidget(error);
        box->addStretch(1);
        fields->addLayout(box, 1);
        connect(input, &QLineEdit::textEdited, this, [this] { readFields(); });
    };
    numberField(QStringLiteral("Portal Fee (₹)"), QStringLiteral("settingsPortalFee"), portalFee_, portalFeeErrorLabel_);
    numberField(QStringLiteral("GST Percent (%)"), QStringLiteral("settingsGstPercent"), gstPercent_,
                gstPercentErrorLabel_);
    col->addLayout(fields);

    col->addSpacing(8);
    col->addWidget(sectionTitle(QStringLiteral("GST APPLIES TO")));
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
    connect(save_, &QPushButton::clicked, this, [this] { scope_.launch(saveConfig()); });
    col->addSpacing(8);
    col->addWidget(save_);

    outer->addWidget(card);
    outer->addStretch(1);
    scroll->setWidget(page);
    page->setAutoFillBackground(false);
    return scroll;
}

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
    connect(radio, &QRadioButton::clicked, this, [this, value] {
        form_.gstBase = value;
        redraw();
    });
    col->addWidget(radio, 0, Qt::AlignLeft);
    auto* sub = greyText(subtitle, 12);
    sub->setContentsMargins(26, 0, 0, 0);
    col->addWidget(sub);
    (value == PlatformConfig::kPortalOnly ? portalOnly_ : portalAndDoctor_) = radio;
    return box;
}

void PlatformSettingsScreen::readFields()
{
    form_.portalFee = portalFee_->text();
    form_.gstPercent = gstPercent_->text();
}

void PlatformSettingsScreen::redraw()
{
    stack_->setCurrentIndex(loading_ ? Loading : FormPage);
    loadErrorBar_->setVisible(loadFailed_);
    if (portalFee_->text() != form_.portalFee) portalFee_->setText(form_.portalFee);
    if (gstPercent_->text() != form_.gstPercent) gstPercent_->setText(form_.gstPercent);
    setFormError(portalFeeErrorLabel_, portalFeeError_);
    setFormError(gstPercentErrorLabel_, gstPercentError_);
    // A stored base of another value selects neither choice.
    base_->setExclusive(false);
    portalOnly_->setChecked(form_.gstBase == PlatformConfig::kPortalOnly);
    portalAndDoctor_->setChecked(form_.gstBase == PlatformConfig::kPortalAndDoctor);
    base_->setExclusive(true);
    save_->setBusy(saving_);
    if (!saving_) save_->setEnabled(canSave());
}

Task<void> PlatformSettingsScreen::loadConfig()
{
    const quint64 ticket = loads_.next();
    loading_ = true;
    redraw();
    try {
        if (auth) co_await auth->ensureFreshToken();
        const QString token = auth ? auth->token() : QString();
        const std::optional<ValueMap> doc = co_await FirestoreRest::getDocument(kConfig, kPlatform, token);
        if (!loads_.isLatest(ticket)) co_return;
        if (doc) PlatformConfig::fillForm(form_, *doc); // a missing document leaves the form as it is
        loaded_ = true;
        loadFailed_ = false;
    } catch (...) {
        if (!loads_.isLatest(ticket)) co_return;
        // Defaults must never overwrite the live fees: no saving until a load succeeds.
        loaded_ = false;
        loadFailed_ = true;
        showNotice(QStringLiteral("Error"), QStringLiteral("Failed to load config"), NoticeKind::SolidFailure,
                   NoticePosition::Top);
    }
    loading_ = false;
    redraw();
}

Task<void> PlatformSettingsScreen::saveConfig()
{
    if (!canSave()) co_return;
    readFields();
    const PlatformConfig::Checked checked = PlatformConfig::check(form_);
    portalFeeError_ = checked.portalFeeError;
    gstPercentError_ = checked.gstPercentError;
    if (!checked.ok()) {
        redraw();
        co_return;
    }
    saving_ = true;
    redraw();
    try {
        if (auth) co_await auth->ensureFreshToken();
        const QString token = auth ? auth->token() : QString();
        const QString uid = auth && auth->uid ? *auth->uid : QString();
        const ValueMap update =
            PlatformConfig::updateOf(checked, form_.gstBase, LocalTime::localIsoText(Clock::now()), uid);
        co_await FirestoreRest::updateDocument(kConfig, kPlatform, update, token);
        showNotice(QStringLiteral("Saved"), QStringLiteral("Platform settings updated successfully."),
                   NoticeKind::Success, NoticePosition::Top);
    } catch (...) {
        showNotice(QStringLiteral("Error"), QStringLiteral("Failed to save settings"), NoticeKind::Failure,
                   NoticePosition::Top);
    }
    saving_ = false;
    redraw();
}
