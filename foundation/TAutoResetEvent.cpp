/*
 * A flag under a mutex carries the signal, so a Set that comes before WaitFor is kept, and the
 * waiter that sees it clears it.
 */
#include "foundation/TAutoResetEvent.h"

#include <chrono>

void TAutoResetEvent::Set()
{
    {
        std::lock_guard guard(FMutex);
        FSignalled = true;
    }
    FSignal.notify_one();
}

bool TAutoResetEvent::WaitFor(int TimeoutMs)
{
    std::unique_lock lock(FMutex);
    if (TimeoutMs < 0)
        FSignal.wait(lock, [this] { return FSignalled; });
    else if (!FSignal.wait_for(lock, std::chrono::milliseconds(TimeoutMs), [this] { return FSignalled; }))
        return false;
    FSignalled = false;
    return true;
}
