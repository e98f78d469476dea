#include "benchdata.h"
#include "model/currencytotals.h"
#include "stats/currencysums.h"

#include <benchmark/benchmark.h>

namespace {

// Reference: the status bar's price total, one addition per declaration.
void BM_PriceTotalOnly100k(benchmark::State &state)
{
    const auto &list = largeDocument().KopfList();
    for (auto _ : state) {
        double sum = 0;
        for (const TKopf *k : list)
            sum += k->Rechnungspreis;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PriceTotalOnly100k)->Unit(benchmark::kMillisecond);

// The table beside the status bar and its tooltip, over 100,000 shown declarations, with
// the list of shown declarations built as the main window builds it.
void BM_CurrencyTotals100k(benchmark::State &state)
{
    const auto &list = largeDocument().KopfList();
    for (auto _ : state) {
        const std::vector<const TKopf *> shown(list.begin(), list.end());
        benchmark::DoNotOptimize(currencyTotals(shown).data());
    }
}
BENCHMARK(BM_CurrencyTotals100k)->Unit(benchmark::kMillisecond);

// The sum lines under the statistics rows.
void BM_StatCurrencySums100k(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(
            statCurrencySums(largeDocument().KopfList(), {TAnzeigeNach::anRePreis, 1}).data());
}
BENCHMARK(BM_StatCurrencySums100k)->Unit(benchmark::kMillisecond);

} // namespace
