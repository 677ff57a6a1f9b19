#include "AllocationCounter.h"

// The C allocator is wrapped rather than operator new, because JUCE's buffers allocate with
// malloc and calloc directly, and operator new comes down to malloc as well. glibc exports its
// own implementations under these names.

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
}

namespace
{
    thread_local bool counting = false;
    thread_local std::size_t count = 0;

    void noteAllocation() noexcept
    {
        if (counting)
            ++count;
    }
}

void allocations::startCounting() noexcept        { count = 0; counting = true; }
std::size_t allocations::stopCounting() noexcept  { counting = false; return count; }

extern "C"
{
    void* malloc (std::size_t size)                       { noteAllocation(); return __libc_malloc (size); }
    void* calloc (std::size_t n, std::size_t size)        { noteAllocation(); return __libc_calloc (n, size); }
    void* realloc (void* p, std::size_t size)             { noteAllocation(); return __libc_realloc (p, size); }
}
