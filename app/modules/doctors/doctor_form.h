#pragma once

#include "core/task.h"
#include "core/value.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class BusyButton;
class DoctorsController;
class QAction;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The profile fields a doctor form holds, as typed.
struct DoctorProfileInput {
    QString name, phone, specialty, qualifications, experience, hospitalName, district, state, country, fee, portalFee;
};

// The profile's numbers once checked.
struct DoctorProfileNumbers {
    std::int64_t experience = 0;         // empty: 0
    double fee = 0;                      // empty: 0
    std::optional<double> portalFee;     // empty: none (the platform default)
};

// Checks the number fields; the failure text of the first bad field, or the numbers.
// Text that is not a number ("1,500", "abc") or a negative amount is refused.
std::optional<QString> checkProfileNumbers(const DoctorProfileInput& in, DoctorProfileNumbers& out);

// The doctor map of a creation (keys in stored order, from the identifier to the empty slot lists).
ValueMap newDoctorMap(const QString& customUID, const DoctorProfileInput& in, const DoctorProfileNumbers& n);
// The twelve keys a detail save changes, in order.
ValueMap doctorProfileUpdate(const DoctorProfileInput& in, const DoctorProfileNumbers& n);
// A stored amount as the form shows it: the shortest text, ".0" on whole numbers.
QString amountText(double value);

// The profile part of both doctor forms: the "Doctor details" fields (without the login
// e-mail and password, which only the creation adds) and "Clinic / Hospital".
struct DoctorProfileFields {
    QLineEdit *name, *phone, *specialty, *qualifications, *experience, *fee, *portalFee, *hospitalName, *district,
        *state, *country;
    DoctorProfileInput input() const;
    // Runs `edited` on every edit of a number field (experience, fee, portal fee).
    void onNumberEdited(QObject* context, const std::function<void()>& edited) const;
};

// When `error` is a number field's message: checks the numbers again and replaces it with what
// the check says now (empty once the fields are corrected). True when it changed.
bool recheckProfileNumbers(const DoctorProfileFields& fields, QString& error);

// "Add new doctor": the doctor with its login, the clinic, and the linked receptionist.
// Create stays disabled until the next identifier has arrived.
class CreateDoctorScreen : public QWidget {
    Q_OBJECT
public:
    explicit CreateDoctorScreen(DoctorsController* controller, QWidget* parent = nullptr);
    QString customUID() const { return customUID_; }
    bool canSubmit() const;

private:
    void render();
    void loadNextUID();
    void submit();

    DoctorsController* controller_;
    DoctorProfileFields profile_{};
    QLineEdit *email_, *password_, *rName_, *rPhone_, *rEmail_, *rPassword_;
    QAction *eye_, *rEye_;
    bool hidePassword_ = true, hideRPassword_ = true;
    QString customUID_;          // empty until it has arrived
    bool uidFailed_ = false;
    bool busy_ = false;
    QString error_;
    QLabel* badge_;
    QLabel* errorLabel_;
    QWidget* retryUid_;
    BusyButton* submit_;
    QWidget* cancel_;
};

// Builds the profile fields into `col` with the given object-name prefix; `withLogin` puts the
// creation's e-mail and password beside them (returned through the pointers).
DoctorProfileFields buildProfileFields(QVBoxLayout* col, const QString& prefix, QLineEdit** email = nullptr,
                                       QLineEdit** password = nullptr);
// A white card with a capitalised title (and an optional badge and subtitle) above the fields.
QWidget* formSection(const QString& title, QVBoxLayout** fields, QWidget* badge = nullptr,
                     const QString& subtitle = QString());
