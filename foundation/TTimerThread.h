#pragma once
#include "foundation/TAutoResetEvent.h"
#include "foundation/TmkThread.h"

#include <functional>

// A re-armable periodic timer whose callback runs on its own thread. The period is measured
// from the end of the previous wait, so ResetTimer restarts it. Exceptions of the callback are
// discarded. Created idle: set OnTimer, then Start.
class TTimerThread : public TmkThread {
public:
    using TOnTimerEvent = std::function<void()>;

    explicit TTimerThread(const QByteArray& Name = QByteArrayLiteral("TimerThread"));
    ~TTimerThread() override;

    // Arms with DurationMs (0 or below disarms); RunNow runs the callback once at the next wake-up.
    void ResetTimer(int DurationMs, bool RunNow);
    // Disarms until the next ResetTimer.
    void Cancel();
    // Ends the thread and waits for it; returns at once when already terminated.
    void Shutdown();

    void SetOnTimer(TOnTimerEvent Handler) { FOnTimer = std::move(Handler); }

protected:
    void Execute() override;

private:
    void RunCallback();

    TAutoResetEvent FEvent;
    std::atomic<int> FDuration { 0 };
    std::atomic<bool> FRunNow { false };
    TOnTimerEvent FOnTimer;
};
