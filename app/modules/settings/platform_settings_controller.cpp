/*
 * Loads the fee settings document into an observable form and writes the checked form back. Both
 * ways are coroutines that first wait for a fresh token and then for Firestore, and they report
 * their outcome through observables and notices. A save is let through only after a successful
 * load and while neither a load nor another save is running.
 */
#include "modules/settings/platform_settings_controller.h"

#include "core/clock.h"
#include "core/local_time.h"
#include "core/state/notifications.h"
#include "core/state/registry.h"
#include "modules/auth/auth_controller.h"
#include "services/firestore_rest.h"

namespace {
const QString kConfig = QStringLiteral("config");
const QString kPlatform = QStringLiteral("platform");
} // namespace

PlatformSettingsController::PlatformSettingsController() : auth(Registry::instance().find<AuthController>()) {}

void PlatformSettingsController::onInit() { run(loadConfig()); }

Task<void> PlatformSettingsController::loadConfig()
{
    const quint64 ticket = loads_.next();
    isLoading.set(true);
    try {
        const QString token = co_await freshToken(auth);
        const std::optional<ValueMap> doc = co_await FirestoreRest::getDocument(kConfig, kPlatform, token);
        // A newer load began during the waits. This one leaves without touching isLoading, which
        // the newer load will clear.
        if (!loads_.isLatest(ticket)) co_return;
        if (doc) fillForm(*doc); // a missing document leaves the form as it is
        // loaded_ is a plain bool that notifies nobody, so it must change before the observables
        // below, whose listeners may ask canSave().
        loaded_ = true;
        loadFailed.set(false);
    } catch (...) {
        if (!loads_.isLatest(ticket)) co_return;
        // Defaults must never overwrite the live fees: no saving until a load succeeds.
        loaded_ = false;
        loadFailed.set(true);
        showNotice(QStringLiteral("Error"), QStringLiteral("Failed to load config"), NoticeKind::SolidFailure,
                   NoticePosition::Top);
    }
    isLoading.set(false);
}

void PlatformSettingsController::fillForm(const ValueMap& doc)
{
    // What is filled before a bad field stays shown.
    PlatformConfig::Form filled = form();
    // The exception is held back so that the form can be published first, then rethrown for
    // loadConfig to mark the load as failed. With a fee of 60 and a base that is not text, the 60
    // is shown but cannot be saved.
    std::exception_ptr failure;
    try {
        PlatformConfig::fillForm(filled, doc);
    } catch (...) {
        failure = std::current_exception();
    }
    form.set(std::move(filled));
    if (failure) std::rethrow_exception(failure);
}

Task<void> PlatformSettingsController::saveConfig()
{
    if (!canSave()) co_return;
    // A copy, so edits made during the waits below do not change what is written.
    const PlatformConfig::Form typed = form();
    const PlatformConfig::Checked checked = PlatformConfig::check(typed);
    // Set on success too, as an empty text clears the message of an earlier attempt.
    portalFeeError.set(checked.portalFeeError);
    gstPercentError.set(checked.gstPercentError);
    if (!checked.ok()) co_return;
    // Set before the first wait, so a second click meets canSave() and stops there.
    isSaving.set(true);
    try {
        const QString token = co_await freshToken(auth);
        const QString uid = auth && auth->uid ? *auth->uid : QString();
        const ValueMap update =
            PlatformConfig::updateOf(checked, typed.gstBase, LocalTime::localIsoText(Clock::now()), uid);
        co_await FirestoreRest::updateDocument(kConfig, kPlatform, update, token);
        showNotice(QStringLiteral("Saved"), QStringLiteral("Platform settings updated successfully."),
                   NoticeKind::Success, NoticePosition::Top);
    } catch (...) {
        showNotice(QStringLiteral("Error"), QStringLiteral("Failed to save settings"), NoticeKind::Failure,
                   NoticePosition::Top);
    }
    isSaving.set(false);
}
