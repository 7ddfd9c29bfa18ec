#pragma once

#include "core/state/observable.h"
#include "core/task.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QAction;
class BusyButton;

// The sign-in page (route "/"): e-mail and password on a white card over dark indigo.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget* parent = nullptr);

private:
    QWidget* buildCard();
    void login();              // the sign-in action
    Task<void> signIn(QString email, QString password);
    void toggleObscure();
    void showObscure();

    QLineEdit* emailInput_ = nullptr;
    QLineEdit* passwordInput_ = nullptr;
    QAction* eyeAction_ = nullptr;
    QLabel* errorBox_ = nullptr;
    BusyButton* signInButton_ = nullptr;

    Observable<bool> loading_{false};
    Observable<QString> errorText_;
    bool obscurePassword_ = true;

    CoroutineScope scope;
};
