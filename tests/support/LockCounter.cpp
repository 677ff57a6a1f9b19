#include "LockCounter.h"

#include <atomic>

#include <dlfcn.h>
#include <pthread.h>

namespace
{
thread_local bool counting = false;
thread_local std::size_t count = 0;

void noteLock() noexcept
{
    if (counting)
        ++count;
}

using MutexFunction = int (*) (pthread_mutex_t*);

/** glibc's own function of that name, the next definition after this program's; looked up at its
    first call, which may come before this program's static initialisation. */
MutexFunction glibcs (std::atomic<MutexFunction>& function, const char* name) noexcept
{
    auto found = function.load (std::memory_order_acquire);

    if (found == nullptr)
    {
        found = reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, name));
        function.store (found, std::memory_order_release);
    }

    return found;
}

std::atomic<MutexFunction> lockFunction { nullptr }, tryLockFunction { nullptr };
} // namespace

void locks::startCounting() noexcept
{
    count = 0;
    counting = true;
}

std::size_t locks::stopCounting() noexcept
{
    counting = false;
    return count;
}

extern "C" {
int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    noteLock();
    return glibcs (lockFunction, "pthread_mutex_lock") (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
{
    noteLock();
    return glibcs (tryLockFunction, "pthread_mutex_trylock") (mutex);
}
}
