/*
 * Measures the main window offscreen on the file written by viewFileName: opening to first paint,
 * header sorts, the status filter with totals, a bare relayout, and hiding one declaration. Every
 * benchmark except the opening one shares the single window from window(), so the filter combo box
 * carries its state from one benchmark to the next. The filter, relayout and hide benchmarks
 * therefore set it back to "Alle" themselves before timing. paintNow ends each timed step so the
 * painting is counted too.
 */
#include "app/mainwindow.h"
#include "benchdata.h"
#include "files/declarationfile.h"
#include "model/statusfilter.h"
#include "samplegen/sampledata.h"

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTreeView>

#include <benchmark/benchmark.h>

namespace {

// The large file with every fifth declaration completed ("35"), so "Nicht Erledigt" hides a
// fifth of them.
const QString &viewFileName()
{
    // Static, so the directory and the file in it last until the process ends; the lambda below
    // runs only on the first call.
    static QTemporaryDir dir;
    static QString name = [] {
        DeclarationDocument doc;
        doc.replaceWith(makeUniformBatch(100000, 3, 2));
        // i % 5 == 0 marks indices 0, 5, 10, and so on, so 20,000 of the 100,000 declarations get
        // "35".
        for (int i = 0; i < doc.count(); ++i)
            doc.node(i)->rec.ZollStatus = i % 5 == 0 ? u"35"_qs : u"10"_qs;
        const QString n = dir.path() + u"/view.vrq"_qs;
        saveDeclarationFile(doc, n);
        return n;
    }();
    return name;
}

TMainFrm &window()
{
    // Built on the first call and never deleted, so each later benchmark finds it with the file
    // already loaded. Events are processed after show and again after loading so that pending
    // layout and paint work is not left for the first timed step.
    static TMainFrm *w = [] {
        auto *frm = new TMainFrm;
        frm->show();
        QApplication::processEvents();
        frm->loadFile(viewFileName(), false, false);
        QApplication::processEvents();
        return frm;
    }();
    return *w;
}

void paintNow(TMainFrm &w)
{
    // repaint() paints at once rather than queueing an update, so the painting falls inside the
    // timed region.
    w.findChild<QTreeView *>(QStringLiteral("vst_Daten"))->viewport()->repaint();
}

void BM_OpenFileToFirstPaint100k(benchmark::State &state)
{
    // Writes the file before the loop, so the first iteration does not pay for generating and
    // saving it.
    viewFileName();
    // A window of its own rather than window(), so reloading it leaves the shared window
    // untouched; each iteration loads the file into this same window again.
    TMainFrm w;
    w.show();
    QApplication::processEvents();
    for (auto _ : state) {
        w.loadFile(viewFileName(), false, false);
        paintNow(w);
    }
}
BENCHMARK(BM_OpenFileToFirstPaint100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// Header clicks alternate the direction, so every iteration really reorders.
void BM_SortByColumn100k(benchmark::State &state)
{
    TMainFrm &w = window();
    const int column = int(state.range(0));
    state.SetLabel(column == DeclarationModel::ColKunde ? "Kunde (Text)" : "Rohmasse (Zahl)");
    for (auto _ : state) {
        w.model().vst_DatenHeaderClick(column);
        paintNow(w);
    }
}
BENCHMARK(BM_SortByColumn100k)
    ->Arg(DeclarationModel::ColKunde)
    ->Arg(DeclarationModel::ColRohmasse)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_FilterHidesAFifthWithTotals100k(benchmark::State &state)
{
    TMainFrm &w = window();
    for (auto _ : state) {
        w.findChild<QComboBox *>(QStringLiteral("cbb1"))->setCurrentIndex(kFilterNichtErledigt);
        w.cbb1Change();
        paintNow(w);
        // Setting the filter back to "Alle" while paused makes every iteration start from all rows
        // shown.
        state.PauseTiming();
        w.findChild<QComboBox *>(QStringLiteral("cbb1"))->setCurrentIndex(kFilterAlle);
        w.cbb1Change();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FilterHidesAFifthWithTotals100k)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Reference: the view laying out its 100,000 top-level rows anew and painting, which every
// removal, filter or sort sets off inside QTreeView.
void BM_TreeRelayoutOnly100k(benchmark::State &state)
{
    TMainFrm &w = window();
    // Whatever ran before, the view then holds all top-level rows when the loop starts.
    w.findChild<QComboBox *>(QStringLiteral("cbb1"))->setCurrentIndex(kFilterAlle);
    w.cbb1Change();
    for (auto _ : state) {
        w.findChild<QTreeView *>(QStringLiteral("vst_Daten"))->doItemsLayout();
        paintNow(w);
    }
}
BENCHMARK(BM_TreeRelayoutOnly100k)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_HideOneDeclaration100k(benchmark::State &state)
{
    TMainFrm &w = window();
    for (auto _ : state) {
        state.PauseTiming();
        // The reset and the selection are paused, so only the hide and the paint that follows are
        // timed. Row 50,000 lies in the middle of the view's model.
        w.findChild<QComboBox *>(QStringLiteral("cbb1"))->setCurrentIndex(kFilterAlle);
        w.cbb1Change();
        w.findChild<QTreeView *>(QStringLiteral("vst_Daten"))
            ->setCurrentIndex(
                w.findChild<QTreeView *>(QStringLiteral("vst_Daten"))->model()->index(50000, 0));
        state.ResumeTiming();
        w.acHideNodeExecute();
        paintNow(w);
    }
}
BENCHMARK(BM_HideOneDeclaration100k)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
