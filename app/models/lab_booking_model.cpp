/*
 * Reads lab bookings and defines the steps their status moves through. The order of chain() is the
 * single source for those steps: next looks one place ahead in it, and filterWords extends it.
 * stepLabel and display only turn status words into text for the screen.
 */
#include "models/lab_booking_model.h"

#include "core/local_time.h"
#include "core/text.h"
#include "models/record_fields.h"


LabBookingModel LabBookingModel::fromMap(const ValueMap& data, const QString& id)
{
    using namespace RecordFields;
    LabBookingModel b;
    b.id = id;
    b.patientId = text(data, QStringLiteral("patientId"));
    b.patientName = text(data, QStringLiteral("patientName"), QStringLiteral("Unknown"));
    b.contactNumber = optionalText(data, QStringLiteral("contactNumber"));
    b.labId = optionalText(data, QStringLiteral("labId"));
    b.labCustomUID = optionalText(data, QStringLiteral("labCustomUID"));
    b.status = text(data, QStringLiteral("status"), QStringLiteral("pending"));
    b.reportUrl = optionalText(data, QStringLiteral("reportUrl"));
    b.createdAt = LocalTime::instantOf(data.get(QStringLiteral("createdAt")));
    return b;
}

QString LabBookingModel::initials() const
{
    return initialsOf(patientName, QStringLiteral("?"));
}

namespace LabStatus {

const QStringList& chain()
{
    // Built on the first call and shared afterwards. Reordering the entries changes what next
    // returns.
    static const QStringList c{QStringLiteral("pending"), QStringLiteral("confirmed"),
                               QStringLiteral("sample_collected"), QStringLiteral("report_ready"),
                               QStringLiteral("completed")};
    return c;
}

const QStringList& filterWords()
{
    // "cancelled" is added here and not to the chain, or next would offer it after "completed".
    static const QStringList w = chain() + QStringList{QStringLiteral("cancelled")};
    return w;
}

std::optional<QString> next(const QString& status)
{
    const qsizetype at = chain().indexOf(status);
    // indexOf gives -1 for an unknown word, and the last entry has no successor: "pending" gives
    // "confirmed", "completed" gives none.
    if (at < 0 || at + 1 >= chain().size()) return std::nullopt;
    return chain()[at + 1];
}

QString stepLabel(const QString& nextStatus)
{
    if (nextStatus == QLatin1String("confirmed")) return QStringLiteral("Confirm");
    if (nextStatus == QLatin1String("sample_collected")) return QStringLiteral("Mark sample collected");
    if (nextStatus == QLatin1String("completed")) return QStringLiteral("Mark completed");
    // "report_ready" ends up here although next can return it, so callers must expect an empty
    // caption.
    return {};
}

QString display(const QString& status)
{
    // replace works in place, hence the copy: "sample_collected" gives "sample collected".
    QString s = status;
    return s.replace(u'_', u' ');
}

} // namespace LabStatus
