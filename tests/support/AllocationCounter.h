#pragma once

// Counts heap allocations made on the calling thread while a scope is open. The test executable
// that includes AllocationCounter.cpp replaces the global operator new to do the counting.

#include <cstddef>

namespace allocations
{
    void startCounting() noexcept;
    std::size_t stopCounting() noexcept;

    /** Runs fn and returns how many allocations it made on this thread. */
    template <typename Fn>
    std::size_t countDuring (Fn&& fn)
    {
        startCounting();
        fn();
        return stopCounting();
    }
}
