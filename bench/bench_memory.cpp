#include "files/declarationfile.h"
#include "samplegen/sampledata.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Every allocation of this program through operator new is counted here, so that the memory
// a loaded declaration costs is read off exactly rather than guessed from the process size.
// Qt allocates text storage with malloc: the malloc statistics below catch that part too.
namespace {

std::atomic<long long> g_newBytes{0};

void *countedNew(std::size_t size)
{
    void *p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
#if defined(__GLIBC__)
    g_newBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
#else
    g_newBytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
#endif
    return p;
}

void countedDelete(void *p) noexcept
{
    if (!p)
        return;
#if defined(__GLIBC__)
    g_newBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
#endif
    std::free(p);
}

// Bytes the C heap holds in use, all threads' arenas and large blocks included.
long long heapInUse()
{
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#else
    return 0;
#endif
}

// 10,000 declarations with 3 goods items of 2 packages each: small enough to be read by one
// thread, as a file of an ordinary day's work would be.
const QString &memoryFileName()
{
    static QTemporaryDir dir;
    static QString name = [] {
        DeclarationDocument doc;
        doc.replaceWith(makeUniformBatch(10000, 3, 2));
        const QString n = dir.path() + u"/memory.vrq"_qs;
        saveDeclarationFile(doc, n);
        return n;
    }();
    return name;
}

// The heap a loaded document holds per declaration, next to the bytes the declaration takes
// in its file.
void BM_LoadedDeclarationBytes(benchmark::State &state)
{
    const QString &name = memoryFileName();
    const double fileBytes = double(QFileInfo(name).size());
    double newBytes = 0, heapBytes = 0, declarations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const long long newBefore = g_newBytes.load();
        const long long heapBefore = heapInUse();
        state.ResumeTiming();
        auto doc = std::make_unique<DeclarationDocument>();
        doc->replaceWith(readDeclarationFile(name));
        state.PauseTiming();
        newBytes = double(g_newBytes.load() - newBefore);
        heapBytes = double(heapInUse() - heapBefore);
        declarations = doc->count();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["file_bytes_per_decl"] = fileBytes / declarations;
    state.counters["new_bytes_per_decl"] = newBytes / declarations;
    state.counters["heap_bytes_per_decl"] = heapBytes / declarations;
}
BENCHMARK(BM_LoadedDeclarationBytes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

void *operator new(std::size_t size)
{
    return countedNew(size);
}
void *operator new[](std::size_t size)
{
    return countedNew(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        return countedNew(size);
    } catch (...) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        return countedNew(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void *p) noexcept
{
    countedDelete(p);
}
void operator delete[](void *p) noexcept
{
    countedDelete(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    countedDelete(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    countedDelete(p);
}
