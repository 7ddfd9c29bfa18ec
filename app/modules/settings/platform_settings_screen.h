#pragma once

#include "core/async.h"
#include "core/task.h"
#include "modules/settings/platform_config.h"

#include <QWidget>

class AuthController;
class BusyButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;

// The platform's fee settings: portal fee, GST percentage and GST base of config/platform.
// The page keeps its own state and does its own load and save; each visit loads again.
class PlatformSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlatformSettingsScreen(QWidget* parent = nullptr);

    AuthController* auth; // the session, looked up at construction

    // Reads the document into the form. A failure shows a notice and an error with Retry, and
    // keeps Save disabled until a load succeeds.
    Task<void> loadConfig();
    // Checks the form and writes it; a field that is not acceptable shows its error and
    // nothing is written.
    Task<void> saveConfig();

    const PlatformConfig::Form& form() const { return form_; }
    bool isLoading() const { return loading_; }
    bool isSaving() const { return saving_; }
    bool canSave() const { return loaded_ && !saving_ && !loading_; }

private:
    QWidget* buildForm();
    QWidget* buildChoice(const QString& value, const QString& title, const QString& subtitle, const QString& name);
    void redraw();
    void readFields();

    CoroutineScope scope_;
    SequenceGuard loads_;
    PlatformConfig::Form form_;
    bool loading_ = true;
    bool saving_ = false;
    bool loaded_ = false;   // a load has succeeded
    bool loadFailed_ = false;
    QString portalFeeError_, gstPercentError_;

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
