/*
 * Replaces the C and C++ heap functions of the program and counts the calls that one thread makes
 * between startCounting and stopCounting. Each replacement notes the call in a per-thread counter
 * and then goes straight to glibc's __libc_ functions, never through another replacement, which
 * would count it twice. The operator new forms share allocateOrThrow, and free and the operator
 * delete forms share release. The counter runs inside the allocator, so nothing on that path may
 * itself allocate.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <unistd.h>

// Both layers are replaced: JUCE's buffers call malloc, calloc and realloc directly, and operator
// new is ours here (not libstdc++'s, which would come down to malloc), so that each call counts
// once. glibc exports its allocator under these names as well.
extern "C" {
void* __libc_malloc (std::size_t) noexcept;
void* __libc_calloc (std::size_t, std::size_t) noexcept;
void* __libc_realloc (void*, std::size_t) noexcept;
void* __libc_memalign (std::size_t, std::size_t) noexcept;
void __libc_free (void*) noexcept;
}

namespace
{
// Per thread, so that heap calls on other threads neither disturb the count nor need a lock. Both
// variables start from constants, so no initialiser has to run inside a thread's first allocation.
thread_local bool counting = false;
thread_local std::size_t count = 0;

void noteCall() noexcept
{
    if (counting)
        ++count;
}

// A power of two has a single bit set, so clearing the lowest one leaves zero: 8 & 7 is 0, but 12
// & 11 is 8. Zero is ruled out separately.
bool isPowerOfTwo (std::size_t n) noexcept { return n != 0 && (n & (n - 1)) == 0; }

// The call is noted before the attempt, so a failed one counts as well. Size 0 becomes 1 because
// operator new must return a non-null pointer even then. Plain new passes alignment 0 and takes
// the malloc branch, whose blocks already suit max_align_t.
void* allocate (std::size_t size, std::size_t alignment) noexcept
{
    noteCall();

    if (size == 0)
        size = 1;

    return alignment <= alignof (std::max_align_t) ? __libc_malloc (size) : __libc_memalign (alignment, size);
}

/** operator new's contract: retry through the new handler, then throw. */
void* allocateOrThrow (std::size_t size, std::size_t alignment)
{
    // The handler is expected to free some memory, throw or not return; if it merely returns, the
    // loop tries again. Each try goes through allocate and is counted.
    for (;;)
    {
        if (auto* p = allocate (size, alignment))
            return p;

        if (auto handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}

// The nothrow forms still run the new handler; bad_alloc, or whatever the handler throws, ends
// here as null.
void* allocateOrNull (std::size_t size, std::size_t alignment) noexcept
{
    try
    {
        return allocateOrThrow (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

// A null pointer is ignored and not counted. Blocks from __libc_malloc and __libc_memalign both go
// back through __libc_free, so callers need not pass on size or alignment.
void release (void* p) noexcept
{
    if (p != nullptr)
    {
        noteCall();
        __libc_free (p);
    }
}
}

// Scopes do not nest: a second start on the same thread sets the running count back to zero, and
// the first stop ends counting.
void allocations::startCounting() noexcept
{
    count = 0;
    counting = true;
}
std::size_t allocations::stopCounting() noexcept
{
    counting = false;
    return count;
}

//==============================================================================
extern "C" {
void* malloc (std::size_t size) noexcept
{
    noteCall();
    return __libc_malloc (size);
}
void* calloc (std::size_t n, std::size_t size) noexcept
{
    noteCall();
    return __libc_calloc (n, size);
}
// Counts once even if the block moves, since glibc's own allocation and release do not come back
// through these replacements.
void* realloc (void* p, std::size_t size) noexcept
{
    noteCall();
    return __libc_realloc (p, size);
}
void free (void* p) noexcept { release (p); }

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    noteCall();
    return __libc_memalign (alignment, size);
}
void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    noteCall();
    return __libc_memalign (alignment, size);
}
void* valloc (std::size_t size) noexcept
{
    noteCall();
    return __libc_memalign ((std::size_t) sysconf (_SC_PAGESIZE), size);
}

// Reports failure through its return value and leaves the result pointer unwritten then. A
// rejected call is still counted. With 8-byte pointers, alignment 4 fails as no multiple of 8, and
// 24 fails as no power of two.
int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    noteCall();

    if (! isPowerOfTwo (alignment) || alignment % sizeof (void*) != 0)
        return EINVAL;

    auto* p = __libc_memalign (alignment, size);

    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}
}

//==============================================================================
void* operator new (std::size_t size) { return allocateOrThrow (size, 0); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size, 0); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size, 0); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size, 0); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateOrThrow (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateOrThrow (size, (std::size_t) a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateOrNull (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateOrNull (size, (std::size_t) a); }

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
// The sized and aligned forms drop their extra arguments, as glibc finds the block from the
// pointer alone.
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
