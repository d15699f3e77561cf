#include "runbounds.h"

#include "logsink.h"

#include <pthread.h>

namespace Tarquil {

TBoundsEntry::~TBoundsEntry()
{
    if (--FBounds.Entries == 0)
        FlushLog();
}

bool StackNearlyFull(std::size_t reserve)
{
    // The lowest address of the calling thread's stack, found once per thread; 0 when unknown.
    static thread_local const std::uintptr_t low = [] {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0)
            return std::uintptr_t(0);
        void* address = nullptr;
        std::size_t size = 0;
        const bool known = pthread_attr_getstack(&attributes, &address, &size) == 0;
        pthread_attr_destroy(&attributes);
        return known ? reinterpret_cast<std::uintptr_t>(address) : std::uintptr_t(0);
    }();
    // The stack grows down.
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    return low != 0 && here >= low && here - low < reserve;
}

} // namespace Tarquil
