#pragma once

#include "core/task.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

// One candidate place of the geocoder.
struct GeocodeResult {
    QString displayName;
    double lat = 0;
    double lon = 0;

    // Raises GeocodeFormatError "Nominatim result missing lat/lon" when a coordinate is
    // missing or is not a number.
    static GeocodeResult fromNominatim(const QJsonObject& object);

    friend bool operator==(const GeocodeResult&, const GeocodeResult&) = default;
};

class GeocodeFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Place search and reverse look-up against a Nominatim-interface service (the deployment
// setting `geocoder`). Process-wide caches; every request waits for its slot, and slots start
// at least 1100 ms apart, in the order asked. Never fails: a failure is an empty list or none.
class GeocodingService {
public:
    static constexpr int kSlotSpacingMs = 1100;
    static constexpr int kMinQueryLength = 3;
    static const QByteArray kUserAgent;

    static Task<QList<GeocodeResult>> search(QString query);
    static Task<std::optional<GeocodeResult>> reverse(double lat, double lon);

    static QString searchKey(const QString& query);
    static QString reverseKey(double lat, double lon);
    // Shortest text that reads back as the same double; whole numbers keep ".0".
    static QString coordinateText(double v);

    // Tests: replace the one-shot timer that frees the next slot (ms, callback), and drop the
    // caches and the slot chain. An empty function restores the real timer.
    using TimerStarter = std::function<void(int ms, std::function<void()> fire)>;
    static void setTimerForTesting(TimerStarter starter);
    static void resetForTesting();
};
