/*
 * Builds the captioned inputs and small texts that forms share, and makes the changes to a
 * FormState that go with submitting, failing and choosing. The widget builders return widgets
 * without a parent, which the layout they are added to hands to its own widget. The state
 * functions draw nothing: the form has to redraw after calling them. An account form gets its
 * inputs from addAccountFields, needs showPasswordMask to set the first look of the eye, and reads
 * the inputs through checkedAccount.
 */
#include "widgets/form_pieces.h"

#include "core/errors.h"
#include "core/icons.h"
#include "core/state/router.h"
#include "core/text.h"
#include "core/theme.h"

#include <QAction>
#include <QHBoxLayout>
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

    auto* label = plainLabel(caption);
    label->setFont(AppTheme::pixelFont(label->font(), 11));
    AppTheme::setTextColour(label, AppTheme::kGreyText);
    col->addWidget(label, 0, Qt::AlignLeft);

    // This clears a placeholder set earlier, so a caller that wants one must set it after this
    // call.
    input->setPlaceholderText(QString());
    AppTheme::setInputIconSize(input, AppTheme::kDenseInputIconPx); // a dense field
    // Text leaves the input's hints as they are, while the other kinds replace the whole set,
    // including hints given before. Hints steer on-screen keyboards and do not validate: a letter
    // typed on a hardware keyboard still gets into a Phone field.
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

// The action starts with an empty icon, and the echo mode is left to showPasswordMask, so call
// that once before the field is shown.
QAction* addPasswordEye(QLineEdit* input, const QString& eyeName)
{
    AppTheme::setBulletMask(input);
    QAction* eye = input->addAction(QIcon(), QLineEdit::TrailingPosition);
    eye->setObjectName(eyeName + QStringLiteral("Action"));
    // QLineEdit makes the tool button for an action itself and does not return it, so it is found
    // by its default action. With eyeName "newEye" the button is "newEye" and the action
    // "newEyeAction", which keeps a lookup by name unambiguous.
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
    // The icon is made at the input's current icon size, so formField, which sets the dense size,
    // should run first.
    eye->setIcon(Icons::icon(icon, QColor(AppTheme::kGreyText), AppTheme::inputIconSize(input)));
    eye->setData(icon);
}

QLabel* sectionTitle(const QString& text)
{
    auto* label = plainLabel(text.toUpper());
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
    // The 6 in this text repeats the limit tested in checkedAccount; change both together.
    state.errorText = QStringLiteral("Password must be at least 6 characters.");
}

void setRequiredFieldsError(FormState& state)
{
    state.errorText = QStringLiteral("Name, email and password are required.");
}

void selectRoleOrDoctor(FormState& state, QString value) { state.chosen = std::move(value); }

void togglePasswordVisibility(FormState& state) { state.obscurePassword = !state.obscurePassword; }

void setSearchText(Observable<QString>& target, const QString& typed) { target.set(typed); }

AccountFields addAccountFields(QVBoxLayout* col, const QString& prefix)
{
    const auto input = [&prefix](const char* part) {
        auto* edit = wholeLineEdit();
        edit->setObjectName(prefix + QLatin1String(part));
        return edit;
    };
    // Initialised by position in the order of AccountFields: name, phone, email, password. The eye
    // stays null until addPasswordEye fills it below.
    AccountFields f{input("Name"), input("Phone"), input("Email"), input("Password"), nullptr};
    col->addWidget(sectionTitle(QStringLiteral("Account details")));
    col->addSpacing(10);
    auto* pair = new QHBoxLayout;
    pair->setSpacing(12);
    pair->addWidget(formField(QStringLiteral("Full name"), f.name), 1);
    pair->addWidget(formField(QStringLiteral("Phone"), f.phone, Keyboard::Phone), 1);
    col->addLayout(pair);
    col->addSpacing(12);
    col->addWidget(formField(QStringLiteral("Email"), f.email, Keyboard::Email));
    col->addSpacing(12);
    f.eye = addPasswordEye(f.password, prefix + QStringLiteral("Eye"));
    col->addWidget(formField(QStringLiteral("Password"), f.password));
    return f;
}

// Reports one error at a time, missing fields before a short password, and leaves the phone
// optional. On success the state is not touched, so an earlier error text stays until
// markSubmitting clears it.
std::optional<AccountTexts> checkedAccount(const AccountFields& fields, FormState& state)
{
    // AccountTexts puts email before phone, unlike AccountFields. All four are strings, so a swap
    // here would compile unnoticed.
    AccountTexts t{fields.name->text().trimmed(), fields.email->text().trimmed(), fields.phone->text().trimmed(),
                   fields.password->text().trimmed()};
    if (t.name.isEmpty() || t.email.isEmpty() || t.password.isEmpty()) {
        setRequiredFieldsError(state);
        return std::nullopt;
    }
    // The length is counted after trimming: " abc12 " has 7 characters as typed but 5 here, and is
    // refused.
    if (t.password.size() < 6) {
        setPasswordTooShortError(state);
        return std::nullopt;
    }
    return t;
}
