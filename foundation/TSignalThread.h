#pragma once
#include "foundation/TAutoResetEvent.h"
#include "foundation/TmkThread.h"

#include <functional>

// A running thread that sleeps until signalled and then runs OnExecute once. Several signals
// while the callback runs lead to exactly one more run. Exceptions of the callback are discarded.
class TSignalThread : public TmkThread {
public:
    using TNotifyEvent = std::function<void(TSignalThread* Sender)>;

    // Starts the thread at once; set OnExecute before the first SignalStart.
    explicit TSignalThread(const QByteArray& Name);
    ~TSignalThread() override;

    // Wakes the thread; ignored once terminated.
    void SignalStart();
    // Ends the thread and waits for it; returns at once when already terminated.
    void Shutdown();

    void SetOnExecute(TNotifyEvent Handler);
    bool Executing() const { return FExecuting; }

protected:
    void Execute() override;
    virtual void BeforeExecute() { }
    virtual void AfterExecute() { }

private:
    TAutoResetEvent FEvent;
    std::mutex FHandlerLock;
    TNotifyEvent FOnExecute;
    std::atomic<bool> FExecuting { false };
};
