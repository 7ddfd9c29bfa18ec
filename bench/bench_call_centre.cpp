// Call centre figures: the eligible vehicles over a large fleet and queue, and decoding a large
// query reply into call bookings against a simdjson DOM parse of the same bytes.
#include "models/call_booking_model.h"
#include "models/dispatch_vehicle_model.h"
#include "services/firestore_rest.h"

#include <QByteArray>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <random>

namespace {

using ojson = nlohmann::ordered_json;

// The generators index these arrays with rng() % 4 and rng() % 8, so a change in length needs the
// matching modulus changed too.
const char* kTypes[] = {"BLS", "ALS", "ICU", "Patient Transport"};
const char* kStatuses[] = {"requested", "offered", "accepted", "en_route", "completed", "cancelled", "draft", "searching"};

// The fixed seed gives the same fleet on every run, which keeps timings comparable. Draws happen
// in the order written, so adding or moving one changes all the values after it.
QList<DispatchVehicleModel> makeFleet(int n)
{
    std::mt19937 rng(11);
    QList<DispatchVehicleModel> fleet;
    for (int i = 0; i < n; ++i) {
        ValueMap m{{"customUID", QString("AM%1").arg(i)},
                   {"vehicleNumber", QString("KA %1").arg(i)},
                   {"driverId", QString("drv%1").arg(i)},
                   {"driverOnline", rng() % 4 != 0},
                   {"status", rng() % 5 == 0 ? "on_trip" : "available"},
                   {"isAvailable", true},
                   {"type", kTypes[rng() % 4]}};
        // About one vehicle in ten gets no coordinates at all: the keys are absent, not zero.
        if (rng() % 10 != 0) {
            // Steps of 0.0001 over one degree: a draw of 3700 gives latitude 12.97, the pickup
            // latitude used in BM_EligibleVehicles.
            m.set("latitude", 12.6 + (rng() % 10000) / 10000.0);
            m.set("longitude", 77.3 + (rng() % 10000) / 10000.0);
        }
        fleet.append(DispatchVehicleModel::fromMap(m, QString("veh%1").arg(i)));
    }
    return fleet;
}

// Needs a fleetSize above zero because it is used as a modulus. It should match the count given to
// makeFleet, so that the ids veh0, veh1 and so on name vehicles that exist there.
QList<CallBookingModel> makeQueue(int n, int fleetSize)
{
    std::mt19937 rng(13);
    QList<CallBookingModel> queue;
    for (int i = 0; i < n; ++i) {
        CallBookingModel b;
        b.id = QString("bk%1").arg(i);
        b.status = kStatuses[rng() % 8];
        // About a third of the bookings name a vehicle, whatever their status, and several may
        // name the same one.
        if (rng() % 3 == 0) b.ambulanceId = QString("veh%1").arg(rng() % fleetSize);
        queue.append(b);
    }
    return queue;
}

void BM_EligibleVehicles(benchmark::State& state)
{
    // Fleet and queue are built before the loop, so the time covers the eligibility search alone,
    // over 2,000 vehicles and 5,000 bookings.
    const auto fleet = makeFleet(2000);
    const auto queue = makeQueue(5000, 2000);
    CallBookingModel open;
    // Queue ids all start with "bk", so this booking never shares an id with one in the queue.
    open.id = "open";
    open.ambulanceCategory = "BLS";
    open.pickupLat = 12.97;
    open.pickupLng = 77.59;
    for (auto _ : state) {
        auto list = Dispatch::eligibleVehicles(&open, queue, fleet);
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_EligibleVehicles)->Unit(benchmark::kMillisecond);

// These wrap a value in Firestore's typed JSON form: str("67") becomes {"stringValue": "67"}.
ojson str(const std::string& s) { return {{"stringValue", s}}; }
ojson dbl(double d) { return {{"doubleValue", d}}; }

// A runQuery reply of `count` call bookings as the console stores them.
QByteArray makeReply(int count)
{
    std::mt19937 rng(7);
    ojson reply = ojson::array();
    for (int i = 0; i < count; ++i) {
        // An ordered object writes its keys in the order they are set here, where the default
        // nlohmann object would sort them.
        ojson f = ojson::object();
        f["bookingReference"] = str("CB" + std::to_string(i + 1));
        f["bookingType"] = str("ambulance_call");
        f["status"] = str(kStatuses[rng() % 8]);
        f["operatorId"] = str("adm_opr_01");
        f["operatorName"] = str("Rahul Verma");
        f["callerName"] = str("Pooja Hegde");
        // The sum runs from 10000 to 99998, so the number always ends in five digits and the text
        // keeps its length.
        f["callerPhone"] = str("+91 98860 " + std::to_string(10000 + rng() % 89999));
        f["patientName"] = str("Ramesh Hegde");
        f["patientAge"] = str("67");
        f["serviceType"] = str("emergency");
        f["ambulanceCategory"] = str(kTypes[rng() % 4]);
        f["medicalNotes"] = str("Chest pain for 30 minutes, history of hypertension.");
        f["pickupAddress"] = str("14 MG Road, Ashok Nagar, Bengaluru");
        f["pickupLandmark"] = str("Opposite Trinity metro station");
        f["pickupLat"] = dbl(12.9 + (rng() % 1000) / 10000.0);
        f["pickupLng"] = dbl(77.5 + (rng() % 1000) / 10000.0);
        f["locationSource"] = str("map_pin");
        f["destinationAddress"] = str("Manipal Hospital, HAL Airport Road");
        f["destinationLat"] = dbl(12.9592);
        f["destinationLng"] = dbl(77.6489);
        f["priority"] = str("critical");
        f["isDraft"] = {{"booleanValue", false}};
        f["ambulanceId"] = str("amb_" + std::to_string(rng() % 2000));
        f["driverName"] = str("Suresh Gowda");
        f["acceptedAt"] = str("2026-12-17T09:43:30.004");
        f["createdAt"] = str("2026-12-17T09:41:05.120");
        f["updatedAt"] = str("2026-12-17T09:43:30.004");
        f["createdByName"] = str("Rahul Verma");
        f["phoneFingerprint"] = str("9886012345");
        // Firestore's JSON carries 64-bit integers as strings, hence the quoted number.
        f["offerTimeoutSeconds"] = {{"integerValue", "90"}};
        // Each array element wraps one document, whose id is the last segment of its name. The
        // fields can be moved out because f is created afresh in each pass.
        reply.push_back({{"document", {{"name", "projects/miravonte/databases/(default)/documents/bookings/bk" + std::to_string(i)},
                                          {"fields", std::move(f)},
                                          {"createTime", "2026-12-17T04:11:05.120000Z"},
                                          {"updateTime", "2026-12-17T04:13:30.004000Z"}}},
                         {"readTime", "2026-12-17T05:00:00.000000Z"}});
    }
    return QByteArray::fromStdString(reply.dump());
}

const QByteArray& reply()
{
    // Built on the first call and then shared, so every benchmark here reads identical bytes. The
    // callers fetch it before their timed loops, which keeps the building out of the figures.
    static const QByteArray bytes = makeReply(5000);
    return bytes;
}

void BM_SimdjsonDomParse(benchmark::State& state)
{
    const QByteArray& bytes = reply();
    // One parser serves all iterations and can reuse its buffers. An element points into the
    // parser's document, so it is valid only until the next parse.
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        // No padding is promised for these bytes, so simdjson may first copy them into a padded
        // buffer, and that copy is part of the time.
        auto err = parser.parse(bytes.constData(), size_t(bytes.size())).get(root);
        benchmark::DoNotOptimize(err);
        benchmark::DoNotOptimize(root);
    }
    // Reporting bytes gives a throughput that can be set directly against BM_DecodeCallBookings,
    // which counts the same reply.
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_SimdjsonDomParse)->Unit(benchmark::kMillisecond);

// Times the whole path from reply bytes to records. The maps and the list are locals of the loop
// body, so freeing them is timed as well.
void BM_DecodeCallBookings(benchmark::State& state)
{
    const QByteArray& bytes = reply();
    for (auto _ : state) {
        const auto docs = FirestoreRest::decodeQueryReply(bytes);
        QList<CallBookingModel> list;
        // Reserving up front keeps the list's regrowth out of the measurement.
        list.reserve(qsizetype(docs.size()));
        for (const ValueMap& doc : docs) list.append(CallBookingModel::fromMap(doc, doc.get("id").toString()));
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_DecodeCallBookings)->Unit(benchmark::kMillisecond);

// The two halves of the above: the reply into plain maps, and the maps into records.
void BM_DecodeReplyOnly(benchmark::State& state)
{
    const QByteArray& bytes = reply();
    for (auto _ : state) benchmark::DoNotOptimize(FirestoreRest::decodeQueryReply(bytes));
}
BENCHMARK(BM_DecodeReplyOnly)->Unit(benchmark::kMillisecond);

void BM_RecordsFromMaps(benchmark::State& state)
{
    // Decoded once outside the loop, so only the conversion from maps to records is timed; the
    // maps are read and never changed, so each iteration does the same work.
    const auto docs = FirestoreRest::decodeQueryReply(reply());
    for (auto _ : state) {
        QList<CallBookingModel> list;
        list.reserve(qsizetype(docs.size()));
        for (const ValueMap& doc : docs) list.append(CallBookingModel::fromMap(doc, doc.get("id").toString()));
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_RecordsFromMaps)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies the main function that runs the benchmarks registered by the BENCHMARK lines above.
BENCHMARK_MAIN();
