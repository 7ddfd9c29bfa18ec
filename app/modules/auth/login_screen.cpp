/*
 * Builds the sign-in card and runs the login through two observables. The button and the Enter key
 * in either field call login, which checks the input and launches signIn on scope; signIn awaits
 * AuthController and writes a failure to errorText_. Listeners from the constructor carry
 * errorText_ to the error box and loading_ to the button, so the coroutine touches no widget
 * itself. Success needs no navigation here, because the controller's landing rule replaces the
 * page.
 */
#include "modules/auth/login_screen.h"

#include "core/deployment_settings.h"
#include "core/errors.h"
#include "core/icons.h"
#include "core/state/registry.h"
#include "core/text.h"
#include "core/theme.h"
#include "modules/auth/auth_controller.h"
#include "widgets/color_pane.h"
#include "widgets/form_dialog.h"
#include "widgets/form_pieces.h"
#include "widgets/list_controls.h"
#include "widgets/progress_ring.h"

#include <QAction>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

using AppTheme::pixelFont;
const QColor kGrey(AppTheme::kGreyText);

// The pale indigo rounded square behind the header icon.
class IconTile : public QWidget {
public:
    explicit IconTile(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // No pen for the tile, so it gets no outline; the pen set afterwards colours the glyph,
        // which is drawn as text of the icon font.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(AppTheme::kIndigoFill));
        p.drawRoundedRect(QRectF(rect()), 16, 16);
        p.setPen(QColor(AppTheme::kSeed));
        p.setFont(Icons::font(34));
        p.drawText(rect(), Qt::AlignCenter, Icons::glyph(QStringLiteral("admin_panel_settings")));
    }
};

} // namespace

LoginScreen::LoginScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("loginScreen"));
    // Lets Qt fill the page with the Window colour of the palette set below.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(AppTheme::kDarkIndigo));
    setPalette(pal);
    AppTheme::setFill(this, AppTheme::kDarkIndigo);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    // Equal stretches above and below keep the card in the vertical middle at any window height.
    outer->addStretch(1);
    // Has to come before the listeners below: they use errorBox_ and signInButton_, which are null
    // until buildCard has made them.
    outer->addWidget(buildCard(), 0, Qt::AlignHCenter);
    outer->addStretch(1);

    errorText_.listen(this, [this](const QString& text) { setFormError(errorBox_, text); });
    loading_.listen(this, [this](bool loading) { signInButton_->setBusy(loading); });
    // Signed out by the console itself (account removed or deactivated): say why.
    if (auto* auth = Registry::instance().find<AuthController>()) errorText_.set(auth->takeSignOutMessage());
}

QWidget* LoginScreen::buildCard()
{
    // Made without a parent; adding it to the page's layout in the constructor gives it its owner.
    auto* card = new ColorPane(QColor(AppTheme::kWhite), 16);
    card->setObjectName(QStringLiteral("loginCard"));
    card->setFixedWidth(400);
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(40);
    shadow->setOffset(0, 12);
    shadow->setColor(QColor::fromRgba(AppTheme::kCardShadow));
    // The card takes ownership of the effect.
    card->setGraphicsEffect(shadow);

    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(32, 36, 32, 32);
    // No automatic spacing, so every gap is an explicit addSpacing: 6 between a caption and its
    // field, 16 between the groups.
    col->setSpacing(0);

    // Header.
    col->addWidget(new IconTile, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    auto* title = plainLabel(QStringLiteral("MIRAVONTE"));
    title->setFont(pixelFont(font(), 24, QFont::Bold));
    AppTheme::setTextColour(title, AppTheme::kDarkText);
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    col->addSpacing(4);
    auto* subtitle = plainLabel(QStringLiteral("Admin & Reception Portal"));
    subtitle->setFont(pixelFont(font(), 13));
    AppTheme::setTextColour(subtitle, AppTheme::kGreyText);
    subtitle->setAlignment(Qt::AlignCenter);
    col->addWidget(subtitle);
    col->addSpacing(28);

    // E-mail.
    col->addWidget(textLabel(QStringLiteral("Email"), 13, AppTheme::kCaptionText, QFont::Medium));
    col->addSpacing(6);
    emailInput_ = wholeLineEdit();
    emailInput_->setObjectName(QStringLiteral("loginEmail"));
    emailInput_->setPlaceholderText(DeploymentSettings::instance().loginHint);
    // These hints only steer an input method such as an on-screen keyboard; the form of the
    // address is not checked on this page.
    emailInput_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    emailInput_->addAction(Icons::icon(QStringLiteral("mail_outline"), kGrey, AppTheme::kInputIconPx),
                           QLineEdit::LeadingPosition);
    connect(emailInput_, &QLineEdit::returnPressed, this, &LoginScreen::login);
    col->addWidget(emailInput_);
    col->addSpacing(16);

    // Password.
    col->addWidget(textLabel(QStringLiteral("Password"), 13, AppTheme::kCaptionText, QFont::Medium));
    col->addSpacing(6);
    passwordInput_ = wholeLineEdit();
    passwordInput_->setObjectName(QStringLiteral("loginPassword"));
    passwordInput_->setPlaceholderText(QStringLiteral("••••••••"));
    passwordInput_->addAction(Icons::icon(QStringLiteral("lock_outline"), kGrey, AppTheme::kInputIconPx),
                              QLineEdit::LeadingPosition);
    eyeAction_ = addPasswordEye(passwordInput_, QStringLiteral("loginEye"));
    connect(eyeAction_, &QAction::triggered, this, &LoginScreen::toggleObscure);
    connect(passwordInput_, &QLineEdit::returnPressed, this, &LoginScreen::login);
    // Applies the starting state, a hidden password, and needs both the field and the eye action
    // to exist already.
    showObscure();
    col->addWidget(passwordInput_);
    col->addSpacing(16);

    // Error box.
    errorBox_ = formErrorLabel(true);
    errorBox_->setObjectName(QStringLiteral("loginError"));
    col->addWidget(errorBox_);
    col->addSpacing(16);

    // Sign in.
    signInButton_ = new BusyButton(QStringLiteral("Sign in"));
    signInButton_->setObjectName(QStringLiteral("loginButton"));
    signInButton_->setCursor(Qt::PointingHandCursor);
    signInButton_->setMinimumHeight(46);
    signInButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(signInButton_, &QPushButton::clicked, this, &LoginScreen::login);
    col->addWidget(signInButton_);
    return card;
}

// Only the flag changes here; showObscure then applies it to the field and the eye together, so
// the two cannot disagree.
void LoginScreen::toggleObscure()
{
    obscurePassword_ = !obscurePassword_;
    showObscure();
}

void LoginScreen::showObscure() { showPasswordMask(passwordInput_, eyeAction_, obscurePassword_); }

void LoginScreen::login()
{
    const QString email = emailInput_->text().trimmed();
    const QString password = passwordInput_->text().trimmed();
    // Stops before any request and before loading_ is set, so the button does not turn busy. An
    // e-mail of spaces alone counts as empty, because it was trimmed above.
    if (email.isEmpty() || password.isEmpty()) {
        errorText_.set(QStringLiteral("Please enter email and password."));
        return;
    }
    loading_.set(true);
    // Removes the message of the previous attempt while the new one runs.
    errorText_.set(QString());
    // signIn takes both texts by value, so it keeps its own copies while it waits, whatever
    // happens to the input fields.
    scope.launch(signIn(email, password));
}

Task<void> LoginScreen::signIn(QString email, QString password)
{
    try {
        AuthController& auth = get<AuthController>();
        // Returns only after the staff record has been loaded. A missing or deactivated record
        // therefore arrives as an exception too, and its text is shown just like that of a
        // rejected password.
        co_await auth.login(email, password);
    } catch (...) {
        errorText_.set(errorText(std::current_exception()));
    }
    // After a successful sign-in the landing rule has already replaced this page; it is
    // deleted from the event loop, so this lands on a discarded page.
    loading_.set(false);
}
