#include "benchdata.h"
#include "stats/statistics.h"

#include <benchmark/benchmark.h>

namespace {

// Reference: one pass over every declaration, goods item and package summing a value.
void BM_StatsWalkOnly(benchmark::State &state)
{
    const auto &list = largeDocument().KopfList();
    for (auto _ : state) {
        double sum = 0;
        for (const TKopf *k : list)
            for (const TWare *w : k->Waren) {
                sum += w->Rohmasse;
                for (const TPackSt *p : w->Packstuecke)
                    sum += p->Anzahl;
            }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_StatsWalkOnly)->Unit(benchmark::kMillisecond);

// Every measure with each of its groupings: args are (measure, grouping).
void BM_Statistics100k(benchmark::State &state)
{
    const auto measure = TAnzeigeNach(state.range(0));
    const int grouping = int(state.range(1));
    const QString label =
        statMeasureTexts()[int(state.range(0))] + u" / "_qs + statGroupingTexts(measure)[grouping];
    state.SetLabel(label.toStdString());
    for (auto _ : state)
        benchmark::DoNotOptimize(computeStatistics(largeDocument().KopfList(), measure, grouping));
}
BENCHMARK(BM_Statistics100k)
    ->ArgsProduct({{0}, {0, 1, 2, 3}})
    ->ArgsProduct({{1}, {0, 1, 2, 3, 4}})
    ->ArgsProduct({{2}, {0}})
    ->ArgsProduct({{3}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

} // namespace
