/*
 * Declares the settings page, a view whose form and flags live in the controller, while the widget
 * pointers kept here let redraw and readFields reach the inputs.
 */
#pragma once

#include "modules/settings/platform_config.h"

#include <QWidget>

class BusyButton;
class PlatformSettingsController;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;

// The page of the platform's fee settings; PlatformSettingsController loads and saves them.
class PlatformSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlatformSettingsScreen(QWidget* parent = nullptr);

    // These four read straight from the controller and cache nothing; the reference from form() is
    // to the controller's own form.
    const PlatformConfig::Form& form() const;
    bool isLoading() const;
    bool isSaving() const;
    bool canSave() const;

private:
    QWidget* buildForm();
    QWidget* buildChoice(const QString& value, const QString& title, const QString& subtitle, const QString& name);
    void redraw();
    void readFields();

    PlatformSettingsController* controller_;

    // Null until the constructor and buildForm set them, so redraw and readFields must not run
    // earlier.
    QStackedWidget* stack_ = nullptr;
    QLineEdit* portalFee_ = nullptr;
    QLineEdit* gstPercent_ = nullptr;
    QLabel* portalFeeErrorLabel_ = nullptr;
    QLabel* gstPercentErrorLabel_ = nullptr;
    QButtonGroup* base_ = nullptr;
    QRadioButton* portalOnly_ = nullptr;
    QRadioButton* portalAndDoctor_ = nullptr;
    QWidget* loadErrorBar_ = nullptr;
    BusyButton* save_ = nullptr;
};
