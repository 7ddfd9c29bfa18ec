// Reading one reply object of very many names: the reply-map parser and the document-field decoder.
#include "services/firestore_rest.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

namespace {

constexpr int kNames = 80000;

// {"k00000":0,"k00001":1,...}: about 880 KB.
const QByteArray& plainObject()
{
    static const QByteArray bytes = [] {
        QByteArray out = "{";
        for (int i = 0; i < kNames; ++i)
            out += "\"k" + QByteArray::number(i).rightJustified(5, '0') + "\":" + QByteArray::number(i % 10) + ",";
        out.back() = '}';
        return out;
    }();
    return bytes;
}

// A document whose "fields" hold as many typed values.
const QByteArray& documentReply()
{
    static const QByteArray bytes = [] {
        QByteArray out = "{\"name\":\"projects/p/databases/(default)/documents/c/d\",\"fields\":{";
        for (int i = 0; i < kNames; ++i)
            out += "\"k" + QByteArray::number(i).rightJustified(5, '0') + "\":{\"integerValue\":\"" + QByteArray::number(i)
                + "\"},";
        out.back() = '}';
        out += '}';
        return out;
    }();
    return bytes;
}

void BM_ParseJsonObject80kNames(benchmark::State& state)
{
    const QByteArray& bytes = plainObject();
    for (auto _ : state) {
        auto map = FirestoreRest::parseJsonObject(bytes);
        benchmark::DoNotOptimize(map);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
    state.counters["names"] = double(FirestoreRest::parseJsonObject(bytes).size());
}

void BM_DecodeDocumentFields80kNames(benchmark::State& state)
{
    const QByteArray& bytes = documentReply();
    for (auto _ : state) {
        auto map = FirestoreRest::decodeDocumentFields(bytes);
        benchmark::DoNotOptimize(map);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
    state.counters["names"] = double(FirestoreRest::decodeDocumentFields(bytes).size());
}

} // namespace

BENCHMARK(BM_ParseJsonObject80kNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDocumentFields80kNames)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
