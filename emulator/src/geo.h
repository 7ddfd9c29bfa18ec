#pragma once

#include "impl.h"

namespace emu::detail {

// One place of the demo gazetteer (seed/places.json).
struct Place {
    qint64 id = 0;
    QString name;
    QString category;
    QString type;
    QString locality;
    QString postcode;
    double lat = 0;
    double lon = 0;
    QString displayName;
    QString searchText; // lower-case display name
};

const QList<Place>& places();

Reply geoService(const Incoming& in);  // /geo/search, /geo/reverse
Reply tileService(const Incoming& in); // /tiles/{z}/{x}/{y}.png

} // namespace emu::detail
