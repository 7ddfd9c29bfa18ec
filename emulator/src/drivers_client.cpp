// The scripted drivers' client: acts on the document store as the drivers' app would.
// - An offer (a call booking "offered" with offeredVehicleId) is answered by the driver of that
//   vehicle after the driver's script time: accepted (status "accepted" with the vehicle and
//   driver keys and acceptedAt; the vehicle goes "on_trip"), rejected (status "searching" with
//   rejectionReason), or never, in which case the offer lapses after its offerTimeoutSeconds
//   (status "searching" without a reason).
// - An accepted trip moves one status every tripStepSeconds: en_route, arrived,
//   patient_onboard, destination; the vehicle drives towards the pickup and then the
//   destination. Completing stays the operator's action.
// - Online vehicles with a position report it every heartbeatSeconds (lastGpsAt).

#include "impl.h"
#include "values.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

namespace emu {

using namespace detail;

namespace {

const QString kBookings = QStringLiteral("bookings");
const QString kAmbulances = QStringLiteral("ambulances");
const QString kScripts = QStringLiteral("driver_client_script");

QJsonObject str(const QString& s) { return QJsonObject{{QStringLiteral("stringValue"), s}}; }
QJsonObject nullValue() { return QJsonObject{{QStringLiteral("nullValue"), QJsonValue::Null}}; }
QJsonObject boolValue(bool b) { return QJsonObject{{QStringLiteral("booleanValue"), b}}; }

std::optional<QString> textOf(const QJsonObject& fields, const QString& key)
{
    const QJsonObject v = fields.value(key).toObject();
    if (!v.contains(u"stringValue")) return std::nullopt;
    return v.value(u"stringValue").toString();
}

std::optional<double> numberOf(const QJsonObject& fields, const QString& key)
{
    const QJsonObject v = fields.value(key).toObject();
    if (isInteger(v)) return double(integerOf(v));
    if (isDouble(v)) return doubleOf(v);
    return std::nullopt;
}

struct Point {
    double lat, lng;
};

std::optional<Point> pointOf(const QJsonObject& fields, const QString& latKey, const QString& lngKey)
{
    const auto lat = numberOf(fields, latKey), lng = numberOf(fields, lngKey);
    if (!lat || !lng) return std::nullopt;
    return Point{*lat, *lng};
}

const QStringList& tripSteps()
{
    static const QStringList s{QStringLiteral("accepted"), QStringLiteral("en_route"), QStringLiteral("arrived"),
        QStringLiteral("patient_onboard"), QStringLiteral("destination")};
    return s;
}

}  // namespace

struct Emulator::Impl::DriversClient {
    Impl* d;
    DriversClientOptions options;
    QTimer timer;
    QElapsedTimer elapsed;
    QHash<QString, qint64> offerDue;  // booking id + offeredAt -> script ms of the answer
    QHash<QString, qint64> stepDue;   // booking id + status -> script ms of the next status
    qint64 nextHeartbeat = 0;

    qint64 scriptMs() const { return qint64(double(elapsed.elapsed()) * options.pace); }

    QString localIsoNow() const
    {
        return QDateTime::fromMSecsSinceEpoch(d->clockMicros() / 1000)
            .toLocalTime()
            .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    }
    QJsonObject timestampNow() const
    {
        return QJsonObject{{QStringLiteral("timestampValue"), formatMicros(d->clockMicros())}};
    }

    StoredDoc* doc(const QString& collection, const QString& id)
    {
        auto c = d->docs.find(collection);
        if (c == d->docs.end()) return nullptr;
        auto it = c->find(id);
        return it == c->end() ? nullptr : &*it;
    }

    void write(StoredDoc& doc, std::initializer_list<std::pair<QString, QJsonObject>> values)
    {
        for (const auto& [key, value] : values) doc.fields.insert(key, value);
        doc.updateMicros = d->writeMicros();
    }

    void tick()
    {
        const qint64 now = scriptMs();
        const auto bookings = d->docs.value(kBookings);  // a copy: writes below change the store
        for (auto it = bookings.constBegin(); it != bookings.constEnd(); ++it) {
            const QJsonObject& f = it->fields;
            if (textOf(f, QStringLiteral("bookingType")).value_or(QString()) != u"ambulance_call") continue;
            const QString status = textOf(f, QStringLiteral("status")).value_or(QString());
            if (status == u"offered") answerOffer(it.key(), f, now);
            else if (tripSteps().contains(status) && status != u"destination") moveTrip(it.key(), f, status, now);
        }
        if (now >= nextHeartbeat) {
            nextHeartbeat = now + qint64(options.heartbeatSeconds) * 1000;
            heartbeat();
        }
    }

    void answerOffer(const QString& bookingId, const QJsonObject& f, qint64 now)
    {
        const auto vehicleId = textOf(f, QStringLiteral("offeredVehicleId"));
        if (!vehicleId || vehicleId->isEmpty()) return;
        StoredDoc* vehicle = doc(kAmbulances, *vehicleId);
        if (!vehicle) return;
        const QString driverId = textOf(vehicle->fields, QStringLiteral("driverId")).value_or(QString());
        const QJsonObject script = driverId.isEmpty() ? QJsonObject() : [&] {
            StoredDoc* s = doc(kScripts, driverId);
            return s ? s->fields : QJsonObject();
        }();
        const QString answer = textOf(script, QStringLiteral("answer")).value_or(QStringLiteral("accept"));
        const QString key = bookingId + u'|' + textOf(f, QStringLiteral("offeredAt")).value_or(QString());
        auto due = offerDue.find(key);
        if (due == offerDue.end()) {
            double after = numberOf(script, QStringLiteral("afterSeconds")).value_or(10);
            if (answer == u"never") after = numberOf(f, QStringLiteral("offerTimeoutSeconds")).value_or(90);
            due = offerDue.insert(key, now + qint64(after * 1000));
        }
        if (now < *due) return;
        offerDue.erase(due);
        StoredDoc* booking = doc(kBookings, bookingId);
        if (!booking) return;
        if (answer == u"accept" && !driverId.isEmpty()) {
            const QJsonObject& v = vehicle->fields;
            write(*booking, {{QStringLiteral("status"), str(QStringLiteral("accepted"))},
                             {QStringLiteral("ambulanceId"), str(*vehicleId)},
                             {QStringLiteral("ambulanceCustomUID"), str(textOf(v, QStringLiteral("customUID")).value_or(QString()))},
                             {QStringLiteral("driverId"), str(driverId)},
                             {QStringLiteral("driverName"), str(textOf(v, QStringLiteral("driverName")).value_or(QString()))},
                             {QStringLiteral("driverPhone"), str(textOf(v, QStringLiteral("driverPhone")).value_or(QString()))},
                             {QStringLiteral("acceptedAt"), str(localIsoNow())}});
            write(*vehicle, {{QStringLiteral("status"), str(QStringLiteral("on_trip"))},
                             {QStringLiteral("isAvailable"), boolValue(false)}});
        } else if (answer == u"reject") {
            write(*booking, {{QStringLiteral("status"), str(QStringLiteral("searching"))},
                             {QStringLiteral("rejectionReason"),
                              str(textOf(script, QStringLiteral("reason")).value_or(QStringLiteral("Not available")))}});
        } else {
            write(*booking, {{QStringLiteral("status"), str(QStringLiteral("searching"))},
                             {QStringLiteral("rejectionReason"), nullValue()}});
        }
    }

    void moveTrip(const QString& bookingId, const QJsonObject& f, const QString& status, qint64 now)
    {
        const auto vehicleId = textOf(f, QStringLiteral("ambulanceId"));
        if (!vehicleId || vehicleId->isEmpty()) return;
        const QString key = bookingId + u'|' + status;
        auto due = stepDue.find(key);
        if (due == stepDue.end()) due = stepDue.insert(key, now + qint64(options.tripStepSeconds) * 1000);
        if (now < *due) return;
        stepDue.erase(due);
        StoredDoc* booking = doc(kBookings, bookingId);
        if (!booking) return;
        const QString next = tripSteps().value(tripSteps().indexOf(status) + 1);
        write(*booking, {{QStringLiteral("status"), str(next)}});
        if (StoredDoc* vehicle = doc(kAmbulances, *vehicleId)) drive(*vehicle, f, next);
    }

    // The vehicle's position after reaching `status`: halfway to the pickup on the way, at the
    // pickup on arrival, halfway to the destination with the patient, then at the destination.
    void drive(StoredDoc& vehicle, const QJsonObject& booking, const QString& status)
    {
        const auto pickup = pointOf(booking, QStringLiteral("pickupLat"), QStringLiteral("pickupLng"));
        const auto destination = pointOf(booking, QStringLiteral("destinationLat"), QStringLiteral("destinationLng"));
        const auto at = pointOf(vehicle.fields, QStringLiteral("latitude"), QStringLiteral("longitude"));
        std::optional<Point> target;
        double share = 1;
        if (status == u"en_route") {
            target = pickup;
            share = 0.5;
        } else if (status == u"arrived") {
            target = pickup;
        } else if (status == u"patient_onboard") {
            target = destination ? destination : pickup;
            if (destination) share = 0.5;
        } else if (status == u"destination") {
            target = destination;
        }
        if (!target) return;
        const Point from = at.value_or(*target);
        const Point to{from.lat + (target->lat - from.lat) * share, from.lng + (target->lng - from.lng) * share};
        write(vehicle, {{QStringLiteral("latitude"), doubleValue(to.lat)},
                        {QStringLiteral("longitude"), doubleValue(to.lng)},
                        {QStringLiteral("lastGpsAt"), timestampNow()}});
    }

    void heartbeat()
    {
        auto c = d->docs.find(kAmbulances);
        if (c == d->docs.end()) return;
        for (auto it = c->begin(); it != c->end(); ++it) {
            const QJsonObject& f = it->fields;
            if (!f.value(u"driverOnline").toObject().value(u"booleanValue").toBool()) continue;
            if (!pointOf(f, QStringLiteral("latitude"), QStringLiteral("longitude"))) continue;
            write(*it, {{QStringLiteral("lastGpsAt"), timestampNow()}});
        }
    }
};

void Emulator::startDriversClient(DriversClientOptions options)
{
    stopDriversClient();
    auto client = std::make_shared<Impl::DriversClient>();
    client->d = d.get();
    client->options = options;
    if (client->options.pace <= 0) client->options.pace = 1;
    client->elapsed.start();
    client->timer.setInterval(std::max(10, options.tickMs));
    Impl::DriversClient* raw = client.get();
    QObject::connect(&client->timer, &QTimer::timeout, this, [raw] { raw->tick(); });
    client->timer.start();
    d->driversClient = std::move(client);
}

void Emulator::stopDriversClient() { d->driversClient.reset(); }

bool Emulator::driversClientRunning() const { return bool(d->driversClient); }

}  // namespace emu
