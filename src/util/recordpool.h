#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// Memory for the many small objects a declaration file is read into (tree nodes and text
// blocks). While a Scope lives on a thread, such objects are cut from large chunks one after
// the other, without the allocator's per-block overhead; a chunk goes back to the system once
// every object in it is freed. Anywhere else they come from the ordinary heap. Each object
// carries a PoolMark saying where it came from, so it may be freed on any thread.
//
// Fast path: `allocate` cuts from this thread's open chunk in line; `release` finds a chunk's
// header by masking the object's address (chunks are aligned to their size).
// - Assumes: pooled types need no more than a double's alignment; each `allocate` is followed
//   by the `takeMark` of the object it served before this thread allocates from the pool
//   again, so nothing built before a type's `mark` member may allocate from the pool (records
//   are made empty and filled afterwards); every object is freed once.
// - Kept correct by: `allocateSlow` is always right (a new chunk or the ordinary heap); the in-line
//   path only takes the case it checks, room in the open chunk. A chunk's live count, biased
//   while the chunk is open, frees it once, on whichever thread frees its last object.
// - Measured by: BM_ParseDeclarationFile100k and BM_LoadedDeclarationBytes (heap bytes per
//   declaration) in bench/.
namespace RecordPool {

class Scope
{
public:
    Scope();
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
};

namespace detail {
// What this thread cuts from; plain data, so that it needs no initialisation at run time.
struct ThreadState
{
    int scopes = 0;
    void *chunk = nullptr;
    char *next = nullptr; // next == end == nullptr while no chunk is open
    char *end = nullptr;
    std::int64_t handedOut = 0;
    bool lastPooled = false;
    void *lastServed = nullptr;
    bool lastServedPooled = false;
};
extern constinit thread_local ThreadState t_state;
// The pooled types hold pointers, integers and doubles; nothing needs more.
constexpr std::size_t kAlign = alignof(double);

void *allocateSlow(std::size_t size);
} // namespace detail

// The usual case, a piece of the open chunk, is cut here without a call.
inline void *allocate(std::size_t size)
{
    detail::ThreadState &state = detail::t_state;
    const std::size_t rounded = (size + detail::kAlign - 1) & ~(detail::kAlign - 1);
    if (std::size_t(state.end - state.next) < rounded || !state.next)
        return detail::allocateSlow(size);
    void *p = state.next;
    state.next += rounded;
    ++state.handedOut;
    state.lastPooled = state.lastServedPooled = true;
    state.lastServed = p;
    return p;
}
void release(void *p, bool pooled) noexcept;
// Frees the memory of an object whose constructor threw, right after `allocate` served it.
void releaseUnbuilt(void *p) noexcept;

// Where the object that this thread's last `allocate` served came from; read once by the
// object's PoolMark, after that false.
inline bool takeMark() noexcept
{
    detail::ThreadState &state = detail::t_state;
    const bool pooled = state.lastPooled;
    state.lastPooled = false;
    return pooled;
}

// Chunks taken from the system and not yet given back, over all threads.
std::size_t chunksInUse() noexcept;

} // namespace RecordPool

// A member of a pooled type (in its padding): set while the object is built, never copied.
struct PoolMark
{
    bool pooled = RecordPool::takeMark();

    PoolMark() noexcept = default;
    PoolMark(const PoolMark &) noexcept
        : pooled(RecordPool::takeMark())
    {
    }
    PoolMark &operator=(const PoolMark &) noexcept { return *this; }
};

// Class-wide operators for a type with a PoolMark member `mark`: the destroying delete reads
// the mark before the object is gone.
#define VELMARO_RECORD_POOL(Type)                                                                  \
    static void *operator new(std::size_t size)                                                    \
    {                                                                                              \
        static_assert(alignof(Type) <= alignof(double));                                           \
        return RecordPool::allocate(size);                                                         \
    }                                                                                              \
    static void operator delete(Type *object, std::destroying_delete_t) noexcept                   \
    {                                                                                              \
        const bool pooled = object->mark.pooled;                                                   \
        object->~Type();                                                                           \
        RecordPool::release(object, pooled);                                                       \
    }                                                                                              \
    static void operator delete(void *p) noexcept                                                  \
    {                                                                                              \
        RecordPool::releaseUnbuilt(p);                                                             \
    }
