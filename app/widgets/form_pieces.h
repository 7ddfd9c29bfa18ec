#pragma once

#include "core/state/observable.h"

#include <QString>

#include <exception>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

// The kind of text a form field takes; sets the input hints of the field.
enum class Keyboard { Text, Email, Phone, Number };

// A form field: the caption (11 px, grey), a 4 px gap, then `input` as a dense
// single-line field without hint. The returned column owns `input`.
QWidget* formField(const QString& caption, QLineEdit* input, Keyboard keyboard = Keyboard::Text);

// Masks `input` with "•" and adds the eye button at its right end; the eye's tool button is
// named `eyeName`. Returns the eye's action (connect its `triggered`).
QAction* addPasswordEye(QLineEdit* input, const QString& eyeName);
// Hides or shows the password, with an open eye while hidden and a crossed eye while shown
// (the icon's name is the action's data).
void showPasswordMask(QLineEdit* input, QAction* eye, bool obscure);

// A form section caption: the text upper-cased, 11 px, weight 600, letter spacing 0.4, grey.
QLabel* sectionTitle(const QString& text);

// The 8 px gap between two rows of a list.
QWidget* listSeparator();

// Cancel/Close of a dialog or a pushed form page: pops the top route, if any.
void closeTopRoute();

// The state of a form dialog that the pieces below change. The dialog redraws after each.
struct FormState {
    bool saving = false;
    QString errorText;
    bool obscurePassword = true;
    QString chosen; // the chosen role or doctor
};

void markSubmitting(FormState& state);                          // saving on, error cleared
void markSubmitFailed(FormState& state, std::exception_ptr e); // saving off, error = failure's text
void setPasswordTooShortError(FormState& state);
void setRequiredFieldsError(FormState& state);
void selectRoleOrDoctor(FormState& state, QString value);
void togglePasswordVisibility(FormState& state);

// The account fields of a new sign-in, under an "Account details" caption: "Full name" and
// "Phone" side by side, then "Email", then "Password" with its eye, 12 px apart. The inputs
// are named <prefix>Name, <prefix>Phone, <prefix>Email, <prefix>Password; the eye <prefix>Eye.
struct AccountFields {
    QLineEdit *name, *phone, *email, *password;
    QAction* eye; // connect its `triggered`
};
AccountFields addAccountFields(QVBoxLayout* col, const QString& prefix);

// What the account fields hold, trimmed.
struct AccountTexts {
    QString name, email, phone, password;
};
// The texts when name, e-mail and password are given and the password has at least 6
// characters; otherwise the form's error is set and there are none.
std::optional<AccountTexts> checkedAccount(const AccountFields& fields, FormState& state);

// Whether a list record is the one a row shows.
template <class R>
bool hasSameId(const R& a, const QString& rowId)
{
    return a.id == rowId;
}

// Stores the search text exactly as typed (lists trim it when they filter).
void setSearchText(Observable<QString>& target, const QString& typed);
