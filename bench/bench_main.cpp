#include "benchdata.h"
#include "declarationfile.h"
#include "sampledata.h"

#include <QCoreApplication>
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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    largeFileName(); // build the data before the first measurement
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
