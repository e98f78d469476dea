/*
 * Supplies the benchmarks' shared data and runs them. The first call of largeDocument builds
 * 100,000 declarations of 3 goods items with 2 packages each. The first call of largeFileName
 * saves that document once into a temporary folder, which lives until the program ends.
 */
#include "benchdata.h"
#include "files/declarationfile.h"
#include "samplegen/sampledata.h"

#ifdef VELMARO_BENCH_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

const DeclarationDocument &largeDocument()
{
    static DeclarationDocument doc = [] {
        DeclarationDocument d;
        d.replaceWith(makeUniformBatch(100000, 3, 2));
        return d;
    }();
    return doc;
}

const QString &largeFileName()
{
    static QTemporaryDir dir;
    static QString name = [] {
        const QString n = dir.path() + u"/large.vrq"_qs;
        saveDeclarationFile(largeDocument(), n);
        return n;
    }();
    return name;
}

int main(int argc, char **argv)
{
    // The window and retrieval benchmarks write options: never into the user's own folder.
    QTemporaryDir dataDir;
    qputenv("VELMARO_DATA_DIR", dataDir.path().toLocal8Bit());
#ifdef VELMARO_BENCH_GUI
    // Set before the application object exists, so the window benchmarks run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    largeFileName(); // build the data before the first measurement
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
