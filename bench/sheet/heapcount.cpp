// The allocator's entry points, counting the bytes each block holds on the way to glibc's own.
#include "heapcount.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <malloc.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<bool> Counting { false };
// Signed: blocks from before the count may be freed during it.
std::atomic<long long> Current { 0 };
std::atomic<long long> Peak { 0 };

void* Held(void* block)
{
    if (block && Counting.load(std::memory_order_relaxed)) {
        const long long size = (long long)malloc_usable_size(block);
        const long long now = Current.fetch_add(size, std::memory_order_relaxed) + size;
        long long peak = Peak.load(std::memory_order_relaxed);
        while (now > peak && !Peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) { }
    }
    return block;
}

void Released(void* block)
{
    if (block && Counting.load(std::memory_order_relaxed))
        Current.fetch_sub((long long)malloc_usable_size(block), std::memory_order_relaxed);
}

} // namespace

extern "C" {

void* malloc(size_t size)
{
    return Held(__libc_malloc(size));
}

void* calloc(size_t count, size_t size)
{
    return Held(__libc_calloc(count, size));
}

void* realloc(void* block, size_t size)
{
    Released(block);
    void* moved = __libc_realloc(block, size);
    if (!moved && size > 0 && block) {
        Held(block); // failed: the old block stays
        return nullptr;
    }
    return Held(moved);
}

void free(void* block)
{
    Released(block);
    __libc_free(block);
}

void* memalign(size_t alignment, size_t size)
{
    return Held(__libc_memalign(alignment, size));
}

void* aligned_alloc(size_t alignment, size_t size)
{
    return Held(__libc_memalign(alignment, size));
}

int posix_memalign(void** block, size_t alignment, size_t size)
{
    void* p = Held(__libc_memalign(alignment, size));
    if (!p)
        return ENOMEM;
    *block = p;
    return 0;
}

void* valloc(size_t size)
{
    return Held(__libc_memalign(4096, size));
}

} // extern "C"

namespace Tarquil::Bench {

void StartHeapCount()
{
    Current.store(0, std::memory_order_relaxed);
    Peak.store(0, std::memory_order_relaxed);
    Counting.store(true, std::memory_order_relaxed);
}

size_t StopHeapCount()
{
    Counting.store(false, std::memory_order_relaxed);
    return size_t(std::max(Peak.load(std::memory_order_relaxed), 0LL));
}

} // namespace Tarquil::Bench
