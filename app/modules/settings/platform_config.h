#pragma once

#include "core/value.h"

#include <QString>

// The platform's fee settings in the document config/platform, as the settings page reads
// and writes them.
namespace PlatformConfig {

inline constexpr double kDefaultPortalFee = 49.0;
inline constexpr double kDefaultGstPercent = 18.0;
inline const QString kPortalOnly = QStringLiteral("portal_only");
inline const QString kPortalAndDoctor = QStringLiteral("portal_and_doctor");

// The form's values.
struct Form {
    QString portalFee;  // as typed
    QString gstPercent; // as typed
    QString gstBase = kPortalOnly;
};

// The text form of a stored number: an integer without decimals ("49"), a whole double with
// ".0" ("49.0"), other doubles in their shortest form; a text as stored; `absent` for none.
QString numberText(const Value& stored, double absent);

// Fills `form` from the stored document: the fee, then the GST percentage, then the base.
// Throws AppException when `gstBase` is not text; the numbers are filled by then.
void fillForm(Form& form, const ValueMap& document);

// The numbers of a form, or the error of each field that is not acceptable.
struct Checked {
    double portalFee = 0;
    double gstPercent = 0;
    QString portalFeeError; // empty when fine
    QString gstPercentError;
    bool ok() const { return portalFeeError.isEmpty() && gstPercentError.isEmpty(); }
};
// A finite decimal in the C locale (exponent form too; no grouping or decimal commas);
// the fee at least 0, the percentage from 0 to 100.
Checked check(const Form& form);

// The partial update of a save: portalFee, gstPercent (doubles), gstBase, updatedAt, updatedBy.
ValueMap updateOf(const Checked& numbers, const QString& gstBase, const QString& updatedAt, const QString& updatedBy);

} // namespace PlatformConfig
