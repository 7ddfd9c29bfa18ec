/*
 * Loads the linked doctor's document into observables, lets the screen change them in memory and
 * writes four keys back on save. Each load takes a serial number, and only the newest one may
 * touch the observables after its wait. A save validates the fee first, then refreshes the token,
 * writes, and loads again so that the fields show what is stored. Slots and breaks share the same
 * add, remove and write helpers.
 */
#include "modules/doctor_settings/doctor_settings_controller.h"

#include "core/local_time.h"
#include "core/number_input.h"
#include "core/state/registry.h"
#include "modules/auth/auth_controller.h"
#include "modules/doctors/doctor_form.h"
#include "services/firestore_rest.h"

namespace {

// The texts as written: a 24-hour time ("21:00") in the 12-hour form ("9:00 PM"), a time that an
// earlier text already names left out; 12-hour and other texts as they are.
ValueList timesToWrite(const QStringList& texts)
{
    // For example "21:00", "9:00 PM" gives one entry: the first is written as "9:00 PM", and the
    // second names a time already seen.
    ValueList out;
    QList<QTime> seen;
    for (const QString& t : texts) {
        const auto time = LocalTime::parseTimeOfDay(t);
        if (!time) {
            // Texts that are no time skip the `seen` check, so repeated ones are all written.
            out.push_back(t);
            continue;
        }
        if (seen.contains(*time)) continue;
        seen.append(*time);
        out.push_back(LocalTime::parseTime12(t) ? t : LocalTime::timeText12(*time));
    }
    return out;
}

ValueMap settingsUpdate(const QStringList& slotList, const QStringList& breakList, double fee, bool onLeave)
{
    ValueList s = timesToWrite(slotList), b = timesToWrite(breakList);
    return ValueMap{{QStringLiteral("availableSlots"), std::move(s)},
                    {QStringLiteral("breakTimes"), std::move(b)},
                    {QStringLiteral("consultationFee"), fee},
                    {QStringLiteral("isOnLeave"), onLeave}};
}

void addTime(Observable<QStringList>& list, const QString& text)
{
    // A time already in the list ends the call before `set`, so the observable is not touched.
    for (const QString& t : list())
        if (sameTimeOfDay(t, text)) return;
    QStringList next = list();
    const auto time = LocalTime::parseTimeOfDay(text);
    next.append(time ? LocalTime::timeText12(*time) : text);
    list.set(std::move(next));
}

void removeTime(Observable<QStringList>& list, const QString& text)
{
    QStringList next = list();
    // Only the first entry with exactly this text goes; without a match the list is not set at
    // all.
    for (qsizetype i = 0; i < next.size(); ++i)
        if (next[i] == text) {
            next.removeAt(i);
            list.set(std::move(next));
            return;
        }
}

} // namespace

bool sameTimeOfDay(const QString& a, const QString& b)
{
    const auto ta = LocalTime::parseTimeOfDay(a), tb = LocalTime::parseTimeOfDay(b);
    // If just one of the two parses, the text comparison below decides, and it gives false.
    if (ta && tb) return *ta == *tb;
    return a == b;
}

DoctorSettingsController::DoctorSettingsController() : auth(Registry::instance().find<AuthController>()) {}

// No auth controller, nobody signed in and an admin without a link all give nullopt.
std::optional<QString> DoctorSettingsController::linkedDoctorId() const
{
    const auto admin = auth ? auth->currentAdmin() : nullptr;
    return admin ? admin->linkedDoctorId : std::nullopt;
}

// True also means that `auth` is not null, which loadDoctor and save rely on when they use it.
bool DoctorSettingsController::hasLinkedDoctor() const
{
    const auto id = linkedDoctorId();
    return id && !id->isEmpty();
}

void DoctorSettingsController::onInit()
{
    // `isLoading` starts as true, so without a linked doctor it must be cleared here or the screen
    // would stay on its loading page.
    if (hasLinkedDoctor()) scope.launch(loadDoctor());
    else isLoading.set(false);
}

Task<void> DoctorSettingsController::loadDoctor()
{
    if (!hasLinkedDoctor()) co_return;
    // If load 1 is still waiting when load 2 starts, load 1 fails every isLatest test below: it
    // sets no field, no error, and leaves `isLoading` to load 2.
    const quint64 serial = loads_.next();
    isLoading.set(true);
    errorText.set(QString());
    try {
        co_await auth->ensureFreshToken();
        const QString id = *linkedDoctorId();
        const auto doc = co_await FirestoreRest::getDocument(QStringLiteral("doctors"), id, auth->token());
        if (loads_.isLatest(serial)) {
            if (!doc) {
                errorText.set(QStringLiteral("Doctor profile not found."));
            } else {
                const DoctorModel d = DoctorModel::fromMap(*doc, id);
                slotTimes.set(d.availableSlots);
                breakTimes.set(d.breakTimes);
                feeText.set(amountText(d.consultationFee));
                onLeave.set(d.isOnLeave);
                doctor.set(d);
            }
        }
    } catch (...) {
        // `doctor` keeps its earlier value on failure, so a form that was already loaded comes
        // back with this error on it.
        if (loads_.isLatest(serial)) errorText.set(QStringLiteral("Could not load doctor settings."));
    }
    if (loads_.isLatest(serial)) isLoading.set(false);
}

namespace {
// setFeeText compares the current error with these two texts to recognise a fee error, so save
// must use the same ones.
const QString kFeeError = QStringLiteral("Consultation fee must be a number of 0 or more, without commas.");
QString feeTooLarge() { return QStringLiteral("Consultation fee must be at most ") + limitText(kMaxAmount) + QStringLiteral("."); }
} // namespace

void DoctorSettingsController::setFeeText(const QString& text)
{
    feeText.set(text);
    const ParsedNumber fee = parseBounded(text, kMaxAmount);
    const bool takes = fee.status == ParsedNumber::Ok || fee.status == ParsedNumber::Empty; // empty keeps the loaded fee
    // Other errors, such as a failed save, stay while the user types.
    if ((errorText() == kFeeError || errorText() == feeTooLarge()) && takes) errorText.set(QString());
}

Task<void> DoctorSettingsController::save()
{
    if (!hasLinkedDoctor() || isSaving()) co_return;
    errorText.set(QString());
    successText.set(QString());
    // An emptied field keeps the loaded fee.
    ParsedNumber fee = parseBounded(feeText(), kMaxAmount);
    // With no doctor loaded the fallback fee is 0.
    if (fee.status == ParsedNumber::Empty) fee = {ParsedNumber::Ok, doctor() ? doctor()->consultationFee : 0.0};
    if (fee.status == ParsedNumber::TooLarge) {
        errorText.set(feeTooLarge());
        co_return;
    }
    if (fee.status != ParsedNumber::Ok) {
        errorText.set(kFeeError);
        co_return;
    }
    isSaving.set(true);
    bool saved = false;
    try {
        co_await auth->ensureFreshToken();
        co_await FirestoreRest::updateDocument(QStringLiteral("doctors"), *linkedDoctorId(),
                                               settingsUpdate(slotTimes(), breakTimes(), fee.value, onLeave()), auth->token());
        saved = true;
    } catch (...) {
        errorText.set(QStringLiteral("Could not save changes. Please try again."));
    }
    isSaving.set(false);
    if (saved) {
        // loadDoctor clears `errorText` but not `successText`, so this message is still there when
        // the form returns after the reload.
        successText.set(QStringLiteral("Doctor settings updated."));
        co_await loadDoctor();
    }
}

void DoctorSettingsController::addSlot(const QString& text) { addTime(slotTimes, text); }
void DoctorSettingsController::removeSlot(const QString& text) { removeTime(slotTimes, text); }
void DoctorSettingsController::addBreak(const QString& text) { addTime(breakTimes, text); }
void DoctorSettingsController::removeBreak(const QString& text) { removeTime(breakTimes, text); }
