#include "benchdata.h"
#include "files/declarationfile.h"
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

// Args are (measure, grouping).
void labelSelection(benchmark::State &state)
{
    const auto measure = TAnzeigeNach(state.range(0));
    const int grouping = int(state.range(1));
    const QString label =
        statMeasureTexts()[int(state.range(0))] + u" / "_qs + statGroupingTexts(measure)[grouping];
    state.SetLabel(label.toStdString());
}

void allSelections(benchmark::internal::Benchmark *b)
{
    b->ArgsProduct({{0}, {0, 1, 2, 3}})
        ->ArgsProduct({{1}, {0, 1, 2, 3, 4}})
        ->ArgsProduct({{2}, {0}})
        ->ArgsProduct({{3}, {0, 1, 2}})
        ->Unit(benchmark::kMillisecond);
}

// What the window waits for: the sorted group rows, detail rows not yet built.
void measureGroups(benchmark::State &state, const DeclarationDocument &doc)
{
    labelSelection(state);
    const auto measure = TAnzeigeNach(state.range(0));
    const int grouping = int(state.range(1));
    for (auto _ : state) {
        StatTable table(doc.KopfList(), measure, grouping);
        benchmark::DoNotOptimize(table.rows().data());
    }
}

void BM_StatisticsGroups100k(benchmark::State &state)
{
    measureGroups(state, largeDocument());
}
BENCHMARK(BM_StatisticsGroups100k)->Apply(allSelections);

// The same declarations opened from their file, as the window holds them after "Öffnen...":
// repeated texts are then shared, which the look-ups of the groups may profit from.
const DeclarationDocument &loadedDocument()
{
    static DeclarationDocument doc = [] {
        DeclarationDocument d;
        d.replaceWith(readDeclarationFile(largeFileName()));
        return d;
    }();
    return doc;
}

void BM_StatisticsGroupsLoaded100k(benchmark::State &state)
{
    measureGroups(state, loadedDocument());
}
BENCHMARK(BM_StatisticsGroupsLoaded100k)->Apply(allSelections);

// Every row with every detail row, as the command line and the printout need them.
void BM_Statistics100k(benchmark::State &state)
{
    labelSelection(state);
    const auto measure = TAnzeigeNach(state.range(0));
    const int grouping = int(state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(computeStatistics(largeDocument().KopfList(), measure, grouping));
}
BENCHMARK(BM_Statistics100k)->Apply(allSelections);

// Opening the first group of a two-level grouping in the window (a country holds about 10,000
// declarations, a currency about 20,000).
void BM_StatisticsOpenGroup100k(benchmark::State &state)
{
    labelSelection(state);
    const auto measure = TAnzeigeNach(state.range(0));
    const int grouping = int(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        StatTable table(largeDocument().KopfList(), measure, grouping);
        state.ResumeTiming();
        benchmark::DoNotOptimize(table.details(0).data());
    }
}
BENCHMARK(BM_StatisticsOpenGroup100k)
    ->Args({0, 0})
    ->Args({0, 2})
    ->Args({0, 3})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
