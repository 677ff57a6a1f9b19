#pragma once

// Counts the heap calls made on the calling thread while a scope is open: every allocation and
// every release, through any path a real-time fault could take. The test executable that links
// AllocationCounter.cpp gets replacements of the whole operator new and delete family (plain,
// array, nothrow, aligned and sized forms) and of the C allocator's entry points (malloc, calloc,
// realloc, free, aligned_alloc, posix_memalign, memalign, valloc), each counting one call and
// handing the work to glibc's own allocator. The sanitizers replace the allocator themselves, so
// a sanitizer build counts nothing (GLAZEWHEEL_COUNT_ALLOCATIONS is 0 there).

#include <cstddef>

namespace allocations
{
void startCounting() noexcept;
std::size_t stopCounting() noexcept;

/** Runs fn and returns how many heap calls (allocations and releases) it made on this thread. */
template <typename Fn>
std::size_t countDuring (Fn&& fn)
{
    startCounting();
    fn();
    return stopCounting();
}
}
