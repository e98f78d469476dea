// The find bar at 100,000 declarations: each keystroke filters the tree, updates the view and
// recomputes the status bar's totals. Measured with the real main window offscreen.

#include "app/mainwindow.h"
#include "files/declarationfile.h"
#include "samplegen/sampledata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Sample declarations with varied customers, countries and goods texts, as a clerk searches
// them.
const QString &searchFileName()
{
    static QTemporaryDir dir;
    static QString name = [] {
        SampleOptions o;
        o.declarations = 100000;
        o.seed = 17;
        DeclarationDocument doc;
        doc.replaceWith(makeSampleBatch(o));
        const QString n = dir.path() + u"/suche.vrq"_qs;
        saveDeclarationFile(doc, n);
        return n;
    }();
    return name;
}

std::unique_ptr<TMainFrm> openWindow()
{
    auto w = std::make_unique<TMainFrm>();
    w->show();
    QApplication::processEvents();
    w->loadFile(searchFileName(), false, false);
    QApplication::processEvents();
    return w;
}

// What the bar does per keystroke once typing pauses: filter, totals, and the view painted.
void filterStep(TMainFrm &w, const QString &text)
{
    DeclarationFilter f = w.model().filter();
    f.text = text;
    w.model().applyFilter(f);
    w.doCalcStatus();
    w.findChild<QTreeView *>(u"vst_Daten"_qs)->viewport()->repaint();
}

const QString kTyped = u"zöllne"_qs; // a customer's name, one character at a time

// Each iteration types the six characters and clears the field: seven filter steps. The time
// reported is the slowest of the seven; the mean step is a counter.
void BM_SearchKeystrokes100k(benchmark::State &state)
{
    static TMainFrm *w = openWindow().release(); // lives as long as the process, as in bench_view
    filterStep(*w, u"x"_qs); // the first search builds the index: measured on its own below
    filterStep(*w, QString());
    double total = 0;
    int steps = 0;
    int shownAtEnd = 0;
    for (auto _ : state) {
        double slowest = 0;
        for (qsizetype n = 1; n <= kTyped.size() + 1; ++n) {
            const QString text = n <= kTyped.size() ? kTyped.left(n) : QString();
            QElapsedTimer t;
            t.start();
            filterStep(*w, text);
            const double s = double(t.nsecsElapsed()) / 1e9;
            slowest = std::max(slowest, s);
            total += s;
            ++steps;
            if (n == kTyped.size())
                shownAtEnd = w->model().rowCount();
        }
        state.SetIterationTime(slowest);
    }
    state.counters["mittlerer_Schritt_ms"] = total / steps * 1000;
    state.counters["Treffer"] = shownAtEnd;
}
BENCHMARK(BM_SearchKeystrokes100k)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ComputeStatistics("min",
                        [](const std::vector<double> &v) {
                            return *std::min_element(v.begin(), v.end());
                        })
    ->ReportAggregatesOnly(true);

// The first character typed after loading folds every declaration once into the index.
void BM_SearchFirstKeystrokeBuildsIndex100k(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TMainFrm> w = openWindow();
        state.ResumeTiming();
        filterStep(*w, u"z"_qs);
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SearchFirstKeystrokeBuildsIndex100k)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min",
                        [](const std::vector<double> &v) {
                            return *std::min_element(v.begin(), v.end());
                        })
    ->ReportAggregatesOnly(true);

} // namespace
