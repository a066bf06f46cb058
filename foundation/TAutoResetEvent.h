#pragma once
#include <condition_variable>
#include <mutex>

// An event that remembers at most one signal and releases one waiter per signal.
class TAutoResetEvent {
public:
    void Set();
    // Waits until signalled (true) or until TimeoutMs passes (false); a negative time-out waits
    // without limit.
    bool WaitFor(int TimeoutMs);

private:
    std::mutex FMutex;
    std::condition_variable FSignal;
    bool FSignalled = false;
};
