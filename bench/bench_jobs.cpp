// The window during a long local job: the longest time the window's thread spends away from
// its event loop, from the click on the menu entry to the job's end. Before the jobs moved
// beside the window that stall was the whole job; the counter "whole_job_s" says how long that
// is, measured in the same run. Also the time until a million declarations are shown.

#include "app/mainwindow.h"
#include "app/userdialogs.h"
#include "benchdata.h"
#include "files/declarationfile.h"
#include "samplegen/sampledata.h"
#include "scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTreeView>

#include <benchmark/benchmark.h>

namespace {

TMainFrm &jobWindow()
{
    static TMainFrm *w = [] {
        auto *frm = new TMainFrm({largeFileName()});
        frm->show();
        QApplication::processEvents();
        return frm;
    }();
    return *w;
}

void BM_WindowStallDuringJob100k(benchmark::State &state)
{
    static const char *const actions[] = {"FileSaveAs1", "acFileExport", "acXlsxExport",
                                          "acFileAdd1",  "FileOpen1",    "acPrint"};
    static const char *const files[] = {"b.vrq", "b.csv", "b.xlsx", nullptr, nullptr, "b.pdf"};
    const int which = int(state.range(0));
    state.SetLabel(actions[which]);
    TMainFrm &w = jobWindow();
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    auto *action = w.findChild<QAction *>(QString::fromLatin1(actions[which]));
    double longest = 0;
    double whole = 0;
    for (auto _ : state) {
        // Adding reads the large file again; "Ja" skips all of its declarations, so the
        // window keeps its 100,000. Opening replaces them by the same file's.
        dialogs.fileNames = {files[which]
                                 ? QDir(dir.path()).filePath(QString::fromLatin1(files[which]))
                                 : largeFileName()};
        dialogs.yesNoAnswers = {true};
        // "Drucken" to a PDF file, as the print dialog offers it without a printer.
        const QString pdf = dialogs.fileNames.front();
        dialogs.printScripts = {[pdf](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
        }};
        dialogs.printAnswers = {true};
        QElapsedTimer job;
        job.start();
        QElapsedTimer turn;
        turn.start();
        action->trigger(); // the dialogs, the choice of declarations, the job's start
        qint64 stall = turn.nsecsElapsed();
        while (w.localJobActive()) {
            turn.restart();
            QApplication::processEvents(QEventLoop::AllEvents);
            stall = std::max(stall, turn.nsecsElapsed());
        }
        whole = double(job.nsecsElapsed()) / 1e9;
        longest = std::max(longest, double(stall) / 1e6);
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["whole_job_s"] = whole;
}
BENCHMARK(BM_WindowStallDuringJob100k)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

namespace {

// A million declarations opened through "Öffnen...": the time from the click until the tree
// is painted with the new declarations and the window takes input again.
const QString &millionFileName()
{
    static QTemporaryDir dir;
    static const QString name = [] {
        DeclarationDocument doc;
        doc.replaceWith(makeUniformBatch(1000000, 3, 2));
        const QString n = dir.path() + u"/million.vrq"_qs;
        saveDeclarationFile(doc, n);
        return n;
    }();
    return name;
}

void BM_OpenToPaintedTree1M(benchmark::State &state)
{
    millionFileName();
    TMainFrm w;
    w.show();
    QApplication::processEvents();
    ScriptedDialogs dialogs;
    auto *tree = w.findChild<QTreeView *>(u"vst_Daten"_qs);
    for (auto _ : state) {
        dialogs.fileNames = {millionFileName()};
        w.findChild<QAction *>(u"FileOpen1"_qs)->trigger();
        while (w.localJobActive())
            QApplication::processEvents(QEventLoop::AllEvents);
        tree->viewport()->repaint();
        QApplication::processEvents();
    }
    state.counters["declarations"] = double(tree->model()->rowCount());
}
BENCHMARK(BM_OpenToPaintedTree1M)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
