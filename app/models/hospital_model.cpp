#include "models/hospital_model.h"

#include "models/record_fields.h"

HospitalModel HospitalModel::fromMap(const ValueMap& data, const QString& id)
{
    using namespace RecordFields;
    HospitalModel h;
    h.id = id;
    h.customUID = text(data, QStringLiteral("customUID"));
    h.name = text(data, QStringLiteral("name"));
    h.address = text(data, QStringLiteral("address"));
    h.country = text(data, QStringLiteral("country"), QStringLiteral("India"));
    h.state = text(data, QStringLiteral("state"));
    h.district = text(data, QStringLiteral("district"));
    h.phone = text(data, QStringLiteral("phone"));
    h.email = text(data, QStringLiteral("email"));
    h.facilities = textList(data, QStringLiteral("facilities"), QStringLiteral("hospital ") + id);
    h.hasEmergency = data.get(QStringLiteral("hasEmergency")).isTrue();
    h.hasAmbulance = data.get(QStringLiteral("hasAmbulance")).isTrue();
    const Value& active = data.get(QStringLiteral("isActive"));
    h.isActive = !(active.isBool() && !active.toBool());
    return h;
}

ValueMap HospitalModel::toMap() const
{
    ValueList list;
    list.reserve(std::size_t(facilities.size()));
    for (const QString& f : facilities) list.emplace_back(f);
    return ValueMap{{QStringLiteral("customUID"), customUID},
                    {QStringLiteral("name"), name},
                    {QStringLiteral("address"), address},
                    {QStringLiteral("country"), country},
                    {QStringLiteral("state"), state},
                    {QStringLiteral("district"), district},
                    {QStringLiteral("phone"), phone},
                    {QStringLiteral("email"), email},
                    {QStringLiteral("facilities"), std::move(list)},
                    {QStringLiteral("hasEmergency"), hasEmergency},
                    {QStringLiteral("hasAmbulance"), hasAmbulance},
                    {QStringLiteral("isActive"), isActive}};
}

bool matchesNameIdDistrict(const QString& name, const QString& customUID, const QString& district,
                           const QString& query)
{
    // The query is lower-case already: a case-blind search finds what lower-casing each field would.
    return name.contains(query, Qt::CaseInsensitive) || customUID.contains(query, Qt::CaseInsensitive)
        || district.contains(query, Qt::CaseInsensitive);
}
