#include "widgets/form_pieces.h"

#include "core/errors.h"
#include "core/state/router.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

QWidget* formField(const QString& caption, QLineEdit* input, Keyboard keyboard)
{
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);

    auto* label = new QLabel(caption);
    QFont f = label->font();
    f.setPixelSize(11);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: #6B7280;"));
    col->addWidget(label, 0, Qt::AlignLeft);

    input->setPlaceholderText(QString());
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

QLabel* sectionTitle(const QString& text)
{
    auto* label = new QLabel(text.toUpper());
    QFont f = label->font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: #6B7280;"));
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
