#pragma once

#include "core/async.h"
#include "core/state/controller.h"
#include "core/state/observable.h"
#include "core/task.h"
#include "modules/settings/platform_config.h"

#include <QString>

class AuthController;

// The platform's fee settings: portal fee, GST percentage and GST base of config/platform.
// Each visit loads again (the controller belongs to the page's route).
class PlatformSettingsController : public Controller {
    Q_OBJECT
public:
    PlatformSettingsController();

    AuthController* auth; // the session, looked up at construction

    Observable<PlatformConfig::Form> form; // as loaded, then as typed and chosen
    Observable<bool> isLoading{true};
    Observable<bool> isSaving{false};
    Observable<bool> loadFailed{false};   // the last load failed: the error with Retry shows
    Observable<QString> portalFeeError;   // the fields' errors of the last save, "" when fine
    Observable<QString> gstPercentError;

    void onInit() override;

    // Reads the document into the form. A failure shows a notice and sets loadFailed, and keeps
    // Save disabled until a load succeeds. Only the latest of overlapping loads is applied.
    Task<void> loadConfig();
    // Checks the form and writes it; a field that is not acceptable shows its error and
    // nothing is written.
    Task<void> saveConfig();

    bool canSave() const { return loaded_ && !isSaving() && !isLoading(); }

private:
    void fillForm(const ValueMap& doc);

    SequenceGuard loads_;
    bool loaded_ = false; // a load has succeeded
};
