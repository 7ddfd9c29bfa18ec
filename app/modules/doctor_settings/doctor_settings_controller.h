#pragma once

#include "core/async.h"
#include "core/state/controller.h"
#include "core/state/observable.h"
#include "core/task.h"
#include "models/doctor_model.h"

#include <QString>
#include <QStringList>

#include <optional>

class AuthController;

// The working settings of the signed-in receptionist's linked doctor: leave, fee, slots and
// breaks. Edits stay here until `save`.
class DoctorSettingsController : public Controller {
    Q_OBJECT
public:
    DoctorSettingsController();

    AuthController* auth;
    Observable<std::optional<DoctorModel>> doctor;
    Observable<bool> isLoading{true};
    Observable<bool> isSaving{false};
    Observable<QString> errorText;
    Observable<QString> successText;
    Observable<QStringList> slotTimes; // "slots" is a Qt keyword
    Observable<QStringList> breakTimes;
    Observable<QString> feeText;
    Observable<bool> onLeave{false};

    std::optional<QString> linkedDoctorId() const;
    bool hasLinkedDoctor() const;

    void onInit() override;
    Task<void> loadDoctor();
    // Writes the four keys. An empty fee keeps the loaded fee; one that is not an amount from 0
    // to the largest amount is refused before anything is sent.
    Task<void> save();
    // The fee field's text; a fee error goes once the text is a valid fee.
    void setFeeText(const QString& text);

    // Times compare as times of day: "9:00 AM", "09:00 AM" and "09:00" are the same time. Added
    // times are kept, and 24-hour texts written, in the one 12-hour form; a save writes each
    // time once.
    void addSlot(const QString& text);
    void removeSlot(const QString& text);
    void addBreak(const QString& text);
    void removeBreak(const QString& text);

    void run(Task<void> task) { scope.launch(std::move(task)); }

private:
    SequenceGuard loads_;
};

// Whether two slot texts name the same time of day (texts that are no time compare as text).
bool sameTimeOfDay(const QString& a, const QString& b);
