// Decoding a large query reply into records vs a plain JSON parse of the same bytes.
#include "models/admin_booking_model.h"
#include "services/firestore_rest.h"

#include <QByteArray>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <random>

namespace {

using ojson = nlohmann::ordered_json;

ojson str(const std::string& s) { return {{"stringValue", s}}; }
ojson integer(long long n) { return {{"integerValue", std::to_string(n)}}; }

// A runQuery reply of `count` booking-like documents with about twenty fields of mixed kinds.
QByteArray makeReply(int count)
{
    std::mt19937 rng(7);
    const char* statuses[] = {"pending", "confirmed", "completed", "cancelled"};
    const char* names[] = {"Aarav Sharma", "Diya Patel", "Kabir Iyer", "Meera Nair", "Rohan Gupta"};
    ojson reply = ojson::array();
    for (int i = 0; i < count; ++i) {
        const std::string id = "bk" + std::to_string(100000 + i);
        ojson fields = ojson::object();
        fields["bookingType"] = str("appointment");
        fields["bookingReference"] = str("APT-" + std::to_string(500000 + i));
        fields["status"] = str(statuses[rng() % 4]);
        fields["patientName"] = str(names[rng() % 5]);
        fields["patientPhone"] = str("+9198" + std::to_string(10000000 + rng() % 89999999));
        fields["patientId"] = str("PT" + std::to_string(rng() % 999999));
        fields["doctorId"] = str("DR" + std::to_string(rng() % 9999));
        fields["doctorName"] = str("Dr. " + std::string(names[rng() % 5]));
        fields["specialization"] = str("General Medicine");
        fields["appointmentDate"] = {{"timestampValue", "2024-0" + std::to_string(1 + rng() % 9) + "-1"
                + std::to_string(rng() % 10) + "T0" + std::to_string(rng() % 10) + ":30:00.123456Z"}};
        fields["timeSlot"] = str("10:30 AM");
        fields["consultationFee"] = {{"doubleValue", 350.0 + (rng() % 1000) / 4.0}};
        fields["platformFee"] = {{"doubleValue", 25.5}};
        fields["tokenNumber"] = integer(rng() % 120);
        fields["isPaid"] = {{"booleanValue", rng() % 2 == 0}};
        fields["isFollowUp"] = {{"booleanValue", false}};
        fields["notes"] = i % 3 == 0 ? ojson{{"nullValue", nullptr}} : str("Fever since two days, mild cough.");
        fields["symptoms"] = {{"arrayValue", {{"values", ojson::array({str("fever"), str("cough"), str("fatigue")})}}}};
        fields["address"] = {{"mapValue", {{"fields", {{"line1", str("12 MG Road")}, {"city", str("Bengaluru")},
                                                          {"pin", integer(560001)}}}}}};
        fields["createdAt"] = {{"timestampValue", "2024-03-05T08:15:42.918273Z"}};
        fields["updatedAt"] = {{"timestampValue", "2024-03-06T11:02:10Z"}};
        reply.push_back({{"document", {{"name", "projects/miravonte/databases/(default)/documents/bookings/" + id},
                                          {"fields", std::move(fields)},
                                          {"createTime", "2024-03-05T08:15:42.918273Z"},
                                          {"updateTime", "2024-03-06T11:02:10.000001Z"}}},
            {"readTime", "2024-03-07T00:00:00.000000Z"}});
    }
    return QByteArray::fromStdString(reply.dump());
}

// The reply as the HTTP client hands it over: with a little room reserved past its end, which
// lets the parser read it in place.
const QByteArray& reply()
{
    static const QByteArray bytes = [] {
        const QByteArray json = makeReply(10000);
        QByteArray out;
        out.reserve(json.size() + 64);
        out.append(json);
        return out;
    }();
    return bytes;
}

// The same bytes without that room: the decoder copies them first.
const QByteArray& tightReply()
{
    static const QByteArray bytes = [] {
        QByteArray out = reply();
        out.squeeze();
        out.detach();
        return out;
    }();
    return bytes;
}

void BM_PlainJsonParse(benchmark::State& state)
{
    const QByteArray& bytes = reply();
    for (auto _ : state) {
        auto j = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

// The floor: a simdjson DOM parse of the same bytes (parser and padded copy made once).
void BM_SimdjsonDomParse(benchmark::State& state)
{
    const QByteArray& bytes = reply();
    const simdjson::padded_string padded(bytes.constData(), size_t(bytes.size()));
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element doc;
        if (parser.parse(padded).get(doc)) state.SkipWithError("simdjson parse failed");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void BM_DecodeQueryReply(benchmark::State& state)
{
    const QByteArray& bytes = reply();
    for (auto _ : state) {
        auto rows = FirestoreRest::decodeQueryReply(bytes);
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
    state.counters["documents"] = double(FirestoreRest::decodeQueryReply(bytes).size());
}

void BM_DecodeQueryReplyCopied(benchmark::State& state)
{
    const QByteArray& bytes = tightReply();
    for (auto _ : state) {
        auto rows = FirestoreRest::decodeQueryReply(bytes);
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

// The fields the all-bookings list reads (its query keeps only those).
const QStringList& bookingListFields()
{
    static const QStringList fields = AdminBookingModel::storedFields();
    return fields;
}

// Only the fields a list reads.
void BM_DecodeQueryReplySelected(benchmark::State& state)
{
    const QByteArray& bytes = reply();
    for (auto _ : state) {
        auto rows = FirestoreRest::decodeQueryReply(bytes, bookingListFields());
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

// The reply as far as the all-bookings list's records.
void BM_DecodeIntoBookingRecords(benchmark::State& state)
{
    const QByteArray& bytes = reply();
    for (auto _ : state) {
        QList<AdminBookingModel> list;
        FirestoreRest::forEachResult(
            bytes, bookingListFields(), [&list](std::size_t n) { list.reserve(qsizetype(n)); },
            [&list](const ValueMap& doc) { list.append(AdminBookingModel::fromMap(doc, doc.get(QStringLiteral("id")).text())); });
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

} // namespace

BENCHMARK(BM_PlainJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimdjsonDomParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeQueryReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeQueryReplyCopied)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeQueryReplySelected)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeIntoBookingRecords)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
