// Summing the whole fee ledger into the balances owed to doctors, as each balance load does.
#include "modules/settlements/settlement_ledger.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

namespace {

std::vector<ValueMap> ledger(int entries, int doctors)
{
    QRandomGenerator rng(7);
    std::vector<ValueMap> out;
    out.reserve(entries);
    for (int i = 0; i < entries; ++i) {
        const int d = int(rng.bounded(doctors));
        const bool debit = rng.bounded(10) == 0;
        out.push_back(ValueMap{{"doctorId", QStringLiteral("doc_%1").arg(d)},
                               {"doctorName", QStringLiteral("Dr. Doctor %1").arg(d)},
                               {"type", debit ? "debit" : "credit"},
                               {"amount", double(rng.bounded(100000)) / 100.0},
                               {"reason", "consultation_fee"},
                               {"createdAt", "2026-12-10T17:30:00.000"},
                               {"bookingId", QStringLiteral("bk_%1").arg(i)}});
    }
    return out;
}

void balances(benchmark::State& state)
{
    const auto entries = ledger(int(state.range(0)), 500);
    for (auto _ : state) benchmark::DoNotOptimize(SettlementLedger::balancesOf(entries));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(balances)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void oneDoctorsLedger(benchmark::State& state)
{
    const auto entries = ledger(int(state.range(0)), 1);
    for (auto _ : state) benchmark::DoNotOptimize(SettlementLedger::ledgerOf(entries));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(oneDoctorsLedger)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
