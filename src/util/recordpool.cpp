#include "util/recordpool.h"

#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#ifdef Q_OS_WIN
#include <malloc.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace RecordPool {

// Plain data only: nothing runs when a thread ends, the Scope closes the chunk before that.
constinit thread_local detail::ThreadState detail::t_state;

namespace {

// Chunks are aligned to their size, so an object finds its chunk's header by masking its address.
constexpr std::size_t kChunkSize = 64 * 1024;
using detail::kAlign;
using detail::ThreadState;
// Added to the live count while a thread still cuts from the chunk, so that the chunk stays
// even when every object handed out so far is freed.
constexpr std::int64_t kOpen = std::int64_t(1) << 40;

struct Chunk
{
    std::atomic<std::int64_t> live;
};
constexpr std::size_t kHeader = (sizeof(Chunk) + kAlign - 1) & ~(kAlign - 1);

std::atomic<std::size_t> g_chunks{0};

Chunk *newChunk()
{
#ifdef Q_OS_WIN
    void *p = _aligned_malloc(kChunkSize, kChunkSize);
#else
    void *p = std::aligned_alloc(kChunkSize, kChunkSize);
#endif
    if (!p)
        throw std::bad_alloc();
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    // A chunk is filled at once: its pages are brought in by one call rather than a page fault
    // each. Older systems refuse the request and fault the pages in as they are written.
    madvise(p, kChunkSize, MADV_POPULATE_WRITE);
#endif
    g_chunks.fetch_add(1, std::memory_order_relaxed);
    return new (p) Chunk{{kOpen}};
}

void freeChunk(Chunk *chunk) noexcept
{
    g_chunks.fetch_sub(1, std::memory_order_relaxed);
    chunk->~Chunk();
#ifdef Q_OS_WIN
    _aligned_free(chunk);
#else
    std::free(chunk);
#endif
}

// The thread cuts no more from its chunk: the objects it handed out now keep it alone.
void closeChunk(ThreadState &state) noexcept
{
    auto *chunk = static_cast<Chunk *>(state.chunk);
    if (!chunk)
        return;
    if (chunk->live.fetch_add(state.handedOut - kOpen, std::memory_order_acq_rel) + state.handedOut
            - kOpen
        == 0)
        freeChunk(chunk);
    state.chunk = nullptr;
    state.next = state.end = nullptr;
    state.handedOut = 0;
}

} // namespace

Scope::Scope()
{
    ++detail::t_state.scopes;
}

Scope::~Scope()
{
    if (--detail::t_state.scopes == 0)
        closeChunk(detail::t_state);
}

void *detail::allocateSlow(std::size_t size)
{
    ThreadState &state = t_state;
    const std::size_t rounded = (size + kAlign - 1) & ~(kAlign - 1);
    if (state.scopes == 0 || rounded > kChunkSize - kHeader) {
        void *p = ::operator new(size);
        state.lastPooled = state.lastServedPooled = false;
        state.lastServed = p;
        return p;
    }
    if (!state.chunk || std::size_t(state.end - state.next) < rounded) {
        Chunk *chunk = newChunk();
        closeChunk(state);
        state.chunk = chunk;
        state.next = reinterpret_cast<char *>(chunk) + kHeader;
        state.end = reinterpret_cast<char *>(chunk) + kChunkSize;
    }
    return allocate(size); // the open chunk has room now
}

void release(void *p, bool pooled) noexcept
{
    if (!pooled) {
        ::operator delete(p);
        return;
    }
    auto *chunk = reinterpret_cast<Chunk *>(reinterpret_cast<std::uintptr_t>(p)
                                            & ~std::uintptr_t(kChunkSize - 1));
    if (chunk->live.fetch_sub(1, std::memory_order_acq_rel) == 1)
        freeChunk(chunk);
}

void releaseUnbuilt(void *p) noexcept
{
    const ThreadState &state = detail::t_state;
    release(p, p == state.lastServed && state.lastServedPooled);
}

std::size_t chunksInUse() noexcept
{
    return g_chunks.load(std::memory_order_relaxed);
}

} // namespace RecordPool
