#pragma once

// A point on the earth in degrees (WGS 84).
struct LatLng {
    double latitude = 0;
    double longitude = 0;

    friend bool operator==(const LatLng&, const LatLng&) = default;
};

#include <QMetaType>
Q_DECLARE_METATYPE(LatLng)
