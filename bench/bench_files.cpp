#include "benchdata.h"
#include "files/csvexport.h"
#include "files/declarationfile.h"
#include "files/xlsxexport.h"
#include "util/atomicwrite.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <charconv>
#include <vector>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

namespace {

// Reference: the bare cost of getting the file's bytes into memory.
void BM_ReadFileBytesOnly(benchmark::State &state)
{
    for (auto _ : state) {
        QFile f(largeFileName());
        f.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(f.readAll());
    }
}
BENCHMARK(BM_ReadFileBytesOnly)->Unit(benchmark::kMillisecond);

// Reference for the reader's speed: the file copied out of the system's file cache into one
// buffer that is used again and again, so neither allocation nor page faults are counted.
void BM_PageCacheRead(benchmark::State &state)
{
    std::vector<char> buffer(size_t(4) << 20);
    qint64 bytes = 0;
    for (auto _ : state) {
        QFile f(largeFileName());
        f.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        qint64 got;
        while ((got = f.read(buffer.data(), qint64(buffer.size()))) > 0) {
            benchmark::DoNotOptimize(buffer.data());
            bytes += got;
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PageCacheRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadDeclarationFile100k(benchmark::State &state)
{
    const qint64 size = QFileInfo(largeFileName()).size();
    for (auto _ : state) {
        DeclarationBatch batch = readDeclarationFile(largeFileName());
        benchmark::DoNotOptimize(batch.declarations.data());
        state.PauseTiming(); // freeing the records is the cost of clearing, not of reading
        batch.declarations.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(size * qint64(state.iterations()));
}
BENCHMARK(BM_ReadDeclarationFile100k)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef Q_OS_LINUX
// The process held to one core while it lives, as on a machine whose other core is busy: the
// reader's helper thread then shares that core with it.
class OneCore
{
public:
    OneCore()
    {
        m_held = sched_getaffinity(0, sizeof m_before, &m_before) == 0;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &m_before)) {
                CPU_SET(cpu, &one);
                break;
            }
        m_held = m_held && sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneCore()
    {
        if (m_held)
            sched_setaffinity(0, sizeof m_before, &m_before);
    }
    OneCore(const OneCore &) = delete;
    OneCore &operator=(const OneCore &) = delete;
    bool held() const { return m_held; }

private:
    cpu_set_t m_before;
    bool m_held = false;
};

// The two measurements above on one core: the reader's share of the page-cache speed is the
// ratio of their bytes per second.
void BM_PageCacheReadOneCore(benchmark::State &state)
{
    const OneCore core;
    if (!core.held()) {
        state.SkipWithError("the process cannot be held to one core");
        return;
    }
    BM_PageCacheRead(state);
}
BENCHMARK(BM_PageCacheReadOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadDeclarationFile100kOneCore(benchmark::State &state)
{
    const OneCore core;
    if (!core.held()) {
        state.SkipWithError("the process cannot be held to one core");
        return;
    }
    BM_ReadDeclarationFile100k(state);
}
BENCHMARK(BM_ReadDeclarationFile100kOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// Writer and reader alone, in memory. Both use two threads for large files: the CPU time
// counts the whole process, which shared machines disturb less than the wall-clock time.
void BM_BuildDeclarationFile100k(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(buildDeclarationFile(largeDocument()).size());
}
BENCHMARK(BM_BuildDeclarationFile100k)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_ParseDeclarationFile100k(benchmark::State &state)
{
    const QByteArray bytes = buildDeclarationFile(largeDocument());
    for (auto _ : state) {
        DeclarationBatch batch = parseDeclarationFile(bytes);
        benchmark::DoNotOptimize(batch.declarations.data());
        state.PauseTiming();
        batch.declarations.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ParseDeclarationFile100k)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A file of 2 GB of zeros (sparse) opened by mistake: refused after its first bytes.
void BM_RefuseHugeForeignFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString name = dir.path() + u"/nullen.vrq"_qs;
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(2) << 30)) {
        state.SkipWithError("no sparse file");
        return;
    }
    file.close();
    for (auto _ : state) {
        try {
            readDeclarationFile(name);
            state.SkipWithError("the file was accepted");
            return;
        } catch (const BadSignatureError &) {
        }
    }
}
BENCHMARK(BM_RefuseHugeForeignFile)->Unit(benchmark::kMicrosecond);

// Reference: writing the finished bytes atomically.
void BM_WriteFileBytesOnly(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray bytes = buildDeclarationFile(largeDocument());
    for (auto _ : state)
        writeFileAtomically(dir.path() + u"/copy.vrq"_qs, bytes);
}
BENCHMARK(BM_WriteFileBytesOnly)->Unit(benchmark::kMillisecond);

// Reference for saving, as `cp` does it: the saved file's bytes copied from the system's file
// cache into a new file, a few megabytes at a time.
void BM_CopyFileBytes(benchmark::State &state)
{
    QTemporaryDir dir;
    std::vector<char> buffer(size_t(4) << 20);
    qint64 bytes = 0;
    for (auto _ : state) {
        QFile in(largeFileName());
        QFile out(dir.path() + u"/copy.vrq"_qs);
        in.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
        qint64 got;
        while ((got = in.read(buffer.data(), qint64(buffer.size()))) > 0) {
            out.write(buffer.data(), got);
            bytes += got;
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_CopyFileBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Saving writes the file as it builds it; its speed in bytes per second stands beside the
// copy's above (the goal: at least a quarter of it).
void BM_SaveDeclarationFile100k(benchmark::State &state)
{
    QTemporaryDir dir;
    const qint64 size = QFileInfo(largeFileName()).size();
    for (auto _ : state)
        saveDeclarationFile(largeDocument(), dir.path() + u"/out.vrq"_qs);
    state.SetBytesProcessed(size * qint64(state.iterations()));
}
BENCHMARK(BM_SaveDeclarationFile100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: formatting the export's numbers with std::to_chars alone.
void BM_CsvNumbersToCharsOnly(benchmark::State &state)
{
    const DeclarationDocument &doc = largeDocument();
    for (auto _ : state) {
        QByteArray out;
        out.reserve(16 * 1024 * 1024);
        char buf[32];
        for (const auto &node : doc.nodes()) {
            const TKopf &k = node->rec;
            for (double d : {k.Rohmasse, k.Rechnungspreis}) {
                auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 2);
                out.append(buf, r.ptr - buf);
            }
            for (const TWare *w : k.Waren) {
                for (double d : {w->Eigenmasse, w->Rohmasse}) {
                    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 2);
                    out.append(buf, r.ptr - buf);
                }
                for (const TPackSt *p : w->Packstuecke) {
                    auto r = std::to_chars(buf, buf + sizeof buf, p->Anzahl);
                    out.append(buf, r.ptr - buf);
                }
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CsvNumbersToCharsOnly)->Unit(benchmark::kMillisecond);

void BM_CsvExport100k(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state)
        writeCsvFile(largeDocument(), dir.path() + u"/out.csv"_qs);
}
BENCHMARK(BM_CsvExport100k)->Unit(benchmark::kMillisecond);

// The Excel export of the same document; the CSV export above is its reference.
void BM_XlsxExport100k(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::vector<const TKopf *> declarations = allDeclarations(largeDocument());
    for (auto _ : state)
        writeXlsxFile(declarations, nullptr, dir.path() + u"/out.xlsx"_qs);
    state.counters["Bytes"] = double(QFileInfo(dir.path() + u"/out.xlsx"_qs).size());
}
BENCHMARK(BM_XlsxExport100k)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
