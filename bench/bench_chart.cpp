#include "benchdata.h"
#include "stats/chartdata.h"
#include "stats/statistics.h"

#include <benchmark/benchmark.h>

namespace {

// The chart of the group rows the window already holds: against BM_StatisticsGroups100k of
// the same selection it should cost next to nothing. Args are (measure, grouping); the
// counter reports how many group rows the chart condensed.
void BM_ChartData100k(benchmark::State &state)
{
    const auto measure = TAnzeigeNach(state.range(0));
    const int grouping = int(state.range(1));
    const StatTable table(largeDocument().KopfList(), measure, grouping);
    const QString label =
        statMeasureTexts()[int(measure)] + u" / "_qs + statGroupingTexts(measure)[grouping];
    state.SetLabel(label.toStdString());
    state.counters["groups"] = double(table.rows().size());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            makeChartData(table.rows(), measure, grouping, ChartOrder::LargestFirst));
}
BENCHMARK(BM_ChartData100k)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 2})
    ->Args({3, 0})
    ->Unit(benchmark::kMillisecond);

} // namespace
