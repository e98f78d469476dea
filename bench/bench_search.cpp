// The find bar at 100,000 declarations: each keystroke filters the tree, updates the view and
// recomputes the status bar's totals. Measured with the real main window offscreen. At
// 1,000,000 declarations the same steps are measured on the model and a tree view over it.

#include "app/mainwindow.h"
#include "model/declarationmodel.h"
#include "files/declarationfile.h"
#include "samplegen/sampledata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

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

// A million sample declarations in the model with a tree view over it, built once; the
// search index is built by the first search, as in the window.
struct Million
{
    DeclarationDocument doc;
    DeclarationModel model{doc};
    QTreeView view;

    Million()
    {
        SampleOptions o;
        o.declarations = 1000000;
        o.seed = 17;
        model.replaceWith(makeSampleBatch(o));
        view.setModel(&model);
        view.resize(1200, 800);
        view.show();
        QApplication::processEvents();
        step(u"x"_qs);
        step(QString());
    }
    // One keystroke's work: filter, totals, and the view painted; returns its wall time in s.
    // Its processor time (all threads) is kept too: a busy machine stretches the wall time.
    double step(const QString &text)
    {
        QElapsedTimer t;
        t.start();
        const std::clock_t cpuBefore = std::clock();
        DeclarationFilter f = model.filter();
        f.text = text;
        model.applyFilter(f);
        benchmark::DoNotOptimize(model.doCalcStatus());
        view.viewport()->repaint();
        lastCpu = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
        return double(t.nsecsElapsed()) / 1e9;
    }
    double lastCpu = 0;
};

// The processor time of the measured steps, in milliseconds per step.
struct CpuPerStep
{
    double total = 0;
    int steps = 0;
    void add(double seconds)
    {
        total += seconds;
        ++steps;
    }
    void report(benchmark::State &state) const
    {
        state.counters["CPU_ms"] = steps ? total / steps * 1000 : 0;
    }
};

Million &million()
{
    static Million *m = new Million; // lives as long as the process
    return *m;
}

// The first letter typed into the empty field: every declaration is searched.
void BM_SearchKeystroke1M(benchmark::State &state)
{
    Million &m = million();
    CpuPerStep cpu;
    for (auto _ : state) {
        m.step(QString());
        state.SetIterationTime(m.step(u"z"_qs));
        cpu.add(m.lastCpu);
    }
    cpu.report(state);
    state.counters["Treffer"] = m.model.rowCount();
}
BENCHMARK(BM_SearchKeystroke1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A letter changed in the middle of the text: not a narrowing, every declaration is searched
// (and none holds the new text).
void BM_SearchChangedKeystroke1M(benchmark::State &state)
{
    Million &m = million();
    CpuPerStep cpu;
    for (auto _ : state) {
        m.step(kTyped);
        state.SetIterationTime(m.step(u"zöllme"_qs));
        cpu.add(m.lastCpu);
    }
    cpu.report(state);
}
BENCHMARK(BM_SearchChangedKeystroke1M)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Typing on, "z" to "zöllne": each letter searches only the hits of the text before; the
// time is the slowest of the five steps.
void BM_SearchNarrowingKeystroke1M(benchmark::State &state)
{
    Million &m = million();
    CpuPerStep cpu;
    for (auto _ : state) {
        m.step(QString());
        m.step(kTyped.left(1));
        double slowest = 0;
        for (qsizetype n = 2; n <= kTyped.size(); ++n) {
            slowest = std::max(slowest, m.step(kTyped.left(n)));
            cpu.add(m.lastCpu);
        }
        state.SetIterationTime(slowest);
    }
    cpu.report(state);
    state.counters["Treffer"] = m.model.rowCount();
}
BENCHMARK(BM_SearchNarrowingKeystroke1M)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Emptying the field after a search: every declaration is shown again.
void BM_SearchClear1M(benchmark::State &state)
{
    Million &m = million();
    CpuPerStep cpu;
    for (auto _ : state) {
        m.step(kTyped);
        state.SetIterationTime(m.step(QString()));
        cpu.add(m.lastCpu);
    }
    cpu.report(state);
}
BENCHMARK(BM_SearchClear1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
