/*
 * Replaces the process's malloc family with wrappers that forward to glibc's internal entry points
 * and, while a measurement runs, keep a count of live heap bytes and their highest value. Every
 * allocating wrapper passes its result through added, which adds the block's usable size and
 * raises the peak, while free goes through removed first. HeapMeter::start zeroes both counters
 * before switching counting on, and stop switches it off before reading the peak, so the calls
 * pair as start then stop. The counters are process-wide atomics with relaxed ordering, shared by
 * every thread that allocates.
 */
#include "heap_meter.h"

#include <atomic>
#include <cerrno>
#include <malloc.h>

// glibc's own entry points; ours wrap them and keep the count.
extern "C" {
void *__libc_malloc(size_t);
void __libc_free(void *);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void *__libc_valloc(size_t);
void *__libc_pvalloc(size_t);
}

namespace {

// Signed: blocks allocated before start() may be freed during the measurement.
std::atomic<bool> counting{false};
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

void *added(void *p)
{
    if (!p || !counting.load(std::memory_order_relaxed))
        return p;
    // The usable size can exceed the size asked for, so the count reflects what the allocator
    // really handed out, and free subtracts the same figure.
    const auto size = static_cast<long long>(malloc_usable_size(p));
    const long long now = liveBytes.fetch_add(size, std::memory_order_relaxed) + size;
    long long peak = peakBytes.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads peak, so the loop ends once another thread holds a
    // higher peak or our value is stored; e.g. live 100 and peak 120, a 40-byte block makes now
    // 140 and peak 140.
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}

void removed(void *p)
{
    if (p && counting.load(std::memory_order_relaxed))
        liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}

} // namespace

namespace HeapMeter {

void start()
{
    liveBytes.store(0);
    peakBytes.store(0);
    counting.store(true);
}

std::size_t stop()
{
    counting.store(false);
    return static_cast<std::size_t>(peakBytes.load());
}

} // namespace HeapMeter

extern "C" {

__attribute__((visibility("default"))) void *malloc(size_t size)
{
    return added(__libc_malloc(size));
}

__attribute__((visibility("default"))) void free(void *p)
{
    // Must run before __libc_free: the block's usable size can only be read while it is still
    // allocated.
    removed(p);
    __libc_free(p);
}

__attribute__((visibility("default"))) void *calloc(size_t n, size_t size)
{
    return added(__libc_calloc(n, size));
}

__attribute__((visibility("default"))) void *realloc(void *p, size_t size)
{
    const bool counted = counting.load(std::memory_order_relaxed);
    // The old size is read before the call, because a moved block is already freed when
    // __libc_realloc returns; counted is sampled once so a start or stop during the call cannot
    // unbalance the pair.
    const auto old = static_cast<long long>(p && counted ? malloc_usable_size(p) : 0);
    void *q = __libc_realloc(p, size);
    if (!q || !counted)
        return q; // the old block stays (or a realloc to 0 freed it: then it is counted until now)
    // A moved block counts twice for a moment: the copy needs both.
    added(q);
    liveBytes.fetch_sub(old, std::memory_order_relaxed);
    return q;
}

__attribute__((visibility("default"))) void *memalign(size_t alignment, size_t size)
{
    return added(__libc_memalign(alignment, size));
}

__attribute__((visibility("default"))) void *aligned_alloc(size_t alignment, size_t size)
{
    return added(__libc_memalign(alignment, size));
}

__attribute__((visibility("default"))) int posix_memalign(void **out, size_t alignment, size_t size)
{
    // Accepts only powers of two that are multiples of the pointer size, returning EINVAL without
    // touching *out.
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void *p = added(__libc_memalign(alignment, size));
    // A zero-size request that yields null still succeeds, storing null in *out.
    if (!p && size)
        return ENOMEM;
    *out = p;
    return 0;
}

__attribute__((visibility("default"))) void *valloc(size_t size)
{
    return added(__libc_valloc(size));
}

__attribute__((visibility("default"))) void *pvalloc(size_t size)
{
    return added(__libc_pvalloc(size));
}

} // extern "C"
