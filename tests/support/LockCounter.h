#pragma once

// Counts the mutex locks taken on the calling thread while a scope is open. The test executable
// that links LockCounter.cpp gets replacements of pthread_mutex_lock and pthread_mutex_trylock,
// each counting one call and handing the work to glibc's own; on Linux a loaded module's calls
// resolve to them as well, so JUCE's CriticalSection and std::mutex inside a module count too.
// Locks that never reach these (a spin on an atomic, glibc's internal locks) are not seen.
// ThreadSanitizer replaces them itself, so a sanitizer build does not link this.

#include <cstddef>

namespace locks
{
void startCounting() noexcept;
std::size_t stopCounting() noexcept;

/** Runs fn and returns how many mutex locks it took on this thread. */
template <typename Fn>
std::size_t countDuring (Fn&& fn)
{
    startCounting();
    fn();
    return stopCounting();
}
} // namespace locks
