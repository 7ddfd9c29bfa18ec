#include "widgets/form_pieces.h"

#include "core/errors.h"
#include "core/icons.h"
#include "core/state/router.h"
#include "core/theme.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

QWidget* formField(const QString& caption, QLineEdit* input, Keyboard keyboard)
{
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);

    auto* label = new QLabel(caption);
    label->setFont(AppTheme::pixelFont(label->font(), 11));
    AppTheme::setTextColour(label, AppTheme::kGreyText);
    col->addWidget(label, 0, Qt::AlignLeft);

    input->setPlaceholderText(QString());
    AppTheme::setInputIconSize(input, AppTheme::kDenseInputIconPx); // a dense field
    switch (keyboard) {
    case Keyboard::Text: break;
    case Keyboard::Email: input->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase); break;
    case Keyboard::Phone: input->setInputMethodHints(Qt::ImhDialableCharactersOnly); break;
    case Keyboard::Number: input->setInputMethodHints(Qt::ImhFormattedNumbersOnly); break;
    }
    col->addWidget(input);
    label->setBuddy(input);
    return box;
}

QAction* addPasswordEye(QLineEdit* input, const QString& eyeName)
{
    AppTheme::setBulletMask(input);
    QAction* eye = input->addAction(QIcon(), QLineEdit::TrailingPosition);
    eye->setObjectName(eyeName + QStringLiteral("Action"));
    for (auto* button : input->findChildren<QToolButton*>())
        if (button->defaultAction() == eye) {
            button->setObjectName(eyeName);
            button->setCursor(Qt::PointingHandCursor);
        }
    return eye;
}

void showPasswordMask(QLineEdit* input, QAction* eye, bool obscure)
{
    input->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    const QString icon = obscure ? QStringLiteral("visibility") : QStringLiteral("visibility_off");
    eye->setIcon(Icons::icon(icon, QColor(AppTheme::kGreyText), AppTheme::inputIconSize(input)));
    eye->setData(icon);
}

QLabel* sectionTitle(const QString& text)
{
    auto* label = new QLabel(text.toUpper());
    QFont f = AppTheme::pixelFont(label->font(), 11, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    label->setFont(f);
    AppTheme::setTextColour(label, AppTheme::kGreyText);
    return label;
}

QWidget* listSeparator()
{
    auto* gap = new QWidget;
    gap->setFixedHeight(8);
    gap->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return gap;
}

void closeTopRoute() { Router::instance().closeTopRoute(); }

void markSubmitting(FormState& state)
{
    state.saving = true;
    state.errorText.clear();
}

void markSubmitFailed(FormState& state, std::exception_ptr e)
{
    state.saving = false;
    state.errorText = errorText(e);
}

void setPasswordTooShortError(FormState& state)
{
    state.errorText = QStringLiteral("Password must be at least 6 characters.");
}

void setRequiredFieldsError(FormState& state)
{
    state.errorText = QStringLiteral("Name, email and password are required.");
}

void selectRoleOrDoctor(FormState& state, QString value) { state.chosen = std::move(value); }

void togglePasswordVisibility(FormState& state) { state.obscurePassword = !state.obscurePassword; }

void setSearchText(Observable<QString>& target, const QString& typed) { target.set(typed); }
