/*
 * Converts partner hospitals to and from stored maps and provides the text search for directory
 * records. The fields shared with other directory records go through the RecordFields helpers, and
 * only the hospital's own are handled here.
 */
#include "models/hospital_model.h"

#include "models/record_fields.h"

HospitalModel HospitalModel::fromMap(const ValueMap& data, const QString& id)
{
    using namespace RecordFields;
    HospitalModel h;
    readDirectoryFields(h, data, id);
    h.facilities = textList(data, QStringLiteral("facilities"), QStringLiteral("hospital ") + id);
    // Anything but a stored true, a missing key included, reads as false.
    h.hasEmergency = data.get(QStringLiteral("hasEmergency")).isTrue();
    h.hasAmbulance = data.get(QStringLiteral("hasAmbulance")).isTrue();
    return h;
}

ValueMap HospitalModel::toMap() const
{
    ValueList list;
    list.reserve(std::size_t(facilities.size()));
    for (const QString& f : facilities) list.emplace_back(f);
    ValueMap m = RecordFields::directoryFieldsMap(*this);
    // The list is moved into the map and must not be used afterwards.
    m.append(QStringLiteral("facilities"), std::move(list));
    m.append(QStringLiteral("hasEmergency"), hasEmergency);
    m.append(QStringLiteral("hasAmbulance"), hasAmbulance);
    m.append(QStringLiteral("isActive"), isActive);
    return m;
}

// One matching field is enough. An empty query matches every record, since any text contains the
// empty text.
bool matchesNameIdDistrict(const QString& name, const QString& customUID, const QString& district,
                           const QString& query)
{
    // The query is lower-case already: a case-blind search finds what lower-casing each field would.
    return name.contains(query, Qt::CaseInsensitive) || customUID.contains(query, Qt::CaseInsensitive)
        || district.contains(query, Qt::CaseInsensitive);
}
